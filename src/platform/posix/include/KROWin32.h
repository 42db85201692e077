// POSIX backend only: the Win32 subset that the library and its plug-ins use,
// with the real names, values and signatures. The Windows backend's file of
// the same name includes the real <windows.h> instead.
#pragma once

#include <cstdint>

#include "KROPlatformExport.h"

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned int DWORD;
typedef unsigned int UINT;
typedef long LONG;  // wide enough for a procedure address, as GWL_WNDPROC needs
typedef unsigned short ATOM;
typedef std::uintptr_t UINT_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::uintptr_t DWORD_PTR;
typedef std::intptr_t LONG_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef void* HANDLE;

#define CALLBACK
#define WINAPI
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define DECLARE_HANDLE(name) \
  struct name##__ {          \
    int unused;              \
  };                         \
  typedef struct name##__* name
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HRSRC);
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

/// What WM_CREATE's lParam points at: the arguments of CreateWindowExA.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
typedef CREATESTRUCTA* LPCREATESTRUCTA;

/// What WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED point at.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};
typedef WINDOWPOS* LPWINDOWPOS;

/// What WM_GETMINMAXINFO points at.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};
typedef MINMAXINFO* LPMINMAXINFO;

/// What WM_NCCALCSIZE points at when its wParam is TRUE; with FALSE, a RECT.
struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos;
};

#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define MAKELONG(a, b) \
  ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_CHILDACTIVATE 0x0022
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_GETICON 0x007F
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_IME_SETCONTEXT 0x0281
#define WM_IME_NOTIFY 0x0282
#define WM_IME_SELECT 0x0285
#define WM_QUERYNEWPALETTE 0x030F
#define WM_USER 0x0400

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

#define SIZE_RESTORED 0

#define ISC_SHOWUIALL 0xC000000F

#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400

#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)

#define ERROR_SUCCESS 0
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_INVALID_MENU_HANDLE 1401
#define ERROR_TLW_WITH_WSCHILD 1406
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CLASS_DOES_NOT_EXIST 1411
#define ERROR_INVALID_INDEX 1413
#define ERROR_MENU_ITEM_NOT_FOUND 1456
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

#define MF_BYCOMMAND 0x00000000L
#define MF_STRING 0x00000000L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_HELP 0x00004000L

#define RT_MENU MAKEINTRESOURCEA(4)

#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid)&0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#define LANG_NEUTRAL 0x00
#define LANG_CHINESE 0x04
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_CHINESE_TRADITIONAL 0x01
#define SUBLANG_CHINESE_SIMPLIFIED 0x02
#define SUBLANG_ENGLISH_US 0x01

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

#define GR_GDIOBJECTS 0
#define GR_USEROBJECTS 1

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define CW_USEDEFAULT ((int)0x80000000)

#define WS_EX_NOPARENTNOTIFY 0x00000004L

