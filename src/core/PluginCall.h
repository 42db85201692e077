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

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Afx.h"
#include "KROWin32.h"
#include "core/State.h"

namespace YAV {
class DynLib;
}

namespace KRO {

class Object;

namespace detail {

/// The name of `object` in the library's reports, read in place: its class
/// name, or its handle when it has none. Not the virtual getClassName(),
/// which is plug-in code, so that a crash handler may ask it
/// (describeRunningPluginCall); allocates nothing. Defined by the object
/// layer (src/object/Object.cpp), which knows an Object's fields.
std::string_view nameInPlace(const Object& object) noexcept;

class CrashName;

/// A mark on the caller's stack frame for the length of a call into plug-in
/// code. A watching mark tells its holder whether the thing it watches (an
/// object, a sub-frame) is still there: whoever deletes the thing calls
/// gone() first (~Object does; a class whose destructor runs plug-in code,
/// SubFrame, does as its destructor begins), and the holder reads the thing
/// after the call only while alive() holds. An ending or emptying mark says
/// that its holder is deleting the thing (a sub-frame's destructor) or
/// emptying it (the walk of removeAllWnds) right now, so that code called
/// meanwhile does not delete or empty it a second time. The marks form one stack through the
/// callers' frames, allocate nothing, and, like everything they mark, belong
/// to the GUI thread.
class Watch {
public:
  enum class Role : unsigned char {
    Watching,  ///< the holder reads the thing after the call
    Ending,    ///< the holder is deleting the thing, an Object
    Emptying,  ///< the holder is emptying the thing, a container
    // Kept by a watching mark of a thing that is no Object, so that the
    // marks of Objects, which name the code called (Running), are known.
    WatchingThing,
  };

  /// Marks `object`; a watching mark is alive until gone(&object).
  explicit Watch(const Object& object, Role role = Role::Watching) noexcept
      : m_thing(&object), m_outer(state().innermostWatch), m_what(nullptr), m_role(role), m_alive(true) {
    state().innermostWatch = this;
  }
  /// Marks a thing that is not an Object (the window registry); never with
  /// Role::Ending.
  Watch(const void* thing, Role role) noexcept
      : m_thing(thing),
        m_outer(state().innermostWatch),
        m_what(nullptr),
        m_role(role == Role::Watching ? Role::WatchingThing : role),
        m_alive(true) {
    state().innermostWatch = this;
  }
  /// A watching mark of one Object after the other (next()), for a walk
  /// that calls each under its watch: one push and one pop for the whole
  /// walk. It watches nothing until the first next().
  Watch() noexcept
      : m_thing(nullptr), m_outer(state().innermostWatch), m_what(nullptr), m_role(Role::Watching), m_alive(false) {
    state().innermostWatch = this;
  }
  ~Watch() { state().innermostWatch = m_outer; }
  Watch(const Watch&) = delete;  // a link of the stack
  Watch& operator=(const Watch&) = delete;

  /// False once the thing has gone (been deleted, or begun to be).
  bool alive() const noexcept { return m_alive; }
  /// A mark made by Watch() watches `object` from now on, in its place on
  /// the stack, alive until gone(&object); the object before is no longer
  /// watched.
  void next(const Object& object) noexcept {
    m_thing = &object;
    m_alive = true;
  }
  /// The same for a mark of a thing that is no Object, made by
  /// Watch(nullptr, Role::Watching).
  void next(const void* thing) noexcept {
    m_thing = thing;
    m_alive = true;
  }
  /// The mark watches nothing from now on, until next().
  void drop() noexcept { m_alive = false; }

  /// `thing` is being deleted: no watch of it is alive from now on.
  static void gone(const void* thing) noexcept;
  /// `thing`, a container (the window registry), has changed: what a caller
  /// read of it before may be stale, so no watch of it is alive from now on.
  static void changed(const void* thing) noexcept { gone(thing); }
  /// Whether a caller further up the stack is ending or emptying `thing`.
  static bool ending(const void* thing) noexcept;
  // An object is marked by the address of its Object part, whatever its class.
  static void gone(const Object* object) noexcept { gone(static_cast<const void*>(object)); }
  static bool ending(const Object* object) noexcept { return ending(static_cast<const void*>(object)); }
  /// Calls `visit(object)` for each Object that a caller is ending,
  /// innermost first. `visit` must not throw.
  template <typename Visit>
  static void forEachEnding(Visit&& visit) noexcept {
    for (const Watch* mark = innermost(); mark != nullptr; mark = mark->m_outer)
      if (mark->m_role == Role::Ending) visit(*const_cast<Object*>(static_cast<const Object*>(mark->m_thing)));
  }

