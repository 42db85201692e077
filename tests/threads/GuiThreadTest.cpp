// The GUI thread's rule made visible: an operation that belongs to the GUI
// thread, called from another thread, is reported once for that thread with
// the operation and both thread ids, and does what it always did.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "FunctionPluginManager.h"
#include "InputFactory.h"
#include "Journal.h"
#include "PluginManager.h"
#include "SubDLLThreadManager.h"
#include "SubFrame.h"
#include "ViewScene.h"
#include "WindowMsgDispatcher.h"
#include "Worker.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string warning(const std::string& call, DWORD caller, DWORD gui) {
  return "log Warning: " + call + " was called on thread " + std::to_string(caller) + ", not on the GUI thread " +
         std::to_string(gui) + "; the library's objects belong to the GUI thread";
}

// A function plugin with one command.
class Tool : public KRO::FunctionPluginBase {
public:
  Tool() { setHandle("Tool"); }
  void registerFunctions() override { getRootItem()->appendItem(KRO::FIT_ITEM, "Run"); }
  void executeFunction(const std::string&, unsigned, long) override { ++runs; }
  int runs = 0;
};

// A host as the GIS application builds it, on this thread: the registries,
// the plug-in manager and one registered view.
class GuiThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(dispatcher.addWnd(window.handle(), &scene.viewport), 1);
    frame = dispatcher.getSubFrame(window.handle());
    ASSERT_NE(frame, nullptr);
    journal.clear();
  }
  void TearDown() override { dispatcher.removeAllWnds(); }

  std::vector<std::string> warnings() const { return journal.eventsStartingWith("log Warning: "); }

  KROTest::Journal journal;
  KRO::FunctionPluginManager registry;
  KRO::WindowMsgDispatcher dispatcher;
  KRO::SubDLLThreadManager threads;
  KRO::PluginManager plugins;
  KROTest::TestWindow window;
  KROTest::TestScene scene{window.handle()};
  KRO::SubFrame* frame = nullptr;
};

TEST_F(GuiThreadTest, ACallFromAnotherThreadIsReportedWithTheCallAndBothThreadsAndGivesItsUsualAnswer) {
  const DWORD gui = GetCurrentThreadId();
  // Each call with what it answers on the GUI thread; an operation that
  // calls others of the library is the one named.
  const struct Case {
    const char* call;
    std::function<long()> make;
  } cases[] = {
      {"FunctionPluginManager::getNumFunctionPlugins", [&] { return long(registry.getNumFunctionPlugins()); }},
      {"FunctionPluginManager::getFunctionPlugin", [&] { return long(registry.getFunctionPlugin("none") != nullptr); }},
      {"FunctionPluginManager::executePluginFunc", [&] { return registry.executePluginFunc("none", 10000, 0, 0); }},
      {"WindowMsgDispatcher::getSubFrame", [&] { return long(dispatcher.getSubFrame(window.handle()) == frame); }},
      {"WindowMsgDispatcher::ActiveInputCls", [&] { return dispatcher.ActiveInputCls(window.handle(), "None"); }},
      {"SubFrame::setFrameState", [&] { return long(frame->setFrameState(999, 0)); }},
      {"SubFrame::AddUIBase", [&] { return frame->AddUIBase(nullptr); }},
      {"InputCreator::getFactory",
       [&] { return long(KRO::InputCreator::getSingleton().getFactory("{none}") != nullptr); }},
      {"SubDLLThreadManager::addSubDLLThreadForMsg",
       [&] { return long(threads.addSubDLLThreadForMsg(nullptr, nullptr)); }},
      {"PluginManager::unloadPlugin",
       [&] {
         plugins.unloadPlugin("Nowhere.rpk");
         return 0L;
       }},
  };
  std::list<KROTest::Worker> workers;  // each keeps its id until the end
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const long onGui = c.make();
    EXPECT_THAT(warnings(), IsEmpty());
    long offGui = -1;
    const DWORD worker = workers.emplace_back([&] { offGui = c.make(); }).id();
    EXPECT_NE(worker, gui);
    EXPECT_EQ(offGui, onGui);
    EXPECT_THAT(warnings(), ElementsAre(warning(c.call, worker, gui)));
    journal.clear();
  }
}

TEST_F(GuiThreadTest, AThreadIsReportedOnceForItsFirstCallHoweverOftenItCalls) {
  const DWORD gui = GetCurrentThreadId();
  const KROTest::Worker worker([&] {
    for (int i = 0; i < 50; ++i) {
      registry.getFunctionPlugin("none");
      dispatcher.getSubFrame(window.handle());
      frame->beginEdit();
    }
  });
  const KROTest::Worker next([&] { dispatcher.getActiveSubFrame(); });
  EXPECT_THAT(warnings(), ElementsAre(warning("FunctionPluginManager::getFunctionPlugin", worker.id(), gui),
                                      warning("WindowMsgDispatcher::getActiveSubFrame", next.id(), gui)));
}

TEST_F(GuiThreadTest, TheGuiThreadsOwnCallsAndWorkReportNothing) {
  Tool plugin;
  ASSERT_EQ(registry.addFunctionPlugin(&plugin), 1);
  ASSERT_EQ(dispatcher.setActiveWnd(window.handle()), 1);
  EXPECT_EQ(registry.executePluginFunc("Tool", 10000, 0, 0), 1);
  EXPECT_EQ(plugin.runs, 1);
  SendMessageA(window.handle(), WM_LBUTTONDOWN, 0, 0);
  plugins.loadPlugins("nowhere-at-all");
  registry.removeFunctionPlugin(&plugin);
  EXPECT_THAT(warnings(), IsEmpty());
}

}  // namespace
