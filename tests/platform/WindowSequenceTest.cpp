// The messages a window procedure sees while windows are created, shown,
// moved, sized, activated, focused and destroyed, in their order and with
// their parameters: one expectation per case, the same on the stand-in and on
// the real user32. Sizes that come from the system's fonts and metrics (the
// frames, the tracking sizes) are the system's own: see WindowMetrics.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KROPlatform.h"
#include "KROWin32.h"
#include "WindowMetrics.h"

namespace {

using KROTest::Extent;
using KROTest::windowMetrics;

// What the windows of a case received, one line per message, windows named
// by the names the case gave them.
struct Journal {
  // Filled by journalProc on a window's first message. Entries outlive their windows, so a message
  // that mentions a destroyed window can still name it.
  std::map<HWND, std::string> names;
  std::string pendingName;  // the window being created, before its handle is known
  std::vector<std::string> lines;
  // Switched off while windows are set up or cleared away, so that their messages stay out of a
  // case's lines.
  bool recording = true;
};

// A window procedure gets no pointer to the fixture, so both reach the one journal through this
// function.
Journal& journal() {
  static Journal instance;
  return instance;
}

// Null gives "null", and a window that was not made through the fixture's create gives "other".
std::string nameOf(HWND hWnd) {
  if (hWnd == nullptr) return "null";
  const auto it = journal().names.find(hWnd);
  return it != journal().names.end() ? it->second : "other";
}

// Messages carry window handles in either parameter; the two overloads spare each caller the cast.
std::string nameOf(WPARAM value) { return nameOf(reinterpret_cast<HWND>(value)); }
std::string nameOf(LPARAM value) { return nameOf(reinterpret_cast<HWND>(value)); }

std::string hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lx", value);
  return text;
}

// Each half is a signed 16-bit number: a low word of 0xFFFA must read as -6, not 65530, for
// windows placed left of or above the origin.
std::string point(LPARAM lParam) {
  return std::to_string(static_cast<short>(LOWORD(lParam))) + "," + std::to_string(static_cast<short>(HIWORD(lParam)));
}

std::string rect(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

std::string extent(const Extent& size) { return std::to_string(size.x) + "x" + std::to_string(size.y); }

// How far the edges of a window of `style` lie outside its client area, as
// AdjustWindowRectEx says: left and top 0 or less, right and bottom 0 or more.
RECT frameOf(DWORD style) {
  // Widening an empty rectangle at the origin leaves the frame's offsets themselves in the four
  // edges.
  RECT frame{0, 0, 0, 0};
  EXPECT_TRUE(AdjustWindowRectEx(&frame, style, FALSE, 0));
  return frame;
}

// The lines of a window `name` of `style` whose window rectangle is at x, y
// (in its parent's client area) and `width` x `height`: the client area is
// what the frame of the style leaves, none when the frame takes it all.
std::string clientSizeLine(const std::string& name, DWORD style, LONG width, LONG height) {
  // Left and top are 0 or negative, so right minus left is the width of both sides together. With
  // edges of -4 and 4, for example, a width of 300 leaves a client width of 292.
  const RECT frame = frameOf(style);
  return name + " WM_SIZE 0 " + std::to_string(std::max<LONG>(0, width - (frame.right - frame.left))) + "," +
         std::to_string(std::max<LONG>(0, height - (frame.bottom - frame.top)));
}

std::string clientMoveLine(const std::string& name, DWORD style, LONG x, LONG y) {
  // Subtracting the negative left edge moves inwards: a window at x 10 with a left edge of -4 has
  // its client area at 14.
  const RECT frame = frameOf(style);
  return name + " WM_MOVE " + std::to_string(x - frame.left) + "," + std::to_string(y - frame.top);
}

// WM_GETMINMAXINFO of a window with a caption: the system's minimum tracking
// size; of one without, twice its frame.
std::string minMaxLine(const std::string& name, DWORD style) {
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the whole mask is compared. A test for
  // any bit of it would take a window with a thin border for one with a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) return name + " WM_GETMINMAXINFO min " + extent(windowMetrics().minTrack);
  const RECT frame = frameOf(style);
  return name + " WM_GETMINMAXINFO min " + std::to_string(frame.right - frame.left) + "x" +
         std::to_string(frame.bottom - frame.top);
}

constexpr DWORD kOverlapped = WS_OVERLAPPEDWINDOW;

std::string insertAfter(HWND hWnd) {
  // These four values are no windows but the places HWND_TOP, HWND_BOTTOM, HWND_TOPMOST and
  // HWND_NOTOPMOST. They are handled before nameOf, which would write 0 as "null".
  switch (reinterpret_cast<LONG_PTR>(hWnd)) {
    case 0: return "top";
    case 1: return "bottom";
    case -1: return "topmost";
    case -2: return "notopmost";
    default: return nameOf(hWnd);
  }
}

// The flags are written in hexadecimal, so the expected lines can be read bit by bit against the
// SWP_ constants: SWP_NOSIZE is 1, SWP_NOMOVE 2, SWP_NOZORDER 4, SWP_NOREDRAW 8, SWP_NOACTIVATE
// 10, SWP_SHOWWINDOW 40 and SWP_HIDEWINDOW 80.
std::string windowPos(const WINDOWPOS& pos) {
  return "after " + insertAfter(pos.hwndInsertAfter) + " " + std::to_string(pos.x) + "," + std::to_string(pos.y) + " " +
         std::to_string(pos.cx) + "x" + std::to_string(pos.cy) + " flags " + hex(pos.flags);
}

// The messages a case follows: everything user32 sends around windows' lives
// that a plug-in may react to. Painting (WM_NCPAINT, WM_ERASEBKGND,
// WM_PAINT), icons and hit tests are the system's business and left out.
std::string describe(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: return "WM_NCCREATE";
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    case WM_MOVE: return "WM_MOVE " + point(lParam);
    case WM_SIZE: return "WM_SIZE " + std::to_string(wParam) + " " + point(lParam);
    case WM_ACTIVATE: return "WM_ACTIVATE " + std::to_string(wParam) + " " + nameOf(lParam);
    case WM_SETFOCUS: return "WM_SETFOCUS " + nameOf(wParam);
    case WM_KILLFOCUS: return "WM_KILLFOCUS " + nameOf(wParam);
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW " + std::to_string(wParam) + " " + std::to_string(lParam);
    case WM_ACTIVATEAPP: return "WM_ACTIVATEAPP " + std::to_string(wParam);
    case WM_GETMINMAXINFO: {
      // Read before DefWindowProcA runs, so this is the minimum that the system proposes with the
      // message.
      const MINMAXINFO& info = *reinterpret_cast<const MINMAXINFO*>(lParam);
      return "WM_GETMINMAXINFO min " + std::to_string(info.ptMinTrackSize.x) + "x" +
             std::to_string(info.ptMinTrackSize.y);
    }
    // The structure belongs to the sender and is good only during the message, so it is turned
    // into text at once and no pointer is kept.
    case WM_WINDOWPOSCHANGING: return "WM_WINDOWPOSCHANGING " + windowPos(*reinterpret_cast<const WINDOWPOS*>(lParam));
    case WM_WINDOWPOSCHANGED: return "WM_WINDOWPOSCHANGED " + windowPos(*reinterpret_cast<const WINDOWPOS*>(lParam));
    case WM_NCCALCSIZE:
      // With wParam 0 lParam points to a RECT, with 1 to an NCCALCSIZE_PARAMS. The latter begins
      // with its array of rectangles, so reading a RECT gives the proposed window rectangle in
      // both cases.
      return "WM_NCCALCSIZE " + std::to_string(wParam) + " " + rect(*reinterpret_cast<const RECT*>(lParam));
    // Whether the caption is drawn active depends on whether the program is
    // the foreground one, which other programs on the desktop may change;
    // lParam is the other window.
    case WM_NCACTIVATE: return "WM_NCACTIVATE " + nameOf(lParam);
    case WM_QUERYNEWPALETTE: return "WM_QUERYNEWPALETTE";
    case WM_CHILDACTIVATE: return "WM_CHILDACTIVATE";
    case WM_PARENTNOTIFY:
      // The low word is the message reported, 1 for WM_CREATE and 2 for WM_DESTROY; the high word
      // is the child's id.
      return "WM_PARENTNOTIFY " + hex(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)) + " " + nameOf(lParam);
    case WM_IME_SETCONTEXT: return "WM_IME_SETCONTEXT " + std::to_string(wParam) + " " + hex(lParam);
    case WM_IME_NOTIFY: return "WM_IME_NOTIFY " + hex(wParam);
    case WM_CLOSE: return "WM_CLOSE";
    // An empty text tells journalProc to leave the message out of the journal.
    default: return "";
  }
}