  /// For the length of a call of the watched object (ObjectCallee): the
  /// call's name, "<what> of <kind> <class name>", as a crash report gives
  /// it (describeRunningPluginCall). Plain stores of constants; the road's
  /// walk makes one mark for all its handlers (next()), and asks the plugin
  /// under the watch it holds of it anyway, so that the stores are all the
  /// naming costs it.
  void calling(const char* what, const char* kind) const noexcept {
    m_what = what;
    m_kind = kind;
  }
  void returned() const noexcept { m_what = nullptr; }

private:
  static const Watch* innermost() noexcept { return state().innermostWatch; }

  friend class Running;
  friend class CrashName;

  const void* m_thing;  // an Object* for Role::Ending
  Watch* m_outer;
  // The call of the thing that runs (calling()); null: none. m_kind is
  // read only while m_what is set.
  mutable const char* m_what;
  mutable const char* m_kind;
  Role m_role;
  bool m_alive;
};

class Callee;

/// A call into plug-in code, for as long as it runs, or a call of the
/// library inside which plug-in objects are called under their watches. The
/// marks form one stack through the callers' frames, as the watches do, and
/// each names the code that the call went to where it knows it: the
/// function called, or the virtual table of the object called, read as the
/// call begins (so that an object that deletes itself is still named by its
/// code). A call of a plug-in object under a watch (ObjectCallee, the road's
/// handlers) has no mark: its watch names its code, by the object's virtual
/// table while the object lives. Pushing and popping a mark costs a few
/// stores and allocates nothing; only a library whose unload was asked while
/// its code ran (unloadWhenReturned) makes the pop look further: it is
/// unloaded at the pop of a mark, or as the window procedure returns, once
/// nothing names its code.
class Running {
public:
  explicit Running(const void* code) noexcept : m_code(code), m_outer(state().innermostRunning), m_what(nullptr) {
    state().innermostRunning = this;
  }
  /// As above, naming the call for a crash report as its exception's report
  /// names it, where the callee's name is plain ("<what> of <whose>"); a
  /// callee named by a function is named by its code alone.
  Running(const void* code, const Callee& callee) noexcept;
  /// As above for `what` of the plug-in object `object`, a `kind`, named by
  /// its class name (or its handle) as the crash report is written.
  Running(const void* code, const char* what, const char* kind, const Object& object) noexcept
      : m_code(code),
        m_outer(state().innermostRunning),
        m_what(what),
        m_kind(kind),
        m_whose(&object),
        m_whoseIsObject(true) {
    state().innermostRunning = this;
  }
  ~Running() {
    state().innermostRunning = m_outer;
    if (state().deferredUnloads != nullptr) resumeUnloads();
  }
  Running(const Running&) = delete;  // a link of the stack
  Running& operator=(const Running&) = delete;

  /// The code of the polymorphic object at `object`: on the C++ ABI of both
  /// targets its first word points into its class's virtual table.
  static const void* codeOf(const void* object) noexcept {
    const void* table = nullptr;
    std::memcpy(&table, object, sizeof table);
    return table;
  }
  /// Whether code of `library` is running: a call on this stack went to it,
  /// or a bus listener of it is being notified.
  static bool inLibrary(const YAV::DynLib& library) noexcept;
  /// For the bus as a listener's call returns: unloads each waiting library
  /// whose code no longer runs.
  static void listenerReturned() noexcept;
  /// The same for the window procedure as it returns.
  static void returned() noexcept {
    if (state().deferredUnloads != nullptr) resumeUnloads();
  }

private:
  friend class CrashName;  // describeRunningPluginCall (KROCrashInfo.h) reads the marks

  // Unloads each waiting library whose code no longer runs.
  static void resumeUnloads() noexcept;

