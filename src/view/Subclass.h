#pragma once

// Subclassing a view window and passing its messages on, with the A or the W
// functions as the window was subclassed (src/view/Subclass.cpp).

#include "KROWin32.h"
#include "view/ViewState.h"

namespace KRO::detail {

/// The window procedure of every registered window (src/view/ViewRoad.cpp).
/// Not exported: only addWnd() installs it.
LRESULT CALLBACK subclassWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

/// Puts the library's procedure in place of the window's; the procedure it
/// replaced, null if it failed.
WNDPROC installLibraryProc(HWND hWnd, bool unicode);

/// Passes a message on to `previous`, in the character set the window was
/// subclassed in. Inline: the road passes nearly every message on.
inline LRESULT passOn(WNDPROC previous, bool unicode, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return unicode ? CallWindowProcW(previous, hWnd, message, wParam, lParam)
                 : CallWindowProcA(previous, hWnd, message, wParam, lParam);
}

/// Whether the library's procedure is the window's current one.
bool libraryProcIsCurrent(const WindowRecord& record);

/// Whether the record no longer stands for its window.
bool stale(const WindowRecord& record);

/// Takes the library's procedure out of the window's chain, as far as it can.
void unhook(const WindowRecord& record) noexcept;

/// A message of a window that carries the library's procedure but is not
/// registered.
LRESULT passOnUnregistered(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace KRO::detail
