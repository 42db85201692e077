#pragma once

#include <cstddef>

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
  /// SubFrame::MsgProc, telling `road` each stage. Plug-in handlers may
  /// change the list: its length is read before every step, no element or
  /// iterator is held across a call, and the controller is fetched after the
  /// walk. A component that throws has not consumed the message; the
  /// controller's answer is ignored.
  template <typename Road>
  static Offered offer(SubFrame& frame, Road& road, unsigned int message, unsigned int wParam, long lParam) {
    const Watch watch(frame);
    long result = 0;
    for (std::size_t i = 0; i < frame.m_uiList.size(); ++i) {
      CUIBase* ui = frame.m_uiList[i];
      const Watch called(*ui);
      result = callPlugin(ObjectCallee("_OnMessage", kUIComponent, *ui, called), 0L,
                          [ui, message, wParam, lParam] { return ui->_OnMessage(message, wParam, lParam); });
      road.uiComponent(ui, static_cast<long>(i + 1), result);
      if (!watch.alive()) return Offered{result, true};
      if (result > 0) return Offered{result, false};
    }
    if (frame.m_enable) {
      if (CInputBase* input = frame.m_activeInput) {
        const Watch called(*input);
        const long answer =
            callPlugin(ObjectCallee("_OnMessage", kInputController, *input, called), 0L,
                       [input, message, wParam, lParam] { return input->_OnMessage(message, wParam, lParam); });
        road.inputController(input, answer);
        if (!watch.alive()) return Offered{result, true};
      }
    }
    return Offered{result, false};
  }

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

  /// The active window, set for a window known to be registered.
  static void activate(WindowMsgDispatcher& dispatcher, HWND hWnd) { dispatcher.m_activeWnd = hWnd; }
};

}  // namespace KRO::detail
