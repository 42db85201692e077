// A plugin function that throws: the exception leaves executePluginFunc, and
// a host keeps it inside its own window procedure, which on Windows no
// exception may leave.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "FunctionItem.h"
#include "FunctionPluginManager.h"
#include "PluginBase.h"
#include "SubFrame.h"
#include "WindowMsgDispatcher.h"
#include "YAVScene.h"

namespace {

using KRO::FunctionPluginManager;
using ::testing::ElementsAre;

constexpr unsigned kFirstItem = 10000;

// Its one function, "fail", throws; begin, end and its messages are counted.
class ThrowingPlugin : public KRO::FunctionPluginBase {
public:
  ThrowingPlugin() { setHandle("thrower"); }
  void registerFunctions() override { getRootItem()->appendItem(KRO::FIT_ITEM, "fail"); }
  void executeFunction(const std::string& name, unsigned, long) override {
    calls.push_back("execute " + name);
    throw std::runtime_error("plugin broke");
  }
  int begin(long) override {
    calls.push_back("begin");
    return 1;
  }
  int end(long) override {
    calls.push_back("end");
    return 1;
  }
  long onKeyDown(KRO::KRO_WORK_CONTEXT*, unsigned int, long) override {
    calls.push_back("onKeyDown");
    return 1;
  }

  std::vector<std::string> calls;
};

// The host's frame window: its WM_COMMAND runs the plugin's command, as a
// menu command does, and stops what the plugin throws before user32 sees it.
struct HostFrame {
  static FunctionPluginManager* registry;
  static std::string caught;

  static LRESULT CALLBACK procedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COMMAND) return DefWindowProcA(hWnd, message, wParam, lParam);
    try {
      return registry->executePluginFunc(std::string("thrower"), LOWORD(wParam), 0, 0);
    } catch (const std::exception& exception) {
      caught = exception.what();
      return -1;
    }
  }

  HostFrame() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &procedure;
    windowClass.lpszClassName = "KROTestHostFrame";
    RegisterClassA(&windowClass);
    hWnd = CreateWindowExA(0, "KROTestHostFrame", "host", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                           nullptr, nullptr);
  }
  ~HostFrame() { DestroyWindow(hWnd); }

  HWND hWnd;
};
FunctionPluginManager* HostFrame::registry = nullptr;
std::string HostFrame::caught;

class ExecuteException : public ::testing::Test {
protected:
  void SetUp() override {
    m_registry.addFunctionPlugin(&m_plugin);
    HostFrame::registry = &m_registry;
    HostFrame::caught.clear();
    ASSERT_NE(m_host.hWnd, nullptr);
  }

  FunctionPluginManager m_registry;
  ThrowingPlugin m_plugin;
  KRO::WindowMsgDispatcher m_dispatcher;
  HostFrame m_host;
};

TEST_F(ExecuteException, AHostThatCatchesInItsWindowProcedureGetsThePluginsException) {
  EXPECT_EQ(SendMessageA(m_host.hWnd, WM_COMMAND, kFirstItem, 0), -1);
  EXPECT_EQ(HostFrame::caught, "plugin broke");
  EXPECT_THAT(m_plugin.calls, ElementsAre("execute fail"));
}

// Through the active view the plugin became the view's active plugin before
// its function threw, and stays so: the view's next message reaches it.
TEST_F(ExecuteException, ThroughAnActiveViewThePluginStaysActiveInTheEditState) {
  YAV::SceneManager scene("scene");
  YAV::Camera camera("camera", &scene);
  YAV::RenderTarget target;
  YAV::Viewport viewport(&camera, &target);
  HostFrame view;
  ASSERT_EQ(m_dispatcher.addWnd(view.hWnd, &viewport), 1);
  ASSERT_EQ(m_dispatcher.setActiveWnd(view.hWnd), 1);

  EXPECT_EQ(SendMessageA(m_host.hWnd, WM_COMMAND, kFirstItem, 0), -1);
  EXPECT_EQ(HostFrame::caught, "plugin broke");
  KRO::SubFrame* frame = m_dispatcher.getSubFrame(view.hWnd);
  EXPECT_EQ(frame->getActiveFunctionPlugin(), &m_plugin);
  EXPECT_EQ(frame->getFrameState(), KRO::FRAME_STATE_EDIT);
  SendMessageA(view.hWnd, WM_KEYDOWN, 0, 0);
  EXPECT_THAT(m_plugin.calls, ElementsAre("begin", "execute fail", "onKeyDown"));
  m_dispatcher.removeWnd(view.hWnd);
}

}  // namespace
