#include "FunctionPluginManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Afx.h"
#include "ExpectedTexts.h"
#include "FunctionItem.h"
#include "FunctionTestSupport.h"
#include "Journal.h"
#include "PluginBase.h"
#include "SubFrame.h"
#include "WindowMsgDispatcher.h"
#include "YAVScene.h"

namespace {

using KRO::FunctionPluginBase;
using KRO::FunctionPluginManager;
using KROTest::Journal;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A function plugin with two items, "first" and "second", that records what
// the registry made it do and under which module's resources it ran.
class RecordingPlugin : public FunctionPluginBase {
public:
  explicit RecordingPlugin(const std::string& handle, std::vector<std::string>* calls) : m_calls(calls) {
    setHandle(handle);
  }

  void registerFunctions() override {
    record("register " + getHandle());
    if (m_onRegister) m_onRegister();
    getRootItem()->appendItem(KRO::FIT_ITEM, "first");
    getRootItem()->appendItem(KRO::FIT_ITEM, "second");
  }
  void executeFunction(const std::string& name, unsigned wParam, long lParam) override {
    record("execute " + getHandle() + " '" + name + "' " + std::to_string(wParam) + " " + std::to_string(lParam));
    if (m_onExecute) m_onExecute();
  }
  int begin(long) override {
    record("begin " + getHandle());
    return 1;
  }
  int end(long reason) override {
    record("end " + getHandle() + " " + std::to_string(reason));
    return 1;
  }

  std::function<void()> m_onRegister;
  std::function<void()> m_onExecute;
  std::vector<HINSTANCE> m_resources;  // the resource module current at each call

private:
  void record(const std::string& call) {
    m_calls->push_back(call);
    m_resources.push_back(AfxGetResourceHandle());
  }
  std::vector<std::string>* m_calls;
};

class FunctionPlugins : public ::testing::Test {
protected:
  std::unique_ptr<RecordingPlugin> plugin(const std::string& handle) {
    return std::make_unique<RecordingPlugin>(handle, &m_calls);
  }
  // The first item's command id in a plugin whose tree holds "first" and "second".
  static unsigned firstItem() { return 10000; }

