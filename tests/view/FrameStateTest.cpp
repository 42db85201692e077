#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ExpectedTexts.h"
#include "SubFrame.h"
#include "ViewFixture.h"

namespace {

using KRO::_KRO_FRAME_STATE_INFO;
using KRO::FRAME_STATE_EDIT;
using KRO::FRAME_STATE_INTERACT;
using KRO::FRAME_STATE_SYSTEM;
using KRO::FunctionPluginBase;
using KRO::SubFrame;
using KROTest::ScriptedPlugin;
using KROTest::takeViewEvents;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A record for plugin `plugin` running item `itemId` with the numbers 7 and 8.
_KRO_FRAME_STATE_INFO record(FunctionPluginBase* plugin, unsigned itemId, const std::string& name = "") {
  _KRO_FRAME_STATE_INFO info;
  info.plugin = plugin;
  info.stateName = name;
  info.itemId = itemId;
  info.extraText = "extra";
  info.wParam = 7;
  info.lParam = 8;
  return info;
}

class FrameStateTest : public KROTest::ViewTest {
public:
  // What the function plugin registry does to run a function in the view.
  void runThroughRegistry(FunctionPluginBase* plugin, unsigned itemId) {
    _KRO_FRAME_STATE_INFO info = record(plugin, itemId);
    info.extraText.clear();
    frame->setEditStatePluginInfo(&info);
    frame->setFrameState(FRAME_STATE_EDIT, /*execute=*/1);
  }

  ScriptedPlugin p{"P"};
  ScriptedPlugin q{"Q"};
};

TEST_F(FrameStateTest, NewFrameHasTheThreeBuiltInStatesWithoutPluginsInTheSystemState) {
  const struct {
    unsigned long id;
    const std::string& name;
  } expected[] = {
      {FRAME_STATE_SYSTEM, KROTest::Gbk::kFrameStateSystem},
      {FRAME_STATE_EDIT, KROTest::Gbk::kFrameStateEdit},
      {FRAME_STATE_INTERACT, KROTest::Gbk::kFrameStateInteract},
  };
  EXPECT_EQ(frame->getFrameState(), 257u);
  EXPECT_EQ(frame->getNumFrameStates(), 3u);
  for (const auto& state : expected) {
    SCOPED_TRACE(state.id);
    const _KRO_FRAME_STATE_INFO* info = frame->getFrameStateInfo(state.id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->plugin, nullptr);
    EXPECT_EQ(info->stateName, state.name);
    EXPECT_EQ(info->itemId, KRO::FRAME_STATE_NO_ITEM);
    EXPECT_EQ(info->extraText, "");
    EXPECT_EQ(info->wParam, 0u);
    EXPECT_EQ(info->lParam, 0);
  }
  EXPECT_EQ(FRAME_STATE_EDIT, 261u);
  EXPECT_EQ(FRAME_STATE_INTERACT, 262u);
}

TEST_F(FrameStateTest, GetAllStateAppendsTheIdsInOrderAndGivesTheNewLength) {
  std::vector<unsigned long> ids;
  EXPECT_EQ(frame->getAllState(ids), 3);
  EXPECT_THAT(ids, ElementsAre(257u, 261u, 262u));
  std::vector<unsigned long> two{9, 1};
  frame->addFrameState(5, frame->getFrameStateInfo(FRAME_STATE_SYSTEM));
  EXPECT_EQ(frame->getAllState(two), 6);
  EXPECT_THAT(two, ElementsAre(9u, 1u, 5u, 257u, 261u, 262u));
}

TEST_F(FrameStateTest, AddFrameStateStoresACopyAndReplacesWithoutSwitching) {
  _KRO_FRAME_STATE_INFO info = record(&p, 1, "mine");
  EXPECT_EQ(frame->addFrameState(999, nullptr), 0);
  EXPECT_EQ(frame->getFrameStateInfo(999), nullptr);
  EXPECT_EQ(frame->getNumFrameStates(), 3u);
  EXPECT_EQ(frame->setFrameState(999, 1), 0);

  EXPECT_EQ(frame->addFrameState(999, &info), 1);
  info.stateName = "changed afterwards";
  const _KRO_FRAME_STATE_INFO* stored = frame->getFrameStateInfo(999);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->plugin, &p);
  EXPECT_EQ(stored->stateName, "mine");
  EXPECT_EQ(stored->itemId, 1u);
  EXPECT_EQ(stored->extraText, "extra");
  EXPECT_EQ(stored->wParam, 7u);
  EXPECT_EQ(stored->lParam, 8);

