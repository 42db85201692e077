#pragma once

#include <string>
#include <vector>

#include "KROPlatformExport.h"
#include "KROWin32.h"

/// The host kernel: its message bus and its log manager.
namespace TOVRAL_KRO_KERNEL {

class CMessageListenerBase;

/// The listener argument of CMessageOper::PostMessageA that addresses every
/// subscribed listener.
inline CMessageListenerBase* const LISTENER_BROADCAST = reinterpret_cast<CMessageListenerBase*>(0xffff);

/// A receiver of bus messages. Constructing one subscribes it to the bus and
/// destroying it unsubscribes it, so a listener is reached exactly while it
/// lives. Copies subscribe themselves as well; assignment leaves subscription
/// as it is.
class KROPLATFORM_API CMessageListenerBase {
public:
  CMessageListenerBase();
  CMessageListenerBase(const CMessageListenerBase& other);
  CMessageListenerBase& operator=(const CMessageListenerBase& other);
  virtual ~CMessageListenerBase();

  /// A numeric message. Returns 1 unless overridden.
  virtual long OnNotifyMessage(long msgId, WPARAM wParam, LPARAM lParam);
  /// A named message; `msgName` is valid only during the call. Returns 1
  /// unless overridden.
  virtual long OnNotifyMessage(const char* msgName, WPARAM wParam, LPARAM lParam);
};

/// Posting on the bus. Delivery is synchronous: every addressed listener has
/// been called when PostMessageA returns, so wParam and lParam may carry the
/// addresses of the poster's temporaries.
class KROPLATFORM_API CMessageOper {
public:
  /// Delivers to `listener`, or with LISTENER_BROADCAST to every subscribed
  /// listener in subscription order. Listeners subscribed during the delivery
  /// are not reached by it; listeners destroyed during it are not called after
  /// their death. A `listener` that is not subscribed is not called. Returns 1
  /// when at least one listener was called, else 0. An exception from a
  /// listener ends the delivery and passes to the caller; the bus stays
  /// usable.
  static long PostMessageA(CMessageListenerBase* listener, long msgId, WPARAM wParam, LPARAM lParam);
  /// The same for a named message; a null name is delivered as null.
  static long PostMessageA(CMessageListenerBase* listener, const char* msgName, WPARAM wParam, LPARAM lParam);

  /// For the framework library, before it unloads a plug-in library:
  /// unsubscribes every listener for which `leaves(listener, context)`
  /// returns true. No listener is called; those that stay keep their order,
  /// and a delivery under way does not reach the ones taken out. `leaves` is
  /// asked once for each listener and must not use the bus; an exception from
  /// it passes to the caller with nothing unsubscribed.
  static void unsubscribeListeners(bool (*leaves)(const CMessageListenerBase* listener, void* context), void* context);
};

/// Whether `test(code, context)` holds for a bus listener whose
/// OnNotifyMessage is running now (a delivery has called it and it has not
/// returned), innermost first; `code` is the listener's virtual table as it
/// was called, so a listener that destroyed itself meanwhile is still named
/// by its code. For the framework library, which unloads no plug-in library
/// while a listener of it runs. `test` must not throw.
KROPLATFORM_API bool anyListenerNotified(bool (*test)(const void* code, const void* context),
                                         const void* context) noexcept;

/// A bus listener whose OnNotifyMessage runs, as innermostListenerNotified
/// finds it.
struct NotifiedListener {
  const void* mark;  ///< the delivery's mark on the stack: deeper calls have marks at lower addresses
  const void* code;  ///< the listener's virtual table as it was called
  const char* name;  ///< the named message (valid while the call runs); null for a numeric one
  long id;           ///< the numeric message; 0 for a named one
};

/// Fills `listener` with the innermost listener whose OnNotifyMessage is
/// running now and returns true; false, `listener` untouched, when none is.
/// Reads plain data only, so a crash handler may call it (async-signal-safe).
KROPLATFORM_API bool innermostListenerNotified(NotifiedListener& listener) noexcept;

/// Calls `hook` each time a listener's OnNotifyMessage returns (null: none),
/// so that the framework library learns when a listener that it waits for
/// is done. One hook at a time; `hook` must not throw.
KROPLATFORM_API void whenListenerReturns(void (*hook)() noexcept) noexcept;

/// Importance of a log line; the framework library writes at LML_CRITICAL (3).
enum LogMessageLevel { LML_TRIVIAL = 1, LML_NORMAL = 2, LML_CRITICAL = 3 };

/// Receives every line written to the log manager while registered with
/// it (LogManager::addListener). Destroying one unregisters it, so that no
/// line reaches a listener that has died, a static one included.
class KROPLATFORM_API LogListener {
public:
  virtual ~LogListener();
  virtual void messageLogged(const std::string& message, LogMessageLevel level, bool flag) = 0;
};

/// The host's log. While no listener is registered each line goes to stderr
/// (GBK shown as UTF-8); once a listener is registered, listeners alone
/// receive the lines.
class KROPLATFORM_API LogManager {
public:
  /// The process-wide log manager, created on first use and never destroyed:
  /// it may be written to until the program has ended, from the destructors
  /// of statics included.
  static LogManager& getSingleton();
  static LogManager* getSingletonPtr();

  /// Hands `message` to every registered listener, in registration order. A
  /// listener removed during the call is not called after its removal; one
  /// registered during the call (also again, after its removal) receives the
  /// next line. A listener may log; an exception from one ends the line and
  /// passes to the caller. Each listener reached costs the same however many
  /// are registered.
  void logMessage(const std::string& message, LogMessageLevel level = LML_NORMAL, bool flag = false);
  /// Registers `listener` (not owned) after the others; registering it again
  /// while it is registered has no effect. Null is ignored.
  void addListener(LogListener* listener);
  /// Unregisters `listener`; an unknown one is ignored. Neither call depends
  /// on the number of listeners.
  void removeListener(LogListener* listener);
  /// For the framework library, before it unloads a plug-in library:
  /// unregisters every listener for which `leaves(listener, context)` returns
  /// true, as CMessageOper::unsubscribeListeners does on the bus; `leaves`
  /// must not log.
  void removeListeners(bool (*leaves)(const LogListener* listener, void* context), void* context);

  LogManager(const LogManager&) = delete;  // one log per process
  LogManager& operator=(const LogManager&) = delete;

private:
  LogManager();
  ~LogManager();

  /// The listeners in registration order; a removed one may leave a null
  /// slot behind.
  std::vector<LogListener*> m_listeners;
};

}  // namespace TOVRAL_KRO_KERNEL
