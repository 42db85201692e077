#include "core/Report.h"

#include "KROKernel.h"
#include "KROWin32.h"
#include "core/Texts.h"

namespace KRO::Report {

void log(const std::string& text) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage(text, TOVRAL_KRO_KERNEL::LML_CRITICAL, false);
}

void notice(const std::string& text) { MessageBoxA(GetActiveWindow(), text.c_str(), Text::kNotice, MB_OK); }

}  // namespace KRO::Report
