// The whole road, as a host uses the library: real plug-ins loaded from a
// directory register a function plugin and an input factory; a registered
// view gets a UI component and a controller created by class name; window
// messages pass each stage in order; a menu command runs the plugin in the
// view; and the host shuts everything down again.
#include <KROPluginBase7.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string messageName(unsigned message) {
  switch (message) {
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    default: return std::to_string(message);
  }
}

// One timeline of what the plug-ins, the view and the bus saw.
class Timeline : public TOVRAL_KRO_KERNEL::CMessageListenerBase, public TOVRAL_KRO_KERNEL::LogListener {
public:
  Timeline() { TOVRAL_KRO_KERNEL::LogManager::getSingleton().addListener(this); }
  ~Timeline() override { TOVRAL_KRO_KERNEL::LogManager::getSingleton().removeListener(this); }

  long OnNotifyMessage(long msgId, WPARAM, LPARAM) override {
    if (static_cast<unsigned long>(msgId) == 0xee00f708ul) m_events.push_back("post VIEW_ACTIVATED");
    return 1;
  }
  long OnNotifyMessage(const char* msgName, WPARAM wParam, LPARAM lParam) override {
    const std::string name = msgName != nullptr ? msgName : "";
    const auto text = [wParam] { return *reinterpret_cast<const std::string*>(wParam); };
    if (name == KRO::MSG_FUNCTION_PLUGIN_ADDED) m_events.push_back("post FUNCTION_PLUGIN_ADDED " + text());
    if (name == KRO::MSG_PLUGINS_LOADING) m_events.push_back("post PLUGINS_LOADING " + std::to_string(lParam));
    if (name == KRO::MSG_PLUGIN_LOADED)
      m_events.push_back("post PLUGIN_LOADED " + text().substr(text().find_last_of("/\\") + 1) + " " +
                         std::to_string(lParam));
    return 1;
  }
  void messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel, bool) override {
    if (message.rfind("road ", 0) == 0) m_events.push_back(message.substr(5));
  }
  void say(const std::string& what) { m_events.push_back(what); }

  std::vector<std::string> take() { return std::move(m_events); }

private:
  std::vector<std::string> m_events;
};

Timeline* timeline = nullptr;

// The view's own window procedure: the last stage of the road.
LRESULT CALLBACK viewProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (timeline != nullptr && (message == WM_LBUTTONDOWN || message == WM_RBUTTONUP)) {
    timeline->say("window " + messageName(message));
    return 42;
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

// A UI component of the host that looks at every message and consumes none.
class HostOverlay : public KRO::CUIBase {
public:
  explicit HostOverlay(HWND hWnd) : CUIBase(hWnd) {}
  long _OnMessage(unsigned int message, unsigned int, long) override {
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONUP) timeline->say("ui " + messageName(message));
    return 0;
  }
};

TEST(HostRoad, PluginsViewsMessagesAndMenusWorkTogetherFromStartToShutdown) {
  Timeline events;
  timeline = &events;
  // The host's singletons, then its plugin manager.
  auto registry = std::make_unique<KRO::FunctionPluginManager>();
  auto dispatcher = std::make_unique<KRO::WindowMsgDispatcher>();
  auto threads = std::make_unique<KRO::SubDLLThreadManager>();
  auto plugins = std::make_unique<KRO::PluginManager>();

  plugins->loadPlugins(std::string(KRO_ROAD_PLUGIN_DIR) + KROPlatform::kPathSeparator);
  EXPECT_THAT(events.take(), ElementsAre("post PLUGINS_LOADING 2", "post FUNCTION_PLUGIN_ADDED road-tool",
                                         "tool registered", "post PLUGIN_LOADED Road.rpk 1"));
  EXPECT_EQ(registry->getNumFunctionPlugins(), 2u);
  KRO::FunctionPluginBase* tool = registry->getFunctionPlugin("road-tool");
  ASSERT_NE(tool, nullptr);

  // A view: window, scene, camera, render window and viewport.
  WNDCLASSA viewClass{};
  viewClass.lpfnWndProc = viewProc;
  viewClass.hInstance = GetModuleHandleA(nullptr);
  viewClass.lpszClassName = "KROHostRoadView";
  ASSERT_NE(RegisterClassA(&viewClass), 0);
  HWND view = CreateWindowExA(0, "KROHostRoadView", "3D view", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(view, nullptr);
  YAV::SceneManager scene("scene");
  YAV::Camera camera("camera", &scene);
  YAV::RenderWindow target(view);
  YAV::Viewport viewport(&camera, &target);
  ASSERT_EQ(dispatcher->addWnd(view, &viewport), 1);
  new HostOverlay(view);  // owned by the view's sub-frame from here on
  EXPECT_EQ(dispatcher->ActiveInputCls(view, "RoadNavigator"), 1);
  EXPECT_THAT(events.take(), ElementsAre("controller active"));
  SetActiveWindow(view);
  EXPECT_EQ(dispatcher->getActiveWnd(), view);
  EXPECT_THAT(events.take(), Contains("post VIEW_ACTIVATED"));

  // The plugin's menu, and its "measure" command run in the active view.
  HMENU menu = tool->getHMenu();
  ASSERT_NE(menu, nullptr);
  HMENU tools = GetSubMenu(menu, 0);
  ASSERT_NE(tools, nullptr);
  char text[32] = {};
  GetMenuStringA(tools, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "measure");
  const UINT measure = GetMenuItemID(tools, 0);
  EXPECT_EQ(registry->executePluginFunc(std::string("road-tool"), measure, 0, 0), 1);
  EXPECT_EQ(dispatcher->getActiveSubFrame()->getActiveFunctionPlugin(), tool);
  EXPECT_THAT(events.take(), ElementsAre("tool begin with viewport", "tool execute measure"));

  // A click passes every stage in order and reaches the window; the
  // plugin finishes a right-button release itself.
  EXPECT_EQ(SendMessageA(view, WM_LBUTTONDOWN, 1, MAKELPARAM(10, 20)), 42);
  EXPECT_THAT(events.take(), ElementsAre("ui WM_LBUTTONDOWN", "controller WM_LBUTTONDOWN",
                                         "tool WM_LBUTTONDOWN with camera", "window WM_LBUTTONDOWN"));
  EXPECT_EQ(SendMessageA(view, WM_RBUTTONUP, 0, MAKELPARAM(10, 20)), 0);
  EXPECT_THAT(events.take(), ElementsAre("ui WM_RBUTTONUP", "controller WM_RBUTTONUP", "tool WM_RBUTTONUP"));

  // Shutdown in the host's order: plug-ins, windows, singletons.
  plugins.reset();
  EXPECT_THAT(events.take(), ElementsAre("controller deleted", "stopped"));
  EXPECT_EQ(registry->getNumFunctionPlugins(), 0u);
  EXPECT_FALSE(dispatcher->ExistInputBase(view, "RoadNavigator"));
  dispatcher->removeAllWnds();
  EXPECT_EQ(GetWindowLongA(view, GWL_WNDPROC), reinterpret_cast<LONG>(viewProc));
  EXPECT_TRUE(DestroyWindow(view));
  threads.reset();
  dispatcher.reset();
  registry.reset();
  delete KRO::InputCreator::getSingletonPtr();
  EXPECT_THAT(events.take(), IsEmpty());
  timeline = nullptr;
}

}  // namespace
