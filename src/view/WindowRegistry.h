#pragma once

#include <map>

#include "KROWin32.h"

namespace KRO {

class SubFrame;

namespace detail {

/// What the dispatcher keeps of one registered view window.
struct WindowRecord {
  WNDPROC previousProc;  ///< the procedure that addWnd replaced; never the library's own
  HWND hWnd;             ///< the key again
  SubFrame* subFrame;    ///< owned by the registry
  bool unicode;          ///< subclassed with the W functions (the window was Unicode)
};

using WindowRegistry = std::map<HWND, WindowRecord>;

/// The registry of view windows. It is one of the library's static objects
/// (src/KROPluginBasePrj.cpp gives their order), alive from the loading of
/// the library to its unloading, whether or not a dispatcher exists.
WindowRegistry& windowRegistry();

/// Windows no longer registered whose chain still holds the library's
/// procedure, because the host subclassed them later and its own procedure
/// was the current one when they were unregistered: their records, without
/// sub-frame, say where the library's procedure passes their messages on. A
/// window leaves this list when it is destroyed or registered again.
WindowRegistry& chainedWindows();

}  // namespace detail
}  // namespace KRO
