// The activation trace: each begin() and end() that a sub-frame makes on a
// function plugin is told to the observer just before the call, and the
// trace changes nothing of what the sub-frame does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ViewFixture.h"

namespace {

using KRO::PluginActivationCall;
using KRO::PluginActivationStep;
using KROTest::ScriptedPlugin;
using KROTest::takeViewEvents;
using KROTest::viewEvents;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Trace {
  KRO::SubFrame* frame = nullptr;
  HWND hWnd = nullptr;
  long viewport = 0;
  bool wrong = false;  // a step of another frame or window, or a wrong argument
};

// Writes "observed <handle> begin|end" into the view events, between the
// plugin's own.
void observe(const PluginActivationStep& step, void* context) {
  Trace& trace = *static_cast<Trace*>(context);
  const bool begin = step.call == PluginActivationCall::Begin;
  if (step.frame != trace.frame || step.hWnd != trace.hWnd || step.argument != (begin ? trace.viewport : 1))
    trace.wrong = true;
  viewEvents().push_back("observed " + step.plugin->getHandle() + (begin ? " begin" : " end"));
}

void throwing(const PluginActivationStep&, void*) { throw std::runtime_error("the observer throws"); }

class PluginActivationTrace : public KROTest::ViewTest {
protected:
  void SetUp() override {
    ViewTest::SetUp();
    trace.frame = frame;
    trace.hWnd = hWnd();
    trace.viewport = static_cast<long>(reinterpret_cast<LONG_PTR>(&scene.viewport));
  }
  void TearDown() override {
    KRO::setPluginActivationObserver(nullptr, nullptr);
    ViewTest::TearDown();
  }
  Trace trace;
};

TEST_F(PluginActivationTrace, EachBeginAndEndIsToldJustBeforeItRuns) {
  ScriptedPlugin a("A"), b("B");
  const struct Case {
    const char* name;
    ScriptedPlugin* before;  // active before the switch; null: none
    ScriptedPlugin* next;
    std::vector<std::string> events;
  } cases[] = {
      {"the first plugin", nullptr, &a, {"observed A begin", "A begin viewport"}},
      {"another plugin", &a, &b, {"observed A end", "A end 1", "observed B begin", "B begin viewport"}},
      {"the same plugin again", &a, &a, {"observed A end", "A end 1", "observed A begin", "A begin viewport"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KRO::SubFrame fresh(&scene.viewport, hWnd());
    trace.frame = &fresh;
    if (c.before != nullptr) fresh.setActiveFunctionPlugin(c.before);
    takeViewEvents();
    KRO::setPluginActivationObserver(&observe, &trace);
    fresh.setActiveFunctionPlugin(c.next);
    KRO::setPluginActivationObserver(nullptr, nullptr);
    EXPECT_THAT(takeViewEvents(), ElementsAreArray(c.events));
    EXPECT_FALSE(trace.wrong);
    EXPECT_EQ(fresh.getActiveFunctionPlugin(), c.next);
  }
}

TEST_F(PluginActivationTrace, ASubFrameWithoutViewportTellsTheEndAlone) {
  ScriptedPlugin a("A"), b("B");
  KRO::SubFrame bare(nullptr, hWnd());
  bare.setActiveFunctionPlugin(&a);
  takeViewEvents();
  trace.frame = &bare;
  KRO::setPluginActivationObserver(&observe, &trace);
  bare.setActiveFunctionPlugin(&b);
  EXPECT_THAT(takeViewEvents(), ElementsAre("observed A end", "A end 1"));
  EXPECT_FALSE(trace.wrong);
}

TEST_F(PluginActivationTrace, WithoutAnObserverOrWithOneThatThrowsThePluginsAreCalledAsEver) {
  ScriptedPlugin a("A"), b("B");
  for (const KRO::PluginActivationObserver observer : {KRO::PluginActivationObserver(nullptr), &throwing}) {
    frame->setActiveFunctionPlugin(&a);
    takeViewEvents();
    KRO::setPluginActivationObserver(observer, nullptr);
    frame->setActiveFunctionPlugin(&b);
    EXPECT_THAT(takeViewEvents(), ElementsAre("A end 1", "B begin viewport"));
    EXPECT_EQ(frame->getActiveFunctionPlugin(), &b);
  }
}

// The registry runs a command in the active view through the edit state:
// entering it is traced like any switch.
TEST_F(PluginActivationTrace, EnteringTheEditStateIsTracedAsItsPluginsBegin) {
  ScriptedPlugin a("A");
  KRO::_KRO_FRAME_STATE_INFO record{};
  record.plugin = &a;
  record.itemId = 10000;
  ASSERT_EQ(frame->setEditStatePluginInfo(&record), 1);
  takeViewEvents();
  KRO::setPluginActivationObserver(&observe, &trace);
  EXPECT_EQ(frame->setFrameState(KRO::FRAME_STATE_EDIT, 1), 1);
  const std::vector<std::string> events = takeViewEvents();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "observed A begin");
  EXPECT_EQ(events[1], "A begin viewport");
  EXPECT_FALSE(trace.wrong);
}

}  // namespace
