#pragma once

// The library's state, all of it: what this header declares is defined in
// src/KROPluginBasePrj.cpp, and the library keeps no other static data.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "Afx.h"
#include "KROWin32.h"
#include "PluginBase.h"

namespace KRO {

class CUIBase;
class SubFrame;
struct ViewRoadStep;

namespace detail {

class Watch;
class Running;
struct DeferredUnload;
struct FactoryIndex;

/// What the dispatcher keeps of one registered view window.
struct WindowRecord {
  WNDPROC previousProc;  ///< the procedure that addWnd replaced; never the library's own
  HWND hWnd;             ///< the key again
  SubFrame* subFrame;    ///< owned by the registry
  bool unicode;          ///< subclassed with the W functions (the window was Unicode)
};

using WindowRegistry = std::map<HWND, WindowRecord>;

/// One slot of the registry's hash index: a null handle is a free slot (no
/// null handle is ever registered).
struct WindowSlot {
  HWND hWnd;
  WindowRecord* record;  ///< the registry's own entry, which stays where it is until erased
};

/// The registry's hash index, so that a look-up costs the same whatever the
/// number of windows (src/view/WindowMsgDispatcher.cpp). The registry stays the owner
/// and the order of every walk; the index holds an entry for each of its
/// entries, and nothing else, at every moment that plug-in code may run.
struct WindowIndex {
  WindowSlot* slots;  ///< null while no window is registered
  std::size_t mask;   ///< the number of slots less one, the number a power of two
  std::size_t count;
};

/// What the window procedure keeps between messages, besides the registry.
struct RoadState {
  HWND cachedWnd;       ///< the window handled last; null: none
  WindowRecord cached;  ///< a copy of its record; only previousProc, subFrame and unicode are read
  KRO_WORK_CONTEXT context;
  void (*observer)(const ViewRoadStep& step, void* context);  ///< a ViewRoadObserver
  void* observerContext;
};

/// The UI component that SubFrame::RemoveAllUIBase is deleting and has taken
/// out of the list of `frame`: as long as no component was added to any list
/// since (`adds` is still the count of additions), that list need not be
/// searched for it again when it leaves its sub-frames.
struct ComponentGoing {
  const CUIBase* ui;
  const SubFrame* frame;
  std::uint64_t adds;
};

/// The plain data of the library: zero before the first constructor of the
/// library runs, because it is constant-initialised, so no static object of
/// any module depends on its order, and the window procedure reaches it
/// without a guard.
struct State {
  RoadState road;           ///< src/view/WindowMsgDispatcher.cpp
  Watch* innermostWatch;    ///< the top of the watch stack (src/core/PluginCall.h)
  unsigned generatedNames;  ///< the names InputCreator generated, failed creations included
  /// The objects that the sweeps before unloading took out of the library's
  /// holders (src/plugins/LeftoverSweep.cpp): leaked on purpose, since their
  /// code went with their library, and kept here so that leak checkers find
  /// them reachable. Made by the first sweep that finds one and never freed,
  /// so that it outlives the library's static objects.
  std::vector<const void*>* abandoned;
  /// The look-up tables of the input factory registries, made when the first
  /// registry is used and released when the last one goes
  /// (src/components/InputFactory.cpp).
  FactoryIndex* factoryIndex = nullptr;
  WindowIndex windowIndex{};                  ///< src/view/WindowMsgDispatcher.cpp
  ComponentGoing componentGoing{};            ///< src/view/SubFrame.cpp
  std::uint64_t componentAdds{};              ///< every component added to a sub-frame's list (src/view/SubFrame.cpp)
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
//   outside any struct), then the window registry with its chained windows,
//   the library's module state and the generated name.

/// The registry of view windows, alive from the loading of the library to
/// its unloading, whether or not a dispatcher exists. Sub-frames still
/// registered when the library is unloaded are not deleted: the UI
/// components and controllers they own come from plug-in libraries that are
/// gone by then.
WindowRegistry& windowRegistry();

/// Windows no longer registered whose chain still holds the library's
/// procedure, because the host subclassed them later and its own procedure
/// was the current one when they were unregistered: their records, without
/// sub-frame, say where the library's procedure passes their messages on. A
/// window leaves this list when it is destroyed or registered again.
WindowRegistry& chainedWindows();

/// The library's own module state: its module's resources (menu template
/// 1000) and its application object. Operations that must find the library's
/// resources switch to it with AFX_MANAGE_STATE. Valid while the library is
/// loaded.
AFX_MODULE_STATE* libraryModuleState();

/// The buffer behind InputCreator's generated names.
GeneratedName& generatedName();

}  // namespace detail
}  // namespace KRO
