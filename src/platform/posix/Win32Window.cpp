// POSIX backend only: the in-process window system that stands in for user32.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "KROPlatform.h"
#include "MessageBoxHook.h"

namespace {

struct WindowClass {
  ATOM atom;
  WNDPROC proc;
};

struct Window {
  WNDPROC proc;
  HWND parent;  // WS_CHILD windows: placed in its client area, destroyed with it
  HWND owner;   // top-level windows created with a parent: destroyed before it
  DWORD style;
  int x;  // the window rectangle: in the parent's client area, else on the screen
  int y;
  int width;
  int height;
  bool destroying = false;
  bool unicode = false;                 // the procedure came from SetWindowLongW
  DWORD thread = GetCurrentThreadId();  // the creating thread owns the window
};

// How far each edge of the window lies outside its client area.
struct Frame {
  int left;
  int top;
  int right;
  int bottom;
};

// The measures of wine's default theme: 4 pixels of sizing border, 3 of
// dialog frame, 1 of thin border, and a caption 19 high.
Frame frameOf(DWORD style) {
  int border = 0;
  if ((style & WS_THICKFRAME) != 0)
    border = 4;
  else if ((style & WS_DLGFRAME) != 0)
    border = 3;
  else if ((style & WS_BORDER) != 0)
    border = 1;
  const int caption = (style & WS_CAPTION) == WS_CAPTION ? 19 : 0;
  return {border, border + caption, border, border};
}

// All state of the stand-in window system.
struct WindowSystem {
  HWND active = nullptr;
  HWND focus = nullptr;
  std::map<std::string, WindowClass> classes;  // keyed by the case-folded name
  std::map<HWND, Window> windows;              // in creation order: handles only grow
  std::uintptr_t lastHandle = 0x100;
  ATOM lastAtom = 0xC000;
  // The window found last: every message of a view asks for the same one.
  // Map nodes stay where they are until erased, which forgets this.
  HWND foundHandle = nullptr;
  Window* foundWindow = nullptr;
};

WindowSystem& windows() {
  static WindowSystem instance;
  return instance;
}

// Window procedures may create, destroy and re-route windows while they run,
// so nothing here holds on to a Window across a call of a procedure: every
// step looks the handle up again.
Window* findWindow(HWND hWnd) {
  WindowSystem& system = windows();
  if (hWnd == system.foundHandle && hWnd != nullptr) return system.foundWindow;
  const auto it = system.windows.find(hWnd);
  if (it == system.windows.end()) return nullptr;
  system.foundHandle = hWnd;
  system.foundWindow = &it->second;
  return system.foundWindow;
}

LRESULT sendTo(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const Window* window = findWindow(hWnd);
  if (window == nullptr || window->proc == nullptr) return 0;
  const WNDPROC proc = window->proc;
  return proc(hWnd, msg, wParam, lParam);
}

std::string foldCase(const char* name) {
  std::string folded = name;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

const WindowClass* findClass(LPCSTR className) {
  if (className == nullptr) return nullptr;
  if (IS_INTRESOURCE(className)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className));
    for (const auto& entry : windows().classes)
      if (entry.second.atom == atom) return &entry.second;
    return nullptr;
  }
  const auto it = windows().classes.find(foldCase(className));
  return it != windows().classes.end() ? &it->second : nullptr;
}

int sizeOrZero(int size) { return size < 0 ? 0 : size; }

struct ClientArea {
  int x;  // origin: in the parent's client area, else on the screen
  int y;
  int width;
  int height;
};

ClientArea clientOf(const Window& window) {
  const Frame frame = frameOf(window.style);
  return {window.x + frame.left, window.y + frame.top,
          sizeOrZero(window.width - frame.left - frame.right), sizeOrZero(window.height - frame.top - frame.bottom)};
}

// Where the client area of `hWnd` starts on the screen.
POINT screenOrigin(HWND hWnd) {
  POINT origin{0, 0};
  for (const Window* window = findWindow(hWnd); window != nullptr; window = findWindow(window->parent)) {
    const ClientArea client = clientOf(*window);
    origin.x += client.x;
    origin.y += client.y;
  }
  return origin;
}

