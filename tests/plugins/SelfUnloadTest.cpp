// A library whose unload is asked from inside its own code (CloseToolPlugin.cpp:
// "close this tool"): its stop entry and its unload wait until that code has
// returned, then follow at once, whichever way the host unloads it; the code
// goes on in the library meanwhile, which is still there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "EntryScript.h"
#include "FunctionPluginManager.h"
#include "Journal.h"
#include "KROMessages.h"
#include "PluginDirectory.h"
#include "PluginManager.h"
#include "SubDLLThreadManager.h"
#include "SubFrame.h"
#include "ViewScene.h"
#include "WindowMsgDispatcher.h"

namespace {

using KROTest::builtPlugin;
using ::testing::ElementsAre;

// The singletons of a host, one view window that is the active view, and
// the plug-in loaded by a plugin manager; the journal holds what happened
// since the plug-in was started.
class CloseToolHost : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_EQ(dispatcher.addWnd(window.handle(), &scene.viewport), 1);
    dispatcher.setActiveWnd(window.handle());
    manager->loadPlugin(path);
    ASSERT_NE(registry.getFunctionPlugin("close-tool"), nullptr);
    journal.clear();
  }

  // The events of one closing: the object's code goes on after the host's
  // answer, and only then is the library stopped and unloaded.
  std::vector<std::string> closedBy(const std::string& how, const std::string& name) const {
    return {how + " goes on: " + name + " 1 CloseTool", "stop CloseTool", "unload " + path};
  }

  const std::string path = builtPlugin("CloseTool");
  KROTest::Journal journal;
  KROTest::EntryScript script;
  KROTest::TestWindow window;
  KROTest::TestScene scene{window.handle()};
  KRO::FunctionPluginManager registry;
  KRO::SubDLLThreadManager threads;
  KRO::WindowMsgDispatcher dispatcher;
  std::unique_ptr<KRO::PluginManager> manager = std::make_unique<KRO::PluginManager>();
};

struct Closing {
  const char* test;  // the case's name
  const char* how;   // the entry name the plug-in asks under
  const char* name;  // what its object names itself
  std::function<void(CloseToolHost&)> use;
};

void PrintTo(const Closing& c, std::ostream* out) { *out << c.test; }

class ClosingObjects : public CloseToolHost, public ::testing::WithParamInterface<Closing> {};

TEST_P(ClosingObjects, GoOnInTheirOwnCodeBeforeTheirLibraryIsStoppedAndUnloaded) {
  script.on("CloseTool", GetParam().how, [this] { manager->unloadPlugin(path); });
  GetParam().use(*this);
  EXPECT_EQ(journal.events(), closedBy(GetParam().how, GetParam().name));
  EXPECT_EQ(registry.getFunctionPlugin("close-tool"), nullptr);
  // The view goes on without the tool.
  SendMessageA(window.handle(), WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(journal.events(), closedBy(GetParam().how, GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    CloseTool, ClosingObjects,
    ::testing::Values(Closing{"Command", "command", "close-tool/close",
                              [](CloseToolHost&) {
                                KRO::FunctionPluginManager::getSingleton().executePluginFunc("close-tool", 10000, 0, 0);
                              }},
                      Closing{"Button", "button", "close-button",
                              [](CloseToolHost& host) { SendMessageA(host.window.handle(), WM_LBUTTONDOWN, 0, 0); }},
                      // Notified by the library's own post as the view is activated.
                      Closing{"Listener", "listener", "close-listener",
                              [](CloseToolHost& host) { SendMessageA(host.window.handle(), WM_SETFOCUS, 0, 0); }},
                      // Posted by the host itself, outside any call of the library's.
                      Closing{"ListenerOfAHostPost", "listener", "close-listener",
                              [](CloseToolHost&) {
                                TOVRAL_KRO_KERNEL::CMessageOper::PostMessageA(TOVRAL_KRO_KERNEL::LISTENER_BROADCAST,
                                                                              KRO::MSG_VIEW_ACTIVATED, 0, 0);
                              }},
                      Closing{"Thread", "thread", "close-thread",
                              [](CloseToolHost& host) {
                                MSG msg{};
                                msg.hwnd = host.window.handle();
                                msg.message = WM_CLOSE;
                                EXPECT_EQ(KRO::SubDLLThreadManager::getSingleton().onPreTranslateMessage(&msg), 1);
                              }}),
    [](const ::testing::TestParamInfo<Closing>& info) { return std::string(info.param.test); });

struct Asking {
  const char* name;
  std::function<void(CloseToolHost&)> unload;
};

void PrintTo(const Asking& c, std::ostream* out) { *out << c.name; }

class AskingWays : public CloseToolHost, public ::testing::WithParamInterface<Asking> {};

TEST_P(AskingWays, AllWaitForTheCommandThatAskedToReturn) {
  script.on("CloseTool", "command", [this] { GetParam().unload(*this); });
  registry.executePluginFunc("close-tool", 10000, 0, 0);
  EXPECT_EQ(journal.events(), closedBy("command", "close-tool/close"));
}

INSTANTIATE_TEST_SUITE_P(
    CloseTool, AskingWays,
    ::testing::Values(Asking{"UnloadPlugins", [](CloseToolHost& host) { host.manager->unloadPlugins(); }},
                      Asking{"ManagerDestroyed", [](CloseToolHost& host) { host.manager.reset(); }},
                      // The load of a path whose unload waits is refused: the library is
                      // neither listed nor started a second time.
                      Asking{"Reload",
                             [](CloseToolHost& host) {
                               host.manager->unloadPlugin(host.path);
                               host.manager->loadPlugin(host.path);
                             }},
                      Asking{"Twice",
                             [](CloseToolHost& host) {
                               host.manager->unloadPlugin(host.path);
                               host.manager->unloadPlugins();
                             }}),
    [](const ::testing::TestParamInfo<Asking>& info) { return std::string(info.param.name); });

// The manager's destructor shuts the library down first, as ever; only the
// stop and the unload wait.
TEST_F(CloseToolHost, ADestroyedManagerShutsDownAtOnceAndStopsOnceTheCommandHasReturned) {
  script.on("CloseTool", "command", [this] {
    manager.reset();
    journal.clear();
  });
  registry.executePluginFunc("close-tool", 10000, 0, 0);
  EXPECT_EQ(journal.events(), closedBy("command", "close-tool/close"));
}

// A library unloaded from inside another's code goes at once.
TEST_F(CloseToolHost, AnotherLibraryUnloadedFromTheCommandGoesAtOnce) {
  const std::string other = builtPlugin("Alpha");
  manager->loadPlugin(other);
  journal.clear();
  script.on("CloseTool", "command", [&] { manager->unloadPlugin(other); });
  registry.executePluginFunc("close-tool", 10000, 0, 0);
  EXPECT_THAT(journal.events(),
              ElementsAre("stop Alpha", "unload " + other, "command goes on: close-tool/close 1 CloseTool"));
}

}  // namespace
