#include "core/PluginCall.h"

#include <cstdio>
#include <exception>

#include "KROKernel.h"
#include "core/Report.h"

namespace KRO::detail {

void Watch::gone(const void* thing) noexcept {
  for (Watch* mark = state().innermostWatch; mark != nullptr; mark = mark->m_outer)
    if (mark->m_thing == thing) mark->m_alive = false;
}

bool Watch::ending(const void* thing) noexcept {
  for (const Watch* mark = innermost(); mark != nullptr; mark = mark->m_outer)
    if (mark->m_role != Role::Watching && mark->m_thing == thing) return true;
  return false;
}

namespace {

std::string nameOf(const char* what, const char* kind, const void* whose, Callee::Describe name, const Watch* watch) {
  if (what == nullptr) return name(whose);
  std::string text = std::string(what) + " of ";
  if (kind != nullptr) text += kind;
  if (watch != nullptr && !watch->alive()) return text + " that deleted itself meanwhile";
  if (kind != nullptr) text += ' ';
  text += name != nullptr ? name(whose) : *static_cast<const std::string*>(whose);
  return text;
}

}  // namespace

void Callee::report(const char* what, const char* kind, const void* whose, Describe name, const Watch* watch) noexcept {
  try {
    const std::string context = nameOf(what, kind, whose, name, watch);
    try {
      throw;
    } catch (const std::exception& failure) {
      Report::log(context + " threw: " + failure.what());
    } catch (CException* failure) {
      if (failure != nullptr) failure->Delete();
      Report::log(context + " threw a framework exception");
    } catch (...) {
      Report::log(context + " threw an exception of unknown type");
    }
  } catch (...) {
    // Out of memory while reporting, naming an object that fails, or a log
    // listener that throws: the report is lost, the caller's work goes on.
  }
}

void broadcast(const std::string& name, WPARAM wParam, LPARAM lParam) noexcept {
  callPlugin(Callee("a listener", name), [&name, wParam, lParam] {
    TOVRAL_KRO_KERNEL::CMessageOper::PostMessageA(TOVRAL_KRO_KERNEL::LISTENER_BROADCAST, name.c_str(), wParam,
                                                  lParam);
  });
}

namespace {

// The name is built only for a report: posting must not allocate.
std::string numericListener(const void* context) {
  char name[48];
  std::snprintf(name, sizeof name, "a listener of message 0x%08lx",
                static_cast<unsigned long>(*static_cast<const long*>(context)));
  return name;
}

}  // namespace

void broadcast(long id, WPARAM wParam, LPARAM lParam) noexcept {
  callPlugin(Callee(&numericListener, &id), [id, wParam, lParam] {
    TOVRAL_KRO_KERNEL::CMessageOper::PostMessageA(TOVRAL_KRO_KERNEL::LISTENER_BROADCAST, id, wParam, lParam);
  });
}

}  // namespace KRO::detail
