#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KROWin32.h"
#include "YAVScene.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the windows of a test received, one line per message, windows and
// window parameters shown by the names the test gave them.
struct Trace {
  std::map<HWND, std::string> names;
  std::string pendingName;  // the window being created, before its handle is known
  std::vector<std::string> lines;
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> reaction;  // runs before DefWindowProcA
};

Trace& trace() {
  static Trace instance;
  return instance;
}

std::string nameOf(HWND hWnd) {
  if (hWnd == nullptr) return "null";
  const auto it = trace().names.find(hWnd);
  return it != trace().names.end() ? it->second : "?";
}

std::string describe(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const std::string window = nameOf(hWnd) + " ";
  switch (msg) {
    case WM_NCCREATE: return window + "WM_NCCREATE";
    case WM_CREATE: return window + "WM_CREATE";
    case WM_DESTROY: return window + "WM_DESTROY";
    case WM_NCDESTROY: return window + "WM_NCDESTROY";
    case WM_ACTIVATE:
      return window + "WM_ACTIVATE " + std::to_string(LOWORD(wParam)) + " " +
             nameOf(reinterpret_cast<HWND>(lParam));
    case WM_SETFOCUS: return window + "WM_SETFOCUS " + nameOf(reinterpret_cast<HWND>(wParam));
    case WM_KILLFOCUS: return window + "WM_KILLFOCUS " + nameOf(reinterpret_cast<HWND>(wParam));
    case WM_MOVE:
      return window + "WM_MOVE " + std::to_string(static_cast<short>(LOWORD(lParam))) + "," +
             std::to_string(static_cast<short>(HIWORD(lParam)));
    case WM_SIZE:
      return window + "WM_SIZE " + std::to_string(wParam) + " " + std::to_string(LOWORD(lParam)) + "x" +
             std::to_string(HIWORD(lParam));
    default: return window + "message " + std::to_string(msg);
  }
}

// The messages the tests follow. Windows sends many more (WM_GETMINMAXINFO,
// WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_NCACTIVATE, ...) that the stand-in
// leaves out and nothing here relies on.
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
    default: return msg >= WM_USER && msg < WM_USER + 0x100;
  }
}

LRESULT CALLBACK tracingProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Trace& t = trace();
  if (t.names.count(hWnd) == 0 && !t.pendingName.empty()) t.names[hWnd] = t.pendingName;
  if (!traced(msg)) return DefWindowProcA(hWnd, msg, wParam, lParam);
  t.lines.push_back(describe(hWnd, msg, wParam, lParam));
  if (t.reaction) {
    const LRESULT result = t.reaction(hWnd, msg, wParam, lParam);
    if (result != 0) return result;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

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
    for (HWND hWnd : m_created) DestroyWindow(hWnd);  // FALSE for those a test destroyed
    trace() = Trace{};
  }

  HWND create(const std::string& name, int x = 10, int y = 20, int width = 300, int height = 200,
              HWND parent = nullptr, LPVOID param = nullptr) {
    trace().pendingName = name;
    const HWND hWnd =
        CreateWindowExA(0, kClass, name.c_str(), WS_OVERLAPPEDWINDOW, x, y, width, height, parent, nullptr, nullptr, param);
    trace().pendingName.clear();
    if (hWnd != nullptr) m_created.push_back(hWnd);
    return hWnd;
  }

  static std::vector<std::string> takeLines() {
    std::vector<std::string> lines;
    lines.swap(trace().lines);
    return lines;
  }

private:
  std::vector<HWND> m_created;
};

bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(WindowSystem, CreationSendsOnlyWmCreateWithTheArgumentsAndSizesTheClientAsTheWindow) {
  int cookie = 0;
  CREATESTRUCTA seen{};
  std::string seenName;  // the text lives only during the call
  trace().reaction = [&seen, &seenName](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
    if (msg != WM_CREATE) return 0;
    seen = *reinterpret_cast<CREATESTRUCTA*>(lParam);
    seenName = seen.lpszName;
    return 0;
  };
  const HWND window = create("A", 10, 20, 300, 200, nullptr, &cookie);
  ASSERT_NE(window, nullptr);
  EXPECT_THAT(takeLines(), ElementsAre("A WM_CREATE"));
  EXPECT_EQ(seen.lpCreateParams, &cookie);
  EXPECT_EQ(seen.x, 10);
  EXPECT_EQ(seen.y, 20);
  EXPECT_EQ(seen.cx, 300);
  EXPECT_EQ(seen.cy, 200);
  EXPECT_EQ(seenName, "A");

  EXPECT_TRUE(IsWindow(window));
  RECT client{};
  RECT outer{};
  ASSERT_TRUE(GetClientRect(window, &client));
  ASSERT_TRUE(GetWindowRect(window, &outer));
  EXPECT_TRUE((client == RECT{0, 0, 300, 200}));
  EXPECT_TRUE((outer == RECT{10, 20, 310, 220}));
}

