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

/// One running walk of SubFrame::MsgProc. A sub-frame that is deleted while
/// walks run on it (a handler removed its window) marks them, so that none
/// touches it again.
struct FrameWalk {
  FrameWalk* outer;
  bool frameAlive;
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
    Walking walking(frame);
    const FrameWalk& walk = walking.walk;
    long result = 0;
    for (std::size_t i = 0; i < frame.m_uiList.size(); ++i) {
      CUIBase* ui = frame.m_uiList[i];
      result = askComponent(*ui, message, wParam, lParam);
      road.uiComponent(ui, static_cast<long>(i + 1), result);
      if (!walk.frameAlive) return Offered{result, true};
      if (result > 0) return Offered{result, false};
    }
    if (frame.m_enable) {
      if (CInputBase* input = frame.m_activeInput) {
        const long answer = askController(*input, message, wParam, lParam);
        road.inputController(input, answer);
        if (!walk.frameAlive) return Offered{result, true};
      }
    }
    return Offered{result, false};
  }

  /// Marks every walk still running on `frame`: the sub-frame is going.
  static void frameGoing(SubFrame& frame) {
    for (FrameWalk* walk = frame.m_walks; walk != nullptr; walk = walk->outer) walk->frameAlive = false;
    frame.m_walks = nullptr;
  }

  /// The sub-frame's viewport and active plugin, read in place: the window
  /// procedure asks for them with every message, and the exported accessors
  /// are reached only through the dynamic linker's tables.
  static YAV::Viewport* viewportOf(const SubFrame& frame) { return frame.m_viewport; }
  static FunctionPluginBase* pluginOf(const SubFrame& frame) { return frame.m_activeFunctionPlugin; }

  /// The active window, set for a window known to be registered.
  static void activate(WindowMsgDispatcher& dispatcher, HWND hWnd) { dispatcher.m_activeWnd = hWnd; }

private:
  // Enters a walk on `frame` and leaves it on every exit, unless the frame
  // went meanwhile.
  struct Walking {
    explicit Walking(SubFrame& frame) : frame(frame), walk{frame.m_walks, true} { frame.m_walks = &walk; }
    ~Walking() {
      if (walk.frameAlive) frame.m_walks = walk.outer;
    }
    Walking(const Walking&) = delete;
    Walking& operator=(const Walking&) = delete;
    SubFrame& frame;
    FrameWalk walk;
  };
};

}  // namespace KRO::detail
