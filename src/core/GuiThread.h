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
#include "core/State.h"

namespace KRO::detail {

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
  const DWORD gui = state().guiThread.load(std::memory_order_relaxed);
  if (gui == 0) return;
  const DWORD caller = GetCurrentThreadId();
  if (__builtin_expect(caller != gui, 0)) reportOffGuiThread(call, gui, caller);
}

/// For the operations with which a host begins its work with the library
/// (making a registry or the plug-in manager, loading plug-ins, registering
/// a view): the first of them names the GUI thread, its caller's, for as long
/// as the library stays loaded; later ones are checked as onGuiThread does.
inline void claimGuiThread(const char* call) noexcept {
  DWORD gui = state().guiThread.load(std::memory_order_relaxed);
  const DWORD caller = GetCurrentThreadId();
  if (gui == 0 && state().guiThread.compare_exchange_strong(gui, caller, std::memory_order_relaxed)) return;
  if (__builtin_expect(caller != gui, 0)) reportOffGuiThread(call, gui, caller);
}

}  // namespace KRO::detail
