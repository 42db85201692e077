// A view's active function plugin handed over in the middle of a message:
// a plugin that ends (and perhaps deletes itself) on the way is not called
// again for that message, and one that did not survive is not begun.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FunctionPluginManager.h"
#include "ViewFixture.h"

namespace {

using KRO::FunctionPluginManager;
using KROTest::ScriptedPlugin;
using KROTest::ScriptedUI;
using KROTest::SecondView;
using KROTest::takeViewEvents;
using KROTest::TestWindow;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr unsigned kMeasure = 10000;  // command id of ScriptedPlugin's item "Measure"

// A ScriptedPlugin that the registry takes: its items exist already.
class RegisteredPlugin : public ScriptedPlugin {
public:
  explicit RegisteredPlugin(const std::string& handle) : ScriptedPlugin(handle) {}
  void registerFunctions() override {}
};

// A transient tool: its end() takes it out of the registry and deletes it,
// after running `alsoOnEnd` (which may delete other plugins).
class OneShot : public RegisteredPlugin {
public:
  explicit OneShot(const std::string& handle) : RegisteredPlugin(handle) {}
  ~OneShot() override { KROTest::viewEvents().push_back(getHandle() + " deleted"); }
  int end(long reason) override {
    ScriptedPlugin::end(reason);
    if (alsoOnEnd) alsoOnEnd();
    FunctionPluginManager::getSingleton().removeFunctionPlugin(this);
    delete this;
    return 1;
  }
  std::function<void()> alsoOnEnd;
};

class PluginSwitchTest : public KROTest::ViewTest {
public:
  void SetUp() override {
    KROTest::ViewTest::SetUp();
    ASSERT_EQ(dispatcher->setActiveWnd(hWnd()), 1);
  }