  const void* m_code;
  const Running* m_outer;
  // The call's name for a crash report: `m_what` of [`m_kind`] `m_whose`, a
  // std::string or (m_whoseIsObject) an Object; no name while m_what is
  // null, and the other three are read only while it is set.
  const char* m_what;
  const char* m_kind;
  const void* m_whose;
  bool m_whoseIsObject;
};

/// A library whose unload waits until no code of it runs: `finish(owner,
/// library)` unloads it then, once, from the pop of the call that was its
/// last on the stack.
struct DeferredUnload {
  YAV::DynLib* library;
  void (*finish)(void* owner, YAV::DynLib* library) noexcept;
  void* owner;
};

/// Files `unload` to run as soon as no code of its library runs. May throw
/// std::bad_alloc; nothing is filed then.
void unloadWhenReturned(const DeferredUnload& unload);
/// Gives the waiting unload of `library` that `owner` filed to `finish` with
/// `newOwner`: for an owner that goes while its libraries wait.
void handOverUnload(const void* owner, const YAV::DynLib* library,
                    void (*finish)(void* owner, YAV::DynLib* library) noexcept, void* newOwner) noexcept;

/// The kinds of plug-in object that reports name.
inline constexpr char kUIComponent[] = "UI component";
inline constexpr char kInputController[] = "input controller";
inline constexpr char kFunctionPlugin[] = "function plugin";

/// The plug-in code that a call goes to, as the report of its exception
/// names it: "<what> of <whose>". Plain data, made for each call: its texts
/// are put together only when there is something to report.
class Callee {
public:
  /// `what` of `name` ("dllStartPlugin" of a library's path), or of
  /// "<kind> <name>" with a `kind`. `name` must outlive the call.
  Callee(const char* what, const std::string& name, const char* kind = nullptr) noexcept
      : m_what(what), m_kind(kind), m_whose(&name), m_name(nullptr), m_watch(nullptr) {}
  /// Named by `describe(context)`, which writes "<what> of <whose>" and is
  /// called only for a report: for callees whose name is formatted.
  using Describe = std::string (*)(const void* context);
  Callee(Describe describe, const void* context) noexcept
      : m_what(nullptr), m_kind(nullptr), m_whose(context), m_name(describe), m_watch(nullptr) {}

  /// Logs the exception being handled, which left this callee: its text
  /// where it has one (std::exception, the scene engine's exception), its
  /// kind otherwise; a framework exception (CException*) is released. Call
  /// only from inside a catch handler. Never throws: a report that fails (no
  /// memory, a log listener that throws) is lost and the caller goes on.
  void escaped() const noexcept { report(m_what, m_kind, m_whose, m_name, m_watch); }

protected:
  Callee(const char* what, const char* kind, const void* whose, Describe name, const Watch* watch) noexcept
      : m_what(what), m_kind(kind), m_whose(whose), m_name(name), m_watch(watch) {}

  const Watch* watch() const noexcept { return m_watch; }

private:
  friend class Running;

  // The fields one by one: a callee whose address is never taken costs a
  // call that does not throw nothing, its fields stay constants and
  // registers of the caller.
  static void report(const char* what, const char* kind, const void* whose, Describe name, const Watch* watch) noexcept;

  const char* m_what;  // null when m_name describes the whole callee
  const char* m_kind;
  const void* m_whose;   // the object, the name (a std::string) or the context of m_name
  Describe m_name;       // names the object (with m_watch) or the whole callee; null: m_whose is the name
  const Watch* m_watch;  // of the object
};

/// A callee whose code is known (an entry point, the virtual table of a
/// plug-in object called without a watch): its call's mark names it
/// (Running).
class CodeCallee : public Callee {
public:
  template <typename... Name>
  explicit CodeCallee(const void* code, Name&&... name) noexcept : Callee(std::forward<Name>(name)...), m_code(code) {}

  const void* code() const noexcept { return m_code; }

private:
  const void* m_code;
};

/// A call of a plug-in object under a watch of it: the watch names the
/// call's code (Running: the object's virtual table, while the object is
/// alive), so the call pushes no mark of its own and costs what it did
/// before marks. Every such call runs inside the road's window procedure or
/// inside a marked operation that a host may call directly, which unloads a
/// waiting library as it returns.
class ObjectCallee : public Callee {
public:
  /// `what` of the plug-in object `object` (an Object), a `kind` ("UI
  /// component"), named by its class name, or by its handle when it has no
  /// class name. `watch` watches the object for the length of the call: one
  /// that the call deleted is not read, the report says so instead.
  template <typename T>
  ObjectCallee(const char* what, const char* kind, const T& object, const Watch& watch) noexcept
      : Callee(what, kind, &object, &objectName<T>, &watch) {
    watch.calling(what, kind);
  }