// Writes the message down before passing it on. DefWindowProcA sends further messages from within
// some of them, such as WM_MOVE and WM_SIZE from WM_WINDOWPOSCHANGED, and these must come after
// the one that caused them.
LRESULT CALLBACK journalProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Journal& j = journal();
  // The first messages arrive while CreateWindowExA is still running, before create has the
  // handle, so the window takes the pending name here. Windows already known keep their names when
  // they get messages during the creation of another.
  if (j.names.count(hWnd) == 0 && !j.pendingName.empty()) j.names[hWnd] = j.pendingName;
  if (j.recording) {
    const std::string line = describe(msg, wParam, lParam);
    if (!line.empty()) j.lines.push_back(nameOf(hWnd) + " " + line);
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

constexpr char kClass[] = "KROWindowSequence";

class WindowSequence : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = journalProc;
    windowClass.lpszClassName = kClass;
    // The structure was zeroed, so apart from the procedure and the name the class has nothing
    // set: no icon, cursor, background or extra bytes.
    RegisterClassA(&windowClass);  // 0 when an earlier case of this process registered it
    journal() = Journal{};
  }

  void TearDown() override {
    // Turned off first, so the messages of the final destruction are not written. The fresh
    // journal then forgets the names and has recording on again.
    journal().recording = false;
    destroyAll();
    journal() = Journal{};
  }

  // Creates a window and remembers it for destroyAll. Its name serves as journal name and as
  // window text. The default place and size are what the expected lines are worked out from: 300 x
  // 200 at 10,20 gives the rectangle 10,20,310,220. For a child the menu parameter carries the id;
  // for a top-level window the default 0 means no menu.
  HWND create(const std::string& name, DWORD style, int x = 10, int y = 20, int width = 300, int height = 200,
              HWND parent = nullptr, int id = 0) {
    journal().pendingName = name;
    const HWND hWnd = CreateWindowExA(0, kClass, name.c_str(), style, x, y, width, height, parent,
                                      reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    // Cleared even when creation failed, so a later window not made through here cannot inherit
    // the name.
    journal().pendingName.clear();
    if (hWnd != nullptr) m_created.push_back(hWnd);
    return hWnd;
  }

  // Hands over the lines written so far and leaves the journal empty, so the next call returns
  // just what came in between. Tests also call it to throw away the lines of their preparations.
  static std::vector<std::string> take() {
    std::vector<std::string> lines;
    lines.swap(journal().lines);
    return lines;
  }

  void destroyAll() {
    // Restores the caller's setting at the end, so this can be called in either state.
    const bool recording = journal().recording;
    journal().recording = false;
    // Newest first, so children go before the parents they were created in. Handles that a test
    // has destroyed already are still in the list; DestroyWindow just fails for them.
    for (auto it = m_created.rbegin(); it != m_created.rend(); ++it) DestroyWindow(*it);
    m_created.clear();
    journal().recording = recording;
  }

  /// What `step` sends, after the windows of earlier steps are gone and
  /// `setup` ran unrecorded.
  std::vector<std::string> record(const std::function<void()>& setup, const std::function<void()>& step) {
    // A window left from the case before would take part in this one: it would receive
    // WM_ACTIVATEAPP, or be named as the window that loses activation.
    destroyAll();
    journal().recording = false;
    setup();
    // Drops what was written before this call, for instance while a test destroyed its windows
    // with recording on.
    journal().lines.clear();
    journal().recording = true;
    // Recording stays on after the step; only destroyAll and the next call of record change it.
    step();
    return take();
  }

private:
  std::vector<HWND> m_created;
};