  FunctionPluginManager registry;
};

// A UI component runs another command (the typical toolbar click) while the
// view's plugin, which would swallow the click, is active. That plugin gets
// end(1) and is not asked for the click any more: the window's own procedure
// gets it.
TEST_F(PluginSwitchTest, APluginThatHadEndDuringTheMessageIsNotAskedForIt) {
  const struct Case {
    const char* name;
    bool selfDeleting;  // the active plugin is a OneShot
    const char* next;   // the handle whose command the component runs
    std::vector<std::string> expected;
  } cases[] = {
      {"replaced by another plugin",
       false,
       "Q",
       {"A _OnMessage 513 1 2", "P end 1", "Q begin viewport", "Q exec Measure|0|0"}},
      {"set again", false, "P", {"A _OnMessage 513 1 2", "P end 1", "P begin viewport", "P exec Measure|0|0"}},
      {"deleting itself in end",
       true,
       "Q",
       {"A _OnMessage 513 1 2", "P end 1", "P deleted", "Q begin viewport", "Q exec Measure|0|0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegisteredPlugin q("Q");
    RegisteredPlugin* p = c.selfDeleting ? new OneShot("P") : new RegisteredPlugin("P");
    RegisteredPlugin* keep = c.selfDeleting ? nullptr : p;  // deleted here unless it deletes itself
    p->answers[WM_LBUTTONDOWN] = 0;                         // asked, it would swallow the click
    registry.addFunctionPlugin(p);
    registry.addFunctionPlugin(&q);
    {
      SecondView view(*dispatcher);
      ASSERT_EQ(dispatcher->setActiveWnd(view.handle()), 1);
      view.frame()->setActiveFunctionPlugin(p);
      ScriptedUI* ui = new ScriptedUI(view.handle(), "A");
      const std::string next = c.next;
      ui->react = [&registry = registry, next](unsigned int message) {
        if (message == WM_LBUTTONDOWN) registry.executePluginFunc(next, kMeasure, 0, 0);
      };
      view.window.clear();
      takeViewEvents();
      EXPECT_EQ(SendMessageA(view.handle(), WM_LBUTTONDOWN, 1, 2), TestWindow::kAnswer);
      EXPECT_THAT(takeViewEvents(), ElementsAreArray(c.expected));
      EXPECT_EQ(view.window.count(WM_LBUTTONDOWN), 1);
      EXPECT_EQ(view.frame()->getActiveFunctionPlugin(), c.next == std::string("Q") ? &q : p);
      // The next message goes to the plugin that is active now.
      ui->react = nullptr;
      SendMessageA(view.handle(), WM_LBUTTONDOWN, 3, 4);
      EXPECT_THAT(takeViewEvents(), ElementsAre("A _OnMessage 513 3 4", std::string(c.next) + " onLButtonDown 3 4"));
    }
    registry.removeFunctionPlugin("P");
    registry.removeFunctionPlugin("Q");
    delete keep;
    takeViewEvents();
  }
}

// A component's handler takes the view's plugin out of the registry, which
// withdraws it from every view: it is not asked for the message under way.
TEST_F(PluginSwitchTest, APluginWithdrawnDuringTheMessageIsNotAskedForIt) {
  RegisteredPlugin p("P");
  p.answers[WM_LBUTTONDOWN] = 0;  // asked, it would swallow the click
  registry.addFunctionPlugin(&p);
  frame->setActiveFunctionPlugin(&p);
  ScriptedUI* ui = new ScriptedUI(hWnd(), "A");
  ui->react = [this](unsigned int) { registry.removeFunctionPlugin("P"); };
  window.clear();
  takeViewEvents();
  EXPECT_EQ(send(WM_LBUTTONDOWN, 1, 2), TestWindow::kAnswer);
  EXPECT_THAT(takeViewEvents(), ElementsAre("A _OnMessage 513 1 2"));
  EXPECT_EQ(window.count(WM_LBUTTONDOWN), 1);
  EXPECT_EQ(frame->getActiveFunctionPlugin(), nullptr);
}

// The plugin active so far unloads (here: deletes) the plugin that is being
// activated, or the plugin set again deletes itself in its end(): the dead
// plugin is neither begun nor run, and the view is left without an active
// plugin.
TEST_F(PluginSwitchTest, APluginThatDidNotSurviveThePreviousPluginsEndIsNotBegun) {
  const struct Case {
    const char* name;
    bool activeDeletesNext;  // else the active plugin runs its own command and deletes itself
    std::vector<std::string> expected;
  } cases[] = {
      {"deleted by the active plugin's end", true, {"Active end 1", "Next deleted", "Active deleted"}},
      {"the active plugin itself, set again", false, {"Active end 1", "Active deleted"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* active = new OneShot("Active");
    auto* next = new OneShot("Next");
    registry.addFunctionPlugin(active);
    registry.addFunctionPlugin(next);
    frame->setActiveFunctionPlugin(active);
    if (c.activeDeletesNext) {
      active->alsoOnEnd = [next] {
        next->alsoOnEnd = nullptr;
        FunctionPluginManager::getSingleton().removeFunctionPlugin(next);
        delete next;
      };
    }
    takeViewEvents();
    EXPECT_EQ(registry.executePluginFunc(c.activeDeletesNext ? "Next" : "Active", kMeasure, 0, 0), 1);
    EXPECT_THAT(takeViewEvents(), ElementsAreArray(c.expected));
    EXPECT_EQ(frame->getActiveFunctionPlugin(), nullptr);
    // Nothing of them is asked for the view's messages any more.
    window.clear();
    EXPECT_EQ(send(WM_LBUTTONDOWN, 1, 2), TestWindow::kAnswer);
    EXPECT_THAT(takeViewEvents(), IsEmpty());
    if (!c.activeDeletesNext) {
      registry.removeFunctionPlugin(next);
      delete next;
    }
    takeViewEvents();
    // The user edit state still names a plugin that is gone: it is not
    // entered again here.
  }
}

}  // namespace
