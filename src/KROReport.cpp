#include "KROReport.h"

#include "KROKernel.h"
#include "KROTexts.h"

namespace KRO::Report {

void log(const std::string& text) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage(text, TOVRAL_KRO_KERNEL::LML_CRITICAL, false);
}

void notice(const std::string& text) { MessageBoxA(GetActiveWindow(), text.c_str(), Text::kNotice, MB_OK); }

void broadcast(const std::string& name, WPARAM wParam, LPARAM lParam) {
  TOVRAL_KRO_KERNEL::CMessageOper::PostMessageA(TOVRAL_KRO_KERNEL::LISTENER_BROADCAST, name.c_str(), wParam, lParam);
}

void broadcast(long id, WPARAM wParam, LPARAM lParam) {
  TOVRAL_KRO_KERNEL::CMessageOper::PostMessageA(TOVRAL_KRO_KERNEL::LISTENER_BROADCAST, id, wParam, lParam);
}

}  // namespace KRO::Report
