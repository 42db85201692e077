#pragma once

// The state of the view: the window registry with its index, last-window
// cache and chained windows, the road's work context and observer, and the
// sub-frames' component records. Defined, like every part of the library's
// state, in src/KROPluginBasePrj.cpp (src/core/State.h says why there).

#include <cstddef>
#include <map>

#include "KROWin32.h"
#include "PluginBase.h"
#include "core/ProbeTable.h"

namespace KRO {

class CInputBase;
class CUIBase;
class SubFrame;
struct ViewRoadStep;
struct PluginActivationStep;

namespace detail {

/// What the registry keeps of one registered view window.
struct WindowRecord {
  WNDPROC previousProc;  ///< the procedure that addWnd replaced; never the library's own
  HWND hWnd;             ///< the key again
  SubFrame* subFrame;    ///< owned by the registry
  bool unicode;          ///< subclassed with the W functions (the window was Unicode)
};

using WindowMap = std::map<HWND, WindowRecord>;

/// One slot of the registry's hash index: a null handle is a free slot (no
/// null handle is ever registered).
struct WindowSlot {
  HWND hWnd;
  WindowRecord* record;  ///< the registry's own entry, which stays where it is until erased
};

/// How the registry's index keeps its slots: at most half full, so that a
/// look-up rarely goes past its home slot.
struct WindowSlotTraits {
  using Slot = WindowSlot;
  static bool isFree(const WindowSlot& slot) noexcept { return slot.hWnd == nullptr; }
  static std::size_t hashOf(const WindowSlot& slot) noexcept { return addressHash(slot.hWnd); }
  static constexpr std::size_t kMinSlots = 16;
  static constexpr std::size_t kLoadNumerator = 1;
  static constexpr std::size_t kLoadDenominator = 2;
};

/// The registry's hash index, so that a look-up costs the same whatever the
/// number of windows (src/view/WindowRegistry.cpp). The registry stays the
/// owner and the order of every walk; the index holds an entry for each of
/// its entries, and nothing else, at every moment that plug-in code may run.
/// No slots while no window is registered.
using WindowIndex = ProbeTable<WindowSlotTraits>;

/// The registry's plain data (src/view/WindowRegistry.h): its index, and the
/// window handled last with a copy of its record.
struct RegistryState {
  WindowIndex index;
  HWND cachedWnd;       ///< the window handled last; null: none
  WindowRecord cached;  ///< a copy of its record; only previousProc, subFrame and unicode are read
};

/// What the window procedure keeps between messages, besides the registry
/// (src/view/ViewRoad.cpp).
struct RoadState {
  KRO_WORK_CONTEXT context;
  void (*observer)(const ViewRoadStep& step, void* context);  ///< a ViewRoadObserver
  void* observerContext;
};

/// Where each UI component stands in the list of each sub-frame that holds it
/// (src/view/SubFrame.cpp).
struct ComponentSlots;

/// The plain data of the view, constant-initialised like the core's State.
struct ViewState {
  RegistryState registry;
  RoadState road;
  ComponentSlots* componentSlots = nullptr;     ///< made by the first component added, freed with the last sub-frame
  const CInputBase* controllerGoing = nullptr;  ///< the controller a sub-frame is deleting, out of its map already
  /// How many components and controllers have joined a sub-frame's list or
  /// map so far: while a count stays the same, every component a list holds
  /// (every controller a map holds) was held by it before.
  std::size_t componentsJoined = 0;
  std::size_t controllersJoined = 0;
  /// The component a sub-frame is deleting (RemoveAllUIBase), out of its list
  /// already, and componentsJoined at that moment.
  struct ComponentGoing {
    const CUIBase* ui;
    const SubFrame* frame;
    std::size_t joined;
  } componentGoing{nullptr, nullptr, 0};
  /// The observer of the sub-frames' begin() and end() calls (a
  /// PluginActivationObserver) and its context; null: none.
  void (*activationObserver)(const PluginActivationStep& step, void* context) = nullptr;
  void* activationContext = nullptr;

  // A member rather than a namespace-scope extern, as State::instance.
  static ViewState instance;
};

/// The one ViewState of the process.
inline ViewState& viewState() noexcept { return ViewState::instance; }

/// The registry of view windows, alive from the loading of the library to
/// its unloading, whether or not a dispatcher exists. Sub-frames still
/// registered when the library is unloaded are not deleted: the UI
/// components and controllers they own come from plug-in libraries that are
/// gone by then.
WindowMap& windowRegistry();

/// Windows no longer registered whose chain still holds the library's
/// procedure, because the host subclassed them later and its own procedure
/// was the current one when they were unregistered: their records, without
/// sub-frame, say where the library's procedure passes their messages on. A
/// window leaves this list when it is destroyed or registered again.
WindowMap& chainedWindows();

}  // namespace detail
}  // namespace KRO