using Lines = std::vector<std::string>;

// A sequence case: the windows `setup` makes, then the messages of `step`.
struct SteppedCase {
  const char* name;
  // Functions rather than finished values, because the windows may not exist until record runs the
  // case. They capture the test's handle variables by reference, so the step sees the handles that
  // the setup has just stored.
  std::function<void()> setup;
  std::function<void()> step;
  // The whole list is compared, so an extra message, one too few or a change of order fails the
  // case.
  Lines expected;
};

// None of these windows is shown, so no activation, focus or position messages appear. The pop-ups
// get WM_SIZE and WM_MOVE right after WM_CREATE, while the overlapped window gets neither until it
// is shown. WM_GETMINMAXINFO comes before WM_NCCREATE, for the styles with a caption or a sizing
// border.
TEST_F(WindowSequence, CreationOfAHiddenWindow) {
  const struct Case {
    const char* name;
    DWORD style;
    Lines expected;
  } cases[] = {
      {"overlapped",
       kOverlapped,
       {minMaxLine("A", kOverlapped), "A WM_NCCREATE", "A WM_NCCALCSIZE 0 10,20,310,220", "A WM_CREATE"}},
      {"pop-up",
       WS_POPUP,
       {"A WM_NCCREATE", "A WM_NCCALCSIZE 0 10,20,310,220", "A WM_CREATE", "A WM_SIZE 0 300,200", "A WM_MOVE 10,20"}},
      {"pop-up with a sizing border",
       WS_POPUP | WS_THICKFRAME,
       {minMaxLine("A", WS_POPUP | WS_THICKFRAME), "A WM_NCCREATE", "A WM_NCCALCSIZE 0 10,20,310,220", "A WM_CREATE",
        clientSizeLine("A", WS_POPUP | WS_THICKFRAME, 300, 200),
        clientMoveLine("A", WS_POPUP | WS_THICKFRAME, 10, 20)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows of earlier cases stay alive under the same name "A"; being hidden and idle, they add
    // no lines to the later ones.
    create("A", c.style);
    EXPECT_EQ(take(), c.expected);
  }
}

TEST_F(WindowSequence, CreationOfAChildTellsTheParent) {
  const HWND parent = create("P", WS_OVERLAPPEDWINDOW);
  // Throws away the parent's own creation lines, so the check begins with the child.
  take();
  create("C", WS_CHILD, 5, 6, 10, 20, parent, 7);
  // The proposed rectangle of a child's first WM_NCCALCSIZE is on the screen,
  // in the parent's client area.
  const RECT frame = frameOf(kOverlapped);
  // The parent stands at 10, its client area begins a frame's width further in, and the child lies
  // 5 beyond that. With a left edge of -4 this is 10 + 4 + 5 = 19.
  const LONG left = 10 - frame.left + 5;
  const LONG top = 20 - frame.top + 6;
  // WM_MOVE gives 5,6, the place in the parent's client area, though WM_NCCALCSIZE used screen
  // coordinates. The parent is told last, with 1 for creation and 7 for the child's id.
  EXPECT_EQ(take(), (Lines{"C WM_NCCREATE", "C WM_NCCALCSIZE 0 " + rect(RECT{left, top, left + 10, top + 20}),
                           "C WM_CREATE", "C WM_SIZE 0 10,20", "C WM_MOVE 5,6", "P WM_PARENTNOTIFY 1 7 C"}));
}

TEST_F(WindowSequence, CreationOfAVisibleWindowActivatesIt) {
  create("A", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // The first four lines are those of a hidden overlapped window; the rest is what SW_SHOW sends
  // for one, as the ShowWindow test below expects. WM_SIZE and WM_MOVE, held back for the hidden
  // window, close the sequence.
  EXPECT_EQ(take(), (Lines{minMaxLine("A", kOverlapped), "A WM_NCCREATE", "A WM_NCCALCSIZE 0 10,20,310,220",
                           "A WM_CREATE", "A WM_SHOWWINDOW 1 0", "A WM_WINDOWPOSCHANGING after top 0,0 0x0 flags 43",
                           "A WM_QUERYNEWPALETTE", "A WM_ACTIVATEAPP 1", "A WM_NCACTIVATE null", "A WM_ACTIVATE 1 null",
                           "A WM_IME_SETCONTEXT 1 c000000f", "A WM_SETFOCUS null",
                           "A WM_WINDOWPOSCHANGED after top 10,20 300x200 flags 1847",
                           clientSizeLine("A", kOverlapped, 300, 200), clientMoveLine("A", kOverlapped, 10, 20)}));
}

// Showing without activation differs from SW_SHOW in two ways: the activation and focus messages
// are absent, and the flags have the bit 10, SWP_NOACTIVATE, so 43 becomes 53. Hiding sends the
// position messages first and gives up activation and focus afterwards. A call that does not
// change the visibility sends nothing.
TEST_F(WindowSequence, ShowWindow) {
  const std::string size = clientSizeLine("A", kOverlapped, 300, 200);
  const std::string move = clientMoveLine("A", kOverlapped, 10, 20);
  HWND a = nullptr;
  const auto hidden = [&] { a = create("A", WS_OVERLAPPEDWINDOW); };
  const auto shown = [&] { a = create("A", WS_OVERLAPPEDWINDOW | WS_VISIBLE); };
  const struct Case {
    const char* name;
    std::function<void()> setup;
    int command;
    Lines expected;
  } cases[] = {
      {"SW_SHOW of a hidden window",
       hidden,
       SW_SHOW,
       {"A WM_SHOWWINDOW 1 0", "A WM_WINDOWPOSCHANGING after top 0,0 0x0 flags 43", "A WM_QUERYNEWPALETTE",
        "A WM_ACTIVATEAPP 1", "A WM_NCACTIVATE null", "A WM_ACTIVATE 1 null", "A WM_IME_SETCONTEXT 1 c000000f",
        "A WM_SETFOCUS null", "A WM_WINDOWPOSCHANGED after top 10,20 300x200 flags 1847", size, move}},
      {"SW_SHOWNA of a hidden window",
       hidden,
       SW_SHOWNA,
       {"A WM_SHOWWINDOW 1 0", "A WM_WINDOWPOSCHANGING after top 0,0 0x0 flags 53",
        "A WM_WINDOWPOSCHANGED after top 10,20 300x200 flags 1857", size, move}},
      {"SW_HIDE of the visible active window",
       shown,
       SW_HIDE,
       {"A WM_SHOWWINDOW 0 0", "A WM_WINDOWPOSCHANGING after top 0,0 0x0 flags 83",
        "A WM_WINDOWPOSCHANGED after top 10,20 300x200 flags 1887", "A WM_NCACTIVATE null", "A WM_ACTIVATE 0 null",
        "A WM_ACTIVATEAPP 0", "A WM_KILLFOCUS null", "A WM_IME_SETCONTEXT 0 c000000f"}},
      {"SW_SHOW of a visible window", shown, SW_SHOW, {}},
      {"SW_HIDE of a hidden window", hidden, SW_HIDE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda reads the handle when record runs it, which is after the setup has stored the new
    // window in it.
    EXPECT_EQ(record(c.setup, [&] { ShowWindow(a, c.command); }), c.expected);
    DestroyWindow(a);
  }
}

// The cases share two windows and run in order, each starting from the place and size the one
// before left. "unchanged" repeats the numbers of "moved and resized", and "moved only" keeps its
// 640 x 480. Moving, adding or dropping a case therefore changes what the later ones should
// expect.
TEST_F(WindowSequence, MoveWindow) {
  const HWND a = create("A", kOverlapped);
  const HWND child = create("C", WS_CHILD, 0, 0, 10, 10, a);
  const std::string minMax = minMaxLine("A", kOverlapped);
  // The limits for a window with a caption. A request of 20 x 10 ends at the least size and one of
  // 70000 x 40000 at the largest, whereas the child, which has neither caption nor sizing border,
  // may shrink to 0 x 0.
  const Extent least = windowMetrics().minTrack;
  const Extent most = windowMetrics().maxTrack;
  const struct Case {
    const char* name;
    HWND hWnd;
    // The size goes through two steps that the lines show separately. WM_WINDOWPOSCHANGING already
    // has it held within 0 and 32767, so -5 reads as 0 and 70000 as 32767. The tracking limits
    // apply after WM_GETMINMAXINFO and show in the later messages. When the result equals what the
    // window has, no WM_WINDOWPOSCHANGED follows.
    int x, y, width, height;
    Lines expected;
  } cases[] = {
      {"moved and resized",
       a,
       5,
       -6,
       640,
       480,
       {"A WM_WINDOWPOSCHANGING after top 5,-6 640x480 flags 1c", minMax, "A WM_NCCALCSIZE 1 5,-6,645,474",
        "A WM_WINDOWPOSCHANGED after top 5,-6 640x480 flags 1c", clientMoveLine("A", kOverlapped, 5, -6),
        clientSizeLine("A", kOverlapped, 640, 480)}},
      {"unchanged", a, 5, -6, 640, 480, {"A WM_WINDOWPOSCHANGING after top 5,-6 640x480 flags 1c", minMax}},
      {"moved only",
       a,
       7,
       8,
       640,
       480,
       {"A WM_WINDOWPOSCHANGING after top 7,8 640x480 flags 1c", minMax,
        "A WM_WINDOWPOSCHANGED after top 7,8 640x480 flags 81d", clientMoveLine("A", kOverlapped, 7, 8)}},
      {"resized only",
       a,
       7,
       8,
       500,
       400,
       {"A WM_WINDOWPOSCHANGING after top 7,8 500x400 flags 1c", minMax, "A WM_NCCALCSIZE 1 7,8,507,408",
        "A WM_WINDOWPOSCHANGED after top 7,8 500x400 flags 101e", clientSizeLine("A", kOverlapped, 500, 400)}},
      // The caption and the frame then leave no height to the client area.
      {"below the minimum tracking size",
       a,
       7,
       8,
       20,
       10,
       {"A WM_WINDOWPOSCHANGING after top 7,8 20x10 flags 1c", minMax,
        "A WM_NCCALCSIZE 1 " + rect(RECT{7, 8, 7 + least.x, 8 + least.y}),
        "A WM_WINDOWPOSCHANGED after top 7,8 " + extent(least) + " flags 101e",
        clientSizeLine("A", kOverlapped, least.x, least.y)}},
      // 0 x 0, then the minimum: what the window has already.
      {"negative size", a, 7, 8, -5, -6, {"A WM_WINDOWPOSCHANGING after top 7,8 0x0 flags 1c", minMax}},
      {"beyond 16 bits",
       a,
       7,
       8,
       70000,
       40000,
       {"A WM_WINDOWPOSCHANGING after top 7,8 32767x32767 flags 1c", minMax,
        "A WM_NCCALCSIZE 1 " + rect(RECT{7, 8, 7 + most.x, 8 + most.y}),
        "A WM_WINDOWPOSCHANGED after top 7,8 " + extent(most) + " flags 101e",
        clientSizeLine("A", kOverlapped, most.x, most.y)}},
      {"a child",
       child,
       3,
       4,
       20,
       30,
       {"C WM_WINDOWPOSCHANGING after top 3,4 20x30 flags 1c", "C WM_NCCALCSIZE 1 3,4,23,34",
        "C WM_WINDOWPOSCHANGED after top 3,4 20x30 flags 1c", "C WM_MOVE 3,4", "C WM_SIZE 0 20,30"}},
      {"a child to zero size",
       child,
       3,
       4,
       0,
       0,
       {"C WM_WINDOWPOSCHANGING after top 3,4 0x0 flags 1c", "C WM_NCCALCSIZE 1 3,4,3,4",
        "C WM_WINDOWPOSCHANGED after top 3,4 0x0 flags 101e", "C WM_SIZE 0 0,0"}},
  };
  // Removes the creation lines of both windows, which would otherwise head the first case.
  take();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flags 1c of the expected lines are SWP_NOZORDER, SWP_NOREDRAW and SWP_NOACTIVATE (4 + 8
    // + 10 in hexadecimal); the FALSE for repainting accounts for the 8.
    EXPECT_TRUE(MoveWindow(c.hWnd, c.x, c.y, c.width, c.height, FALSE));
    EXPECT_EQ(take(), c.expected);
  }
}

// These cases also build on each other: the first leaves the window at 400 x 300, the second at
// 30,40, and the later ones report that place and size. "hide" needs the window that "show" made
// visible.
TEST_F(WindowSequence, SetWindowPos) {
  const HWND a = create("A", kOverlapped);
  const struct Case {
    const char* name;
    int x, y, width, height;
    // WM_WINDOWPOSCHANGING repeats the request as given, with zeros for what the flags exclude:
    // SWP_NOMOVE, SWP_NOZORDER and SWP_NOACTIVATE are 2 + 4 + 10, hence 16 with the place 0,0.
    // WM_WINDOWPOSCHANGED then gives the true place and size, 10,20 and 400 x 300.
    UINT flags;
    Lines expected;
  } cases[] = {
      {"size only",
       0,
       0,
       400,
       300,
       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE,
       {"A WM_WINDOWPOSCHANGING after top 0,0 400x300 flags 16", minMaxLine("A", kOverlapped),
        "A WM_NCCALCSIZE 1 10,20,410,320", "A WM_WINDOWPOSCHANGED after top 10,20 400x300 flags 101e",
        clientSizeLine("A", kOverlapped, 400, 300)}},
      {"move only",
       30,
       40,
       0,
       0,
       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE,
       {"A WM_WINDOWPOSCHANGING after top 30,40 0x0 flags 15",
        "A WM_WINDOWPOSCHANGED after top 30,40 400x300 flags 81d", clientMoveLine("A", kOverlapped, 30, 40)}},
      {"nothing",
       0,
       0,
       0,
       0,
       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE,
       {"A WM_WINDOWPOSCHANGING after top 0,0 0x0 flags 17"}},
      // No WM_SHOWWINDOW: that is ShowWindow's.
      {"show",
       0,
       0,
       0,
       0,
       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW,
       {"A WM_WINDOWPOSCHANGING after top 0,0 0x0 flags 57",
        "A WM_WINDOWPOSCHANGED after top 30,40 400x300 flags 1857"}},
      {"hide",
       0,
       0,
       0,
       0,
       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW,
       {"A WM_WINDOWPOSCHANGING after top 0,0 0x0 flags 97",
        "A WM_WINDOWPOSCHANGED after top 30,40 400x300 flags 1897"}},
  };
  take();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The null handle reads as HWND_TOP, so the lines say "after top", but SWP_NOZORDER in every
    // case keeps the stacking order as it is.
    EXPECT_TRUE(SetWindowPos(a, nullptr, c.x, c.y, c.width, c.height, c.flags));
    EXPECT_EQ(take(), c.expected);
  }
}

TEST_F(WindowSequence, Activation) {
  HWND a = nullptr;
  HWND b = nullptr;
  // Hidden windows can be activated too, so most cases get by without showing any and without the
  // position messages that showing would add.
  const auto twoHidden = [&] {
    a = create("A", WS_OVERLAPPEDWINDOW);
    b = create("B", WS_OVERLAPPEDWINDOW);
  };
  const SteppedCase cases[] = {
      // WM_ACTIVATEAPP reaches every top-level window of the program, the
      // newest first.
      {"the first window of the program",
       twoHidden,
       [&] { SetActiveWindow(a); },
       {"A WM_QUERYNEWPALETTE", "B WM_ACTIVATEAPP 1", "A WM_ACTIVATEAPP 1", "A WM_NCACTIVATE null",
        "A WM_ACTIVATE 1 null", "A WM_IME_SETCONTEXT 1 c000000f", "A WM_SETFOCUS null"}},
      {"from one window to another",
       [&] {
         // Activating the first window belongs to the setup and is not recorded, so the step shows
         // just the change from one window to the other. WM_ACTIVATEAPP is absent there, since the
         // program stays active throughout.
         twoHidden();
         SetActiveWindow(a);
       },
       [&] { SetActiveWindow(b); },
       {"A WM_NCACTIVATE B", "A WM_ACTIVATE 0 B", "B WM_QUERYNEWPALETTE", "B WM_NCACTIVATE A", "B WM_ACTIVATE 1 A",
        "A WM_KILLFOCUS B", "A WM_IME_SETCONTEXT 0 c000000f", "B WM_IME_SETCONTEXT 1 c000000f", "B WM_SETFOCUS A"}},
      {"to none",
       [&] {
         twoHidden();
         SetActiveWindow(a);
       },
       [&] { SetActiveWindow(nullptr); },
       {"A WM_NCACTIVATE null", "A WM_ACTIVATE 0 null", "B WM_ACTIVATEAPP 0", "A WM_ACTIVATEAPP 0",
        "A WM_KILLFOCUS null", "A WM_IME_SETCONTEXT 0 c000000f"}},
      {"a visible window from another",
       [&] {
         twoHidden();
         ShowWindow(a, SW_SHOW);
         // Showing the second window activates it, so the step has to bring the first one back.
         ShowWindow(b, SW_SHOW);
       },
       [&] { SetActiveWindow(a); },
       {"B WM_NCACTIVATE A", "B WM_ACTIVATE 0 A", "A WM_QUERYNEWPALETTE", "A WM_NCACTIVATE B", "A WM_ACTIVATE 1 B",
        "B WM_KILLFOCUS A", "B WM_IME_SETCONTEXT 0 c000000f", "A WM_IME_SETCONTEXT 1 c000000f", "A WM_SETFOCUS B"}},
  };
  for (const SteppedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(record(c.setup, c.step), c.expected);
    // Keeps the destruction out of the journal. The next record finds both windows gone already
    // and just empties its list of handles.
    journal().recording = false;
    DestroyWindow(a);
    DestroyWindow(b);
  }
}

TEST_F(WindowSequence, Focus) {
  HWND a = nullptr;
  HWND b = nullptr;
  HWND c1 = nullptr;
  // Leaves the first window active and with the focus, the second inactive with a child in it.
  // Every case starts from this state, because record runs the setup anew.
  const auto setup = [&] {
    a = create("A", WS_OVERLAPPEDWINDOW);
    b = create("B", WS_OVERLAPPEDWINDOW);
    c1 = create("C", WS_CHILD, 0, 0, 10, 10, b);
    SetActiveWindow(a);
  };
  const struct Case {
    const char* name;
    std::function<void()> step;
    Lines expected;
  } cases[] = {
      {"a child of an inactive window",
       [&] { SetFocus(c1); },
       {"A WM_NCACTIVATE B", "A WM_ACTIVATE 0 B", "B WM_QUERYNEWPALETTE", "B WM_NCACTIVATE A", "B WM_ACTIVATE 1 A",
        "A WM_KILLFOCUS B", "A WM_IME_SETCONTEXT 0 c000000f", "B WM_IME_SETCONTEXT 1 c000000f", "B WM_SETFOCUS A",
        "B WM_KILLFOCUS C", "B WM_IME_SETCONTEXT 0 c000000f", "C WM_IME_SETCONTEXT 1 c000000f", "C WM_SETFOCUS B"}},
      {"the active window", [&] { SetFocus(a); }, {}},
      {"none", [&] { SetFocus(nullptr); }, {"A WM_KILLFOCUS null", "A WM_IME_SETCONTEXT 0 c000000f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(record(setup, c.step), c.expected);
    journal().recording = false;
    DestroyWindow(a);
    // Its child is destroyed along with it.
    DestroyWindow(b);
  }
}

// A parent gets WM_DESTROY before its children and WM_NCDESTROY after them, so children still
// exist in the first and are gone in the second. The parent hears WM_PARENTNOTIFY when the child
// alone is destroyed, but not when it is going down itself. Hiding, deactivation and loss of focus
// all come before the first WM_DESTROY.
TEST_F(WindowSequence, Destruction) {
  HWND a = nullptr;
  HWND child = nullptr;
  const auto hiddenWithChild = [&] {
    a = create("A", WS_OVERLAPPEDWINDOW);
    // The id 9 comes back in the WM_PARENTNOTIFY line that reports the child's destruction.
    child = create("C", WS_CHILD, 0, 0, 10, 10, a, 9);
  };
  const SteppedCase cases[] = {
      {"a child",
       hiddenWithChild,
       [&] { DestroyWindow(child); },
       {"A WM_PARENTNOTIFY 2 9 C", "C WM_DESTROY", "C WM_NCDESTROY"}},
      {"a hidden window with a child",
       hiddenWithChild,
       [&] { DestroyWindow(a); },
       {"A WM_DESTROY", "C WM_DESTROY", "C WM_NCDESTROY", "A WM_NCDESTROY"}},
      {"the active window with a focused child",
       [&] {
         hiddenWithChild();
         // Also activates the parent, so the step has an active window to take down.
         SetFocus(child);
       },
       [&] { DestroyWindow(a); },
       {"A WM_NCACTIVATE null", "A WM_ACTIVATE 0 null", "A WM_ACTIVATEAPP 0", "C WM_KILLFOCUS null",
        "C WM_IME_SETCONTEXT 0 c000000f", "A WM_DESTROY", "C WM_DESTROY", "C WM_NCDESTROY", "A WM_NCDESTROY"}},
      {"a visible active window",
       [&] { a = create("A", WS_OVERLAPPEDWINDOW | WS_VISIBLE); },
       [&] { DestroyWindow(a); },
       {"A WM_WINDOWPOSCHANGING after top 0,0 0x0 flags 97", "A WM_WINDOWPOSCHANGED after top 10,20 300x200 flags 1897",
        "A WM_NCACTIVATE null", "A WM_ACTIVATE 0 null", "A WM_ACTIVATEAPP 0", "A WM_KILLFOCUS null",
        "A WM_IME_SETCONTEXT 0 c000000f", "A WM_DESTROY", "A WM_NCDESTROY"}},
      {"by WM_CLOSE",
       hiddenWithChild,
       [&] { SendMessageA(a, WM_CLOSE, 0, 0); },
       {"A WM_CLOSE", "A WM_DESTROY", "C WM_DESTROY", "C WM_NCDESTROY", "A WM_NCDESTROY"}},
  };
  for (const SteppedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No clean-up is needed here: the next record destroys whatever the case left, such as the
    // parent in the first one.
    EXPECT_EQ(record(c.setup, c.step), c.expected);
  }
}

TEST_F(WindowSequence, DefWindowProcAnswers) {
  // The name is also the window's text, whose five characters the length cases count on.
  const HWND a = create("Title", WS_OVERLAPPEDWINDOW);
  char text[16] = "xxxxxxxxxxxxxx";
  const struct Case {
    const char* name;
    // The calls are deferred because their order matters: WM_SETTEXT must run after the cases that
    // read "Title" and before the one that expects the length 3 of "New". They go straight to
    // DefWindowProcA, not through journalProc.
    std::function<LRESULT()> call;
    LRESULT expected;
  } cases[] = {
      {"WM_NCACTIVATE TRUE", [&] { return DefWindowProcA(a, WM_NCACTIVATE, TRUE, 0); }, 1},
      {"WM_NCACTIVATE FALSE", [&] { return DefWindowProcA(a, WM_NCACTIVATE, FALSE, 0); }, 1},
      {"WM_GETTEXTLENGTH", [&] { return DefWindowProcA(a, WM_GETTEXTLENGTH, 0, 0); }, 5},
      {"WM_GETTEXT, room for all",
       [&] { return DefWindowProcA(a, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)); }, 5},
      {"WM_GETTEXT, room for three", [&] { return DefWindowProcA(a, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(text)); },
       3},
      {"WM_GETTEXT, no room", [&] { return DefWindowProcA(a, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(text)); }, 0},
      {"WM_SETTEXT", [&] { return DefWindowProcA(a, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("New")); }, 1},
      {"WM_GETTEXTLENGTH after WM_SETTEXT", [&] { return DefWindowProcA(a, WM_GETTEXTLENGTH, 0, 0); }, 3},
      {"WM_SHOWWINDOW", [&] { return DefWindowProcA(a, WM_SHOWWINDOW, TRUE, 0); }, 0},
      {"WM_USER", [&] { return DefWindowProcA(a, WM_USER, 1, 2); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.expected);
  }
}

TEST_F(WindowSequence, ShowWindowAnswersWhetherTheWindowWasVisible) {
  const HWND a = create("A", WS_OVERLAPPEDWINDOW);
  std::string answers;
  // Each answer tells the state before the call: hidden at first (0), then visible twice (1, 1),
  // then hidden again (0). The final IsWindowVisible adds the last 0, which makes "01100".
  for (int command : {SW_SHOW, SW_SHOWNA, SW_HIDE, SW_HIDE}) answers += std::to_string(ShowWindow(a, command));
  answers += std::to_string(IsWindowVisible(a));
  EXPECT_EQ(answers, "01100");
}

// Each frame is made of the system's measures: the stand-in's are those of
// wine's default theme, wine's follow its settings. A sizing border alone is
// one thin border narrower than SM_CXFRAME, which counts one in.
TEST(WindowFrame, AdjustWindowRectExWidensByTheFrameOfTheStyle) {
  const KROTest::WindowMetrics m = windowMetrics();
  // AdjustWindowRectEx moves the left and top edges outwards into negative numbers, so the
  // measures are mirrored around an empty rectangle at the origin.
  const RECT sizing{-m.sizingFrame.x, -m.sizingFrame.y, m.sizingFrame.x, m.sizingFrame.y};
  // Every edge is drawn in by one thin border. With a sizing frame of 4 and a border of 1 the
  // edges would be -3 and 3.
  const RECT sizingAlone{sizing.left + m.border.x, sizing.top + m.border.y, sizing.right - m.border.x,
                         sizing.bottom - m.border.y};
  const RECT dialog{-m.dialogFrame.x, -m.dialogFrame.y, m.dialogFrame.x, m.dialogFrame.y};
  const struct Case {
    const char* name;
    DWORD style;
    RECT expected;
  } cases[] = {
      {"overlapped", WS_OVERLAPPEDWINDOW, {sizing.left, sizing.top - m.caption, sizing.right, sizing.bottom}},
      {"sizing border", WS_POPUP | WS_THICKFRAME, sizingAlone},
      {"sizing border and thin border", WS_THICKFRAME | WS_BORDER, sizing},
      {"caption without sizing border",
       WS_POPUP | WS_CAPTION,
       {dialog.left, dialog.top - m.caption, dialog.right, dialog.bottom}},
      {"dialog frame", WS_POPUP | WS_DLGFRAME, dialog},
      {"thin border", WS_POPUP | WS_BORDER, {-m.border.x, -m.border.y, m.border.x, m.border.y}},
      {"none", WS_POPUP, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT r{0, 0, 0, 0};
    AdjustWindowRectEx(&r, c.style, FALSE, 0);
    // Compared as text, since RECT has no equality operator and a failure then shows the four
    // numbers.
    EXPECT_EQ(rect(r), rect(c.expected));
  }
}

TEST_F(WindowSequence, DefaultPlacementOfCwUseDefault) {
  // With CW_USEDEFAULT for x and for the width, the 5 and the 7 passed as y and height are
  // ignored: none of them turns up in the expected rectangles.
  const HWND a = create("A", kOverlapped, CW_USEDEFAULT, 5, CW_USEDEFAULT, 7);
  const HWND child = create("C", WS_CHILD, CW_USEDEFAULT, 5, CW_USEDEFAULT, 7, a);
  const HWND popUp = create("U", WS_POPUP, CW_USEDEFAULT, 5, CW_USEDEFAULT, 7);
  RECT r{};
  std::string placed;
  for (HWND hWnd : {a, child, popUp}) {
    GetWindowRect(hWnd, &r);
    placed += rect(r) + " ";
  }
  // Three quarters of the screen for an overlapped window; its child at the
  // origin of its client area, with no size.
  const Extent screen = windowMetrics().screen;
  const RECT frame = frameOf(kOverlapped);
  // The overlapped window stands at 0,0, so the child's origin on the screen is just the frame's
  // offset with its sign turned, and its right and bottom edges equal its left and top ones. The
  // pop-up gets no default place or size and stays 0,0,0,0. Every rectangle is followed by a
  // blank, the last one too.
  EXPECT_EQ(placed, rect(RECT{0, 0, screen.x * 3 / 4, screen.y * 3 / 4}) + " " +
                        rect(RECT{-frame.left, -frame.top, -frame.left, -frame.top}) + " 0,0,0,0 ");
}

TEST_F(WindowSequence, WindowLongsReturnThePreviousValue) {
  const HWND a = create("A", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  const HWND child = create("C", WS_CHILD, 0, 0, 10, 10, a, 12);
  // The first call returns the initial 0, the second the 5 just stored, and the read after them
  // the 6.
  std::string seen = std::to_string(SetWindowLongA(a, GWL_USERDATA, 5));
  seen += " " + std::to_string(SetWindowLongA(a, GWL_USERDATA, 6));
  seen += " " + std::to_string(GetWindowLongA(a, GWL_USERDATA));
  // The style reads 4cf0000 instead of the cf0000 of WS_OVERLAPPEDWINDOW; the extra 4000000 is
  // WS_CLIPSIBLINGS, which the system added. The child, also created without that bit, keeps plain
  // WS_CHILD.
  seen += " " + hex(static_cast<unsigned long>(GetWindowLongA(a, GWL_STYLE)));
  seen += " " + hex(static_cast<unsigned long>(GetWindowLongA(child, GWL_STYLE)));
  seen += " " + std::to_string(GetWindowLongA(child, GWL_ID));
  // An overlapped window always clips its siblings.
  EXPECT_EQ(seen, "0 5 6 4cf0000 40000000 12");
}

TEST_F(WindowSequence, ClassWithoutProcedureRegistersButMakesNoWindow) {
  // Zeroing the structure leaves the procedure null, and nothing below sets it.
  WNDCLASSA windowClass{};
  windowClass.lpszClassName = "KROWindowSequenceNoProcedure";
  const bool registered = RegisterClassA(&windowClass) != 0;
  const HWND hWnd =
      CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // Registration does not look at the procedure, so the missing one shows when a window is
  // created, which then fails with a null handle.
  EXPECT_EQ(std::to_string(registered) + " " + std::to_string(hWnd == nullptr), "1 1");
}

TEST_F(WindowSequence, DestroyedWindowsGiveTheirHandlesLowWordToLaterOnes) {
  std::map<WORD, int> lowWords;
  std::map<HWND, int> handles;
  // Each window is destroyed before the next is created, so its place is free to be used again.
  // They are made directly, not through create, and so stay out of the fixture's list.
  for (int i = 0; i < 64; ++i) {
    const HWND hWnd = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ++lowWords[LOWORD(reinterpret_cast<ULONG_PTR>(hWnd))];
    // Handles serve as keys here, after their windows are gone. A failed creation would put null
    // in more than once and bring the number of different handles below 64.
    ++handles[hWnd];
    DestroyWindow(hWnd);
  }
  // The whole handle is new each time, its low word is not.
  EXPECT_EQ(std::to_string(handles.size()) + " " + std::to_string(lowWords.size() < 64), "64 1");
}

}  // namespace
