#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Journal.h"
#include "SubFrame.h"
#include "ViewFixture.h"
#include "WindowMsgDispatcher.h"

namespace {

using KRO::Object;
using KRO::ViewRoadStage;
using KRO::ViewRoadStep;
using KROTest::ScriptedInput;
using KROTest::ScriptedPlugin;
using KROTest::ScriptedUI;
using KROTest::TestWindow;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One told step, as the test expects it.
struct Step {
  ViewRoadStage stage;
  // Counts from 1 for UI components, so the fixture's two are 1 and 2; the other stages are
  // expected with 0.
  long position;
  // Compared by address. The expected roads have nullptr here for WindowProcedure and Swallowed,
  // where no plug-in object answers.
  const Object* handler;
  LRESULT result;

  bool operator==(const Step& other) const {
    return stage == other.stage && position == other.position && handler == other.handler && result == other.result;
  }
};

void PrintTo(const Step& step, std::ostream* out) {
  static const char* const names[] = {"UIComponent", "InputController", "FunctionPlugin", "WindowProcedure",
                                      "Swallowed"};
  *out << names[static_cast<int>(step.stage)] << " #" << step.position << " " << step.handler << " -> " << step.result;
}

// Collects the steps of every road while it is installed.
class RoadRecorder {
public:
  RoadRecorder() { KRO::setViewRoadObserver(&RoadRecorder::observe, this); }
  // Clears the observer and does not restore an earlier one, so recorders must not be nested: the
  // end of the inner one would leave the outer one deaf.
  ~RoadRecorder() { KRO::setViewRoadObserver(nullptr, nullptr); }

  std::vector<Step> steps;
  std::vector<ViewRoadStep> raw;
  // Runs inside the observer call, after the step is stored, so a step whose reaction throws or
  // removes the observer is still recorded. When empty, nothing runs.
  std::function<void()> react;

private:
  // Static, because the observer is a plain function with a context pointer; the context is the
  // recorder given at installation, which therefore must stay at its address while installed.
  static void observe(const ViewRoadStep& step, void* context) {
    auto* self = static_cast<RoadRecorder*>(context);
    self->raw.push_back(step);
    self->steps.push_back(Step{step.stage, step.position, step.handler, step.result});
    if (self->react) self->react();
  }
};

class ViewRoadTest : public KROTest::ViewTest {
public:
  void SetUp() override {
    // Must come first: the base sets the frame that the lines below use.
    KROTest::ViewTest::SetUp();
    first = new ScriptedUI(hWnd(), "A");
    second = new ScriptedUI(hWnd(), "B");
    input = new ScriptedInput("Orbit");
    frame->AddInputBase(input);
    frame->setActiveFunctionPlugin(&plugin);
  }