  EXPECT_EQ(frame->setFrameState(999, /*execute=*/0), 1);
  EXPECT_EQ(frame->getFrameState(), 999u);
  EXPECT_EQ(frame->addFrameState(999, frame->getFrameStateInfo(FRAME_STATE_SYSTEM)), 1);  // replaces the current one
  EXPECT_EQ(frame->getFrameState(), 999u);
  EXPECT_EQ(frame->getFrameStateInfo(999)->plugin, nullptr);
  EXPECT_EQ(frame->addFrameState(999, frame->getFrameStateInfo(999)), 1);  // by its own record
  EXPECT_EQ(frame->getNumFrameStates(), 4u);
  EXPECT_EQ(frame->getActiveFunctionPlugin(), &p);
}

TEST_F(FrameStateTest, BeginEditNeedsAPluginInTheEditStateAndThenRunsItsItem) {
  EXPECT_EQ(frame->beginEdit(), 0);
  EXPECT_EQ(frame->getFrameState(), FRAME_STATE_SYSTEM);
  _KRO_FRAME_STATE_INFO info = record(&p, 10001);  // the command id of "Clear"
  EXPECT_EQ(frame->setEditStatePluginInfo(nullptr), 0);
  EXPECT_EQ(frame->setEditStatePluginInfo(&info), 1);
  EXPECT_THAT(takeViewEvents(), IsEmpty());  // storing switches nothing
  EXPECT_EQ(frame->getFrameState(), FRAME_STATE_SYSTEM);

  EXPECT_EQ(frame->beginEdit(), 1);
  EXPECT_EQ(frame->getFrameState(), FRAME_STATE_EDIT);
  EXPECT_EQ(frame->getActiveFunctionPlugin(), &p);
  EXPECT_THAT(takeViewEvents(), ElementsAre("P begin viewport", "P exec Clear|7|8"));
}

TEST_F(FrameStateTest, SetEditStatePluginInfoCopiesAllSixFieldsTheEmptyNameIncluded) {
  _KRO_FRAME_STATE_INFO info = record(&p, 2, "");
  frame->setEditStatePluginInfo(&info);
  const _KRO_FRAME_STATE_INFO* edit = frame->getFrameStateInfo(FRAME_STATE_EDIT);
  EXPECT_EQ(edit->plugin, &p);
  EXPECT_EQ(edit->stateName, "");
  EXPECT_EQ(edit->itemId, 2u);
  EXPECT_EQ(edit->extraText, "extra");
  EXPECT_EQ(edit->wParam, 7u);
  EXPECT_EQ(edit->lParam, 8);
}

TEST_F(FrameStateTest, OnlyExecuteExactlyOneRunsTheFunction) {
  const struct Case {
    int execute;
    std::vector<std::string> events;
  } cases[] = {
      {1, {"P begin viewport", "P exec Measure|7|8"}},
      {0, {"P begin viewport"}},
      {2, {"P begin viewport"}},
      {-1, {"P begin viewport"}},
  };
  _KRO_FRAME_STATE_INFO info = record(&p, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.execute);
    SubFrame fresh(&scene.viewport, hWnd());
    fresh.setEditStatePluginInfo(&info);
    EXPECT_EQ(fresh.setFrameState(FRAME_STATE_EDIT, c.execute), 1);
    EXPECT_EQ(fresh.getFrameState(), FRAME_STATE_EDIT);
    EXPECT_EQ(fresh.getActiveFunctionPlugin(), &p);
    EXPECT_EQ(takeViewEvents(), c.events);
  }
}