void sendPlacement(HWND hWnd, bool moved, bool resized) {
  const Window* window = findWindow(hWnd);
  if (window == nullptr) return;
  const ClientArea client = clientOf(*window);
  if (moved) sendTo(hWnd, WM_MOVE, 0, MAKELPARAM(client.x, client.y));
  if (resized) sendTo(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width, client.height));
}

HWND topLevelOf(HWND hWnd) {
  for (const Window* window = findWindow(hWnd); window != nullptr && window->parent != nullptr;
       window = findWindow(hWnd))
    hWnd = window->parent;
  return hWnd;
}

bool isSelfOrDescendant(HWND candidate, HWND ancestor) {
  for (HWND current = candidate; current != nullptr;) {
    if (current == ancestor) return true;
    const Window* window = findWindow(current);
    current = window != nullptr ? window->parent : nullptr;
  }
  return false;
}

void moveFocus(HWND target) {
  WindowSystem& system = windows();
  const HWND previous = system.focus;
  system.focus = target;
  if (previous != nullptr) sendTo(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(target), 0);
  // A WM_KILLFOCUS handler may have moved the focus on; then it stays there.
  if (target != nullptr && system.focus == target)
    sendTo(target, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
}

// `target` is a top-level window or null. As on Windows, the old window is
// told while it is still the active one; a handler of its WA_INACTIVE that
// activates another window wins.
void activate(HWND target, bool takeFocus) {
  WindowSystem& system = windows();
  const HWND previous = system.active;
  if (previous == target) return;
  if (previous != nullptr) {
    sendTo(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(target));
    if (system.active != previous) return;
  }
  system.active = target;
  if (target != nullptr)
    sendTo(target, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(previous));
  // The handlers may have activated yet another window; the focus follows
  // only an activation that still holds.
  if (!takeFocus || system.active != target) return;
  if (target == nullptr || !isSelfOrDescendant(system.focus, target)) moveFocus(target);
}

std::vector<HWND> windowsWhere(HWND Window::*link, HWND hWnd) {
  std::vector<HWND> found;
  for (const auto& entry : windows().windows)
    if (entry.second.*link == hWnd) found.push_back(entry.first);
  return found;
}

// WM_DESTROY goes to a window before its children, WM_NCDESTROY after them.
void sendDestroy(HWND hWnd) {
  Window* window = findWindow(hWnd);
  if (window == nullptr) return;
  window->destroying = true;
  sendTo(hWnd, WM_DESTROY, 0, 0);
  for (HWND child : windowsWhere(&Window::parent, hWnd)) sendDestroy(child);
}

void release(HWND hWnd) {
  for (HWND child : windowsWhere(&Window::parent, hWnd)) release(child);
  if (findWindow(hWnd) == nullptr) return;
  sendTo(hWnd, WM_NCDESTROY, 0, 0);
  WindowSystem& system = windows();
  if (system.foundHandle == hWnd) system.foundHandle = nullptr;
  system.windows.erase(hWnd);
}

BOOL destroy(HWND hWnd) {
  WindowSystem& system = windows();
  Window* window = findWindow(hWnd);
  if (window == nullptr || window->destroying) return FALSE;
  window->destroying = true;
  // Windows deactivates the active window first (WM_ACTIVATE, and the focus
  // goes); no hidden window takes its place.
  if (system.active == hWnd) activate(nullptr, /*takeFocus=*/true);
  for (HWND owned : windowsWhere(&Window::owner, hWnd)) destroy(owned);
  if (isSelfOrDescendant(system.focus, hWnd)) system.focus = nullptr;
  if (system.active == hWnd) system.active = nullptr;
  sendDestroy(hWnd);
  release(hWnd);
  return TRUE;
}

}  // namespace

