#pragma once

// Calls into plug-in code: how the library makes them, how it stops what they
// throw, and how it learns what they deleted.
//
// The invariant. Plug-in code (an entry point, a virtual of a plug-in object,
// a bus listener, a window's previous procedure, the road observer) may call
// back into the library and delete whatever it reaches, the object called
// included. Across such a call the library therefore
//   - holds no iterator, element reference or copied record that it uses
//     afterwards without looking it up again;
//   - after the call, reads an object only while a Watch of it is alive, and
//     looks a window's record up again once a Watch of the registry ended;
//   - lets no exception pass its boundary unless the operation's contract
//     says it passes: callPlugin() stops it and logs it, in one form,
//     "<what> of <whose> threw...".

#include <string>
#include <type_traits>
#include <utility>

#include "Afx.h"
#include "KROWin32.h"
#include "core/State.h"

namespace KRO {

class Object;

namespace detail {

/// A mark on the caller's stack frame for the length of a call into plug-in
/// code. A watching mark tells its holder whether the thing it watches (an
/// object, a sub-frame) is still there: whoever deletes the thing calls
/// gone() first (~Object does; a class whose destructor runs plug-in code,
/// SubFrame, does as its destructor begins), and the holder reads the thing
/// after the call only while alive() holds. An ending mark says that its
/// holder is deleting or emptying the thing right now (a sub-frame's
/// destructor, the walk of removeAllWnds), so that code called meanwhile
/// does not delete it a second time. The marks form one stack through the
/// callers' frames, allocate nothing, and, like everything they mark, belong
/// to the GUI thread.
class Watch {
public:
  enum class Role : unsigned char {
    Watching,  ///< the holder reads the thing after the call
    Ending,    ///< the holder is deleting or emptying the thing
  };

  /// Marks `object`; a watching mark is alive until gone(&object).
  explicit Watch(const Object& object, Role role = Role::Watching) noexcept
      : m_thing(&object), m_object(const_cast<Object*>(&object)), m_outer(state().innermostWatch), m_role(role),
        m_alive(true) {
    state().innermostWatch = this;
  }
  /// Marks a thing that is not an Object (the window registry).
  Watch(const void* thing, Role role) noexcept
      : m_thing(thing), m_object(nullptr), m_outer(state().innermostWatch), m_role(role), m_alive(true) {
    state().innermostWatch = this;
  }
  ~Watch() { state().innermostWatch = m_outer; }
  Watch(const Watch&) = delete;  // a link of the stack
  Watch& operator=(const Watch&) = delete;

  /// False once the thing has gone (been deleted, or begun to be).
  bool alive() const noexcept { return m_alive; }

  /// `thing` is being deleted: no watch of it is alive from now on.
  static void gone(const void* thing) noexcept;
  /// `thing`, a container (the window registry), has changed: what a caller
  /// read of it before may be stale, so no watch of it is alive from now on.
  static void changed(const void* thing) noexcept { gone(thing); }
  /// Whether a caller further up the stack is ending `thing`.
  static bool ending(const void* thing) noexcept;
  // An object is marked by the address of its Object part, whatever its class.
  static void gone(const Object* object) noexcept { gone(static_cast<const void*>(object)); }
  static bool ending(const Object* object) noexcept { return ending(static_cast<const void*>(object)); }
  /// Calls `visit(object)` for each Object that a caller is ending,
  /// innermost first. `visit` must not throw.
  template <typename Visit>
  static void forEachEnding(Visit&& visit) noexcept {
    for (const Watch* mark = innermost(); mark != nullptr; mark = mark->m_outer)
      if (mark->m_role == Role::Ending && mark->m_object != nullptr) visit(*mark->m_object);
  }

private:
  static const Watch* innermost() noexcept { return state().innermostWatch; }