extern "C" {

// Windows
//
// The stand-in keeps every window in one process-wide table and calls window
// procedures synchronously, inside the call that sends the message. It sends
// what user32 sends to a window procedure around a window's life, in user32's
// order and with its parameters (painting, icons and hit tests aside), with
// the real system under wine as its reference. What a caller may rely on:
// - A handle whose window was destroyed (or that never was one) is refused:
//   IsWindow gives FALSE and every call that takes it fails (FALSE, NULL or
//   0, GetLastError ERROR_INVALID_WINDOW_HANDLE) without touching anything.
//   As on Windows, a later window may take the low word of a destroyed
//   window's handle, never its whole value.
// - A window with WS_CHILD is a child of its parent: placed in the parent's
//   client area, destroyed with it, and activating it means activating its
//   top-level ancestor. A window created with a parent but without WS_CHILD
//   is a top-level window owned by the parent's top-level window, placed on
//   the screen and destroyed before its owner.
// - The screen is 1024 x 768, and frames are those of wine's default theme
//   (see AdjustWindowRectEx).
// - Every window belongs to the one thread of the program: WM_ACTIVATEAPP
//   goes to every top-level window when the first window is activated and
//   when the last one is deactivated.
// - Class names compare without regard to ASCII letter case, as on Windows.
// - A call that fails sets GetLastError as Windows does; one that succeeds
//   leaves it alone.

/// A class without procedure registers, as on Windows, but makes no window.
/// 0 for a second class of the same name (ERROR_CLASS_ALREADY_EXISTS) and for
/// a missing name (ERROR_INVALID_PARAMETER).
KROPLATFORM_API ATOM RegisterClassA(const WNDCLASSA* wndClass);
/// Creates a window of a registered class (by name or by the atom as
/// MAKEINTRESOURCEA) with Windows' messages: WM_GETMINMAXINFO (sizing border
/// or overlapped window; the size is kept within its tracking sizes),
/// WM_NCCREATE and WM_CREATE, each with a CREATESTRUCTA, between them
/// WM_NCCALCSIZE (FALSE, the window rectangle on the screen); then, for
/// WS_CHILD or WS_POPUP, WM_SIZE and WM_MOVE (an overlapped window hears of
/// its size when first shown), WM_PARENTNOTIFY (WM_CREATE and the id in
/// wParam) to a child's parent unless WS_EX_NOPARENTNOTIFY, and with
/// WS_VISIBLE what ShowWindow(SW_SHOW) sends. A top-level window without
/// WS_POPUP has WS_CAPTION and WS_CLIPSIBLINGS. A window whose WM_NCCREATE
/// gives FALSE or whose WM_CREATE gives -1 is not created: it gets
/// WM_NCDESTROY, and the result is NULL. NULL for an unknown class
/// (ERROR_CLASS_DOES_NOT_EXIST), a parent that is not a window
/// (ERROR_INVALID_WINDOW_HANDLE) and WS_CHILD without a parent
/// (ERROR_TLW_WITH_WSCHILD). CW_USEDEFAULT places an overlapped window at
/// (0, 0) and sizes it to three quarters of the screen; a child or pop-up gets
/// 0 for both.
KROPLATFORM_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
/// Hides a visible window (WM_WINDOWPOSCHANGING/CHANGED with
/// SWP_HIDEWINDOW), deactivates it if it is the active one (see
/// SetActiveWindow(NULL); no hidden window takes its place), destroys the
/// windows it owns, tells a child's parent (WM_PARENTNOTIFY with WM_DESTROY),
/// then sends WM_DESTROY to the window and to its children, parents before
/// children (each is still a window while it handles it), and WM_NCDESTROY to
/// them, children first, retiring each handle. A focused window among them
/// that is not deactivated loses the focus without a message. FALSE for a
/// handle that is not a window or a window already being destroyed.
KROPLATFORM_API BOOL DestroyWindow(HWND hWnd);
KROPLATFORM_API BOOL IsWindow(HWND hWnd);
KROPLATFORM_API BOOL IsWindowVisible(HWND hWnd);
/// Calls the window's current procedure and returns its result; 0 for a
/// handle that is not a window.
KROPLATFORM_API LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
/// WM_NCCREATE takes the window's text from the CREATESTRUCTA and gives TRUE;
/// WM_NCCALCSIZE narrows the rectangle to the client area; WM_NCACTIVATE gives
/// TRUE; WM_WINDOWPOSCHANGING of a window with a sizing border or an
/// overlapped one, unless SWP_NOSIZE, sends WM_GETMINMAXINFO and keeps the
/// new size within its tracking sizes; WM_GETTEXTLENGTH, WM_GETTEXT and WM_SETTEXT read and write the
/// window's text (WM_GETTEXT copies at most wParam - 1 bytes and ends them);
/// WM_WINDOWPOSCHANGED sends WM_MOVE (the client area's origin) unless its
/// flags hold SWP_NOCLIENTMOVE and WM_SIZE (SIZE_RESTORED, the client size)
/// unless they hold SWP_NOCLIENTSIZE. WM_CLOSE destroys the window.
/// WM_ACTIVATE with WA_ACTIVE or WA_CLICKACTIVE gives the window the keyboard
/// focus (SetFocus), whatever the high word of wParam says (Windows asks the
/// window whether it is minimized, and stand-in windows never are);
/// WA_INACTIVE changes nothing. Every other message gives 0.
KROPLATFORM_API LRESULT DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
/// Calls `proc`; 0 when it is null.
KROPLATFORM_API LRESULT CallWindowProcA(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
/// GWL_WNDPROC, GWL_USERDATA, GWL_STYLE, GWL_EXSTYLE, GWL_ID and
/// GWL_HINSTANCE. SetWindowLongA replaces the value and returns the previous
/// one. Both give 0 and change nothing for a handle that is not a window
/// (ERROR_INVALID_WINDOW_HANDLE) or another index (ERROR_INVALID_INDEX).
KROPLATFORM_API LONG GetWindowLongA(HWND hWnd, int index);
KROPLATFORM_API LONG SetWindowLongA(HWND hWnd, int index, LONG value);
/// {0, 0, client width, client height}; FALSE (rect untouched) for a handle
/// that is not a window.
KROPLATFORM_API BOOL GetClientRect(HWND hWnd, LPRECT rect);
/// The window's rectangle in screen coordinates; FALSE (rect untouched) for a
/// handle that is not a window.
KROPLATFORM_API BOOL GetWindowRect(HWND hWnd, LPRECT rect);
/// Widens a client rectangle to the window rectangle of `style`: a sizing
/// border (WS_THICKFRAME) or a dialog frame (WS_DLGFRAME) is 3 pixels, one
/// more for a sizing border with a thin border (WS_BORDER), a thin border
/// alone 1, and a caption (WS_CAPTION) adds 19 at the top. The menu flag and
/// the extended style change nothing. FALSE for a null rect.
KROPLATFORM_API BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
/// Moves, sizes, shows or hides the window as Windows does (the z-order and
/// `insertAfter` aside): WM_WINDOWPOSCHANGING with the arguments (sizes cut
/// to 0 .. 32767), whose answer, as DefWindowProcA leaves it, decides; nothing
/// more when nothing changes. Otherwise
/// WM_NCCALCSIZE (TRUE) when the size changes, the activation of a top-level
/// window being shown without SWP_NOACTIVATE, and WM_WINDOWPOSCHANGED with
/// the new place and Windows' flags (SWP_NOMOVE/SWP_NOCLIENTMOVE when it did
/// not move, SWP_NOSIZE/SWP_NOCLIENTSIZE when it kept its size, SWP_NOREDRAW
/// for a window hidden throughout), whose DefWindowProcA sends WM_MOVE and
/// WM_SIZE. Hiding the active window deactivates it afterwards. A child's
/// position is in its parent's client area.
KROPLATFORM_API BOOL SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
/// SetWindowPos with SWP_NOZORDER | SWP_NOACTIVATE, and SWP_NOREDRAW unless
/// `repaint`.
KROPLATFORM_API BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint);
/// Shows (SW_SHOW and the other showing commands; SW_SHOWNA and
/// SW_SHOWNOACTIVATE without activating) or hides (SW_HIDE) the window:
/// WM_SHOWWINDOW, then SetWindowPos with SWP_SHOWWINDOW or SWP_HIDEWINDOW,
/// and for a window shown for the first time that has not had its size yet,
/// WM_SIZE and WM_MOVE. Nothing when the window is already so. Returns
/// whether the window was visible before.
KROPLATFORM_API BOOL ShowWindow(HWND hWnd, int command);
KROPLATFORM_API HWND GetActiveWindow(void);
/// Activates the top-level window `hWnd` (NULL: none) and returns the
/// previously active one; for a child window it changes nothing, as on
/// Windows. The old window gets WM_NCACTIVATE (FALSE) and WM_ACTIVATE
/// (WA_INACTIVE), each with the new one in lParam, while GetActiveWindow
/// still gives it; then the change is made and the new window gets
/// WM_QUERYNEWPALETTE, WM_NCACTIVATE (TRUE once
/// the program has activated a visible window and so is in the foreground,
/// else FALSE) and WM_ACTIVATE (WA_ACTIVE), each with the old one in lParam. WM_ACTIVATEAPP (TRUE) goes to
/// every top-level window before the first activation, (FALSE) after the
/// last deactivation. A WA_INACTIVE handler that activates yet another window
/// cancels the change. A procedure that passes WM_ACTIVATE to DefWindowProcA
/// takes the focus there; afterwards the focus moves to the new window unless
/// it already lies inside it (with none: the focus goes). Activating the
/// active window sends nothing. NULL and no change for a handle that is not
/// a window.
KROPLATFORM_API HWND SetActiveWindow(HWND hWnd);
/// Gives `hWnd` (NULL: nobody) the keyboard focus. Activates the window's
/// top-level ancestor first when that is not the active window (its
/// DefWindowProcA may focus it on the way); then WM_KILLFOCUS (wParam the new
/// one) and WM_IME_SETCONTEXT (FALSE) go to the window that has the focus,
/// WM_IME_SETCONTEXT (TRUE) and WM_SETFOCUS (wParam the old one) to the new
/// one, each WM_IME_SETCONTEXT with ISC_SHOWUIALL; before them the first
/// window of the program to take the focus gets WM_IME_SELECT (TRUE, the
/// keyboard layout). Returns, as Windows does,
/// the window that had the focus after that activation, just before the
/// move. Focusing the focused window sends nothing. NULL and no change for a
/// handle that is not a window; NULL, and the focus where it was, when a
/// WM_ACTIVATE handler destroys the window or activates another one.
KROPLATFORM_API HWND SetFocus(HWND hWnd);
KROPLATFORM_API HWND GetFocus(void);
/// Hands the box to the handler of KROPlatform::setMessageBoxHandler, the
/// owner being the top-level window of `owner` as on Windows, and returns its
/// answer; without one, prints "caption: text" (GBK shown as UTF-8) to
/// stderr and returns IDOK. A null text reads as "", a null caption as
/// "Error", as on Windows.
KROPLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

/// The calling thread's last error code, as SetLastError or a failed call
/// left it.
KROPLATFORM_API DWORD GetLastError(void);
KROPLATFORM_API void SetLastError(DWORD error);

// Modules, resources and the process

/// NULL: the program itself. A name: the loaded module of that full path or
/// file name, compared without regard to ASCII letter case as on Windows; a
/// name without extension means the platform's library extension (".so"),
/// unless it ends in a dot. "kernel32", "user32" and "msvcrt" (with or without
/// ".dll") name the platform library, which stands in for them. NULL with
/// ERROR_MOD_NOT_FOUND when no such module is loaded. The handle is the
/// address the module is mapped at, as on Windows, and takes no reference on
/// the module.
KROPLATFORM_API HMODULE GetModuleHandleA(LPCSTR moduleName);
KROPLATFORM_API BOOL GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module);
/// The full path of the loaded module's file (NULL: the program's), cut to
/// `size` - 1 bytes and terminated. The length copied, or `size` when the
/// path was cut (ERROR_INSUFFICIENT_BUFFER); 0 for a handle that is no loaded
/// module (ERROR_MOD_NOT_FOUND) or an empty buffer.
KROPLATFORM_API DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
/// Menu resources only. NULL when the module has no resources
/// (ERROR_RESOURCE_DATA_NOT_FOUND), none of the type
/// (ERROR_RESOURCE_TYPE_NOT_FOUND), none of the name
/// (ERROR_RESOURCE_NAME_NOT_FOUND) or not in the language
/// (ERROR_RESOURCE_LANG_NOT_FOUND); the neutral language takes any.
KROPLATFORM_API HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language);
KROPLATFORM_API HANDLE GetCurrentProcess(void);
KROPLATFORM_API DWORD GetGuiResources(HANDLE process, DWORD flags);