TEST_F(WindowSystem, CreationFailsForAnUnknownClassOrParentAndWhenWmCreateRefuses) {
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  const HWND gone = create("gone");
  DestroyWindow(gone);
  EXPECT_EQ(create("orphan", 0, 0, 1, 1, gone), nullptr);
  EXPECT_THAT(takeLines(), ElementsAre("gone WM_CREATE", "gone WM_DESTROY"));

  trace().reaction = [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT { return msg == WM_CREATE ? -1 : 0; };
  EXPECT_EQ(create("refused"), nullptr);
  EXPECT_THAT(takeLines(), ElementsAre("refused WM_CREATE", "refused WM_DESTROY"));
}

TEST_F(WindowSystem, DefaultPlacementIsTheOriginAt640By480AndNegativeSizesAreZero) {
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(create("default", CW_USEDEFAULT, 5, CW_USEDEFAULT, 7), &rect));
  EXPECT_TRUE((rect == RECT{0, 0, 640, 480}));
  ASSERT_TRUE(GetClientRect(create("negative", 1, 2, -5, -6), &rect));
  EXPECT_TRUE((rect == RECT{0, 0, 0, 0}));
}

TEST_F(WindowSystem, RegisterClassRefusesDuplicatesAndIncompleteClasses) {
  const std::string name = freshClassName();
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = tracingProc;
  EXPECT_EQ(RegisterClassA(nullptr), 0);
  EXPECT_EQ(RegisterClassA(&windowClass), 0);  // no name
  windowClass.lpszClassName = name.c_str();
  windowClass.lpfnWndProc = nullptr;
  EXPECT_EQ(RegisterClassA(&windowClass), 0);  // no procedure
  windowClass.lpfnWndProc = tracingProc;
  const ATOM atom = RegisterClassA(&windowClass);
  EXPECT_NE(atom, 0);
  std::string shouted = name;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  windowClass.lpszClassName = shouted.c_str();
  EXPECT_EQ(RegisterClassA(&windowClass), 0);  // the same name in other letter case

  for (LPCSTR className : {static_cast<LPCSTR>(shouted.c_str()), static_cast<LPCSTR>(MAKEINTRESOURCEA(atom))}) {
    const HWND hWnd = CreateWindowExA(0, className, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(hWnd, nullptr);
    DestroyWindow(hWnd);
  }
}

TEST_F(WindowSystem, MoveWindowSendsWmMoveThenWmSizeForWhatChanged) {
  const HWND window = create("A", 10, 20, 300, 200);
  takeLines();
  const struct Case {
    const char* name;
    int x, y, width, height;
    std::vector<std::string> expected;
    RECT client;
  } cases[] = {
      {"moved and resized", 5, -6, 640, 480, {"A WM_MOVE 5,-6", "A WM_SIZE 0 640x480"}, {0, 0, 640, 480}},
      {"unchanged", 5, -6, 640, 480, {}, {0, 0, 640, 480}},
      {"moved only", 7, 8, 640, 480, {"A WM_MOVE 7,8"}, {0, 0, 640, 480}},
      {"resized only", 7, 8, 65535, 1, {"A WM_SIZE 0 65535x1"}, {0, 0, 65535, 1}},
      {"negative size", 7, 8, -1, -100, {"A WM_SIZE 0 0x0"}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(MoveWindow(window, c.x, c.y, c.width, c.height, TRUE));
    EXPECT_EQ(takeLines(), c.expected);
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_TRUE(client == c.client);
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
  EXPECT_EQ(CallWindowProcA(reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(tracing)), window, WM_USER, 0, 0), 0);
  EXPECT_EQ(CallWindowProcA(nullptr, window, WM_USER, 0, 0), 0);
  EXPECT_THAT(takeLines(), ElementsAre("other 1024", "A message 1024"));

  EXPECT_EQ(SetWindowLongA(window, -21, tracing), 0);  // an index the stand-in does not keep
  EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), other);
}

TEST_F(WindowSystem, DestroyedHandlesAreRefusedAndNeverReused) {
  const HWND window = create("A");
  ASSERT_TRUE(DestroyWindow(window));
  takeLines();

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

  for (int i = 0; i < 3; ++i) EXPECT_NE(create("B"), window);
}

