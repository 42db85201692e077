// POSIX backend only: the in-process window system that stands in for user32.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KROPlatform.h"
#include "MessageBoxHook.h"

namespace {

struct WindowClass {
  ATOM atom;
  WNDPROC proc;
};

struct Window {
  WNDPROC proc = nullptr;
  HWND parent = nullptr;  // WS_CHILD windows: placed in its client area, destroyed with it
  HWND owner = nullptr;   // top-level windows created with a parent: destroyed before it
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0;  // the window rectangle: in the parent's client area, else on the screen
  int y = 0;
  int width = 0;
  int height = 0;
  std::uint64_t serial = 0;  // creation order
  std::string text;
  LONG userData = 0;
  LONG id = 0;
  HINSTANCE instance = nullptr;
  bool visible = false;
  bool needsSize = false;  // an overlapped window hears of its size when first shown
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

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// The measures of wine's default theme: 3 pixels of sizing border or dialog
// frame, one more for a sizing border with a thin border, 1 of thin border
// alone, and a caption 19 high.
Frame frameOf(DWORD style) {
  int border = 0;
  if ((style & WS_THICKFRAME) != 0)
    border = (style & WS_BORDER) != 0 ? 4 : 3;
  else if ((style & WS_DLGFRAME) != 0)
    border = 3;
  else if ((style & WS_BORDER) != 0)
    border = 1;
  const int caption = (style & WS_CAPTION) == WS_CAPTION ? 19 : 0;
  return {border, border + caption, border, border};
}

// Windows asks for the tracking sizes of windows that may be sized by the
// user: those with a sizing border, and overlapped ones.
bool hasTrackingSizes(DWORD style) { return (style & WS_THICKFRAME) != 0 || (style & (WS_POPUP | WS_CHILD)) == 0; }

MINMAXINFO minMaxInfo(DWORD style) {
  const Frame frame = frameOf(style);
  const int frameWidth = frame.left + frame.right;
  const int frameHeight = frame.top + frame.bottom;
  MINMAXINFO info{};
  info.ptMaxSize = POINT{kScreenWidth + 2 * frame.left, kScreenHeight + 2 * frame.bottom};
  info.ptMaxPosition = POINT{-frame.left, -frame.bottom};
  // A caption keeps room for its buttons.
  info.ptMinTrackSize = POINT{frameWidth + ((style & WS_CAPTION) == WS_CAPTION ? 108 : 0), frameHeight};
  info.ptMaxTrackSize = POINT{kScreenWidth + 12, kScreenHeight + 12};
  return info;
}

// `size` held between a tracking size pair of MINMAXINFO, whose LONG holds
// 32 bits on Windows.
int trackedSize(int size, LONG least, LONG most) {
  return std::min(std::max(size, static_cast<int>(least)), static_cast<int>(most));
}

// The flags Windows reports in WM_WINDOWPOSCHANGED but takes from no caller.
constexpr UINT kNoClientSize = 0x0800;
// The keyboard layout WM_IME_SELECT names: US English.
constexpr LPARAM kKeyboardLayout = 0x04090409;
constexpr UINT kNoClientMove = 0x1000;

// All state of the stand-in window system.
struct WindowSystem {
  // The program is the foreground one once it has activated a visible
  // window; until then, as under wine, WM_NCACTIVATE draws no window active.
  bool foreground = false;
  bool inputMethodSelected = false;
  HWND active = nullptr;
  HWND focus = nullptr;
  std::map<std::string, WindowClass> classes;  // keyed by the case-folded name
  std::unordered_map<HWND, Window> windows;
  // A handle is a slot in its low word and the slot's generation above, so
  // that a slot is used again but a handle never is.
  std::vector<std::uintptr_t> freeSlots;
  std::uintptr_t nextSlot = 0x20;
  std::unordered_map<std::uintptr_t, std::uintptr_t> generations;
  std::uint64_t lastSerial = 0;
  ATOM lastAtom = 0xC000;
  // The window found last: every message of a view asks for the same one.
  // Nodes stay where they are until erased, which forgets this.
  HWND foundHandle = nullptr;
  Window* foundWindow = nullptr;
};

WindowSystem& windows() {
  static WindowSystem instance;
  return instance;
}

thread_local DWORD t_lastError = 0;

HWND newHandle() {
  WindowSystem& system = windows();
  std::uintptr_t slot = 0;
  if (!system.freeSlots.empty()) {
    slot = system.freeSlots.back();
    system.freeSlots.pop_back();
  } else {
    slot = system.nextSlot;
    system.nextSlot += 4;
  }
  const std::uintptr_t generation = ++system.generations[slot];
  return reinterpret_cast<HWND>((generation << 16) | slot);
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

// The window of `hWnd`, or null with ERROR_INVALID_WINDOW_HANDLE.
Window* validWindow(HWND hWnd) {
  Window* window = findWindow(hWnd);
  if (window == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

LRESULT sendTo(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const Window* window = findWindow(hWnd);
  if (window == nullptr || window->proc == nullptr) return 0;
  const WNDPROC proc = window->proc;
  return proc(hWnd, msg, wParam, lParam);
}

template <typename T>
LPARAM pointerParam(T* data) {
  return reinterpret_cast<LPARAM>(data);
}

LPARAM handleParam(HWND hWnd) { return reinterpret_cast<LPARAM>(hWnd); }
WPARAM handleWParam(HWND hWnd) { return reinterpret_cast<WPARAM>(hWnd); }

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

// Windows keeps positions and sizes within 16 bits.
int clampPosition(int value) { return std::min(std::max(value, -32768), 32767); }
int clampSize(int value) { return std::min(std::max(value, 0), 32767); }

struct ClientArea {
  int x;  // origin: in the parent's client area, else on the screen
  int y;
  int width;
  int height;
};

ClientArea clientOf(const Window& window) {
  const Frame frame = frameOf(window.style);
  return {window.x + frame.left, window.y + frame.top, sizeOrZero(window.width - frame.left - frame.right),
          sizeOrZero(window.height - frame.top - frame.bottom)};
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

// The windows whose `link` is `hWnd` (any window for null), oldest first, or
// newest first, which is the order of the z-order of new windows.
std::vector<HWND> windowsWhere(HWND Window::*link, HWND hWnd, bool newestFirst = false) {
  std::vector<std::pair<std::uint64_t, HWND>> found;
  for (const auto& entry : windows().windows)
    if (entry.second.*link == hWnd) found.emplace_back(entry.second.serial, entry.first);
  std::sort(found.begin(), found.end());
  if (newestFirst) std::reverse(found.begin(), found.end());
  std::vector<HWND> handles;
  handles.reserve(found.size());
  for (const auto& entry : found) handles.push_back(entry.second);
  return handles;
}

void sendSize(HWND hWnd) {
  Window* window = findWindow(hWnd);
  if (window == nullptr) return;
  window->needsSize = false;
  const ClientArea client = clientOf(*window);
  sendTo(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width, client.height));
}

void sendMove(HWND hWnd) {
  const Window* window = findWindow(hWnd);
  if (window == nullptr) return;
  const ClientArea client = clientOf(*window);
  sendTo(hWnd, WM_MOVE, 0, MAKELPARAM(client.x, client.y));
}

void moveFocus(HWND target) {
  WindowSystem& system = windows();
  const HWND previous = system.focus;
  system.focus = target;
  if (previous != nullptr) {
    sendTo(previous, WM_KILLFOCUS, handleWParam(target), 0);
    sendTo(previous, WM_IME_SETCONTEXT, FALSE, static_cast<LPARAM>(ISC_SHOWUIALL));
  }
  // A WM_KILLFOCUS handler may have moved the focus on; then it stays there.
  if (target != nullptr && system.focus == target) {
    // The input method is chosen for the program when its first window takes
    // the focus.
    if (!system.inputMethodSelected) {
      system.inputMethodSelected = true;
      sendTo(target, WM_IME_SELECT, TRUE, static_cast<LPARAM>(kKeyboardLayout));
    }
    sendTo(target, WM_IME_SETCONTEXT, TRUE, static_cast<LPARAM>(ISC_SHOWUIALL));
    if (system.focus == target) sendTo(target, WM_SETFOCUS, handleWParam(previous), 0);
  }
}

// Every top-level window of the program hears that the program gains or
// loses the activation.
void sendActivateApp(bool active) {
  for (HWND hWnd : windowsWhere(&Window::parent, nullptr, /*newestFirst=*/true))
    sendTo(hWnd, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

// `target` is a top-level window or null. As on Windows, the old window is
// told while it is still the active one; a handler of its WA_INACTIVE that
// activates another window wins.
void activate(HWND target, bool takeFocus) {
  WindowSystem& system = windows();
  const HWND previous = system.active;
  if (previous == target) return;
  // WM_NCACTIVATE carries the other window in lParam, as under wine.
  if (previous != nullptr) {
    sendTo(previous, WM_NCACTIVATE, FALSE, handleParam(target));
    sendTo(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), handleParam(target));
    if (system.active != previous) return;
  }
  system.active = target;
  if (target != nullptr) {
    if (const Window* window = findWindow(target)) system.foreground = system.foreground || window->visible;
    sendTo(target, WM_QUERYNEWPALETTE, 0, 0);
    if (previous == nullptr) sendActivateApp(true);
    sendTo(target, WM_NCACTIVATE, system.foreground ? TRUE : FALSE, handleParam(previous));
    sendTo(target, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), handleParam(previous));
  } else {
    sendActivateApp(false);
  }
  // The handlers may have activated yet another window; the focus follows
  // only an activation that still holds.
  if (!takeFocus || system.active != target) return;
  if (target == nullptr || !isSelfOrDescendant(system.focus, target)) moveFocus(target);
}

// Windows tells the ancestors of a child that is created or destroyed, up to
// the first that is no child or keeps itself out.
void notifyParents(HWND child, UINT event) {
  const Window* window = findWindow(child);
  if (window == nullptr) return;
  const WPARAM wParam = MAKEWPARAM(event, window->id);
  for (HWND current = child;;) {
    const Window* node = findWindow(current);
    if (node == nullptr || (node->style & WS_CHILD) == 0 || (node->exStyle & WS_EX_NOPARENTNOTIFY) != 0) return;
    current = node->parent;
    sendTo(current, WM_PARENTNOTIFY, wParam, handleParam(child));
  }
}

BOOL setWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  Window* window = validWindow(hWnd);
  if (window == nullptr) return FALSE;
  WINDOWPOS pos{hWnd, insertAfter, clampPosition(x), clampPosition(y), clampSize(width), clampSize(height), flags};
  if (window->visible) pos.flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
  if (!window->visible) pos.flags &= ~static_cast<UINT>(SWP_HIDEWINDOW);
  // DefWindowProcA keeps the size within the tracking sizes there.
  if ((flags & SWP_NOSENDCHANGING) == 0) sendTo(hWnd, WM_WINDOWPOSCHANGING, 0, pointerParam(&pos));
  window = findWindow(hWnd);
  if (window == nullptr) return FALSE;
  const int newWidth = (pos.flags & SWP_NOSIZE) != 0 ? window->width : pos.cx;
  const int newHeight = (pos.flags & SWP_NOSIZE) != 0 ? window->height : pos.cy;
  const int newX = (pos.flags & SWP_NOMOVE) != 0 ? window->x : pos.x;
  const int newY = (pos.flags & SWP_NOMOVE) != 0 ? window->y : pos.y;
  const bool moved = newX != window->x || newY != window->y;
  const bool sized = newWidth != window->width || newHeight != window->height;
  const bool showing = (pos.flags & SWP_SHOWWINDOW) != 0;
  const bool hiding = (pos.flags & SWP_HIDEWINDOW) != 0;
  if (!moved && !sized && !showing && !hiding) return TRUE;

  if (sized) {
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = RECT{newX, newY, newX + newWidth, newY + newHeight};
    params.rgrc[1] = RECT{window->x, window->y, window->x + window->width, window->y + window->height};
    const ClientArea client = clientOf(*window);
    params.rgrc[2] = RECT{client.x, client.y, client.x + client.width, client.y + client.height};
    params.lppos = &pos;
    sendTo(hWnd, WM_NCCALCSIZE, TRUE, pointerParam(&params));
    window = findWindow(hWnd);
    if (window == nullptr) return FALSE;
  }
  const bool wasVisible = window->visible;
  window->x = newX;
  window->y = newY;
  window->width = newWidth;
  window->height = newHeight;
  if (showing) window->visible = true;
  if (hiding) window->visible = false;
  if (showing && (pos.flags & SWP_NOACTIVATE) == 0 && window->parent == nullptr) {
    activate(hWnd, /*takeFocus=*/true);
    window = findWindow(hWnd);
    if (window == nullptr) return FALSE;
  }

  // The stand-in keeps no z-order: every window is where it should be.
  WINDOWPOS changed{hWnd, pos.hwndInsertAfter, newX, newY, newWidth, newHeight, pos.flags | SWP_NOZORDER};
  if (!moved) changed.flags |= SWP_NOMOVE | kNoClientMove;
  if (!sized) changed.flags |= SWP_NOSIZE | kNoClientSize;
  if (!wasVisible && !window->visible) changed.flags |= SWP_NOREDRAW;
  sendTo(hWnd, WM_WINDOWPOSCHANGED, 0, pointerParam(&changed));
  if (hiding && windows().active == hWnd) activate(nullptr, /*takeFocus=*/true);
  return TRUE;
}

BOOL showWindow(HWND hWnd, int command) {
  const Window* window = validWindow(hWnd);
  if (window == nullptr) return FALSE;
  const bool wasVisible = window->visible;
  const bool show = command != SW_HIDE;
  if (show == wasVisible) return wasVisible ? TRUE : FALSE;
  sendTo(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  if (command == SW_SHOWNA || command == SW_SHOWNOACTIVATE) flags |= SWP_NOACTIVATE;
  setWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, flags);
  window = findWindow(hWnd);
  if (show && window != nullptr && window->needsSize) {
    sendSize(hWnd);
    sendMove(hWnd);
  }
  return wasVisible ? TRUE : FALSE;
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
  if (system.windows.erase(hWnd) != 0) system.freeSlots.push_back(reinterpret_cast<std::uintptr_t>(hWnd) & 0xFFFF);
}

BOOL destroy(HWND hWnd) {
  WindowSystem& system = windows();
  Window* window = validWindow(hWnd);
  if (window == nullptr || window->destroying) return FALSE;
  window->destroying = true;
  if (window->visible)
    setWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  // Windows deactivates the active window first (WM_ACTIVATE, and the focus
  // goes); no hidden window takes its place.
  if (system.active == hWnd) activate(nullptr, /*takeFocus=*/true);
  for (HWND owned : windowsWhere(&Window::owner, hWnd)) destroy(owned);
  if (isSelfOrDescendant(system.focus, hWnd)) system.focus = nullptr;
  if (system.active == hWnd) system.active = nullptr;
  notifyParents(hWnd, WM_DESTROY);
  sendDestroy(hWnd);
  release(hWnd);
  return TRUE;
}

LONG* windowLong(Window& window, int index) {
  switch (index) {
    case GWL_USERDATA: return &window.userData;
    case GWL_ID: return &window.id;
    default: return nullptr;
  }
}

}  // namespace

extern "C" {

ATOM RegisterClassA(const WNDCLASSA* wndClass) {
  if (wndClass == nullptr || wndClass->lpszClassName == nullptr || IS_INTRESOURCE(wndClass->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowSystem& system = windows();
  const std::string key = foldCase(wndClass->lpszClassName);
  if (system.classes.count(key) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  const ATOM atom = ++system.lastAtom;
  system.classes[key] = WindowClass{atom, wndClass->lpfnWndProc};
  return atom;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  const WindowClass* windowClass = findClass(className);
  if (windowClass == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  if (parent != nullptr && validWindow(parent) == nullptr) return nullptr;
  const bool child = (style & WS_CHILD) != 0;
  if (child && parent == nullptr) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // Nothing could answer the window's first message.
  if (windowClass->proc == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const DWORD requestedStyle = style;  // what CREATESTRUCTA tells, as on Windows
  const bool overlapped = (style & (WS_CHILD | WS_POPUP)) == 0;
  if (overlapped) style |= WS_CAPTION | WS_CLIPSIBLINGS;
  const bool visible = (style & WS_VISIBLE) != 0;
  style &= ~static_cast<DWORD>(WS_VISIBLE);
  // Windows places and sizes an overlapped window of CW_USEDEFAULT itself; a
  // child or pop-up gets nothing.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = overlapped ? kScreenWidth * 3 / 4 : 0;
    height = overlapped ? kScreenHeight * 3 / 4 : 0;
  }
  WindowSystem& system = windows();
  const HWND hWnd = newHandle();
  Window created{};
  created.proc = windowClass->proc;
  created.parent = child ? parent : nullptr;
  created.owner = child ? nullptr : topLevelOf(parent);
  created.style = style;
  created.exStyle = exStyle;
  created.x = x;
  created.y = y;
  created.width = sizeOrZero(width);
  created.height = sizeOrZero(height);
  created.serial = ++system.lastSerial;
  created.instance = instance;
  created.id = child ? static_cast<LONG>(reinterpret_cast<LONG_PTR>(menu)) : 0;
  created.needsSize = overlapped;
  system.windows.emplace(hWnd, std::move(created));

  CREATESTRUCTA create{param,
                       instance,
                       menu,
                       parent,
                       sizeOrZero(height),
                       sizeOrZero(width),
                       y,
                       x,
                       static_cast<LONG>(requestedStyle),
                       windowName,
                       className,
                       exStyle};
  if (hasTrackingSizes(style)) {
    MINMAXINFO info = minMaxInfo(style);
    sendTo(hWnd, WM_GETMINMAXINFO, 0, pointerParam(&info));
    if (Window* window = findWindow(hWnd)) {
      window->width = trackedSize(window->width, info.ptMinTrackSize.x, info.ptMaxTrackSize.x);
      window->height = trackedSize(window->height, info.ptMinTrackSize.y, info.ptMaxTrackSize.y);
    }
  }
  // A window that refuses WM_NCCREATE or answers WM_CREATE with -1 is not
  // created: it gets WM_NCDESTROY only, as on Windows.
  const LPARAM createParams = pointerParam(&create);
  bool refused = sendTo(hWnd, WM_NCCREATE, 0, createParams) == FALSE;
  if (!refused) {
    if (const Window* window = findWindow(hWnd)) {
      // The first WM_NCCALCSIZE proposes the window rectangle on the screen.
      const POINT origin = screenOrigin(window->parent);
      RECT proposed{origin.x + window->x, origin.y + window->y, origin.x + window->x + window->width,
                    origin.y + window->y + window->height};
      sendTo(hWnd, WM_NCCALCSIZE, FALSE, pointerParam(&proposed));
    }
    refused = sendTo(hWnd, WM_CREATE, 0, createParams) == -1;
  }
  if (refused) {
    if (findWindow(hWnd) != nullptr && !findWindow(hWnd)->destroying) release(hWnd);
    return nullptr;
  }
  // Windows sizes child and pop-up windows at once; an overlapped window hears
  // of its size when it is first shown.
  if (!overlapped) {
    sendSize(hWnd);
    sendMove(hWnd);
  }
  if (child) notifyParents(hWnd, WM_CREATE);
  if (visible) showWindow(hWnd, SW_SHOW);
  // The window may have destroyed itself meanwhile.
  return findWindow(hWnd) != nullptr ? hWnd : nullptr;
}

BOOL DestroyWindow(HWND hWnd) { return destroy(hWnd); }

BOOL IsWindow(HWND hWnd) { return findWindow(hWnd) != nullptr ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hWnd) {
  for (const Window* window = findWindow(hWnd); window != nullptr; window = findWindow(window->parent)) {
    if (!window->visible) return FALSE;
    if (window->parent == nullptr) return TRUE;
  }
  return FALSE;
}

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (validWindow(hWnd) == nullptr) return 0;
  return sendTo(hWnd, msg, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* window = findWindow(hWnd);
  switch (msg) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (window != nullptr && create != nullptr && create->lpszName != nullptr && !IS_INTRESOURCE(create->lpszName))
        window->text = create->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      if (window == nullptr || lParam == 0) return 0;
      RECT& proposed = *reinterpret_cast<RECT*>(lParam);  // rgrc[0] of NCCALCSIZE_PARAMS too
      const Frame frame = frameOf(window->style);
      proposed.left += frame.left;
      proposed.top += frame.top;
      proposed.right = std::max(proposed.left, proposed.right - frame.right);
      proposed.bottom = std::max(proposed.top, proposed.bottom - frame.bottom);
      return 0;
    }
    case WM_NCACTIVATE: return TRUE;
    case WM_GETTEXTLENGTH: return window != nullptr ? static_cast<LRESULT>(window->text.size()) : 0;
    case WM_GETTEXT: {
      if (window == nullptr || wParam == 0 || lParam == 0) return 0;
      const std::size_t copied = std::min<std::size_t>(window->text.size(), wParam - 1);
      char* buffer = reinterpret_cast<char*>(lParam);
      std::memcpy(buffer, window->text.data(), copied);
      buffer[copied] = '\0';
      return static_cast<LRESULT>(copied);
    }
    case WM_SETTEXT:
      if (window == nullptr) return FALSE;
      window->text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      if (window == nullptr || pos == nullptr || (pos->flags & SWP_NOSIZE) != 0 || !hasTrackingSizes(window->style))
        return 0;
      MINMAXINFO info = minMaxInfo(window->style);
      sendTo(hWnd, WM_GETMINMAXINFO, 0, pointerParam(&info));
      pos->cx = trackedSize(pos->cx, info.ptMinTrackSize.x, info.ptMaxTrackSize.x);
      pos->cy = trackedSize(pos->cy, info.ptMinTrackSize.y, info.ptMaxTrackSize.y);
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (pos == nullptr) return 0;
      const UINT flags = pos->flags;
      if ((flags & kNoClientMove) == 0) sendMove(hWnd);
      if ((flags & kNoClientSize) == 0) sendSize(hWnd);
      return 0;
    }
    case WM_CLOSE: destroy(hWnd); return 0;
    // Windows gives the focus to a window being activated unless the window
    // is minimized, which it reads from the window, not from the high word of
    // wParam; stand-in windows are never minimized. SetActiveWindow moves the
    // focus afterwards only if it still lies outside the window.
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(hWnd);
      return 0;
    default: return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc != nullptr ? proc(hWnd, msg, wParam, lParam) : 0;
}

LONG GetWindowLongA(HWND hWnd, int index) {
  Window* window = validWindow(hWnd);
  if (window == nullptr) return 0;
  switch (index) {
    case GWL_WNDPROC: return static_cast<LONG>(reinterpret_cast<LONG_PTR>(window->proc));
    case GWL_STYLE: return static_cast<LONG>(window->style | (window->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE: return static_cast<LONG>(window->exStyle);
    case GWL_HINSTANCE: return static_cast<LONG>(reinterpret_cast<LONG_PTR>(window->instance));
    default: break;
  }
  if (const LONG* value = windowLong(*window, index)) return *value;
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG SetWindowLongA(HWND hWnd, int index, LONG value) {
  Window* window = validWindow(hWnd);
  if (window == nullptr) return 0;
  const LONG previous = GetWindowLongA(hWnd, index);
  switch (index) {
    case GWL_WNDPROC:
      window->proc = reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(value));
      window->unicode = false;
      break;
    case GWL_STYLE:
      window->visible = (static_cast<DWORD>(value) & WS_VISIBLE) != 0;
      window->style = static_cast<DWORD>(value) & ~static_cast<DWORD>(WS_VISIBLE);
      break;
    case GWL_EXSTYLE: window->exStyle = static_cast<DWORD>(value); break;
    case GWL_HINSTANCE: window->instance = reinterpret_cast<HINSTANCE>(static_cast<LONG_PTR>(value)); break;
    default:
      if (LONG* slot = windowLong(*window, index)) *slot = value;
      break;
  }
  return previous;
}

BOOL GetClientRect(HWND hWnd, LPRECT rect) {
  const Window* window = validWindow(hWnd);
  if (window == nullptr || rect == nullptr) return FALSE;
  const ClientArea client = clientOf(*window);
  *rect = RECT{0, 0, client.width, client.height};
  return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT rect) {
  const Window* window = validWindow(hWnd);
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

BOOL SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  return setWindowPos(hWnd, insertAfter, x, y, width, height, flags);
}

BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint) {
  return setWindowPos(hWnd, HWND_TOP, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0U : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL ShowWindow(HWND hWnd, int command) { return showWindow(hWnd, command); }

HWND GetActiveWindow(void) { return windows().active; }

HWND SetActiveWindow(HWND hWnd) {
  const Window* window = findWindow(hWnd);
  if (hWnd != nullptr && validWindow(hWnd) == nullptr) return nullptr;
  const HWND previous = windows().active;
  // Windows activates top-level windows only; for a child it changes nothing.
  if (window != nullptr && window->parent != nullptr) return previous;
  activate(hWnd, /*takeFocus=*/true);
  return previous;
}

HWND SetFocus(HWND hWnd) {
  if (hWnd != nullptr && validWindow(hWnd) == nullptr) return nullptr;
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
  // Windows titles a box without caption "Error", and makes the top-level
  // window of the one passed its owner.
  const std::string title = caption != nullptr ? caption : "Error";
  if (const auto handler = KROPlatform::detail::messageBoxHandler())
    return (*handler)(topLevelOf(owner), body, title, type);
  std::fprintf(stderr, "%s: %s\n", KROPlatform::toUtf8(title).c_str(), KROPlatform::toUtf8(body).c_str());
  return IDOK;
}

DWORD GetLastError(void) { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

}  // extern "C"

// Threads and character sets of windows.
extern "C" {

DWORD GetCurrentThreadId(void) {
  static std::atomic<DWORD> lastId{0};
  thread_local const DWORD id = ++lastId;
  return id;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD processId) {
  const Window* window = validWindow(hWnd);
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

LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(hWnd, msg, wParam, lParam);
}

}  // extern "C"

// The stand-in's MessageBoxA asks the handler itself; there is nothing to watch.
void KROPlatform::detail::watchMessageBoxes(bool) {}