  /// The call has returned: a crash from now on is not this call's.
  void returned() const noexcept { watch()->returned(); }

private:
  // Instantiated where the object's class is complete, so that this layer,
  // below the object model, names an object without including it.
  template <typename T>
  static std::string objectName(const void* object) {
    const T& who = *static_cast<const T*>(object);
    const std::string& className = who.getClassName();
    return className.empty() ? who.getHandle() : className;
  }
};

/// Which exceptions callPlugin() stops.
enum class Stop {
  Everything,          ///< every exception: the call never throws
  FrameworkExceptions  ///< CException* only; any other passes to the caller
};

/// Inside a catch handler: stops the exception being handled if `stop`
/// names it, logging it with callee.escaped(); rethrows any other.
template <Stop stop>
void stopEscaped(const Callee& callee) {
  if constexpr (stop == Stop::FrameworkExceptions) {
    try {
      throw;
    } catch (CException*) {
      callee.escaped();  // releases it
    }
  } else {
    callee.escaped();
  }
}

/// Runs `call()`, which is plug-in code, and returns its result; when an
/// exception that `stop` names leaves it, the exception is logged with
/// callee.escaped() and `fallback` is returned instead. Without a mark: for
/// the calls below, and for the window procedure, whose handlers run under
/// their watches.
template <Stop stop = Stop::Everything, typename Result, typename Call>
Result callStopping(const Callee& callee, Result fallback, Call&& call) noexcept(stop == Stop::Everything) {
  try {
    return std::forward<Call>(call)();
  } catch (...) {
    stopEscaped<stop>(callee);
    return fallback;
  }
}

/// As above for a call without a result: true when `call()` returned, false
/// when its exception was stopped.
template <Stop stop = Stop::Everything, typename Call>
bool callStopping(const Callee& callee, Call&& call) noexcept(stop == Stop::Everything) {
  try {
    std::forward<Call>(call)();
    return true;
  } catch (...) {
    stopEscaped<stop>(callee);
    return false;
  }
}

/// callStopping() of a call of a plug-in object under its watch. The one way
/// the library calls plug-in code whose exceptions it stops, with the next.
template <Stop stop = Stop::Everything, typename Result, typename Call>
Result callPlugin(const ObjectCallee& callee, Result fallback, Call&& call) noexcept(stop == Stop::Everything) {
  return callStopping<stop>(callee, fallback, std::forward<Call>(call));
}

template <Stop stop = Stop::Everything, typename Call>
bool callPlugin(const ObjectCallee& callee, Call&& call) noexcept(stop == Stop::Everything) {
  const bool returned = callStopping<stop>(callee, std::forward<Call>(call));
  callee.returned();
  return returned;
}

/// callStopping() of a callee whose code is known, marked (Running) for its
/// length.
template <Stop stop = Stop::Everything, typename Result, typename Call>
Result callPlugin(const CodeCallee& callee, Result fallback, Call&& call) noexcept(stop == Stop::Everything) {
  const Running running(callee.code(), callee);
  return callStopping<stop>(callee, fallback, std::forward<Call>(call));
}

template <Stop stop = Stop::Everything, typename Call>
bool callPlugin(const CodeCallee& callee, Call&& call) noexcept(stop == Stop::Everything) {
  const Running running(callee.code(), callee);
  return callStopping<stop>(callee, std::forward<Call>(call));
}

/// callStopping() of any other callee, marked (Running) for its length.
template <Stop stop = Stop::Everything, typename Result, typename Call>
Result callPlugin(const Callee& callee, Result fallback, Call&& call) noexcept(stop == Stop::Everything) {
  const Running running(nullptr, callee);
  return callStopping<stop>(callee, fallback, std::forward<Call>(call));
}

template <Stop stop = Stop::Everything, typename Call>
bool callPlugin(const Callee& callee, Call&& call) noexcept(stop == Stop::Everything) {
  const Running running(nullptr, callee);
  return callStopping<stop>(callee, std::forward<Call>(call));
}

/// The Running mark's constructor of a named callee, below Callee, whose
/// fields it reads.
inline Running::Running(const void* code, const Callee& callee) noexcept
    : m_code(code),
      m_outer(state().innermostRunning),
      m_what(callee.m_name == nullptr ? callee.m_what : nullptr),
      m_kind(callee.m_kind),
      m_whose(callee.m_whose),
      m_whoseIsObject(false) {
  state().innermostRunning = this;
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