// Every transition of the frame state, each from a fresh frame whose active
// plugin is P and whose edit state names Q with item 1 ("Clear").
TEST_F(FrameStateTest, EveryTransitionLeavesTheStateAndPluginItShould) {
  const struct Case {
    const char* name;
    std::function<void(FrameStateTest&)> arrange;
    std::function<long(FrameStateTest&)> act;
    unsigned long state;
    bool qActive;
    std::vector<std::string> events;
  } cases[] = {
      {"initilize",
       nullptr,
       [](FrameStateTest& t) { return t.frame->initilize(&t.scene.viewport, "v", "d", KRO::VIEW_TYPE_3D); },
       FRAME_STATE_SYSTEM,
       false,
       {"P exec |0|0"}},
      {"beginEdit",
       nullptr,
       [](FrameStateTest& t) { return t.frame->beginEdit(); },
       FRAME_STATE_EDIT,
       true,
       {"P end 1", "Q begin viewport", "Q exec Clear|7|8"}},
      {"beginInteract with a plugin",
       [](FrameStateTest& t) {
         _KRO_FRAME_STATE_INFO info = record(&t.q, 2);
         t.frame->addFrameState(FRAME_STATE_INTERACT, &info);
       },
       [](FrameStateTest& t) { return t.frame->beginInteract(); },
       FRAME_STATE_INTERACT,
       true,
       {"P end 1", "Q begin viewport", "Q exec Export|7|8"}},
      {"beginInteract without a plugin",
       nullptr,
       [](FrameStateTest& t) { return t.frame->beginInteract(); },
       FRAME_STATE_INTERACT,
       false,
       {"P exec |0|0"}},
      {"endUserAction",
       [](FrameStateTest& t) { t.frame->setFrameState(FRAME_STATE_INTERACT, 0); },
       [](FrameStateTest& t) { return t.frame->endUserAction(); },
       FRAME_STATE_SYSTEM,
       false,
       {"P exec |0|0"}},
      {"popEditState",
       [](FrameStateTest& t) {
         t.frame->pushEditState();
         t.runThroughRegistry(&t.p, 0);
       },
       [](FrameStateTest& t) { return static_cast<long>(t.frame->popEditState()); },
       FRAME_STATE_EDIT,
       true,
       {"P end 1", "Q begin viewport"}},
      {"registry execution",
       nullptr,
       [](FrameStateTest& t) {
         t.runThroughRegistry(&t.q, 10002);
         return 1L;
       },
       FRAME_STATE_EDIT,
       true,
       {"P end 1", "Q begin viewport", "Q exec Export|7|8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubFrame fresh(&scene.viewport, hWnd());
    SubFrame* const registered = frame;
    frame = &fresh;
    frame->setActiveFunctionPlugin(&p);
    _KRO_FRAME_STATE_INFO edit = record(&q, 1);
    frame->setEditStatePluginInfo(&edit);
    if (c.arrange) c.arrange(*this);
    takeViewEvents();
    EXPECT_EQ(c.act(*this), 1);
    EXPECT_EQ(frame->getFrameState(), c.state);
    EXPECT_EQ(frame->getActiveFunctionPlugin(), c.qActive ? &q : &p);
    EXPECT_EQ(takeViewEvents(), c.events);
    frame = registered;
  }
}

TEST_F(FrameStateTest, PushSavesOneCopyOfTheEditStateAndRefusesASecond) {
  EXPECT_EQ(frame->topEditStateInfo(), nullptr);
  _KRO_FRAME_STATE_INFO info = record(&p, 1, "first");
  frame->setEditStatePluginInfo(&info);
  EXPECT_EQ(frame->pushEditState(), 1);
  info = record(&q, 2, "second");
  frame->setEditStatePluginInfo(&info);
  EXPECT_EQ(frame->pushEditState(), 0);

  const _KRO_FRAME_STATE_INFO* top = frame->topEditStateInfo();
  ASSERT_NE(top, nullptr);
  EXPECT_NE(top, frame->getFrameStateInfo(FRAME_STATE_EDIT));
  EXPECT_EQ(top->plugin, &p);
  EXPECT_EQ(top->stateName, "first");
  EXPECT_EQ(top->itemId, 1u);
  EXPECT_EQ(top->extraText, "extra");
}

TEST_F(FrameStateTest, PopPutsTheSavedPluginBackWithoutRunningItAgain) {
  EXPECT_EQ(frame->popEditState(), 0);
  runThroughRegistry(&p, 0);
  EXPECT_EQ(frame->pushEditState(), 1);
  runThroughRegistry(&q, 1);
  takeViewEvents();

  EXPECT_EQ(frame->popEditState(), 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("Q end 1", "P begin viewport"));
  EXPECT_EQ(frame->getActiveFunctionPlugin(), &p);
  EXPECT_EQ(frame->getFrameState(), FRAME_STATE_EDIT);
  EXPECT_EQ(frame->getFrameStateInfo(FRAME_STATE_EDIT)->plugin, &p);
  EXPECT_EQ(frame->getFrameStateInfo(FRAME_STATE_EDIT)->itemId, 0u);
  EXPECT_EQ(frame->topEditStateInfo(), nullptr);
  EXPECT_EQ(frame->popEditState(), 0);
}

TEST_F(FrameStateTest, ClearStateStackReleasesTheSavedRecord) {
  frame->pushEditState();
  frame->clearStateStack();
  EXPECT_EQ(frame->topEditStateInfo(), nullptr);
  EXPECT_EQ(frame->pushEditState(), 1);
}

TEST_F(FrameStateTest, DeleteAllStatesLeavesTheCurrentStateAndMakesTheSwitchesFail) {
  frame->setActiveFunctionPlugin(&p);
  frame->setFrameState(FRAME_STATE_INTERACT, 0);
  frame->pushEditState();
  takeViewEvents();
  frame->deleteAllStates();
  EXPECT_EQ(frame->getNumFrameStates(), 0u);
  EXPECT_EQ(frame->getFrameState(), FRAME_STATE_INTERACT);
  EXPECT_EQ(frame->getActiveFunctionPlugin(), &p);

  _KRO_FRAME_STATE_INFO info = record(&q, 0);
  EXPECT_EQ(frame->setEditStatePluginInfo(&info), 0);
  EXPECT_EQ(frame->beginEdit(), 0);
  EXPECT_EQ(frame->beginInteract(), 0);
  EXPECT_EQ(frame->endUserAction(), 1);
  EXPECT_EQ(frame->getFrameState(), FRAME_STATE_INTERACT);
  // The saved record has nowhere to go: it stays saved.
  EXPECT_EQ(frame->popEditState(), 0);
  EXPECT_NE(frame->topEditStateInfo(), nullptr);
  frame->clearStateStack();
  EXPECT_EQ(frame->pushEditState(), 0);
  std::vector<unsigned long> ids;
  EXPECT_EQ(frame->getAllState(ids), 0);
  EXPECT_THAT(takeViewEvents(), IsEmpty());
}

TEST_F(FrameStateTest, EndUserActionRunsTheActivePluginWithTheEmptyNameAndZeros) {
  frame->setActiveFunctionPlugin(&p);
  takeViewEvents();
  EXPECT_EQ(frame->endUserAction(), 1);
  EXPECT_EQ(frame->getActiveFunctionPlugin(), &p);
  EXPECT_THAT(takeViewEvents(), ElementsAre("P exec |0|0"));
  // Without an active plugin there is nothing to run.
  SubFrame fresh(&scene.viewport, hWnd());
  EXPECT_EQ(fresh.endUserAction(), 1);
  EXPECT_THAT(takeViewEvents(), IsEmpty());
}

TEST_F(FrameStateTest, FunctionMayEndItsActionFromInsideExecuteFunction) {
  int depth = 0;
  p.onExecute = [&] {
    if (depth++ == 0) frame->endUserAction();
  };
  runThroughRegistry(&p, 0);
  EXPECT_THAT(takeViewEvents(), ElementsAre("P begin viewport", "P exec Measure|7|8", "P exec |0|0"));
  EXPECT_EQ(frame->getFrameState(), FRAME_STATE_SYSTEM);
  EXPECT_EQ(frame->getActiveFunctionPlugin(), &p);
}

// The record is read before the first plugin call, so hooks and functions
// may delete every state meanwhile.
TEST_F(FrameStateTest, HooksAndFunctionsMayDeleteTheRecordBeingEntered) {
  p.onBegin = [this] { frame->deleteAllStates(); };
  runThroughRegistry(&p, 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("P begin viewport", "P exec Clear|7|8"));
  EXPECT_EQ(frame->getNumFrameStates(), 0u);

  SubFrame fresh(&scene.viewport, hWnd());
  q.onExecute = [&fresh] { fresh.deleteAllStates(); };
  _KRO_FRAME_STATE_INFO info = record(&q, 2);
  fresh.setEditStatePluginInfo(&info);
  EXPECT_EQ(fresh.beginEdit(), 1);
  EXPECT_EQ(fresh.getFrameState(), FRAME_STATE_EDIT);
}

TEST_F(FrameStateTest, PopWhoseHooksUseTheStackKeepsEveryRecordSound) {
  runThroughRegistry(&p, 0);
  frame->pushEditState();
  runThroughRegistry(&q, 1);
  p.onBegin = [this] {
    EXPECT_EQ(frame->topEditStateInfo(), nullptr);
    EXPECT_EQ(frame->pushEditState(), 1);
  };
  EXPECT_EQ(frame->popEditState(), 1);
  ASSERT_NE(frame->topEditStateInfo(), nullptr);
  EXPECT_EQ(frame->topEditStateInfo()->plugin, &p);
}

}  // namespace