// Menus
//
// A handle that is not a menu fails every call (ERROR_INVALID_MENU_HANDLE).

/// The menu of the module's resource in any language; NULL with the reason of
/// FindResourceExA when there is none.
KROPLATFORM_API HMENU LoadMenuA(HINSTANCE instance, LPCSTR menuName);
KROPLATFORM_API HMENU CreateMenu(void);
KROPLATFORM_API HMENU CreatePopupMenu(void);
KROPLATFORM_API BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR newItem);
KROPLATFORM_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
KROPLATFORM_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
KROPLATFORM_API BOOL DestroyMenu(HMENU menu);
KROPLATFORM_API HMENU GetSubMenu(HMENU menu, int position);
KROPLATFORM_API int GetMenuItemCount(HMENU menu);
KROPLATFORM_API UINT GetMenuItemID(HMENU menu, int position);
KROPLATFORM_API int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int maxCount, UINT flags);
KROPLATFORM_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);
KROPLATFORM_API BOOL IsMenu(HMENU menu);

}  // extern "C"

// Input: the virtual-key codes, the mouse key flags of the mouse messages'
// wParam, and the macros that take the messages' parameters apart, as
// <windows.h> and <windowsx.h> define them, so that a plug-in's handlers
// compile unchanged for both targets.

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_XBUTTON1 0x05
#define VK_XBUTTON2 0x06
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_SLEEP 0x5F
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_XBUTTON1 0x0020
#define MK_XBUTTON2 0x0040

#define XBUTTON1 0x0001
#define XBUTTON2 0x0002
#define WHEEL_DELTA 120
#define KF_EXTENDED 0x0100
#define KF_ALTDOWN 0x2000
#define KF_REPEAT 0x4000
#define KF_UP 0x8000

// The cursor position of a mouse message, signed: a point left of or above
// the client area (a captured drag) gives a negative coordinate.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
// WM_MOUSEWHEEL: the turn in the high word (a multiple of WHEEL_DELTA, negative
// towards the user), the MK_* flags in the low word.
#define GET_WHEEL_DELTA_WPARAM(wParam) ((short)HIWORD(wParam))
#define GET_KEYSTATE_WPARAM(wParam) (LOWORD(wParam))
#define GET_KEYSTATE_LPARAM(lParam) (LOWORD(lParam))
#define GET_XBUTTON_WPARAM(wParam) (HIWORD(wParam))
