#pragma once

// The library's state, all of it: what this header declares is defined in
// src/KROPluginBasePrj.cpp, and the library keeps no other static data.

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "Afx.h"
#include "KROWin32.h"
#include "PluginBase.h"

namespace KRO {

class SubFrame;
struct ViewRoadStep;

namespace detail {

class Watch;

/// What the dispatcher keeps of one registered view window.
struct WindowRecord {
  WNDPROC previousProc;  ///< the procedure that addWnd replaced; never the library's own
  HWND hWnd;             ///< the key again
  SubFrame* subFrame;    ///< owned by the registry
};

using WindowRegistry = std::map<HWND, WindowRecord>;

/// What the window procedure keeps between messages, besides the registry.
struct RoadState {
  HWND cachedWnd;        ///< the window handled last; null: none
  WindowRecord cached;   ///< a copy of its record; only previousProc and subFrame are read
  KRO_WORK_CONTEXT context;
  void (*observer)(const ViewRoadStep& step, void* context);  ///< a ViewRoadObserver
  void* observerContext;
};

/// The plain data of the library: zero (the tree edit count one) before the
/// first constructor of the library runs, because it is constant-initialised,
/// so no static object of any module depends on its order, and the window
/// procedure reaches it without a guard.
struct State {
  RoadState road;               ///< src/view/WindowMsgDispatcher.cpp
  Watch* innermostWatch;        ///< the top of the watch stack (src/core/PluginCall.h)
  std::uint64_t treeEdits;      ///< every edit of any function item tree (src/function/FunctionItemIndex.cpp)
  unsigned generatedNames;      ///< the names InputCreator generated, failed creations included
  /// The objects that the sweeps before unloading took out of the library's
  /// holders (src/plugins/LeftoverSweep.cpp): leaked on purpose, since their
  /// code went with their library, and kept here so that leak checkers find
  /// them reachable. Made by the first sweep that finds one and never freed,
  /// so that it outlives the library's static objects.
  std::vector<const void*>* abandoned;

  // A member rather than a namespace-scope extern: the library's hidden
  // visibility then covers it, and the other units reach it directly, not
  // through the dynamic linker's tables.
  static State instance;
};

/// The one State of the process.
inline State& state() noexcept { return State::instance; }

/// The last name InputCreator generated, and the date and time texts of one
/// second under one setting of TZ from which the names are made.
struct GeneratedName {
  std::string text;
  std::time_t second = -1;
  std::string zone;
  bool zoneSet = false;
  char date[16] = {};
  char time[16] = {};
};

// The objects of the library that have constructors. They are built when the
// library is loaded, in this order, and destroyed in the reverse order:
//   the string id MSG_FUNCTION_PLUGIN_ADDED, the application object, the
//   string ids MSG_PLUGINS_LOADING and MSG_PLUGIN_LOADED (exported, so
//   outside any struct), then the window registry, the library's module
//   state and the generated name.

/// The registry of view windows, alive from the loading of the library to
/// its unloading, whether or not a dispatcher exists. Sub-frames still
/// registered when the library is unloaded are not deleted: the UI
/// components and controllers they own come from plug-in libraries that are
/// gone by then.
WindowRegistry& windowRegistry();

/// The library's own module state: its module's resources (menu template
/// 1000) and its application object. Operations that must find the library's
/// resources switch to it with AFX_MANAGE_STATE. Valid while the library is
/// loaded.
AFX_MODULE_STATE* libraryModuleState();

/// The buffer behind InputCreator's generated names.
GeneratedName& generatedName();

}  // namespace detail
}  // namespace KRO