  Journal m_journal;
  std::vector<std::string> m_calls;
  AFX_MODULE_STATE m_callerState;
  FunctionPluginManager m_registry;
};

TEST_F(FunctionPlugins, AddingAnnouncesThePluginThenBuildsItsItemsThenStoresIt) {
  auto alpha = plugin("alpha");
  alpha->m_onRegister = [&] {
    EXPECT_THAT(m_journal.events(), ElementsAre("post FUNCTION_PLUGIN_ADDED alpha 0"));
    EXPECT_EQ(m_registry.getFunctionPlugin("alpha"), nullptr);  // not stored yet
  };
  AFX_MANAGE_STATE(&m_callerState);
  EXPECT_EQ(m_registry.addFunctionPlugin(alpha.get()), 1);
  EXPECT_THAT(m_calls, ElementsAre("register alpha"));
  EXPECT_THAT(alpha->m_resources, ElementsAre(KROTest::libraryModule()));
  EXPECT_EQ(AfxGetModuleState(), &m_callerState);
  EXPECT_EQ(m_registry.getFunctionPlugin("alpha"), alpha.get());
  EXPECT_EQ(m_registry.getNumFunctionPlugins(), 1u);
}

TEST_F(FunctionPlugins, HandlesAreKeysAsTheyReadAfterRegistration) {
  const struct Case {
    const char* name;
    std::string handle;
    std::string renamedTo;  // set by registerFunctions(); empty: unchanged
    std::vector<std::string> posted;
    std::string key;
  } cases[] = {
      {"an ordinary handle", "alpha", "", {"post FUNCTION_PLUGIN_ADDED alpha 0"}, "alpha"},
      {"the login plugin posts nothing", KROTest::Gbk::kLoginHandle, "", {}, KROTest::Gbk::kLoginHandle},
      {"an empty handle", "", "", {"post FUNCTION_PLUGIN_ADDED  0"}, ""},
      {"renamed while registering", "old", "new", {"post FUNCTION_PLUGIN_ADDED old 0"}, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_journal.clear();
    FunctionPluginManager registry;
    auto p = plugin(c.handle);
    if (!c.renamedTo.empty()) p->m_onRegister = [&p, &c] { p->setHandle(c.renamedTo); };
    EXPECT_EQ(registry.addFunctionPlugin(p.get()), 1);
    EXPECT_EQ(m_journal.events(), c.posted);
    EXPECT_EQ(registry.getFunctionPlugin(c.key), p.get());
    EXPECT_EQ(registry.getNumFunctionPlugins(), 1u);
  }
}

TEST_F(FunctionPlugins, ASecondPluginUnderTheSameHandleReplacesTheFirst) {
  auto first = plugin("same");
  auto second = plugin("same");
  EXPECT_EQ(m_registry.addFunctionPlugin(first.get()), 1);
  EXPECT_EQ(m_registry.addFunctionPlugin(second.get()), 1);
  EXPECT_THAT(m_journal.eventsStartingWith("post"),
              ElementsAre("post FUNCTION_PLUGIN_ADDED same 0", "post FUNCTION_PLUGIN_ADDED same 0"));
  EXPECT_THAT(m_calls, ElementsAre("register same", "register same"));
  EXPECT_EQ(m_registry.getFunctionPlugin("same"), second.get());
  EXPECT_EQ(m_registry.getNumFunctionPlugins(), 1u);
}

TEST_F(FunctionPlugins, ARegistrationThatThrowsStoresNothingAndRestoresTheCallersState) {
  auto p = plugin("alpha");
  p->m_onRegister = [] { throw std::runtime_error("no items"); };
  AFX_MANAGE_STATE(&m_callerState);
  EXPECT_THROW(m_registry.addFunctionPlugin(p.get()), std::runtime_error);
  EXPECT_EQ(AfxGetModuleState(), &m_callerState);
  EXPECT_THAT(m_journal.eventsStartingWith("post"), ElementsAre("post FUNCTION_PLUGIN_ADDED alpha 0"));
  EXPECT_EQ(m_registry.getNumFunctionPlugins(), 0u);
}

TEST_F(FunctionPlugins, RemovalGoesByTheHandleAsItReadsNow) {
  auto alpha = plugin("alpha");
  auto twin = plugin("alpha");
  m_registry.addFunctionPlugin(alpha.get());

  alpha->setHandle("renamed");
  m_registry.removeFunctionPlugin(alpha.get());  // nothing under "renamed"
  EXPECT_EQ(m_registry.getFunctionPlugin("alpha"), alpha.get());

  m_registry.removeFunctionPlugin(twin.get());  // same handle, another object
  EXPECT_EQ(m_registry.getFunctionPlugin("alpha"), nullptr);

  m_registry.addFunctionPlugin(twin.get());
  m_registry.removeFunctionPlugin(static_cast<FunctionPluginBase*>(nullptr));
  m_registry.removeFunctionPlugin(std::string("unknown"));
  EXPECT_EQ(m_registry.getNumFunctionPlugins(), 1u);
  m_registry.removeFunctionPlugin(std::string("alpha"));
  EXPECT_EQ(m_registry.getNumFunctionPlugins(), 0u);
  EXPECT_THAT(m_calls, ElementsAre("register alpha", "register alpha"));  // nothing else reached a plugin
}

TEST_F(FunctionPlugins, TheIteratorGivesEveryEntryInHandleOrder) {
  auto b = plugin("b");
  auto a = plugin("a");
  auto c = plugin("C");
  for (auto* p : {b.get(), a.get(), c.get()}) m_registry.addFunctionPlugin(p);
  std::vector<std::string> handles;
  for (auto it = m_registry.getFunctionPluginIterator(); it.hasMore();) {
    const auto entry = it.next();
    EXPECT_EQ(entry.second->getHandle(), entry.first);
    handles.push_back(entry.first);
  }
  EXPECT_THAT(handles, ElementsAre("C", "a", "b"));
}

TEST_F(FunctionPlugins, NullPluginsAndUnknownHandlesRunNothing) {
  auto stored = plugin("stored");
  auto stranger = plugin("stranger");
  m_registry.addFunctionPlugin(stored.get());
  m_calls.clear();
  EXPECT_EQ(m_registry.addFunctionPlugin(nullptr), 0);
  EXPECT_EQ(m_registry.executePluginFunc(static_cast<FunctionPluginBase*>(nullptr), firstItem(), 1, 2), 0);
  EXPECT_EQ(m_registry.executePluginFunc(std::string("unknown"), firstItem(), 1, 2), 0);
  EXPECT_EQ(m_registry.executePluginFunc(stranger.get(), firstItem(), 1, 2), 0);
  EXPECT_THAT(m_calls, IsEmpty());
  EXPECT_THAT(m_journal.eventsStartingWith("post"), ElementsAre("post FUNCTION_PLUGIN_ADDED stored 0"));
}

TEST_F(FunctionPlugins, WithoutAnActiveViewTheFunctionRunsDirectly) {
  auto alpha = plugin("alpha");
  auto twin = plugin("alpha");
  m_registry.addFunctionPlugin(alpha.get());
  m_calls.clear();
  alpha->m_resources.clear();
  AFX_MANAGE_STATE(&m_callerState);

  // No dispatcher at all: no view can be active.
  EXPECT_EQ(m_registry.executePluginFunc(std::string("alpha"), firstItem() + 1, 7, -3), 1);
  {
    KRO::WindowMsgDispatcher dispatcher;  // a dispatcher without an active window
    EXPECT_EQ(m_registry.executePluginFunc(alpha.get(), 0, 0, 0), 1);
    EXPECT_EQ(m_registry.executePluginFunc(twin.get(), 99999, 1, 1), 1);  // runs the stored plugin
  }
  EXPECT_THAT(m_calls, ElementsAre("execute alpha 'second' 7 -3", "execute alpha 'first' 0 0", "execute alpha '' 1 1"));
  EXPECT_THAT(alpha->m_resources,
              ElementsAre(KROTest::libraryModule(), KROTest::libraryModule(), KROTest::libraryModule()));
  EXPECT_EQ(AfxGetModuleState(), &m_callerState);
}

TEST_F(FunctionPlugins, AnExceptionFromTheFunctionReachesTheCallerWithItsStateRestored) {
  auto alpha = plugin("alpha");
  alpha->m_onExecute = [] { throw std::runtime_error("failed"); };
  m_registry.addFunctionPlugin(alpha.get());
  AFX_MANAGE_STATE(&m_callerState);
  EXPECT_THROW(m_registry.executePluginFunc(std::string("alpha"), firstItem(), 0, 0), std::runtime_error);
  EXPECT_EQ(AfxGetModuleState(), &m_callerState);
}

// A registered view window with a viewport, made the active view.
class ActiveView : public FunctionPlugins {
protected:
  void SetUp() override {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "KROTestRegistryView";
    RegisterClassA(&windowClass);
    m_window = CreateWindowExA(0, "KROTestRegistryView", "view", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(m_window, nullptr);
    ASSERT_EQ(m_dispatcher.addWnd(m_window, &m_viewport), 1);
    ASSERT_EQ(m_dispatcher.setActiveWnd(m_window), 1);
    m_frame = m_dispatcher.getSubFrame(m_window);
  }
  void TearDown() override {
    m_dispatcher.removeAllWnds();
    DestroyWindow(m_window);
  }

  YAV::SceneManager m_scene{"scene"};
  YAV::Camera m_camera{"camera", &m_scene};
  YAV::RenderTarget m_target;
  YAV::Viewport m_viewport{&m_camera, &m_target};
  KRO::WindowMsgDispatcher m_dispatcher;
  HWND m_window = nullptr;
  KRO::SubFrame* m_frame = nullptr;
};

TEST_F(ActiveView, TheFunctionRunsThroughTheViewsEditStateAndThePluginStaysActive) {
  auto alpha = plugin("alpha");
  auto beta = plugin("beta");
  m_registry.addFunctionPlugin(alpha.get());
  m_registry.addFunctionPlugin(beta.get());
  m_calls.clear();

  EXPECT_EQ(m_registry.executePluginFunc(std::string("alpha"), firstItem() + 1, 5, 6), 1);
  EXPECT_EQ(m_registry.executePluginFunc(beta.get(), firstItem(), 8, 9), 1);
  EXPECT_THAT(m_calls, ElementsAre("begin alpha", "execute alpha 'second' 5 6", "end alpha 1", "begin beta",
                                   "execute beta 'first' 8 9"));
  EXPECT_EQ(m_frame->getActiveFunctionPlugin(), beta.get());
  EXPECT_EQ(m_frame->getFrameState(), KRO::FRAME_STATE_EDIT);
  const KRO::_KRO_FRAME_STATE_INFO* edit = m_frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->plugin, beta.get());
  EXPECT_EQ(edit->itemId, firstItem());
  EXPECT_EQ(edit->wParam, 8u);
  EXPECT_EQ(edit->lParam, 9);
  EXPECT_EQ(edit->stateName, "");
  EXPECT_EQ(edit->extraText, "");
}

TEST_F(ActiveView, AViewWithoutItsEditStateRunsNothingAndStillAnswersOne) {
  auto alpha = plugin("alpha");
  m_registry.addFunctionPlugin(alpha.get());
  m_calls.clear();
  m_frame->deleteAllStates();
  EXPECT_EQ(m_registry.executePluginFunc(std::string("alpha"), firstItem(), 0, 0), 1);
  EXPECT_THAT(m_calls, IsEmpty());
  EXPECT_EQ(m_frame->getActiveFunctionPlugin(), nullptr);
}

TEST(FunctionPluginManagerSingleton, TheInstanceIsTheLastOneBuiltUntilItGoes) {
  EXPECT_EQ(FunctionPluginManager::getSingletonPtr(), nullptr);
  {
    FunctionPluginManager registry;
    EXPECT_EQ(FunctionPluginManager::getSingletonPtr(), &registry);
    EXPECT_EQ(&FunctionPluginManager::getSingleton(), &registry);
  }
  EXPECT_EQ(FunctionPluginManager::getSingletonPtr(), nullptr);
  EXPECT_TRUE(std::has_virtual_destructor_v<FunctionPluginManager>);
}

}  // namespace
