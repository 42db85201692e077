#pragma once

#include "KROWin32.h"

// What the layers below the view (UI components, the function plugin
// registry) ask of it, so that they include nothing of the view: narrow
// calls, defined with the sub-frame (src/view/SubFrame.cpp).
namespace KRO {

class CInputBase;
class CUIBase;
class FunctionPluginBase;

namespace detail {

/// `ui`, being constructed for the window `hWnd`, joins the list of the
/// window's sub-frame, if the dispatcher exists and the window is
/// registered.
void componentCreated(CUIBase& ui, HWND hWnd);

/// `ui`, which is being destroyed, leaves the list of the sub-frame of
/// `hWnd` and of every sub-frame of `hWnd` whose destructor runs (while its
/// window is removed a sub-frame is no longer registered, and the dispatcher
/// does not find it for the component).
void componentGone(CUIBase& ui, HWND hWnd) noexcept;

/// `input`, which is being destroyed, leaves the controllers of every
/// registered sub-frame that holds it and of every sub-frame whose
/// destructor runs. Where it was the active controller, the one with the
/// smallest class name becomes active, as RemoveInputBase chooses, without a
/// call; none when it was the last.
void controllerGone(const CInputBase& input) noexcept;

/// Runs the function `itemId` of `plugin` in the active view: writes the
/// plugin, the id and the numbers into the user edit state of the active
/// view's sub-frame and switches to that state. False, and nothing done,
/// when no view is active (or no dispatcher exists).
bool executeInActiveView(FunctionPluginBase& plugin, unsigned itemId, unsigned wParam, long lParam);

}  // namespace detail
}  // namespace KRO