TEST_F(WindowSystem, DestroyWindowSendsWmDestroyToTheWindowThenToItsChildren) {
  const HWND parent = create("P", 100, 50);
  const HWND child = create("C", 5, 6, 10, 10, parent);
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(child, &rect));
  EXPECT_TRUE((rect == RECT{105, 56, 115, 66}));
  takeLines();

  std::vector<bool> stillWindows;
  trace().reaction = [&stillWindows](HWND hWnd, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_DESTROY) stillWindows.push_back(IsWindow(hWnd) != FALSE);
    return 0;
  };
  EXPECT_TRUE(DestroyWindow(parent));
  EXPECT_THAT(takeLines(), ElementsAre("P WM_DESTROY", "C WM_DESTROY"));
  EXPECT_THAT(stillWindows, ElementsAre(true, true));
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowSystem, WmCloseReachingDefWindowProcDestroysTheWindow) {
  const HWND window = create("A");
  EXPECT_EQ(DefWindowProcA(window, WM_USER, 1, 2), 0);
  EXPECT_TRUE(IsWindow(window));
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowSystem, SetActiveWindowDeactivatesTheOldThenActivatesTheNewWhichTakesTheFocus) {
  const HWND a = create("A");
  const HWND b = create("B");
  takeLines();

  EXPECT_EQ(SetActiveWindow(a), nullptr);
  EXPECT_THAT(takeLines(), ElementsAre("A WM_ACTIVATE 1 null", "A WM_SETFOCUS null"));

  std::vector<HWND> activeDuringMessages;
  trace().reaction = [&activeDuringMessages](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_ACTIVATE) activeDuringMessages.push_back(GetActiveWindow());
    return 0;
  };
  EXPECT_EQ(SetActiveWindow(b), a);
  EXPECT_THAT(takeLines(),
              ElementsAre("A WM_ACTIVATE 0 B", "B WM_ACTIVATE 1 A", "A WM_KILLFOCUS B", "B WM_SETFOCUS A"));
  EXPECT_THAT(activeDuringMessages, ElementsAre(b, b));
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);

  EXPECT_EQ(SetActiveWindow(b), b);
  EXPECT_THAT(takeLines(), IsEmpty());

  EXPECT_EQ(SetActiveWindow(nullptr), b);
  EXPECT_THAT(takeLines(), ElementsAre("B WM_ACTIVATE 0 null", "B WM_KILLFOCUS null"));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowSystem, SetFocusActivatesTheTopLevelWindowFirst) {
  const HWND a = create("A");
  const HWND b = create("B");
  const HWND child = create("C", 0, 0, 10, 10, b);
  SetActiveWindow(a);
  takeLines();

  // B's WM_ACTIVATE reaches DefWindowProcA, which focuses B on the way.
  EXPECT_EQ(SetFocus(child), a);
  EXPECT_THAT(takeLines(), ElementsAre("A WM_ACTIVATE 0 B", "B WM_ACTIVATE 1 A", "A WM_KILLFOCUS B",
                                       "B WM_SETFOCUS A", "B WM_KILLFOCUS C", "C WM_SETFOCUS B"));
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), child);

  EXPECT_EQ(SetFocus(child), child);
  EXPECT_EQ(SetActiveWindow(child), b);  // the child's top-level window is active already
  EXPECT_THAT(takeLines(), IsEmpty());

  EXPECT_EQ(SetFocus(nullptr), child);
  EXPECT_THAT(takeLines(), ElementsAre("C WM_KILLFOCUS null"));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(WindowSystem, DefWindowProcGivesTheFocusToAWindowBeingActivatedUnlessMinimized) {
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
      {"active but minimized", MAKEWPARAM(WA_ACTIVE, 1), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFocus(child);
    takeLines();
    EXPECT_EQ(DefWindowProcA(a, WM_ACTIVATE, c.wParam, 0), 0);
    EXPECT_EQ(takeLines(), c.expected);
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
  trace().reaction = [&focusAfterDefault](HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg != WM_ACTIVATE) return 0;
    DefWindowProcA(hWnd, msg, wParam, lParam);
    focusAfterDefault.push_back(nameOf(hWnd) + " sees the focus on " + nameOf(GetFocus()));
    return 1;  // handled: tracingProc passes it on no further
  };
  EXPECT_EQ(SetActiveWindow(b), a);
  EXPECT_THAT(focusAfterDefault, ElementsAre("A sees the focus on A", "B sees the focus on B"));
  EXPECT_THAT(takeLines(),
              ElementsAre("A WM_ACTIVATE 0 B", "B WM_ACTIVATE 1 A", "A WM_KILLFOCUS B", "B WM_SETFOCUS A"));
  EXPECT_EQ(GetFocus(), b);
}

TEST_F(WindowSystem, DestroyingTheActiveWindowLeavesNoneActiveOrFocused) {
  const HWND window = create("A");
  SetActiveWindow(window);
  takeLines();
  DestroyWindow(window);
  EXPECT_THAT(takeLines(), ElementsAre("A WM_DESTROY"));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowSystem, RenderWindowReadsTheClientSizeWhenToldAndCountsItsFrames) {
  const HWND window = create("A", 0, 0, 320, 200);
  YAV::RenderWindow target(window);
  EXPECT_EQ(target.nativeWindow(), window);
  EXPECT_EQ(target.targetWidth(), 320u);
  EXPECT_EQ(target.targetHeight(), 200u);

  MoveWindow(window, 0, 0, 640, 480, TRUE);
  EXPECT_EQ(target.targetWidth(), 320u);
  target.notifyWindowResized();
  EXPECT_EQ(target.targetWidth(), 640u);
  EXPECT_EQ(target.targetHeight(), 480u);

  EXPECT_EQ(target.getFrameCount(), 0u);
  target.redraw();
  target.redraw();
  EXPECT_EQ(target.getFrameCount(), 2u);
}

TEST(Win32Module, GetModuleHandleFindsTheProgramAndLoadedModulesOnly) {
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(GetModuleHandleA(KRO_PLATFORM_FILE_NAME), nullptr);
  EXPECT_EQ(GetModuleHandleA("KRONoSuchModule"), nullptr);
}

}  // namespace
