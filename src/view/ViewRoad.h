#pragma once

#include <cstddef>

#include "InputBase.h"
#include "object/ObjectWatch.h"
#include "SubFrame.h"
#include "UIBase.h"
#include "WindowMsgDispatcher.h"

namespace KRO::detail {

/// Logs the exception being handled, which left `what` of the plug-in object
/// `who` (a `kind`: "UI component", "input controller", "function plugin"),
/// named by its class name, or by its handle when it has no class name; an
/// object that `watch` saw deleted during the call is not read. Call only
/// from inside a catch handler. Never throws.
void escapedFrom(const char* what, const char* kind, const Object& who, const ObjectWatch& watch) noexcept;

/// A UI component's answer to a message; one that throws has not consumed it.
inline long askComponent(CUIBase& ui, unsigned int message, unsigned int wParam, long lParam) noexcept {
  const ObjectWatch watch(ui);
  try {
    return ui._OnMessage(message, wParam, lParam);
  } catch (...) {
    escapedFrom("_OnMessage", "UI component", ui, watch);
    return 0;
  }
}

/// An input controller's answer to a message; one that throws answers 0.
inline long askController(CInputBase& input, unsigned int message, unsigned int wParam, long lParam) noexcept {
  const ObjectWatch watch(input);
  try {
    return input._OnMessage(message, wParam, lParam);
  } catch (...) {
    escapedFrom("_OnMessage", "input controller", input, watch);
    return 0;
  }
}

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

/// The library's way into the view classes for the window procedure, which
/// is not a member of either (it must not be exported).
struct ViewRoad {
  /// SubFrame::MsgProc, telling `road` each stage. Plug-in handlers may
  /// change the list: its length is read before every step, no element or
  /// iterator is held across a call, and the controller is fetched after the
  /// walk.
  template <typename Road>
  static Offered offer(SubFrame& frame, Road& road, unsigned int message, unsigned int wParam, long lParam) {
    const FrameGuard guard(frame);
    long result = 0;
    for (std::size_t i = 0; i < frame.m_uiList.size(); ++i) {
      CUIBase* ui = frame.m_uiList[i];
      result = askComponent(*ui, message, wParam, lParam);
      road.uiComponent(ui, static_cast<long>(i + 1), result);
      if (!guard.alive()) return Offered{result, true};
      if (result > 0) return Offered{result, false};
    }
    if (frame.m_enable) {
      if (CInputBase* input = frame.m_activeInput) {
        const long answer = askController(*input, message, wParam, lParam);
        road.inputController(input, answer);
        if (!guard.alive()) return Offered{result, true};
      }
    }
    return Offered{result, false};
  }

  /// The sub-frame's viewport and active plugin, read in place: the window
  /// procedure asks for them with every message, and the exported accessors
  /// are reached only through the dynamic linker's tables.
  static YAV::Viewport* viewportOf(const SubFrame& frame) { return frame.m_viewport; }
  static FunctionPluginBase* pluginOf(const SubFrame& frame) { return frame.m_activeFunctionPlugin; }

  /// Takes `ui`, which is being destroyed, out of the lists of the
  /// sub-frames of `hWnd` whose destructor runs: while a window is removed
  /// its sub-frame is no longer registered, and the dispatcher does not find
  /// it for the component.
  static void componentGone(const CUIBase& ui, HWND hWnd) noexcept;
  /// Whether the destructor of `frame` is running.
  static bool dying(const SubFrame* frame) noexcept;

  /// The active window, set for a window known to be registered.
  static void activate(WindowMsgDispatcher& dispatcher, HWND hWnd) { dispatcher.m_activeWnd = hWnd; }

  /// Watches a sub-frame from here to the end of the scope: every step after
  /// a call into plug-in code (a handler, a hook, a destructor, which may
  /// remove the window) asks alive() before it touches the sub-frame again.
  /// The sub-frame's destructor ends every watch of it as it begins.
  using FrameGuard = ObjectWatch;
};

}  // namespace KRO::detail
