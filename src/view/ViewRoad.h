#pragma once

#include <cstddef>

#include "InputBase.h"
#include "SubFrame.h"
#include "UIBase.h"
#include "WindowMsgDispatcher.h"

namespace KRO::detail {

/// Logs the exception being handled, which left `what` of the plug-in object
/// `who` (a `kind`: "UI component", "input controller", "function plugin"),
/// named by its class name, or by its handle when it has no class name. Call
/// only from inside a catch handler. Never throws.
void escapedFrom(const char* what, const char* kind, const Object& who) noexcept;

/// A UI component's answer to a message; one that throws has not consumed it.
inline long askComponent(CUIBase& ui, unsigned int message, unsigned int wParam, long lParam) noexcept {
  try {
    return ui._OnMessage(message, wParam, lParam);
  } catch (...) {
    escapedFrom("_OnMessage", "UI component", ui);
    return 0;
  }
}

/// An input controller's answer to a message; one that throws answers 0.
inline long askController(CInputBase& input, unsigned int message, unsigned int wParam, long lParam) noexcept {
  try {
    return input._OnMessage(message, wParam, lParam);
  } catch (...) {
    escapedFrom("_OnMessage", "input controller", input);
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

/// The library's way into the view classes for the window procedure, which
/// is not a member of either (it must not be exported).
struct ViewRoad {
  /// SubFrame::MsgProc, telling `road` each stage. Plug-in handlers may
  /// change the list: its length is read before every step, no element or
  /// iterator is held across a call, and the controller is fetched after the
  /// walk.
  template <typename Road>
  static long offer(SubFrame& frame, Road& road, unsigned int message, unsigned int wParam, long lParam) {
    long result = 0;
    for (std::size_t i = 0; i < frame.m_uiList.size(); ++i) {
      CUIBase* ui = frame.m_uiList[i];
      result = askComponent(*ui, message, wParam, lParam);
      road.uiComponent(ui, static_cast<long>(i + 1), result);
      if (result > 0) return result;
    }
    if (frame.m_enable) {
      if (CInputBase* input = frame.m_activeInput) road.inputController(input, askController(*input, message, wParam, lParam));
    }
    return result;
  }

  /// The active window, set for a window known to be registered.
  static void activate(WindowMsgDispatcher& dispatcher, HWND hWnd) { dispatcher.m_activeWnd = hWnd; }
};

}  // namespace KRO::detail