  const void* m_thing;
  Object* m_object;  // m_thing when it is an Object, else null
  Watch* m_outer;
  Role m_role;
  bool m_alive;
};

/// The kinds of plug-in object that reports name.
inline constexpr char kUIComponent[] = "UI component";
inline constexpr char kInputController[] = "input controller";
inline constexpr char kFunctionPlugin[] = "function plugin";

/// The plug-in code that a call goes to, as the report of its exception
/// names it: "<what> of <whose>". Making one allocates nothing; its texts
/// are put together only when there is something to report.
class Callee {
public:
  /// `what` of the plug-in object `object` (an Object), a `kind` ("UI
  /// component"), named by its class name, or by its handle when it has no
  /// class name. The object is watched for the length of the call: one that
  /// the call deleted is not read, the report says so instead.
  template <typename T>
  Callee(const char* what, const char* kind, const T& object) noexcept
      : m_what(what), m_kind(kind), m_name(nullptr), m_describe(nullptr), m_context(&object),
        m_objectName(&objectName<T>), m_watch(object) {}
  /// `what` of `name` ("dllStartPlugin" of a library's path), or of
  /// "<kind> <name>" with a `kind`. `name` must outlive the call.
  Callee(const char* what, const std::string& name, const char* kind = nullptr) noexcept
      : m_what(what), m_kind(kind), m_name(&name), m_describe(nullptr), m_context(nullptr), m_objectName(nullptr),
        m_watch(nullptr, Watch::Role::Watching) {}
  /// Named by `describe(context)`, which writes "<what> of <whose>" and is
  /// called only for a report: for callees whose name is formatted.
  using Describe = std::string (*)(const void* context);
  Callee(Describe describe, const void* context) noexcept
      : m_what(nullptr), m_kind(nullptr), m_name(nullptr), m_describe(describe), m_context(context),
        m_objectName(nullptr), m_watch(nullptr, Watch::Role::Watching) {}

  Callee(const Callee&) = delete;  // holds a link of the watch stack
  Callee& operator=(const Callee&) = delete;

  /// Logs the exception being handled, which left this callee: its text
  /// where it has one (std::exception, the scene engine's exception), its
  /// kind otherwise; a framework exception (CException*) is released. Call
  /// only from inside a catch handler. Never throws: a report that fails (no
  /// memory, a log listener that throws) is lost and the caller goes on.
  void escaped() const noexcept;

private:
  std::string name() const;

  // Instantiated where the object's class is complete, so that this layer,
  // below the object model, names an object without including it.
  template <typename T>
  static std::string objectName(const void* object) {
    const T& who = *static_cast<const T*>(object);
    const std::string& className = who.getClassName();
    return className.empty() ? who.getHandle() : className;
  }

  const char* m_what;
  const char* m_kind;
  const std::string* m_name;
  Describe m_describe;
  const void* m_context;  // the object, or what `m_describe` reads
  std::string (*m_objectName)(const void* object);
  Watch m_watch;  // of the object; for the other callees a mark of nothing
};

/// Which exceptions callPlugin() stops.
enum class Stop {
  Everything,          ///< every exception: the call never throws
  FrameworkExceptions  ///< CException* only; any other passes to the caller
};

/// Runs `call()`, which is plug-in code, and returns its result; when an
/// exception that `stop` names leaves it, the exception is logged with
/// callee.escaped() and `fallback` is returned instead. The one way the
/// library calls plug-in code whose exceptions it stops.
template <Stop stop = Stop::Everything, typename Result, typename Call>
Result callPlugin(const Callee& callee, Result fallback, Call&& call) noexcept(stop == Stop::Everything) {
  try {
    return std::forward<Call>(call)();
  } catch (CException*) {
    callee.escaped();  // releases it
    return fallback;
  } catch (...) {
    if constexpr (stop == Stop::FrameworkExceptions) {
      throw;
    } else {
      callee.escaped();
      return fallback;
    }
  }
}

/// As above for a call without a result: true when `call()` returned, false
/// when its exception was stopped.
template <Stop stop = Stop::Everything, typename Call>
bool callPlugin(const Callee& callee, Call&& call) noexcept(stop == Stop::Everything) {
  return callPlugin<stop>(callee, false, [&call] {
    std::forward<Call>(call)();
    return true;
  });
}

/// Posts the named message `name` to every listener of the host's bus; the
/// listeners have been called when this returns. Listeners are plug-in and
/// host code: an exception from one ends the post, is logged as "a listener
/// of <name>", and never reaches the caller.
void broadcast(const std::string& name, WPARAM wParam, LPARAM lParam) noexcept;
/// Posts the numeric message `id` to every listener of the host's bus, as
/// above ("a listener of message 0x<id>"). Allocates nothing unless a
/// listener throws.
void broadcast(long id, WPARAM wParam, LPARAM lParam) noexcept;

}  // namespace detail
}  // namespace KRO
