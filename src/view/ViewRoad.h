#pragma once

#include <cstddef>
#include <vector>

#include "InputBase.h"
#include "SubFrame.h"
#include "UIBase.h"
#include "WindowMsgDispatcher.h"
#include "core/PluginCall.h"

namespace KRO::detail {

/// The road of a message that nobody watches: every report compiles away.
struct SilentRoad {
  void uiComponent(CUIBase*, long, long) {}
  void inputController(CInputBase*, long) {}
  void functionPlugin(FunctionPluginBase*, long) {}
  void windowProcedure(LRESULT) {}
  void swallowed() {}
};

/// What a walk over a sub-frame's components came to.
struct Offered {
  long result;     ///< the last component's answer; greater than 0: consumed
  bool frameGone;  ///< a handler deleted the sub-frame
};

/// The road of a message through a sub-frame, for the window procedure,
/// which is not a member of the view classes (it must not be exported).
struct ViewRoad {
  /// SubFrame::MsgProc: the walk of the window procedure's road
  /// (src/view/ViewRoad.cpp) along a road that nobody watches.
  static Offered offerSilently(SubFrame& frame, unsigned int message, unsigned int wParam, long lParam);

  /// The sub-frame's components, whether its controller is asked, and its
  /// active controller, for the walk.
  static const std::vector<CUIBase*>& componentsOf(const SubFrame& frame) { return frame.m_uiList; }
  static bool enabled(const SubFrame& frame) { return frame.m_enable; }
  static CInputBase* controllerOf(const SubFrame& frame) { return frame.m_activeInput; }

  /// The sub-frame's viewport and active plugin, read in place: the window
  /// procedure asks for them with every message, and the exported accessors
  /// are reached only through the dynamic linker's tables.
  static YAV::Viewport* viewportOf(const SubFrame& frame) { return frame.m_viewport; }
  static FunctionPluginBase* pluginOf(const SubFrame& frame) { return frame.m_activeFunctionPlugin; }
  /// The place of the sub-frame's active plugin: setActiveFunctionPlugin()
  /// marks it changed once it has given the plugin there end(), so that a
  /// road that took the plugin from it and watches it asks that plugin no
  /// more.
  static const void* pluginPlaceOf(const SubFrame& frame) { return &frame.m_activeFunctionPlugin; }

  /// Sweeps the empty slots of the frame's component list if they are due and
  /// no call into plug-in code is under way: every walk over a list by slot
  /// (this road) holds a Watch while it calls out, and keeps its place only
  /// while the slots stay. Calls nothing out.
  static void sweepSlots(SubFrame& frame) noexcept;

  /// Takes `input` out of the frame's controllers if it holds it (the active
  /// one passing on as RemoveInputBase passes it on). Calls nothing out.
  static void dropController(SubFrame& frame, const CInputBase& input) noexcept;

  /// The active window, set for a window known to be registered.
  static void activate(WindowMsgDispatcher& dispatcher, HWND hWnd) { dispatcher.m_activeWnd = hWnd; }
};

/// The plugin's handler for `message`, shared by the window procedure and
/// _routeMessage(). A handler that throws had no say: it counts as the base
/// class's answer, 1.
long askPlugin(FunctionPluginBase& plugin, KRO_WORK_CONTEXT* context, unsigned int message, unsigned int wParam,
               long lParam) noexcept;

}  // namespace KRO::detail
