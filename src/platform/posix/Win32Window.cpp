// POSIX backend only: the in-process window system that stands in for user32.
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
  HWND parent;
  int x;
  int y;
  int width;
  int height;
  bool destroying = false;
};

// All state of the stand-in window system.
struct WindowSystem {
  HWND active = nullptr;
  HWND focus = nullptr;
  std::map<std::string, WindowClass> classes;  // keyed by the case-folded name
  std::map<HWND, Window> windows;              // in creation order: handles only grow
  std::uintptr_t lastHandle = 0x100;
  ATOM lastAtom = 0xC000;
};

WindowSystem& windows() {
  static WindowSystem instance;
  return instance;
}

// Window procedures may create, destroy and re-route windows while they run,
// so nothing here holds on to a Window across a call of a procedure: every
// step looks the handle up again.
Window* findWindow(HWND hWnd) {
  auto& all = windows().windows;
  const auto it = all.find(hWnd);
  return it != all.end() ? &it->second : nullptr;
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

// `target` is a top-level window or null.
void activate(HWND target, bool takeFocus) {
  WindowSystem& system = windows();
  const HWND previous = system.active;
  if (previous == target) return;
  system.active = target;
  if (previous != nullptr)
    sendTo(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(target));
  if (target != nullptr)
    sendTo(target, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(previous));
  // The handlers may have activated yet another window; the focus follows
  // only an activation that still holds.
  if (!takeFocus || system.active != target) return;
  if (target == nullptr || !isSelfOrDescendant(system.focus, target)) moveFocus(target);
}

BOOL destroy(HWND hWnd) {
  WindowSystem& system = windows();
  Window* window = findWindow(hWnd);
  if (window == nullptr || window->destroying) return FALSE;
  window->destroying = true;
  if (system.active == hWnd) system.active = nullptr;
  if (isSelfOrDescendant(system.focus, hWnd)) system.focus = nullptr;
  sendTo(hWnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  for (const auto& entry : system.windows)
    if (entry.second.parent == hWnd) children.push_back(entry.first);
  for (HWND child : children) destroy(child);
  system.windows.erase(hWnd);
  return TRUE;
}

int sizeOrZero(int size) { return size < 0 ? 0 : size; }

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
  // Windows places and sizes an overlapped window of CW_USEDEFAULT itself; a
  // child gets nothing.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = parent == nullptr ? 640 : 0;
    height = parent == nullptr ? 480 : 0;
  }
  WindowSystem& system = windows();
  system.lastHandle += 4;
  const HWND hWnd = reinterpret_cast<HWND>(system.lastHandle);
  system.windows[hWnd] = Window{windowClass->proc, parent, x, y, sizeOrZero(width), sizeOrZero(height)};

  CREATESTRUCTA create{param,    instance, menu, parent, sizeOrZero(height), sizeOrZero(width), y, x,
                       static_cast<LONG>(style), windowName, className, exStyle};
  if (sendTo(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    destroy(hWnd);
    return nullptr;
  }
  // The window may have destroyed itself while it handled WM_CREATE.
  return findWindow(hWnd) != nullptr ? hWnd : nullptr;
}

BOOL DestroyWindow(HWND hWnd) { return destroy(hWnd); }

BOOL IsWindow(HWND hWnd) { return findWindow(hWnd) != nullptr ? TRUE : FALSE; }

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) { return sendTo(hWnd, msg, wParam, lParam); }

LRESULT DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_CLOSE: destroy(hWnd); break;
    // Windows gives the focus to a window being activated, unless it is
    // minimized (a non-zero high word); SetActiveWindow moves it afterwards
    // only if it still lies outside the window.
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) SetFocus(hWnd);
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
  return previous;
}

BOOL GetClientRect(HWND hWnd, LPRECT rect) {
  const Window* window = findWindow(hWnd);
  if (window == nullptr || rect == nullptr) return FALSE;
  *rect = RECT{0, 0, window->width, window->height};
  return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT rect) {
  const Window* window = findWindow(hWnd);
  if (window == nullptr || rect == nullptr) return FALSE;
  LONG left = 0;
  LONG top = 0;
  for (const Window* level = window; level != nullptr; level = findWindow(level->parent)) {
    left += level->x;
    top += level->y;
  }
  *rect = RECT{left, top, left + window->width, top + window->height};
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
  if (moved) sendTo(hWnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if (resized) sendTo(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  return TRUE;
}

HWND GetActiveWindow(void) { return windows().active; }

HWND SetActiveWindow(HWND hWnd) {
  if (hWnd != nullptr && findWindow(hWnd) == nullptr) return nullptr;
  const HWND previous = windows().active;
  activate(topLevelOf(hWnd), /*takeFocus=*/true);
  return previous;
}

HWND SetFocus(HWND hWnd) {
  if (hWnd != nullptr && findWindow(hWnd) == nullptr) return nullptr;
  WindowSystem& system = windows();
  const HWND previous = system.focus;
  if (hWnd == previous) return previous;
  if (hWnd != nullptr) {
    const HWND top = topLevelOf(hWnd);
    if (top != system.active) {
      activate(top, /*takeFocus=*/false);
      // As on Windows, an activation handler that destroyed the window or
      // activated another one cancels the focus change.
      if (findWindow(hWnd) == nullptr || system.active != top) return nullptr;
    }
  }
  moveFocus(hWnd);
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

// The stand-in's MessageBoxA asks the handler itself; there is nothing to watch.
void KROPlatform::detail::watchMessageBoxes(bool) {}
