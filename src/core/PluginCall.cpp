#include "core/PluginCall.h"

#include <cstddef>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "KROKernel.h"
#include "YAVDynLib.h"
#include "core/Report.h"

namespace KRO::detail {

void Watch::gone(const void* thing) noexcept {
  for (Watch* mark = state().innermostWatch; mark != nullptr; mark = mark->m_outer)
    if (mark->m_thing == thing) mark->m_alive = false;
}

bool Watch::ending(const void* thing) noexcept {
  for (const Watch* mark = innermost(); mark != nullptr; mark = mark->m_outer)
    if ((mark->m_role == Role::Ending || mark->m_role == Role::Emptying) && mark->m_thing == thing) return true;
  return false;
}

namespace {

bool codeIn(const void* code, const void* library) noexcept {
  return code != nullptr && static_cast<const YAV::DynLib*>(library)->contains(code);
}

}  // namespace

bool Running::inLibrary(const YAV::DynLib& library) noexcept {
  for (const Running* mark = state().innermostRunning; mark != nullptr; mark = mark->m_outer)
    if (codeIn(mark->m_code, &library)) return true;
  for (const Watch* mark = state().innermostWatch; mark != nullptr; mark = mark->m_outer)
    if ((mark->m_role == Watch::Role::Watching || mark->m_role == Watch::Role::Ending) && mark->m_alive &&
        codeIn(codeOf(mark->m_thing), &library))
      return true;
  // A listener that the host's bus is notifying, whoever posted.
  return TOVRAL_KRO_KERNEL::anyListenerNotified(&codeIn, &library);
}

void Running::listenerReturned() noexcept {
  if (state().deferredUnloads != nullptr) resumeUnloads();
}

void unloadWhenReturned(const DeferredUnload& unload) {
  std::vector<DeferredUnload>*& waiting = state().deferredUnloads;
  if (waiting == nullptr) {
    auto made = std::make_unique<std::vector<DeferredUnload>>();
    made->push_back(unload);
    waiting = made.release();
    // A listener that the host's own post reached returns into the bus, not
    // through a mark of the library's: the bus tells.
    TOVRAL_KRO_KERNEL::whenListenerReturns(&Running::listenerReturned);
    return;
  }
  waiting->push_back(unload);
}

void handOverUnload(const void* owner, const YAV::DynLib* library,
                    void (*finish)(void* owner, YAV::DynLib* library) noexcept, void* newOwner) noexcept {
  if (state().deferredUnloads == nullptr) return;
  for (DeferredUnload& unload : *state().deferredUnloads) {
    if (unload.owner != owner || unload.library != library) continue;
    unload.finish = finish;
    unload.owner = newOwner;
  }
}

// One library at a time, each taken off the list before it is finished: a
// stop entry that runs meanwhile pops marks of its own, which come here
// again, and may file or finish other unloads.
void Running::resumeUnloads() noexcept {
  for (;;) {
    std::vector<DeferredUnload>* waiting = state().deferredUnloads;
    if (waiting == nullptr) return;
    std::size_t due = 0;
    while (due < waiting->size() && inLibrary(*(*waiting)[due].library)) ++due;
    if (due == waiting->size()) return;
    const DeferredUnload unload = (*waiting)[due];
    waiting->erase(waiting->begin() + static_cast<std::ptrdiff_t>(due));
    if (waiting->empty()) {
      delete waiting;
      state().deferredUnloads = nullptr;
      TOVRAL_KRO_KERNEL::whenListenerReturns(nullptr);
    }
    unload.finish(unload.owner, unload.library);
  }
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
    TOVRAL_KRO_KERNEL::CMessageOper::PostMessageA(TOVRAL_KRO_KERNEL::LISTENER_BROADCAST, name.c_str(), wParam, lParam);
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
