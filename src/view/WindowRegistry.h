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
};

using WindowRegistry = std::map<HWND, WindowRecord>;

/// The registry of view windows. It is one of the library's static objects
/// (src/KROPluginBasePrj.cpp gives their order), alive from the loading of
/// the library to its unloading, whether or not a dispatcher exists.
WindowRegistry& windowRegistry();

}  // namespace detail
}  // namespace KRO