extern "C" {

ATOM RegisterClassA(const WNDCLASSA* wndClass) {
  if (wndClass == nullptr || wndClass->lpszClassName == nullptr || IS_INTRESOURCE(wndClass->lpszClassName) ||
      wndClass->lpfnWndProc == nullptr)
    return 0;
  WindowSystem& system = windows();
  const std::string key = foldCase(wndClass->lpszClassName);
  if (system.classes.count(key) != 0) return 0;
  const ATOM atom = ++system.lastAtom;
  system.classes[key] = WindowClass{atom, wndClass->lpfnWndProc};
  return atom;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  const WindowClass* windowClass = findClass(className);
  if (windowClass == nullptr) return nullptr;
  if (parent != nullptr && findWindow(parent) == nullptr) return nullptr;
  const bool child = (style & WS_CHILD) != 0;
  if (child && parent == nullptr) return nullptr;
  // Windows places and sizes an overlapped window of CW_USEDEFAULT itself; a
  // child gets nothing.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : 640;
    height = child ? 0 : 480;
  }
  WindowSystem& system = windows();
  system.lastHandle += 4;
  const HWND hWnd = reinterpret_cast<HWND>(system.lastHandle);
  system.windows[hWnd] = Window{windowClass->proc, child ? parent : nullptr, child ? nullptr : topLevelOf(parent),
                                style, x, y, sizeOrZero(width), sizeOrZero(height)};

  CREATESTRUCTA create{param,    instance, menu, parent, sizeOrZero(height), sizeOrZero(width), y, x,
                       static_cast<LONG>(style), windowName, className, exStyle};
  // A window that refuses WM_NCCREATE or answers WM_CREATE with -1 is not
  // created: it gets WM_NCDESTROY only, as on Windows.
  const LPARAM createParams = reinterpret_cast<LPARAM>(&create);
  if (sendTo(hWnd, WM_NCCREATE, 0, createParams) == FALSE || sendTo(hWnd, WM_CREATE, 0, createParams) == -1) {
    if (findWindow(hWnd) != nullptr && !findWindow(hWnd)->destroying) release(hWnd);
    return nullptr;
  }
  // Windows sizes child and pop-up windows at once; an overlapped window hears
  // of its size when it is first shown, which the stand-in never does.
  const Window* created = findWindow(hWnd);
  if (created != nullptr && (style & (WS_CHILD | WS_POPUP)) != 0) {
    const ClientArea client = clientOf(*created);
    sendTo(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width, client.height));
    sendTo(hWnd, WM_MOVE, 0, MAKELPARAM(client.x, client.y));
  }
  // The window may have destroyed itself meanwhile.
  return findWindow(hWnd) != nullptr ? hWnd : nullptr;
}

BOOL DestroyWindow(HWND hWnd) { return destroy(hWnd); }

BOOL IsWindow(HWND hWnd) { return findWindow(hWnd) != nullptr ? TRUE : FALSE; }

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) { return sendTo(hWnd, msg, wParam, lParam); }

LRESULT DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: destroy(hWnd); break;
    // Windows gives the focus to a window being activated unless the window
    // is minimized, which it reads from the window, not from the high word of
    // wParam; stand-in windows are never minimized. SetActiveWindow moves the
    // focus afterwards only if it still lies outside the window.
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(hWnd);
      break;
    default: break;
  }
  return 0;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc != nullptr ? proc(hWnd, msg, wParam, lParam) : 0;
}

LONG GetWindowLongA(HWND hWnd, int index) {
  const Window* window = findWindow(hWnd);
  if (window == nullptr || index != GWL_WNDPROC) return 0;
  return static_cast<LONG>(reinterpret_cast<LONG_PTR>(window->proc));
}

LONG SetWindowLongA(HWND hWnd, int index, LONG value) {
  Window* window = findWindow(hWnd);
  if (window == nullptr || index != GWL_WNDPROC) return 0;
  const LONG previous = static_cast<LONG>(reinterpret_cast<LONG_PTR>(window->proc));
  window->proc = reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(value));
  window->unicode = false;
  return previous;
}

