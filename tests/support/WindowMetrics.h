#pragma once

// The measures of the window system a case runs on that come from its fonts,
// theme and metrics settings: the caption, the borders, the tracking sizes,
// the screen. Under wine (and on Windows) they are what GetSystemMetrics says
// there, which a user's settings, the installed fonts or another version of
// wine change; the POSIX stand-in has fixed ones of its own, those of wine's
// default theme (see AdjustWindowRectEx in its KROWin32.h). A case that
// compares with what Windows does takes such sizes from here or from the
// window itself, never from the numbers of one machine.

#include "KROWin32.h"

namespace KROTest {

/// A horizontal and a vertical measure, in pixels.
struct Extent {
  int x;
  int y;
};

struct WindowMetrics {
  Extent screen;       ///< SM_CXSCREEN, SM_CYSCREEN
  Extent border;       ///< a thin border (WS_BORDER): SM_CXBORDER, SM_CYBORDER
  Extent dialogFrame;  ///< a dialog frame (WS_DLGFRAME): SM_CXDLGFRAME, SM_CYDLGFRAME
  Extent sizingFrame;  ///< a sizing border with a thin border: SM_CXFRAME, SM_CYFRAME
  int caption;         ///< the caption with its line below: SM_CYCAPTION
  /// What WM_GETMINMAXINFO offers a window with a caption and what it is
  /// kept within: SM_CXMINTRACK .. SM_CXMAXTRACK, likewise for y.
  Extent minTrack;
  Extent maxTrack;
};

/// The metrics of the system the case runs on.
inline WindowMetrics windowMetrics() {
#if defined(_WIN32)
  const auto pair = [](int x, int y) { return Extent{GetSystemMetrics(x), GetSystemMetrics(y)}; };
  return WindowMetrics{pair(SM_CXSCREEN, SM_CYSCREEN),     pair(SM_CXBORDER, SM_CYBORDER),
                       pair(SM_CXDLGFRAME, SM_CYDLGFRAME), pair(SM_CXFRAME, SM_CYFRAME),
                       GetSystemMetrics(SM_CYCAPTION),     pair(SM_CXMINTRACK, SM_CYMINTRACK),
                       pair(SM_CXMAXTRACK, SM_CYMAXTRACK)};
#else
  // The stand-in's: a 1024 x 768 screen, a caption 19 high, and room for the
  // caption's buttons in the minimum width.
  return WindowMetrics{{1024, 768}, {1, 1}, {3, 3}, {4, 4}, 19, {116, 27}, {1036, 780}};
#endif
}

}  // namespace KROTest
