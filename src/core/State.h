#pragma once

// The state of the library's core: the watch stack, the running plug-in
// calls with the unloads that wait for them, and what the sweeps abandon.
// The layers above keep their own (src/view/ViewState.h,
// src/components/ComponentState.h), and so does the GUI thread's check
// (src/core/GuiThread.h); every instance of all of them is
// defined in src/KROPluginBasePrj.cpp, and the library keeps no other
// static data.

#include <vector>

#include "Afx.h"

namespace KRO::detail {

class Watch;
class Running;
struct DeferredUnload;

/// The plain data of the core: zero before the first constructor of the
/// library runs, because it is constant-initialised, so no static object of
/// any module depends on its order, and the window procedure reaches it
/// without a guard.
struct State {
  Watch* innermostWatch;  ///< the top of the watch stack (src/core/PluginCall.h)
  /// The objects that the sweeps before unloading took out of the library's
  /// holders (src/plugins/LeftoverSweep.cpp): leaked on purpose, since their
  /// code went with their library, and kept here so that leak checkers find
  /// them reachable. Made by the first sweep that finds one and never freed,
  /// so that it outlives the library's static objects.
  std::vector<const void*>* abandoned;
  const Running* innermostRunning = nullptr;  ///< the top of the stack of plug-in calls (src/core/PluginCall.h)
  /// The libraries whose unload waits for their running code to return
  /// (src/core/PluginCall.cpp); null while none waits.
  std::vector<DeferredUnload>* deferredUnloads = nullptr;

  // A member rather than a namespace-scope extern: the library's hidden
  // visibility then covers it, and the other units reach it directly, not
  // through the dynamic linker's tables.
  static State instance;
};

/// The one State of the process.
inline State& state() noexcept { return State::instance; }

// The objects of the library that have constructors. They are built when the
// library is loaded, in this order, and destroyed in the reverse order:
//   the string id MSG_FUNCTION_PLUGIN_ADDED, the application object, the
//   string ids MSG_PLUGINS_LOADING and MSG_PLUGIN_LOADED (exported, so
//   outside any struct), then the window registry with its chained windows
//   (src/view/ViewState.h), the library's module state and the generated
//   name (src/components/ComponentState.h).

/// The library's own module state: its module's resources (menu template
/// 1000) and its application object. Operations that must find the library's
/// resources switch to it with AFX_MANAGE_STATE. Valid while the library is
/// loaded.
AFX_MODULE_STATE* libraryModuleState();

}  // namespace KRO::detail