BOOL GetClientRect(HWND hWnd, LPRECT rect) {
  const Window* window = findWindow(hWnd);
  if (window == nullptr || rect == nullptr) return FALSE;
  const ClientArea client = clientOf(*window);
  *rect = RECT{0, 0, client.width, client.height};
  return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT rect) {
  const Window* window = findWindow(hWnd);
  if (window == nullptr || rect == nullptr) return FALSE;
  const POINT origin = screenOrigin(window->parent);
  const LONG left = origin.x + window->x;
  const LONG top = origin.y + window->y;
  *rect = RECT{left, top, left + window->width, top + window->height};
  return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD) {
  if (rect == nullptr) return FALSE;
  const Frame frame = frameOf(style);
  rect->left -= frame.left;
  rect->top -= frame.top;
  rect->right += frame.right;
  rect->bottom += frame.bottom;
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL) {
  Window* window = findWindow(hWnd);
  if (window == nullptr) return FALSE;
  width = sizeOrZero(width);
  height = sizeOrZero(height);
  const bool moved = window->x != x || window->y != y;
  const bool resized = window->width != width || window->height != height;
  window->x = x;
  window->y = y;
  window->width = width;
  window->height = height;
  sendPlacement(hWnd, moved, resized);
  return TRUE;
}

HWND GetActiveWindow(void) { return windows().active; }

HWND SetActiveWindow(HWND hWnd) {
  const Window* window = findWindow(hWnd);
  if (hWnd != nullptr && window == nullptr) return nullptr;
  const HWND previous = windows().active;
  // Windows activates top-level windows only; for a child it changes nothing.
  if (window != nullptr && window->parent != nullptr) return previous;
  activate(hWnd, /*takeFocus=*/true);
  return previous;
}

HWND SetFocus(HWND hWnd) {
  if (hWnd != nullptr && findWindow(hWnd) == nullptr) return nullptr;
  WindowSystem& system = windows();
  if (hWnd == system.focus) return hWnd;
  if (hWnd != nullptr) {
    const HWND top = topLevelOf(hWnd);
    if (top != system.active) {
      activate(top, /*takeFocus=*/false);
      // As on Windows, an activation handler that destroyed the window or
      // activated another one cancels the focus change.
      if (findWindow(hWnd) == nullptr || system.active != top) return nullptr;
    }
  }
  // Windows answers with the window that has the focus now, after the
  // activation (whose DefWindowProcA may have focused the top-level window).
  const HWND previous = system.focus;
  if (hWnd != previous) moveFocus(hWnd);
  return previous;
}

HWND GetFocus(void) { return windows().focus; }

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const std::string body = text != nullptr ? text : "";
  // Windows titles a box without caption "Error".
  const std::string title = caption != nullptr ? caption : "Error";
  if (const auto handler = KROPlatform::detail::messageBoxHandler()) return (*handler)(owner, body, title, type);
  std::fprintf(stderr, "%s: %s\n", KROPlatform::toUtf8(title).c_str(), KROPlatform::toUtf8(body).c_str());
  return IDOK;
}

}  // extern "C"

// Threads and character sets of windows.
extern "C" {

DWORD GetCurrentThreadId(void) {
  static std::atomic<DWORD> lastId{0};
  thread_local const DWORD id = ++lastId;
  return id;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD processId) {
  const Window* window = findWindow(hWnd);
  if (window == nullptr) return 0;
  if (processId != nullptr) *processId = static_cast<DWORD>(getpid());
  return window->thread;
}

BOOL IsWindowUnicode(HWND hWnd) {
  const Window* window = findWindow(hWnd);
  return window != nullptr && window->unicode ? TRUE : FALSE;
}

LONG GetWindowLongW(HWND hWnd, int index) { return GetWindowLongA(hWnd, index); }

LONG SetWindowLongW(HWND hWnd, int index, LONG value) {
  const LONG previous = SetWindowLongA(hWnd, index, value);
  if (Window* window = findWindow(hWnd); window != nullptr && index == GWL_WNDPROC) window->unicode = true;
  return previous;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(proc, hWnd, msg, wParam, lParam);
}

LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessageA(hWnd, msg, wParam, lParam); }

}  // extern "C"

// The stand-in's MessageBoxA asks the handler itself; there is nothing to watch.
void KROPlatform::detail::watchMessageBoxes(bool) {}
