#include "core/PluginCall.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "KROCrashInfo.h"
#include "KROKernel.h"
#include "KROPlatform.h"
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

namespace {

// A line written into a caller's buffer from a crash handler: no
// allocation, no formatting function of the C library, cut where the
// buffer ends and always ended with a 0.
class CrashLine {
public:
  CrashLine(char* buffer, std::size_t size) noexcept : m_buffer(buffer), m_size(size) { m_buffer[0] = '\0'; }

  void text(const char* text) noexcept {
    while (*text != '\0') put(*text++);
  }
  // A name read from the process's memory: a control character becomes '?'.
  void name(const char* name, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length && m_length + 1 < m_size; ++i) {
      const auto byte = static_cast<unsigned char>(name[i]);
      put(byte < 0x20 || byte == 0x7F ? '?' : name[i]);
    }
  }
  void hex(unsigned long value) noexcept {
    char digits[2 * sizeof value];
    for (std::size_t i = sizeof digits; i-- > 0; value >>= 4) digits[i] = "0123456789abcdef"[value & 0xF];
    text("0x");
    // At least eight digits, as the listener's exception report gives them.
    std::size_t first = 0;
    while (first + 8 < sizeof digits && digits[first] == '0') ++first;
    for (std::size_t i = first; i < sizeof digits; ++i) put(digits[i]);
  }
  // " (library <path>)" for the module that holds `code`, if any.
  void libraryOf(const void* code) noexcept {
    char path[1024];
    const std::size_t length = code != nullptr ? KROPlatform::moduleFileOf(code, path, sizeof path) : 0;
    if (length == 0) return;
    text(" (library ");
    name(path, length);
    text(")");
  }
  // A plug-in object as its exception's report names it, read in place.
  void object(const Object& object) noexcept {
    const std::string_view shown = nameInPlace(object);
    name(shown.data(), shown.size());
  }

  std::size_t length() const noexcept { return m_length; }

private:
  void put(char c) noexcept {
    if (m_length + 1 >= m_size) return;
    m_buffer[m_length++] = c;
    m_buffer[m_length] = '\0';
  }

  char* m_buffer;
  std::size_t m_size;
  std::size_t m_length = 0;
};

std::uintptr_t addressOf(const void* mark) noexcept { return reinterpret_cast<std::uintptr_t>(mark); }

}  // namespace

// The steps of describeRunningPluginCall. Three stacks of marks, the
// library's calls, its watches with a call running, and the bus's
// deliveries, each innermost first. They all live in their callers' frames
// on the GUI thread's stack, which grows down on both targets: of the
// innermost named mark of each, the one at the lowest address is the
// innermost call. Comparing addresses costs the calls nothing, where a shared
// order would cost a counter per mark.
class CrashName {
public:
  static std::size_t describe(char* buffer, std::size_t size) noexcept {
    if (buffer == nullptr || size == 0) return 0;
    CrashLine line(buffer, size);
    const Running* running = namedCall();
    const Watch* watch = namedObjectCall();
    TOVRAL_KRO_KERNEL::NotifiedListener listener{};
    const bool notified = TOVRAL_KRO_KERNEL::innermostListenerNotified(listener);
    switch (innermost(running, watch, notified ? listener.mark : nullptr)) {
      case Innermost::None: break;
      case Innermost::Call: call(line, *running); break;
      case Innermost::ObjectCall: objectCall(line, *watch); break;
      case Innermost::Listener: listenerCall(line, listener); break;
    }
    return line.length();
  }

private:
  enum class Innermost { None, Call, ObjectCall, Listener };

  // The innermost call of the library's that has a name or a known code.
  static const Running* namedCall() noexcept {
    const Running* running = state().innermostRunning;
    while (running != nullptr && running->m_what == nullptr && running->m_code == nullptr) running = running->m_outer;
    return running;
  }
  // The innermost watch with a call of its object running.
  static const Watch* namedObjectCall() noexcept {
    const Watch* watch = state().innermostWatch;
    while (watch != nullptr && watch->m_what == nullptr) watch = watch->m_outer;
    return watch;
  }
  // Which of the marks, each null when its stack has none, is deepest.
  static Innermost innermost(const Running* call, const Watch* objectCall, const void* listener) noexcept {
    Innermost which = Innermost::None;
    std::uintptr_t deepest = UINTPTR_MAX;
    const auto consider = [&](const void* mark, Innermost candidate) {
      if (mark != nullptr && addressOf(mark) < deepest) {
        deepest = addressOf(mark);
        which = candidate;
      }
    };
    consider(call, Innermost::Call);
    consider(objectCall, Innermost::ObjectCall);
    consider(listener, Innermost::Listener);
    return which;
  }

  // "<what> of [<kind> ]<whose> (library <path>)", or "a plug-in call" for
  // a call known by its code alone.
  static void call(CrashLine& line, const Running& running) noexcept {
    if (running.m_what == nullptr) {
      line.text("a plug-in call");
    } else {
      line.text(running.m_what);
      line.text(" of ");
      if (running.m_kind != nullptr) {
        line.text(running.m_kind);
        line.text(" ");
      }
      if (running.m_whoseIsObject) {
        line.object(*static_cast<const Object*>(running.m_whose));
      } else if (running.m_whose != nullptr) {
        const std::string& whose = *static_cast<const std::string*>(running.m_whose);
        line.name(whose.data(), whose.size());
      }
    }
    line.libraryOf(running.m_code);
  }

  // "<what> of <kind> <name> (library <path>)", read from the watched object
  // while it lives.
  static void objectCall(CrashLine& line, const Watch& watch) noexcept {
    line.text(watch.m_what);
    line.text(" of ");
    line.text(watch.m_kind);
    const bool isObject = watch.m_role == Watch::Role::Watching || watch.m_role == Watch::Role::Ending;
    if (!watch.m_alive) {
      line.text(" that deleted itself meanwhile");
    } else if (isObject) {
      const auto& object = *static_cast<const Object*>(watch.m_thing);
      line.text(" ");
      line.object(object);
      line.libraryOf(Running::codeOf(&object));
    }
  }

  // "OnNotifyMessage of a listener of <name or number> (library <path>)".
  static void listenerCall(CrashLine& line, const TOVRAL_KRO_KERNEL::NotifiedListener& listener) noexcept {
    line.text("OnNotifyMessage of a listener of ");
    if (listener.name != nullptr) {
      std::size_t length = 0;
      while (length < 256 && listener.name[length] != '\0') ++length;
      line.name(listener.name, length);
    } else {
      line.text("message ");
      line.hex(static_cast<unsigned long>(listener.id));
    }
    line.libraryOf(listener.code);
  }
};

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

namespace KRO {

std::size_t describeRunningPluginCall(char* buffer, std::size_t size) noexcept {
  return detail::CrashName::describe(buffer, size);
}

}  // namespace KRO