  // Destroyed before the base class's members, yet the frame holds its address. The base TearDown
  // resets the dispatcher before any member is destroyed, so an override here would have to keep
  // calling it.
  ScriptedPlugin plugin{"P"};
  ScriptedUI* first = nullptr;
  ScriptedUI* second = nullptr;
  ScriptedInput* input = nullptr;
};

// Each case scripts the answers, sends one WM_LBUTTONDOWN and compares both the returned value and
// the whole road. The roads are functions because their handlers are the objects of the running
// fixture.
TEST_F(ViewRoadTest, EachStageIsToldWithItsResult) {
  const struct Case {
    const char* name;
    std::function<void(ViewRoadTest&)> arrange;
    LRESULT returned;
    std::function<std::vector<Step>(ViewRoadTest&)> road;
  } cases[] = {
      {"a UI component consumes", [](ViewRoadTest& t) { t.second->answers[WM_LBUTTONDOWN] = 1; }, TestWindow::kAnswer,
       [](ViewRoadTest& t) {
         // The 1 from the second component skips controller and plug-in, but the window procedure
         // still gets the message and its answer is what the sender receives.
         return std::vector<Step>{{ViewRoadStage::UIComponent, 1, t.first, 0},
                                  {ViewRoadStage::UIComponent, 2, t.second, 1},
                                  {ViewRoadStage::WindowProcedure, 0, nullptr, TestWindow::kAnswer}};
       }},
      {"the controller answers, which changes nothing", [](ViewRoadTest& t) { t.input->answer = 1; },
       TestWindow::kAnswer,
       [](ViewRoadTest& t) {
         return std::vector<Step>{{ViewRoadStage::UIComponent, 1, t.first, 0},
                                  {ViewRoadStage::UIComponent, 2, t.second, 0},
                                  {ViewRoadStage::InputController, 0, t.input, 1},
                                  {ViewRoadStage::FunctionPlugin, 0, &t.plugin, 1},
                                  {ViewRoadStage::WindowProcedure, 0, nullptr, TestWindow::kAnswer}};
       }},
      {"the plugin swallows", [](ViewRoadTest& t) { t.plugin.answers[WM_LBUTTONDOWN] = 0; }, 0,
       [](ViewRoadTest& t) {
         // For the plug-in the meaning is reversed: 0 stops the message and 1 lets it pass.
         // Swallowed then takes the place of WindowProcedure, and the sender gets 0.
         return std::vector<Step>{{ViewRoadStage::UIComponent, 1, t.first, 0},
                                  {ViewRoadStage::UIComponent, 2, t.second, 0},
                                  {ViewRoadStage::InputController, 0, t.input, 0},
                                  {ViewRoadStage::FunctionPlugin, 0, &t.plugin, 0},
                                  {ViewRoadStage::Swallowed, 0, nullptr, 0}};
       }},
      {"everything passes on", [](ViewRoadTest& t) { t.first->answers[WM_LBUTTONDOWN] = -1; }, TestWindow::kAnswer,
       [](ViewRoadTest& t) {
         // A nonzero answer alone does not consume: after -1 the second component is still asked.
         return std::vector<Step>{{ViewRoadStage::UIComponent, 1, t.first, -1},
                                  {ViewRoadStage::UIComponent, 2, t.second, 0},
                                  {ViewRoadStage::InputController, 0, t.input, 0},
                                  {ViewRoadStage::FunctionPlugin, 0, &t.plugin, 1},
                                  {ViewRoadStage::WindowProcedure, 0, nullptr, TestWindow::kAnswer}};
       }},
      {"the controller is left out while disabled", [](ViewRoadTest& t) { t.frame->setEnable(false); },
       TestWindow::kAnswer,
       [](ViewRoadTest& t) {
         return std::vector<Step>{{ViewRoadStage::UIComponent, 1, t.first, 0},
                                  {ViewRoadStage::UIComponent, 2, t.second, 0},
                                  {ViewRoadStage::FunctionPlugin, 0, &t.plugin, 1},
                                  {ViewRoadStage::WindowProcedure, 0, nullptr, TestWindow::kAnswer}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so earlier answers must be wiped before arranging. Otherwise
    // the plug-in's 0 from the swallowing case would also end the road of the next one.
    first->answers.clear();
    second->answers.clear();
    input->answer = 0;
    plugin.answers.clear();
    frame->setEnable(true);
    c.arrange(*this);
    RoadRecorder recorder;
    EXPECT_EQ(send(WM_LBUTTONDOWN, 11, 12), c.returned);
    EXPECT_EQ(recorder.steps, c.road(*this));
    for (const ViewRoadStep& step : recorder.raw) {
      EXPECT_EQ(step.hWnd, hWnd());
      EXPECT_EQ(step.message, UINT{WM_LBUTTONDOWN});
      EXPECT_EQ(step.wParam, WPARAM{11});
      EXPECT_EQ(step.lParam, LPARAM{12});
    }
  }
}

// Registering the window anew leaves it with no UI component, controller or plug-in, so a single
// step remains.
TEST_F(ViewRoadTest, RoadWithoutPluginEndsAtTheWindowProcedure) {
  dispatcher->removeWnd(hWnd());
  dispatcher->addWnd(hWnd(), &scene.viewport);
  RoadRecorder recorder;
  send(WM_MOUSEMOVE);
  EXPECT_EQ(recorder.steps, (std::vector<Step>{{ViewRoadStage::WindowProcedure, 0, nullptr, TestWindow::kAnswer}}));
}

TEST_F(ViewRoadTest, WatchingChangesNeitherWhatTheStagesSeeNorTheResults) {
  const UINT messages[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_KEYDOWN, WM_MBUTTONDOWN, WM_SETFOCUS, WM_USER};
  // With these two answers the messages cover a consumed and a swallowed road besides those that
  // pass through.
  second->answers[WM_MOUSEMOVE] = 1;
  plugin.answers[WM_KEYDOWN] = 0;
  auto run = [&] {
    std::vector<LRESULT> results;
    for (UINT message : messages) results.push_back(send(message, 1, 2));
    return results;
  };
  KROTest::takeViewEvents();
  window.clear();
  const std::vector<LRESULT> unwatched = run();
  const std::vector<std::string> unwatchedEvents = KROTest::takeViewEvents();
  const std::size_t unwatchedDeliveries = window.deliveries().size();
  window.clear();
  std::vector<LRESULT> watched;
  {
    RoadRecorder recorder;
    watched = run();
    // Without this check the comparisons below would also hold if the observer were never called.
    EXPECT_FALSE(recorder.steps.empty());
  }
  EXPECT_EQ(watched, unwatched);
  EXPECT_EQ(KROTest::takeViewEvents(), unwatchedEvents);
  EXPECT_EQ(window.deliveries().size(), unwatchedDeliveries);
}

TEST_F(ViewRoadTest, AnObserverThatThrowsIsLoggedAtEachStepAndChangesNothing) {
  const UINT messages[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_KEYDOWN, WM_SETFOCUS, WM_USER};
  second->answers[WM_MOUSEMOVE] = 1;
  plugin.answers[WM_KEYDOWN] = 0;
  struct Outcome {
    std::vector<LRESULT> results;
    std::vector<std::string> events;
    std::vector<UINT> delivered;
    std::vector<Step> steps;
    std::vector<UINT> stepMessages;
  };
  // Each run starts with its own recorder and ends by emptying the events and the window's
  // deliveries, so that outcomes of successive runs can be compared directly.
  auto run = [&](const std::function<void()>& react) {
    Outcome outcome;
    RoadRecorder recorder;
    recorder.react = react;
    for (UINT message : messages) outcome.results.push_back(send(message, 1, 2));
    outcome.events = KROTest::takeViewEvents();
    for (const KROTest::Delivery& delivery : window.deliveries()) outcome.delivered.push_back(delivery.message);
    window.clear();
    outcome.steps = recorder.steps;
    for (const ViewRoadStep& step : recorder.raw) outcome.stepMessages.push_back(step.message);
    return outcome;
  };
  KROTest::takeViewEvents();
  window.clear();
  const Outcome quiet = run(nullptr);
  // The expected log is built from these steps; with none, the cases below would compare empty
  // lists and prove nothing.
  ASSERT_FALSE(quiet.steps.empty());

  const struct Case {
    const char* name;
    std::function<void()> raise;
    const char* logged;
  } cases[] = {
      {"a std::exception", [] { throw std::runtime_error("observer broke"); }, "threw: observer broke"},
      {"an int", [] { throw 7; }, "threw an exception of unknown type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KROTest::Journal journal;
    const Outcome throwing = run(c.raise);
    EXPECT_EQ(throwing.results, quiet.results);
    EXPECT_EQ(throwing.events, quiet.events);
    EXPECT_EQ(throwing.delivered, quiet.delivered);
    EXPECT_EQ(throwing.steps, quiet.steps);  // the steps after a throw are still told
    std::vector<std::string> expected;
    // One log line is due per step, not per message. WM_LBUTTONDOWN passes two components,
    // controller, plug-in and window procedure here, so its line with 0x0201 is expected five
    // times in a row.
    for (UINT message : quiet.stepMessages) {
      char line[160];
      std::snprintf(line, sizeof line, "log the road observer of message 0x%04X of view window %p %s", message,
                    static_cast<void*>(hWnd()), c.logged);
      expected.push_back(line);
    }
    EXPECT_EQ(journal.eventsStartingWith("log "), expected);
  }
}

TEST_F(ViewRoadTest, ObserverThatSwitchesItselfOffIsNotCalledAgain) {
  RoadRecorder recorder;
  // Removes the observer during its own first call. Only the first component's step is recorded,
  // while the message itself still travels on to the window, once, and returns the usual answer.
  recorder.react = [] { KRO::setViewRoadObserver(nullptr, nullptr); };
  EXPECT_EQ(send(WM_LBUTTONDOWN), TestWindow::kAnswer);
  EXPECT_EQ(recorder.steps, (std::vector<Step>{{ViewRoadStage::UIComponent, 1, first, 0}}));
  EXPECT_EQ(window.count(WM_LBUTTONDOWN), 1);
}

// Covers a window that was never registered and one whose registration was removed. The recorder
// is installed before the other window is created, so messages sent during creation must go untold
// as well.
TEST_F(ViewRoadTest, MessagesOfWindowsThatAreNotRegisteredAreNotTold) {
  RoadRecorder recorder;
  TestWindow other;
  SendMessageA(other.handle(), WM_LBUTTONDOWN, 0, 0);
  dispatcher->removeWnd(hWnd());
  send(WM_LBUTTONDOWN);
  EXPECT_THAT(recorder.steps, IsEmpty());
}

}  // namespace
