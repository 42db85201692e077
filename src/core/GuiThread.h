#pragma once

// The GUI thread, and the report of a call that comes from another one.
//
// Everything of the library belongs to the host's GUI thread and nothing is
// locked, so an operation called from another thread races that thread over
// unlocked data. The library cannot make such a call safe, but it says that
// it happened: the operations that a plug-in or the host calls (the
// registries, the views, the plug-in manager) check the calling thread, and
// a call from another thread writes one "Warning: " line that names the
// operation and both threads. The check reads one word and the thread id, and
// is never made on a message's road.

#include <atomic>

#include "KROWin32.h"

namespace KRO::detail {

/// The threads other than the GUI thread whose calls are reported: the first
/// call of each; a further thread writes one line that
/// says no more are, and the rest go unreported, so that a worker that calls
/// in a loop, or a crowd of workers, does not flood the log.
inline constexpr unsigned kOffThreadReports = 16;

/// The threads reported so far, shared by every thread that calls in.
struct OffThreadCalls {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;  // held while a thread is written down
  unsigned count = 0;                        // entries of `threads` in use
  bool closed = false;                       // the line "no more are reported" was written
  DWORD threads[kOffThreadReports] = {};
};

/// What the check keeps: apart from the core's State, which belongs to the
/// GUI thread alone, since any thread that calls in reads and writes it.
/// Constant-initialised like State, and defined with it in
/// src/KROPluginBasePrj.cpp.
struct ThreadState {
  /// The GUI thread's id, 0 until the host's first call names it. Read by
  /// any thread that calls in.
  std::atomic<DWORD> guiThread{0};
  OffThreadCalls offThreadCalls{};

  // A member rather than a namespace-scope extern, as State::instance.
  static ThreadState instance;
};

/// The one ThreadState of the process.
inline ThreadState& threadState() noexcept { return ThreadState::instance; }

/// Writes the warning of `call` made on thread `caller` while `guiThread`
/// is the GUI thread, unless a call of that thread was reported already or
/// the limit was reached. Only a thread's first call is named: an operation
/// that calls others of the library is named, not what it calls. Never
/// throws.
void reportOffGuiThread(const char* call, DWORD guiThread, DWORD caller) noexcept;

/// For an operation that only the GUI thread may call, named `call`
/// ("FunctionPluginManager::addFunctionPlugin"): reported when another
/// thread calls it once the GUI thread is known. Changes nothing else.
inline void onGuiThread(const char* call) noexcept {
  const DWORD gui = threadState().guiThread.load(std::memory_order_relaxed);
  if (gui == 0) return;
  const DWORD caller = GetCurrentThreadId();
  if (__builtin_expect(caller != gui, 0)) reportOffGuiThread(call, gui, caller);
}

/// For the operations with which a host begins its work with the library
/// (making a registry or the plug-in manager, loading plug-ins, registering
/// a view): the first of them names the GUI thread, its caller's, for as long
/// as the library stays loaded; later ones are checked as onGuiThread does.
inline void claimGuiThread(const char* call) noexcept {
  DWORD gui = threadState().guiThread.load(std::memory_order_relaxed);
  const DWORD caller = GetCurrentThreadId();
  if (gui == 0 && threadState().guiThread.compare_exchange_strong(gui, caller, std::memory_order_relaxed)) return;
  if (__builtin_expect(caller != gui, 0)) reportOffGuiThread(call, gui, caller);
}

}  // namespace KRO::detail
