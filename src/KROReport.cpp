#include "KROReport.h"

#include <cstdio>
#include <exception>

#include "Afx.h"
#include "KROKernel.h"
#include "KROTexts.h"

namespace KRO::Report {

void log(const std::string& text) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage(text, TOVRAL_KRO_KERNEL::LML_CRITICAL, false);
}

void notice(const std::string& text) { MessageBoxA(GetActiveWindow(), text.c_str(), Text::kNotice, MB_OK); }

void broadcast(const std::string& name, WPARAM wParam, LPARAM lParam) {
  try {
    TOVRAL_KRO_KERNEL::CMessageOper::PostMessageA(TOVRAL_KRO_KERNEL::LISTENER_BROADCAST, name.c_str(), wParam,
                                                  lParam);
  } catch (...) {
    escaped("a listener", name);
  }
}

void broadcast(long id, WPARAM wParam, LPARAM lParam) {
  try {
    TOVRAL_KRO_KERNEL::CMessageOper::PostMessageA(TOVRAL_KRO_KERNEL::LISTENER_BROADCAST, id, wParam, lParam);
  } catch (...) {
    // The name is built only here: posting must not allocate.
    char name[32];
    std::snprintf(name, sizeof name, "message 0x%08lx", static_cast<unsigned long>(id));
    escaped("a listener", name);
  }
}

void escaped(const char* what, const std::string& whose) noexcept {
  try {
    const std::string context = std::string(what) + " of " + whose;
    try {
      throw;
    } catch (const std::exception& failure) {
      log(context + " threw: " + failure.what());
    } catch (CException* failure) {
      if (failure != nullptr) failure->Delete();
      log(context + " threw a framework exception");
    } catch (...) {
      log(context + " threw an exception of unknown type");
    }
  } catch (...) {
    // Out of memory while reporting, or a log listener that throws: the
    // report is lost, the caller's work goes on.
  }
}

}  // namespace KRO::Report
