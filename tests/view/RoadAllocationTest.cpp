// Its own test program: CountingAllocator replaces the global allocation
// functions to count every allocation of the process, the library's and the
// platform's included.
#include <gtest/gtest.h>

#include "CountingAllocator.h"
#include "InputBase.h"
#include "PluginBase.h"
#include "SubFrame.h"
#include "UIBase.h"
#include "WindowMsgDispatcher.h"
#include "YAVScene.h"

namespace {

long ownProcedureCalls = 0;

LRESULT CALLBACK countingProc(HWND, UINT, WPARAM, LPARAM) {
  ++ownProcedureCalls;
  return 1;
}

HWND createWindow() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &countingProc;
    wc.lpszClassName = "KRORoadAllocationWindow";
    return RegisterClassA(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExA(0, "KRORoadAllocationWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                         nullptr, nullptr);
}

// The stages answer so that every message travels the whole road: nothing is
// consumed and the plugin lets everything through.
class PassingUI : public KRO::CUIBase {
public:
  explicit PassingUI(HWND hWnd) : KRO::CUIBase(hWnd) {}
  long onMouseMove(unsigned int, long) override { return ++calls, 0; }
  long onLButtonDown(unsigned int, long) override { return ++calls, -1; }
  long calls = 0;
};

class CountingInput : public KRO::CInputBase {
public:
  CountingInput() : KRO::CInputBase("Counting") {}
  long onMouseMove(unsigned int, long) override { return ++calls; }
  long calls = 0;
};

class PassingPlugin : public KRO::FunctionPluginBase {
public:
  void registerFunctions() override {}
  void executeFunction(const std::string&, unsigned, long) override {}
  long onMouseMove(KRO::KRO_WORK_CONTEXT*, unsigned int, long) override { return ++calls, 1; }
  int defaultWndProc(KRO::KRO_WORK_CONTEXT*, unsigned int, unsigned int, long) override { return ++calls, 1; }
  long calls = 0;
};

struct View {
  View() : hWnd(createWindow()), target(hWnd), viewport(&camera, &target) {}
  ~View() { DestroyWindow(hWnd); }
  HWND hWnd;
  YAV::SceneManager sceneManager{"scene"};
  YAV::Camera camera{"camera", &sceneManager};
  YAV::RenderWindow target;
  YAV::Viewport viewport;
};

long steps = 0;
void countStep(const KRO::ViewRoadStep&, void*) { ++steps; }

class RoadAllocation : public ::testing::Test {
public:
  void SetUp() override {
    for (View* view : {&first, &second}) {
      ASSERT_EQ(dispatcher.addWnd(view->hWnd, &view->viewport), 1);
      for (int i = 0; i < 4; ++i) new PassingUI(view->hWnd);
      dispatcher.AddInputBase(view->hWnd, new CountingInput);
      dispatcher.getSubFrame(view->hWnd)->setActiveFunctionPlugin(&plugin);
    }
  }
  void TearDown() override {
    KRO::setViewRoadObserver(nullptr, nullptr);
    dispatcher.removeAllWnds();
  }

  // Mouse moves and clicks, keys, a middle button, focus and size changes,
  // alternating between two windows so that the cache misses as well.
  long allocationsOfRouting() {
    send(first.hWnd);  // the first post and lookup may set up what lasts
    ownProcedureCalls = 0;
    KROTest::startCountingAllocations();
    for (int round = 0; round < 50; ++round) {
      send(first.hWnd);
      send(second.hWnd);
    }
    return KROTest::stopCountingAllocations();
  }

  View first;
  View second;
  PassingPlugin plugin;
  KRO::WindowMsgDispatcher dispatcher;

private:
  static void send(HWND hWnd) {
    SendMessageA(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
    SendMessageA(hWnd, WM_LBUTTONDOWN, 1, MAKELPARAM(10, 20));
    SendMessageA(hWnd, WM_KEYDOWN, 'A', 0);
    SendMessageA(hWnd, WM_MBUTTONDOWN, 0, 0);
    SendMessageA(hWnd, WM_SETFOCUS, 0, 0);
    SendMessageA(hWnd, WM_SIZE, 0, MAKELPARAM(640, 480));
  }
};

TEST_F(RoadAllocation, CountingSeesAnAllocation) {
  KROTest::startCountingAllocations();
  int* volatile held = new int(1);  // seen from outside: not elided
  delete held;
  EXPECT_EQ(KROTest::stopCountingAllocations(), 1);
}

TEST_F(RoadAllocation, RoutingAllocatesNothing) {
  EXPECT_EQ(allocationsOfRouting(), 0);
  EXPECT_EQ(ownProcedureCalls, 600);
  EXPECT_GT(plugin.calls, 0);
}

TEST_F(RoadAllocation, RoutingAllocatesNothingWhileWatched) {
  KRO::setViewRoadObserver(&countStep, nullptr);
  steps = 0;
  EXPECT_EQ(allocationsOfRouting(), 0);
  EXPECT_EQ(ownProcedureCalls, 600);
  // Six messages a round, the warming round included; per message four
  // components, the controller, the plugin and the procedure.
  EXPECT_EQ(steps, 101 * 6 * 7);
}

}  // namespace
