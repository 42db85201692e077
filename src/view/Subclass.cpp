#include "view/Subclass.h"

#include "view/WindowRegistry.h"

namespace KRO::detail {
namespace {

LONG asLong(WNDPROC proc) { return static_cast<LONG>(reinterpret_cast<LONG_PTR>(proc)); }

WNDPROC asProc(LONG value) { return reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(value)); }

WNDPROC currentProc(const WindowRecord& record) {
  return asProc(record.unicode ? GetWindowLongW(record.hWnd, GWL_WNDPROC) : GetWindowLongA(record.hWnd, GWL_WNDPROC));
}

}  // namespace

// A window's procedure is read, replaced and called in the character set the
// window was subclassed in: through the A functions user32 would turn a
// Unicode window into an ANSI one and every character outside the ANSI code
// page into '?'.
WNDPROC installLibraryProc(HWND hWnd, bool unicode) {
  const LONG library = asLong(&subclassWndProc);
  return asProc(unicode ? SetWindowLongW(hWnd, GWL_WNDPROC, library) : SetWindowLongA(hWnd, GWL_WNDPROC, library));
}

bool libraryProcIsCurrent(const WindowRecord& record) { return currentProc(record) == &subclassWndProc; }

// A record that no longer stands for its window: the window is gone without
// its WM_NCDESTROY reaching the library (a subclass above the library's
// procedure swallowed it), or the window's chain no longer holds the
// library's procedure, because its own procedure is the current one again
// (the handle came back for a new window, or the host put its procedure
// back behind the library).
bool stale(const WindowRecord& record) {
  return IsWindow(record.hWnd) == FALSE || currentProc(record) == record.previousProc;
}

// The recorded procedure goes back only while the library's is the current
// one. Over a subclass that the host installed later it would cut that
// subclass out, and the host's own restore would then put the library's
// procedure back on a window it no longer knows; so the library's procedure
// stays in the chain and passes the window's messages on instead. Without
// memory for that record the recorded procedure goes back all the same: the
// window's own procedure keeps working, the later subclass is cut out.
void unhook(const WindowRecord& record) noexcept {
  const WNDPROC current = currentProc(record);
  // Put back already (a destructor removes the window that removeAllWnds is
  // removing), or the window is gone.
  if (current == record.previousProc || current == nullptr) return;
  if (current != &subclassWndProc) {
    try {
      chain(record);
      return;
    } catch (...) {
      // No memory for the record: put back below.
    }
  }
  if (record.unicode)
    SetWindowLongW(record.hWnd, GWL_WNDPROC, asLong(record.previousProc));
  else
    SetWindowLongA(record.hWnd, GWL_WNDPROC, asLong(record.previousProc));
}

// One that was unhooked under a later subclass goes on along its chain; any
// other gets 0.
LRESULT passOnUnregistered(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const WindowRecord* found = findChained(hWnd);
  if (found == nullptr) return 0;
  const WindowRecord record = *found;
  return passOn(record.previousProc, record.unicode, hWnd, message, wParam, lParam);
}

}  // namespace KRO::detail
