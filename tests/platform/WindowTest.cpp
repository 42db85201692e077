/*
 * Checks how windows behave through the Win32 calls: which messages they get and in what order,
 * which sizes they end up with and what the calls return. Windows made by the fixture's create()
 * run tracingProc, which writes each message of interest as a line of text into one trace shared
 * by the whole process. A case does its setup, empties the trace with takeLines(), makes the call
 * it is about and compares the new lines with the expected ones. It can also set a reaction that
 * looks at messages as they arrive or answers them in place of the default procedure. As the trace
 * outlives a case, the fixture resets it before and after each one. The last cases look at a
 * render target tied to a window and at module lookup.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KROPlatform.h"
#include "KROWin32.h"
#include "PlatformSide.h"
#include "WindowMetrics.h"
#include "YAVScene.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the windows of a test received, one line per message, windows and
// window parameters shown by the names the test gave them.
struct Trace {
  // Filled by tracingProc on a window's first message. Entries stay after the window is destroyed,
  // so its handle can still be named in later lines of the same case.
  std::map<HWND, std::string> names;
  std::string pendingName;  // the window being created, before its handle is known
  std::vector<std::string> lines;
  // Runs before DefWindowProcA; a result answers the message instead.
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> reaction;
};

// A window procedure is a plain function without a context of its own, so the trace has to be
// reachable globally. It is built on first use.
Trace& trace() {
  static Trace instance;
  return instance;
}

// Gives "null" for no window and "?" for one the trace has no name for, so that a line stays
// readable in either case.
std::string nameOf(HWND hWnd) {
  if (hWnd == nullptr) return "null";
  const auto it = trace().names.find(hWnd);
  return it != trace().names.end() ? it->second : "?";
}

// The expected lines in the cases are compared with this text letter by letter, so a change of
// format here has to be made in them too, and in sizeLine() and moveLine(). Messages without a
// case of their own show their number: WM_USER gives "message 1024".
std::string describe(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const std::string window = nameOf(hWnd) + " ";
  switch (msg) {
    case WM_NCCREATE: return window + "WM_NCCREATE";
    case WM_CREATE: return window + "WM_CREATE";
    case WM_DESTROY: return window + "WM_DESTROY";
    case WM_NCDESTROY: return window + "WM_NCDESTROY";
    // The low word is the activation state (0 inactive, 1 active, 2 by click) and lParam the other
    // window concerned. The high word, the minimized flag, is left out of the line.
    case WM_ACTIVATE:
      return window + "WM_ACTIVATE " + std::to_string(LOWORD(wParam)) + " " + nameOf(reinterpret_cast<HWND>(lParam));
    case WM_SETFOCUS: return window + "WM_SETFOCUS " + nameOf(reinterpret_cast<HWND>(wParam));
    case WM_KILLFOCUS: return window + "WM_KILLFOCUS " + nameOf(reinterpret_cast<HWND>(wParam));
    // Coordinates are signed 16-bit halves and can be negative. A y of -6 arrives as 65530 in the
    // high word, and only the cast to short turns it back into -6.
    case WM_MOVE:
      return window + "WM_MOVE " + std::to_string(static_cast<short>(LOWORD(lParam))) + "," +
             std::to_string(static_cast<short>(HIWORD(lParam)));
    // wParam is the kind of resizing, 0 for a plain one. Width and height are unsigned, so they
    // need no cast.
    case WM_SIZE:
      return window + "WM_SIZE " + std::to_string(wParam) + " " + std::to_string(LOWORD(lParam)) + "x" +
             std::to_string(HIWORD(lParam));
    default: return window + "message " + std::to_string(msg);
  }
}

// The messages the tests follow. Windows sends many more (WM_GETMINMAXINFO,
// WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_NCACTIVATE, ...), which
// WindowSequenceTest.cpp follows.
bool traced(UINT msg) {
  switch (msg) {
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_MOVE:
    case WM_SIZE:
    case WM_CLOSE: return true;
    // Private messages from 1024 to 1279 are traced as well, which lets a case send one of its own
    // and see which procedure got it.
    default: return msg >= WM_USER && msg < WM_USER + 0x100;
  }
}

LRESULT CALLBACK tracingProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Trace& t = trace();
  // Messages arrive before CreateWindowExA has returned the handle, so the window is named here on
  // its first one. This comes before the filter because that first message may be one that is not
  // traced.
  if (t.names.count(hWnd) == 0 && !t.pendingName.empty()) t.names[hWnd] = t.pendingName;
  if (!traced(msg)) return DefWindowProcA(hWnd, msg, wParam, lParam);
  // The line is written before the message is handled, so messages sent while handling it appear
  // after it. That is why WM_SETFOCUS follows the WM_ACTIVATE that caused it.
  t.lines.push_back(describe(hWnd, msg, wParam, lParam));
  if (t.reaction) {
    // The test is whether there is an answer, not whether it is nonzero: a reaction that returns 0
    // or FALSE has answered, and only an empty optional goes on to DefWindowProcA.
    if (const std::optional<LRESULT> result = t.reaction(hWnd, msg, wParam, lParam)) return *result;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// Answers 42 to everything without calling DefWindowProcA, so both the result and the "other" line
// show that this procedure was the one reached.
LRESULT CALLBACK otherProc(HWND, UINT msg, WPARAM, LPARAM) {
  trace().lines.push_back("other " + std::to_string(msg));
  return 42;
}

// Unique within the process: classes cannot be unregistered.
std::string freshClassName() {
  static int counter = 0;
  return "KROWindowTestClass" + std::to_string(++counter);
}

constexpr char kClass[] = "KROWindowTest";

using Reaction = std::optional<LRESULT>;
constexpr Reaction kPassOn = std::nullopt;

// Gives each case an empty trace and destroys the windows it made through create(). Windows made
// by calling CreateWindowExA directly are not recorded here, and the case has to destroy them
// itself.
class WindowSystem : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = tracingProc;
    windowClass.lpszClassName = kClass;
    RegisterClassA(&windowClass);  // 0 when an earlier case of this process registered it
    trace() = Trace{};
  }

  void TearDown() override {
    trace().reaction = nullptr;                       // it may capture what the case has destroyed already
    for (HWND hWnd : m_created) DestroyWindow(hWnd);  // FALSE for those a test destroyed
    // Comes last because destroying the windows above still writes lines and names into the trace.
    trace() = Trace{};
  }

  /// An overlapped window, or with a parent a child window, unless `style` says otherwise.
  HWND create(const std::string& name, int x = 10, int y = 20, int width = 300, int height = 200, HWND parent = nullptr,
              DWORD style = 0, LPVOID param = nullptr) {
    // 0 stands for "choose for me", so a window of style 0 cannot be asked for here. A parent
    // given together with a style other than WS_CHILD becomes the owner of the new window.
    if (style == 0) style = parent != nullptr ? WS_CHILD : WS_OVERLAPPEDWINDOW;
    trace().pendingName = name;
    const HWND hWnd =
        CreateWindowExA(0, kClass, name.c_str(), style, x, y, width, height, parent, nullptr, nullptr, param);
    // Left in place, the name would go to the next unnamed window that gets a message, even one
    // that was not made through create().
    trace().pendingName.clear();
    if (hWnd != nullptr) m_created.push_back(hWnd);
    return hWnd;
  }

  // Hands over the lines and leaves the trace empty, so the next call returns only what came after
  // this one. Cases also call it just to drop the messages of their setup.
  static std::vector<std::string> takeLines() {
    std::vector<std::string> lines;
    lines.swap(trace().lines);
    return lines;
  }

private:
  // In order of creation, so TearDown reaches a parent before its children. Destroying the parent
  // takes the children along, and their own turn then finds the handle gone.
  std::vector<HWND> m_created;
};
using WindowSystemStandIn = WindowSystem;

// RECT brings no comparison of its own. The cases write EXPECT_TRUE((a == RECT{...})) with doubled
// parentheses because the preprocessor would otherwise split the argument at the commas inside the
// braces.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// How far the edges of a window of `style` lie outside its client area, as
// the system says: left and top are 0 or negative, right and bottom 0 or more.
RECT frameOf(DWORD style) {
  // Growing an empty rectangle at the origin leaves just the distances. If left came out as -8 and
  // right as 8, a window 300 wide would have a client area 300 - (8 - -8) = 284 wide.
  RECT frame{0, 0, 0, 0};
  EXPECT_TRUE(AdjustWindowRectEx(&frame, style, FALSE, 0));
  return frame;
}

// The 0 is the wParam of a plain resize, so the line does not match a WM_SIZE that arrives with
// any other wParam.
std::string sizeLine(const std::string& window, LONG width, LONG height) {
  return window + " WM_SIZE 0 " + std::to_string(width) + "x" + std::to_string(height);
}

std::string moveLine(const std::string& window, LONG x, LONG y) {
  return window + " WM_MOVE " + std::to_string(x) + "," + std::to_string(y);
}

// The reaction looks at both creation messages but passes them on, as answering them could make
// the creation fail. It copies the structure and the name while the message is being handled, and
// the checks run afterwards on the copies.
TEST_F(WindowSystem, CreationSendsNcCreateThenCreateBothWithTheArguments) {
  int cookie = 0;
  std::vector<CREATESTRUCTA> seen;
  std::vector<std::string> seenNames;  // the text lives only during the call
  trace().reaction = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> Reaction {
    if (msg != WM_NCCREATE && msg != WM_CREATE) return kPassOn;
    seen.push_back(*reinterpret_cast<CREATESTRUCTA*>(lParam));
    seenNames.emplace_back(seen.back().lpszName);
    return kPassOn;
  };
  const HWND window = create("A", 10, 20, 300, 200, nullptr, WS_OVERLAPPEDWINDOW, &cookie);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindow(window));
  // An overlapped window hears of its size only once it is shown.
  EXPECT_THAT(takeLines(), ElementsAre("A WM_NCCREATE", "A WM_CREATE"));
  ASSERT_EQ(seen.size(), 2u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].lpCreateParams, &cookie);
    EXPECT_EQ(seen[i].x, 10);
    EXPECT_EQ(seen[i].y, 20);
    EXPECT_EQ(seen[i].cx, 300);
    EXPECT_EQ(seen[i].cy, 200);
    EXPECT_EQ(seen[i].style, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(seenNames[i], "A");
  }
}

TEST_F(WindowSystem, OverlappedWindowHasAFrameAroundItsClientAreaAndAPopUpHasNone) {
  const RECT frame = frameOf(WS_OVERLAPPEDWINDOW);
  EXPECT_LT(frame.left, 0);
  EXPECT_LT(frame.top, frame.left) << "the caption lies above the client area";
  EXPECT_GT(frame.right, 0);
  EXPECT_GT(frame.bottom, 0);
  EXPECT_TRUE((frameOf(WS_POPUP) == RECT{0, 0, 0, 0}));
  EXPECT_TRUE((frameOf(WS_CHILD) == RECT{0, 0, 0, 0}));

  // The outer rectangle is in screen coordinates, so its right edge is 10 + 300 = 310 and its
  // bottom 20 + 200 = 220. The client rectangle starts at 0,0, so its right and bottom are simply
  // its width and height.
  RECT client{};
  RECT outer{};
  const HWND overlapped = create("A", 10, 20, 300, 200);
  ASSERT_TRUE(GetWindowRect(overlapped, &outer));
  ASSERT_TRUE(GetClientRect(overlapped, &client));
  EXPECT_TRUE((outer == RECT{10, 20, 310, 220}));
  EXPECT_TRUE((client == RECT{0, 0, 300 - (frame.right - frame.left), 200 - (frame.bottom - frame.top)}));

  const HWND popUp = create("P", 10, 20, 300, 200, nullptr, WS_POPUP);
  ASSERT_TRUE(GetWindowRect(popUp, &outer));
  ASSERT_TRUE(GetClientRect(popUp, &client));
  EXPECT_TRUE((outer == RECT{10, 20, 310, 220}));
  EXPECT_TRUE((client == RECT{0, 0, 300, 200}));
}

TEST_F(WindowSystem, ChildAndPopUpWindowsGetWmSizeAndWmMoveWhenCreated) {
  const RECT frame = frameOf(WS_OVERLAPPEDWINDOW);
  const HWND parent = create("P", 100, 50);
  takeLines();
  const HWND child = create("C", 5, 6, 10, 20, parent);
  EXPECT_THAT(takeLines(), ElementsAre("C WM_NCCREATE", "C WM_CREATE", "C WM_SIZE 0 10x20", "C WM_MOVE 5,6"));
  create("U", 7, 8, 30, 40, nullptr, WS_POPUP);
  EXPECT_THAT(takeLines(), ElementsAre("U WM_NCCREATE", "U WM_CREATE", "U WM_SIZE 0 30x40", "U WM_MOVE 7,8"));

  // A child is placed in its parent's client area.
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(child, &rect));
  // The parent's client area starts inside its frame. As frame.left is 0 or negative, subtracting
  // it moves to the right: with -8 the child's left edge would be at 100 + 8 + 5 = 113.
  const LONG left = 100 - frame.left + 5;
  const LONG top = 50 - frame.top + 6;
  EXPECT_TRUE((rect == RECT{left, top, left + 10, top + 20}));
}

TEST_F(WindowSystem, CreationFailsForAnUnknownClassOrParentAndWhenTheWindowRefuses) {
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  // WS_CHILD has to be given here, since without a parent create() would choose an overlapped
  // window, which needs none.
  EXPECT_EQ(create("orphan", 0, 0, 1, 1, nullptr, WS_CHILD), nullptr);
  // The handle is not null although its window is gone, so create() below still chooses WS_CHILD
  // and the call fails on the dead parent.
  const HWND gone = create("gone");
  DestroyWindow(gone);
  EXPECT_EQ(create("late child", 0, 0, 1, 1, gone), nullptr);
  // Only the lines of "gone" are there: the three failed creations did not send a traced message.
  EXPECT_THAT(takeLines(), ElementsAre("gone WM_NCCREATE", "gone WM_CREATE", "gone WM_DESTROY", "gone WM_NCDESTROY"));

  // A procedure that keeps WM_NCCREATE from DefWindowProcA answers it with 0.
  const struct Case {
    const char* name;
    UINT refused;
    LRESULT answer;
    std::vector<std::string> expected;
  } cases[] = {
      {"WM_NCCREATE answered FALSE", WM_NCCREATE, FALSE, {"R WM_NCCREATE", "R WM_NCDESTROY"}},
      {"WM_CREATE answered -1", WM_CREATE, -1, {"R WM_NCCREATE", "R WM_CREATE", "R WM_NCDESTROY"}},
  };
  // A refused window gets WM_NCDESTROY but no WM_DESTROY, at whichever of the two messages it
  // refuses. Cleanup that has to run after a failed creation therefore belongs in WM_NCDESTROY.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace().reaction = [&c](HWND, UINT msg, WPARAM, LPARAM) -> Reaction {
      return msg == c.refused ? Reaction(c.answer) : kPassOn;
    };
    EXPECT_EQ(create("R"), nullptr);
    EXPECT_EQ(takeLines(), c.expected);
  }
}

TEST_F(WindowSystem, DefaultWindowsTakeThreeQuartersOfTheScreenAndSizesStayWithinTheTrackingSizes) {
  const KROTest::WindowMetrics metrics = KROTest::windowMetrics();
  const RECT frame = frameOf(WS_OVERLAPPEDWINDOW);
  RECT rect{};
  // With CW_USEDEFAULT as x the y of 5 is ignored, and with it as width the height of 7. A screen
  // of 1024x768 would give a window of 768x576 at 0,0.
  ASSERT_TRUE(GetWindowRect(create("default", CW_USEDEFAULT, 5, CW_USEDEFAULT, 7), &rect));
  EXPECT_TRUE((rect == RECT{0, 0, metrics.screen.x * 3 / 4, metrics.screen.y * 3 / 4}));
  // An overlapped window is at least as large as its frame and caption
  // buttons: the system's minimum tracking size.
  ASSERT_TRUE(GetWindowRect(create("negative", 1, 2, -5, -6), &rect));
  EXPECT_TRUE((rect == RECT{1, 2, 1 + metrics.minTrack.x, 2 + metrics.minTrack.y}));
  // The request of 5000x4000 is cut to the largest tracking size, while the position 1,2 is kept.
  ASSERT_TRUE(GetWindowRect(create("huge", 1, 2, 5000, 4000), &rect));
  EXPECT_TRUE((rect == RECT{1, 2, 1 + metrics.maxTrack.x, 2 + metrics.maxTrack.y}));
  ASSERT_TRUE(GetClientRect(create("small", 1, 2, 3, 4), &rect));
  EXPECT_TRUE((rect == RECT{0, 0, metrics.minTrack.x - (frame.right - frame.left), 0}))
      << "the caption and the frame leave no height to the client area";
  ASSERT_TRUE(GetWindowRect(create("pop-up", 1, 2, -5, -6, nullptr, WS_POPUP), &rect));
  EXPECT_TRUE((rect == RECT{1, 2, 1, 2})) << "a window without tracking sizes counts negative sizes as 0";
}

TEST_F(WindowSystem, RegisterClassRefusesASecondClassOfTheSameNameInAnyLetterCase) {
  const std::string name = freshClassName();
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = tracingProc;
  windowClass.lpszClassName = name.c_str();
  const ATOM atom = RegisterClassA(&windowClass);
  EXPECT_NE(atom, 0);
  std::string shouted = name;
  // toupper is defined only for values of unsigned char and EOF, hence the inner cast. Digits stay
  // as they are, so the name differs from the registered one in letter case alone.
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  windowClass.lpszClassName = shouted.c_str();
  EXPECT_EQ(RegisterClassA(&windowClass), 0);

  // A class can be named by its text or by the atom that registering it returned. The casts give
  // both entries the same type, which the braced list needs. The first entry also shows that
  // lookup ignores letter case.
  for (LPCSTR className : {static_cast<LPCSTR>(shouted.c_str()), static_cast<LPCSTR>(MAKEINTRESOURCEA(atom))}) {
    const HWND hWnd = CreateWindowExA(0, className, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(hWnd, nullptr);
    DestroyWindow(hWnd);
  }
}

// The same fixture under another name, which makes this a test suite of its own in the results.
// First there is no class structure at all, then one with a procedure but without a name.
TEST_F(WindowSystemStandIn, RefusesIncompleteClasses) {
  KRO_STAND_IN_ONLY("user32 does not check the class it is given");
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = tracingProc;
  EXPECT_EQ(RegisterClassA(nullptr), 0);
  EXPECT_EQ(RegisterClassA(&windowClass), 0);  // no name
}

TEST_F(WindowSystem, MoveWindowSendsWmMoveThenWmSizeWithTheClientArea) {
  const RECT frame = frameOf(WS_OVERLAPPEDWINDOW);
  const LONG frameWidth = frame.right - frame.left;
  const LONG frameHeight = frame.bottom - frame.top;
  const HWND window = create("A", 10, 20, 300, 200);
  const HWND child = create("C", 0, 0, 10, 10, window);
  takeLines();
  // The cases build on each other: each starts from where the previous one left the window, so
  // their order matters. "unchanged" repeats the rectangle before it and expects no message, and
  // the next two change only the position or only the size.
  const struct Case {
    const char* name;
    HWND hWnd;
    int x, y, width, height;
    std::vector<std::string> expected;
    LONG clientWidth, clientHeight;
  } cases[] = {
      {"moved and resized",
       window,
       5,
       -6,
       640,
       480,
       {moveLine("A", 5 - frame.left, -6 - frame.top), sizeLine("A", 640 - frameWidth, 480 - frameHeight)},
       640 - frameWidth,
       480 - frameHeight},
      {"unchanged", window, 5, -6, 640, 480, {}, 640 - frameWidth, 480 - frameHeight},
      {"moved only",
       window,
       7,
       8,
       640,
       480,
       {moveLine("A", 7 - frame.left, 8 - frame.top)},
       640 - frameWidth,
       480 - frameHeight},
      {"resized only",
       window,
       7,
       8,
       500,
       400,
       {sizeLine("A", 500 - frameWidth, 400 - frameHeight)},
       500 - frameWidth,
       400 - frameHeight},
      {"a child, in its parent's client area", child, 3, 4, 20, 30, {"C WM_MOVE 3,4", "C WM_SIZE 0 20x30"}, 20, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(MoveWindow(c.hWnd, c.x, c.y, c.width, c.height, TRUE));
    EXPECT_EQ(takeLines(), c.expected);
    RECT client{};
    ASSERT_TRUE(GetClientRect(c.hWnd, &client));
    EXPECT_TRUE((client == RECT{0, 0, c.clientWidth, c.clientHeight}));
  }
}

TEST_F(WindowSystem, SetWindowLongReplacesTheProcedureAndReturnsThePreviousOne) {
  const HWND window = create("A");
  takeLines();
  const LONG tracing = static_cast<LONG>(reinterpret_cast<LONG_PTR>(tracingProc));
  const LONG other = static_cast<LONG>(reinterpret_cast<LONG_PTR>(otherProc));
  EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), tracing);
  EXPECT_EQ(SetWindowLongA(window, GWL_WNDPROC, other), tracing);
  EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), other);
  EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 42);
  // Calls the replaced procedure directly: the window still has otherProc, yet the line comes from
  // tracingProc and the 0 from DefWindowProcA.
  EXPECT_EQ(CallWindowProcA(reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(tracing)), window, WM_USER, 0, 0), 0);
  EXPECT_THAT(takeLines(), ElementsAre("other 1024", "A message 1024"));
  EXPECT_EQ(SetWindowLongA(window, GWL_WNDPROC, tracing), other);
  EXPECT_EQ(SendMessageA(window, WM_USER + 1, 0, 0), 0);
  EXPECT_THAT(takeLines(), ElementsAre("A message 1025"));
}

// What a subclassing procedure passes on reaches the previous procedure with
// its parameters, and its answer comes back; restoring ends the detour.
WNDPROC g_previous = nullptr;

LRESULT CALLBACK subclassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (traced(msg)) trace().lines.push_back("subclass " + std::to_string(msg));
  if (msg == WM_USER + 2) return 7;  // kept
  // Raising wParam by one marks what came through here, so a case can tell a message that took the
  // detour from one that went straight to the previous procedure.
  return CallWindowProcA(g_previous, hWnd, msg, wParam + 1, lParam);
}

TEST_F(WindowSystem, SubclassedWindowPassesMessagesOnToThePreviousProcedureUntilRestored) {
  const HWND window = create("A", 0, 0, 100, 100, nullptr, WS_POPUP);
  takeLines();
  trace().reaction = [](HWND, UINT msg, WPARAM wParam, LPARAM) -> Reaction {
    return msg == WM_USER ? Reaction(static_cast<LRESULT>(wParam * 10)) : kPassOn;
  };
  g_previous = reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(
      SetWindowLongA(window, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<LONG_PTR>(subclassProc)))));
  ASSERT_EQ(g_previous, &tracingProc);
  // subclassProc turns the 4 into 5 and the reaction answers 5 * 10 = 50. Once the procedure is
  // restored below, the same message gives 4 * 10 = 40.
  EXPECT_EQ(SendMessageA(window, WM_USER, 4, 0), 50);
  EXPECT_EQ(SendMessageA(window, WM_USER + 2, 0, 0), 7);
  // The position stays the same, so only WM_SIZE is sent. It shows a kind of 1 instead of 0
  // because subclassProc raised its wParam on the way. Message 1026 has no line from A, as
  // subclassProc kept it.
  MoveWindow(window, 0, 0, 60, 70, TRUE);
  EXPECT_THAT(takeLines(),
              ElementsAre("subclass 1024", "A message 1024", "subclass 1026", "subclass 5", "A WM_SIZE 1 60x70"));

  EXPECT_EQ(SetWindowLongA(window, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<LONG_PTR>(g_previous))),
            static_cast<LONG>(reinterpret_cast<LONG_PTR>(subclassProc)));
  EXPECT_EQ(SendMessageA(window, WM_USER, 4, 0), 40);
  EXPECT_THAT(takeLines(), ElementsAre("A message 1024"));
}

TEST_F(WindowSystem, DestroyedHandlesAreRefusedAndNeverReused) {
  const HWND window = create("A");
  ASSERT_TRUE(DestroyWindow(window));
  takeLines();

  // Filled with values no call here would produce by chance, to show that the failing calls leave
  // the caller's rectangle untouched.
  RECT rect{1, 2, 3, 4};
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsWindow(nullptr));
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
  EXPECT_FALSE(GetClientRect(window, &rect));
  EXPECT_FALSE(GetWindowRect(window, &rect));
  EXPECT_TRUE((rect == RECT{1, 2, 3, 4}));
  EXPECT_FALSE(MoveWindow(window, 0, 0, 1, 1, TRUE));
  EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), 0);
  EXPECT_EQ(SetWindowLongA(window, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<LONG_PTR>(otherProc))), 0);
  EXPECT_EQ(SetActiveWindow(window), nullptr);
  EXPECT_EQ(SetFocus(window), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_THAT(takeLines(), IsEmpty());

  // The new windows all stay alive until TearDown, so each needs another handle, and none of them
  // may be the destroyed one.
  for (int i = 0; i < 3; ++i) EXPECT_NE(create("B"), window);
}

TEST_F(WindowSystem, DestroyWindowTakesOwnedWindowsFirstThenTheWindowBeforeItsChildren) {
  const HWND parent = create("P", 100, 50);
  const HWND child = create("C", 5, 6, 10, 10, parent);
  create("G", 1, 1, 5, 5, child);
  // With a parent but no WS_CHILD the window is owned by P instead of lying inside it. The style
  // is given because create() would otherwise make it a child.
  const HWND owned = create("O", 0, 0, 10, 10, parent, WS_OVERLAPPEDWINDOW);
  takeLines();

  std::vector<bool> stillWindows;
  // Asks during WM_DESTROY whether the handle still counts as a window. It does for all four, so a
  // procedure can still use its window at that point.
  trace().reaction = [&stillWindows](HWND hWnd, UINT msg, WPARAM, LPARAM) -> Reaction {
    if (msg == WM_DESTROY) stillWindows.push_back(IsWindow(hWnd) != FALSE);
    return kPassOn;
  };
  EXPECT_TRUE(DestroyWindow(parent));
  // The owned window is gone completely before P hears anything. Then WM_DESTROY goes from the
  // parent down to the grandchild and WM_NCDESTROY comes back up, so a parent's WM_NCDESTROY is
  // its last message, after those of its children.
  EXPECT_THAT(takeLines(), ElementsAre("O WM_DESTROY", "O WM_NCDESTROY", "P WM_DESTROY", "C WM_DESTROY", "G WM_DESTROY",
                                       "G WM_NCDESTROY", "C WM_NCDESTROY", "P WM_NCDESTROY"));
  EXPECT_THAT(stillWindows, ElementsAre(true, true, true, true));
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(owned));
}

TEST_F(WindowSystem, WmCloseReachingDefWindowProcDestroysTheWindow) {
  const HWND window = create("A");
  EXPECT_EQ(DefWindowProcA(window, WM_USER, 1, 2), 0);
  EXPECT_TRUE(IsWindow(window));
  // No reaction is set, so tracingProc passes WM_CLOSE on to DefWindowProcA, which destroys the
  // window before SendMessageA returns.
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowSystem, SetActiveWindowTellsTheOldWindowWhileItIsStillActiveThenActivatesTheNew) {
  const HWND a = create("A");
  const HWND b = create("B");
  takeLines();

  // Creating the windows activated neither of them, so there is no previous window to return.
  EXPECT_EQ(SetActiveWindow(a), nullptr);
  EXPECT_THAT(takeLines(), ElementsAre("A WM_ACTIVATE 1 null", "A WM_SETFOCUS null"));

  std::vector<HWND> activeDuringMessages;
  // A is still the active window while it is told of its deactivation, and B already is when it
  // gets its own message. The focus moves only after that, when B's WM_ACTIVATE reaches
  // DefWindowProcA.
  trace().reaction = [&activeDuringMessages](HWND, UINT msg, WPARAM, LPARAM) -> Reaction {
    if (msg == WM_ACTIVATE) activeDuringMessages.push_back(GetActiveWindow());
    return kPassOn;
  };
  EXPECT_EQ(SetActiveWindow(b), a);
  EXPECT_THAT(takeLines(),
              ElementsAre("A WM_ACTIVATE 0 B", "B WM_ACTIVATE 1 A", "A WM_KILLFOCUS B", "B WM_SETFOCUS A"));
  EXPECT_THAT(activeDuringMessages, ElementsAre(a, b));
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);

  // Activating the window that is active already returns it and sends nothing.
  EXPECT_EQ(SetActiveWindow(b), b);
  EXPECT_THAT(takeLines(), IsEmpty());

  EXPECT_EQ(SetActiveWindow(nullptr), b);
  EXPECT_THAT(takeLines(), ElementsAre("B WM_ACTIVATE 0 null", "B WM_KILLFOCUS null"));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowSystem, SetFocusToAChildOfAnInactiveWindowActivatesItsTopLevelWindowFirst) {
  const HWND a = create("A");
  const HWND b = create("B");
  const HWND child = create("C", 0, 0, 10, 10, b);
  SetActiveWindow(a);
  takeLines();

  // B's WM_ACTIVATE reaches DefWindowProcA, which focuses B on the way; the
  // answer is the window focused just before the move, B.
  EXPECT_EQ(SetFocus(child), b);
  EXPECT_THAT(takeLines(), ElementsAre("A WM_ACTIVATE 0 B", "B WM_ACTIVATE 1 A", "A WM_KILLFOCUS B", "B WM_SETFOCUS A",
                                       "B WM_KILLFOCUS C", "C WM_SETFOCUS B"));
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), child);

  EXPECT_EQ(SetFocus(child), child);
  EXPECT_EQ(SetActiveWindow(child), b);  // a child is not activated; its top-level window stays active
  EXPECT_THAT(takeLines(), IsEmpty());

  // Giving up the focus does not deactivate anything: B stays active with no window focused.
  EXPECT_EQ(SetFocus(nullptr), child);
  EXPECT_THAT(takeLines(), ElementsAre("C WM_KILLFOCUS null"));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetActiveWindow(), b);
}
TEST_F(WindowSystem, DefWindowProcGivesTheFocusToAWindowBeingActivatedWhateverTheHighWordSays) {
  const HWND a = create("A");
  const HWND child = create("C", 0, 0, 10, 10, a);
  const struct Case {
    const char* name;
    WPARAM wParam;
    std::vector<std::string> expected;
  } cases[] = {
      {"active", MAKEWPARAM(WA_ACTIVE, 0), {"C WM_KILLFOCUS A", "A WM_SETFOCUS C"}},
      {"click-active", MAKEWPARAM(WA_CLICKACTIVE, 0), {"C WM_KILLFOCUS A", "A WM_SETFOCUS C"}},
      {"inactive", MAKEWPARAM(WA_INACTIVE, 0), {}},
      // The window itself, not wParam, tells whether it is minimized.
      {"active with the minimized word set", MAKEWPARAM(WA_ACTIVE, 1), {"C WM_KILLFOCUS A", "A WM_SETFOCUS C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed in every round, as the activating cases move the focus to A. The first time it also
    // activates A, which takeLines() then drops from the trace.
    SetFocus(child);
    takeLines();
    // Called directly rather than sent, so tracingProc does not see this WM_ACTIVATE and only the
    // focus messages it causes are in the trace.
    EXPECT_EQ(DefWindowProcA(a, WM_ACTIVATE, c.wParam, 0), 0);
    EXPECT_EQ(takeLines(), c.expected);
    // An empty list also means that the focus stayed where it was, on the child.
    EXPECT_EQ(GetFocus(), c.expected.empty() ? child : a);
    EXPECT_EQ(GetActiveWindow(), a);
  }
}

TEST_F(WindowSystem, FocusArrivesWhileTheActivatedWindowHandlesWmActivateAndOnlyOnce) {
  const HWND a = create("A");
  const HWND b = create("B");
  SetActiveWindow(a);
  takeLines();

  std::vector<std::string> focusAfterDefault;
  trace().reaction = [&focusAfterDefault](HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) -> Reaction {
    if (msg != WM_ACTIVATE) return kPassOn;
    // Runs the default handling first so that the focus can be looked at right after it. A keeps
    // the focus when deactivated, and B has it before its own handler returns. SetActiveWindow
    // then sends no second WM_SETFOCUS.
    DefWindowProcA(hWnd, msg, wParam, lParam);
    focusAfterDefault.push_back(nameOf(hWnd) + " sees the focus on " + nameOf(GetFocus()));
    return 0;  // handled: tracingProc passes it on no further
  };
  EXPECT_EQ(SetActiveWindow(b), a);
  EXPECT_THAT(focusAfterDefault, ElementsAre("A sees the focus on A", "B sees the focus on B"));
  EXPECT_THAT(takeLines(),
              ElementsAre("A WM_ACTIVATE 0 B", "B WM_ACTIVATE 1 A", "A WM_KILLFOCUS B", "B WM_SETFOCUS A"));
  EXPECT_EQ(GetFocus(), b);
}

TEST_F(WindowSystem, DestroyingTheActiveWindowDeactivatesItBeforeWmDestroy) {
  const HWND window = create("A");
  const HWND child = create("C", 0, 0, 10, 10, window);
  // Focusing the child also activates its top-level window A, so A is active and C focused when
  // the window is destroyed.
  SetFocus(child);
  takeLines();
  std::vector<HWND> activeDuringDeactivation;
  trace().reaction = [&activeDuringDeactivation](HWND, UINT msg, WPARAM, LPARAM) -> Reaction {
    if (msg == WM_ACTIVATE) activeDuringDeactivation.push_back(GetActiveWindow());
    return kPassOn;
  };
  DestroyWindow(window);
  // Deactivation and loss of focus come first, while both windows still exist, and only then the
  // messages of destruction.
  EXPECT_THAT(takeLines(), ElementsAre("A WM_ACTIVATE 0 null", "C WM_KILLFOCUS null", "A WM_DESTROY", "C WM_DESTROY",
                                       "C WM_NCDESTROY", "A WM_NCDESTROY"));
  EXPECT_THAT(activeDuringDeactivation, ElementsAre(window));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowSystem, DestroyingTheFocusedChildLeavesItsWindowActive) {
  const HWND window = create("A");
  const HWND child = create("C", 0, 0, 10, 10, window);
  SetFocus(child);
  takeLines();
  DestroyWindow(child);
  // Unlike the destruction of the active window, this sends no WM_KILLFOCUS: the child loses the
  // focus silently, and a procedure waiting for that message would miss it.
  EXPECT_THAT(takeLines(), ElementsAre("C WM_DESTROY", "C WM_NCDESTROY"));
  EXPECT_EQ(GetActiveWindow(), window);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowSystem, RenderWindowReadsTheClientSizeWhenToldAndCountsItsFrames) {
  const HWND window = create("A", 0, 0, 320, 200, nullptr, WS_POPUP);
  // Goes out of scope at the end of the case, before TearDown destroys the window it refers to.
  // The window is a pop-up without a frame, so the sizes given to it are its client sizes.
  YAV::RenderWindow target(window);
  EXPECT_EQ(target.nativeWindow(), window);
  EXPECT_EQ(target.targetWidth(), 320u);
  EXPECT_EQ(target.targetHeight(), 200u);

  MoveWindow(window, 0, 0, 640, 480, TRUE);
  // The size is kept from construction and does not follow the window by itself. Whoever handles
  // the resizing has to call notifyWindowResized() to have it read again.
  EXPECT_EQ(target.targetWidth(), 320u);
  target.notifyWindowResized();
  EXPECT_EQ(target.targetWidth(), 640u);
  EXPECT_EQ(target.targetHeight(), 480u);

  EXPECT_EQ(target.getFrameCount(), 0u);
  target.redraw();
  target.redraw();
  EXPECT_EQ(target.getFrameCount(), 2u);
}

// Needs no windows and so no fixture. A null name asks for the running program itself, and a
// module that is not loaded gives null.
TEST(Win32Module, GetModuleHandleFindsTheProgramAndLoadedModulesOnly) {
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(GetModuleHandleA(KRO_PLATFORM_FILE_NAME), nullptr);
  EXPECT_EQ(GetModuleHandleA("KRONoSuchModule"), nullptr);
}

}  // namespace
