#include "SubFrame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "InputFactory.h"
#include "Journal.h"
#include "ViewFixture.h"

namespace {

using KRO::CInputBase;
using KRO::SubFrame;
using KROTest::ScriptedInput;
using KROTest::ScriptedPlugin;
using KROTest::ScriptedUI;
using KROTest::takeViewEvents;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using SubFrameTest = KROTest::ViewTest;

const std::string kDown = " _OnMessage " + std::to_string(WM_LBUTTONDOWN) + " 3 4";

// Plug-in objects whose hooks or destructor run a given piece of code (the
// destructor's before the base records "<name> deleted"). The code may
// delete the object itself, so it is copied out before it runs.
struct HookedInput : ScriptedInput {
  using ScriptedInput::ScriptedInput;
  ~HookedInput() override { run(whenDeleted); }
  void onDisActive() override {
    ScriptedInput::onDisActive();
    run(whenDisActive);
  }
  void setParam(HWND hWnd, YAV::SceneManager* sceneManager, YAV::Camera* camera) override {
    ScriptedInput::setParam(hWnd, sceneManager, camera);
    run(whenSetUp);
  }
  static void run(std::function<void()> code) {
    if (code) code();
  }
  std::function<void()> whenDeleted;
  std::function<void()> whenDisActive;
  std::function<void()> whenSetUp;
};

struct HookedUI : ScriptedUI {
  using ScriptedUI::ScriptedUI;
  ~HookedUI() override { HookedInput::run(whenDeleted); }
  std::function<void()> whenDeleted;
};

struct HookedPlugin : ScriptedPlugin {
  using ScriptedPlugin::ScriptedPlugin;
  int end(long reason) override {
    ScriptedPlugin::end(reason);
    HookedInput::run(whenEnded);
    return 1;
  }
  std::function<void()> whenEnded;
};

TEST_F(SubFrameTest, NewSubFrameHoldsItsWindowAndViewportAndNothingElse) {
  EXPECT_EQ(frame->getParentWnd(), hWnd());
  EXPECT_EQ(frame->getFrameViewport(), &scene.viewport);
  EXPECT_EQ(frame->getViewType(), KRO::VIEW_TYPE_NONE);
  EXPECT_TRUE(frame->isEnable());
  EXPECT_EQ(frame->GetActiveInput(), nullptr);
  EXPECT_EQ(frame->getActiveFunctionPlugin(), nullptr);
  EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 3, 4), 0);
}

TEST_F(SubFrameTest, InitilizeReplacesViewportNamesAndTypeAndEntersTheSystemState) {
  ScriptedPlugin plugin("P");
  frame->setActiveFunctionPlugin(&plugin);
  frame->setFrameState(KRO::FRAME_STATE_INTERACT, /*execute=*/0);
  takeViewEvents();

  YAV::Viewport other(&scene.camera, nullptr);
  EXPECT_EQ(frame->initilize(&other, "view-1", "the main view", KRO::VIEW_TYPE_2D), 1);
  EXPECT_EQ(frame->getFrameViewport(), &other);
  EXPECT_EQ(frame->getName(), "view-1");
  EXPECT_EQ(frame->getHandle(), "view-1");
  EXPECT_EQ(frame->getDescription(), "the main view");
  EXPECT_EQ(frame->getViewType(), KRO::VIEW_TYPE_2D);
  EXPECT_EQ(frame->getFrameState(), KRO::FRAME_STATE_SYSTEM);
  EXPECT_EQ(frame->getActiveFunctionPlugin(), &plugin);
  EXPECT_THAT(takeViewEvents(), ElementsAre("P exec |0|0"));
  frame->setEnable(false);
  EXPECT_FALSE(frame->isEnable());
}

TEST_F(SubFrameTest, AddUIBaseGivesOneBasedPositionsAndTakesEachComponentOnce) {
  ScriptedUI* a = new ScriptedUI(nullptr, "A");  // an unregistered window: added by hand
  ScriptedUI* b = new ScriptedUI(nullptr, "B");
  ScriptedUI* c = new ScriptedUI(nullptr, "C");
  EXPECT_EQ(frame->AddUIBase(nullptr), 0);
  EXPECT_EQ(frame->AddUIBase(a), 1);
  EXPECT_EQ(frame->AddUIBase(b), 2);
  EXPECT_EQ(frame->AddUIBase(a), 1);
  EXPECT_EQ(frame->AddUIBase(c), 3);
  frame->MsgProc(WM_LBUTTONDOWN, 3, 4);
  EXPECT_THAT(takeViewEvents(), ElementsAre("A" + kDown, "B" + kDown, "C" + kDown));
}

TEST_F(SubFrameTest, RemoveUIBaseHandsTheComponentBackAndKeepsTheOthersInOrder) {
  ScriptedUI* a = new ScriptedUI(hWnd(), "A");
  ScriptedUI* b = new ScriptedUI(hWnd(), "B");
  new ScriptedUI(hWnd(), "C");
  EXPECT_EQ(frame->RemoveUIBase(b), 1);
  EXPECT_EQ(frame->RemoveUIBase(b), 0);
  frame->MsgProc(WM_LBUTTONDOWN, 3, 4);
  EXPECT_THAT(takeViewEvents(), ElementsAre("A" + kDown, "C" + kDown));
  delete b;  // the caller's again; its destructor finds nothing to remove
  EXPECT_THAT(takeViewEvents(), ElementsAre("B deleted"));
  EXPECT_EQ(frame->AddUIBase(a), 1);
}

// The walk over three components, the first of which answers as given; the
// second answers 0 and the active controller records.
TEST_F(SubFrameTest, ComponentAnsweringMoreThanZeroEndsTheWalk) {
  const struct Case {
    long answer;
    long result;
    std::vector<std::string> events;
  } cases[] = {
      {1, 1, {"A" + kDown}},
      {2, 2, {"A" + kDown}},
      {0, 0, {"A" + kDown, "B" + kDown, "Orbit" + kDown}},
      {-1, 0, {"A" + kDown, "B" + kDown, "Orbit" + kDown}},
  };
  ScriptedUI* a = new ScriptedUI(hWnd(), "A");
  new ScriptedUI(hWnd(), "B");
  frame->AddInputBase(new ScriptedInput("Orbit"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    a->answers[WM_LBUTTONDOWN] = c.answer;
    takeViewEvents();
    EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 3, 4), c.result);
    EXPECT_EQ(takeViewEvents(), c.events);
  }
}

TEST_F(SubFrameTest, ResultIsTheLastComponentAskedEvenWhenNegative) {
  (new ScriptedUI(hWnd(), "A"))->answers[WM_LBUTTONDOWN] = 0;
  (new ScriptedUI(hWnd(), "B"))->answers[WM_LBUTTONDOWN] = -1;
  EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 3, 4), -1);
}

TEST_F(SubFrameTest, DisabledFrameStillAsksComponentsButNotTheController) {
  new ScriptedUI(hWnd(), "A");
  frame->AddInputBase(new ScriptedInput("Orbit"));
  frame->setEnable(false);
  takeViewEvents();
  EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 3, 4), 0);
  EXPECT_THAT(takeViewEvents(), ElementsAre("A" + kDown));
}

TEST_F(SubFrameTest, WithoutComponentsTheControllerGetsEveryMessageAndItsAnswerIsIgnored) {
  auto* orbit = new ScriptedInput("Orbit");
  orbit->answer = 5;
  frame->AddInputBase(orbit);
  takeViewEvents();
  for (UINT message : {UINT{WM_LBUTTONDOWN}, UINT{WM_COMMAND}, UINT{WM_USER + 7}}) {
    EXPECT_EQ(frame->MsgProc(message, 1, 2), 0);
  }
  EXPECT_THAT(takeViewEvents(), ElementsAre("Orbit _OnMessage 513 1 2", "Orbit _OnMessage 273 1 2",
                                            "Orbit _OnMessage " + std::to_string(WM_USER + 7) + " 1 2"));
}

TEST_F(SubFrameTest, HandlersThatChangeTheFrameAreSeenByTheRestOfTheWalk) {
  ScriptedUI* a = new ScriptedUI(hWnd(), "A");
  frame->AddInputBase(new ScriptedInput("Orbit"));
  frame->AddInputBase(new ScriptedInput("Walk"));
  // A appends a component and switches controllers: both changes take part
  // in this very message.
  a->react = [this](unsigned int) {
    if (frame->ExistInputBase("Added")) return;
    new ScriptedUI(hWnd(), "Late");
    frame->AddInputBase(new ScriptedInput("Added"));
    frame->ActiveInputCls("Orbit");
  };
  takeViewEvents();
  frame->MsgProc(WM_LBUTTONDOWN, 3, 4);
  EXPECT_THAT(takeViewEvents(), ElementsAre("A" + kDown, "Walk onDisActive", "Added setParam", "Added onActive",
                                            "Late" + kDown, "Orbit" + kDown));
}

TEST_F(SubFrameTest, FirstControllerIsSetUpWithTheViewAndActivated) {
  auto* orbit = new ScriptedInput("Orbit");
  EXPECT_EQ(frame->AddInputBase(nullptr), 0);
  EXPECT_EQ(frame->AddInputBase(orbit), 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("Orbit setParam", "Orbit onActive"));
  EXPECT_EQ(frame->GetActiveInput(), orbit);
  EXPECT_TRUE(frame->ExistInputBase("Orbit"));
  EXPECT_FALSE(frame->ExistInputBase("orbit"));
  EXPECT_EQ(orbit->getTargetWindowHandle(), hWnd());
  EXPECT_EQ(orbit->getCamera(), &scene.camera);
  EXPECT_EQ(orbit->getSceneManager(), &scene.sceneManager);
}

TEST_F(SubFrameTest, ControllerOfAFrameWithoutViewportOrCameraGetsNullsForWhatIsMissing) {
  YAV::Viewport noCamera(nullptr, &scene.target);
  struct Case {
    const char* name;
    YAV::Viewport* viewport;
  } cases[] = {{"no viewport", nullptr}, {"no camera", &noCamera}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubFrame bare(c.viewport, hWnd());
    auto* input = new ScriptedInput("Orbit");
    bare.AddInputBase(input);
    EXPECT_EQ(input->getTargetWindowHandle(), hWnd());
    EXPECT_EQ(input->getCamera(), nullptr);
    EXPECT_EQ(input->getSceneManager(), nullptr);
  }
}

TEST_F(SubFrameTest, SecondControllerTakesOverAndTheFirstIsToldFirst) {
  auto* orbit = new ScriptedInput("Orbit");
  auto* walk = new ScriptedInput("Walk");
  frame->AddInputBase(orbit);
  takeViewEvents();
  EXPECT_EQ(frame->AddInputBase(walk), 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("Orbit onDisActive", "Walk setParam", "Walk onActive"));
  EXPECT_EQ(frame->GetActiveInput(), walk);
}

TEST_F(SubFrameTest, ControllerOfAHeldClassReactivatesTheHeldOneAndStaysTheCallers) {
  auto* orbit = new ScriptedInput("Orbit");
  frame->AddInputBase(orbit);
  frame->AddInputBase(new ScriptedInput("Walk"));
  takeViewEvents();

  ScriptedInput second("Orbit");
  EXPECT_EQ(frame->AddInputBase(&second), 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("Walk onDisActive", "Orbit onActive"));
  EXPECT_EQ(frame->GetActiveInput(), orbit);

  EXPECT_EQ(frame->AddInputBase(orbit), 1);  // the active one again
  EXPECT_THAT(takeViewEvents(), ElementsAre("Orbit onDisActive", "Orbit onActive"));
}

TEST_F(SubFrameTest, RemovingTheActiveControllerActivatesTheSmallestClassNameSilently) {
  frame->AddInputBase(new ScriptedInput("b-Walk"));
  frame->AddInputBase(new ScriptedInput("a-Orbit"));
  frame->AddInputBase(new ScriptedInput("c-Fly"));
  takeViewEvents();

  EXPECT_EQ(frame->RemoveInputBase("c-Fly"), 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("c-Fly deleted"));
  EXPECT_EQ(frame->GetActiveInput()->getClassName(), "a-Orbit");

  EXPECT_EQ(frame->RemoveInputBase("b-Walk"), 1);  // not the active one
  EXPECT_EQ(frame->GetActiveInput()->getClassName(), "a-Orbit");
  EXPECT_EQ(frame->RemoveInputBase("a-Orbit"), 1);
  EXPECT_EQ(frame->GetActiveInput(), nullptr);
  EXPECT_EQ(frame->RemoveInputBase("a-Orbit"), 0);
  EXPECT_THAT(takeViewEvents(), ElementsAre("b-Walk deleted", "a-Orbit deleted"));
}

TEST_F(SubFrameTest, RemovingAControllerByItsOwnClassNameIsSafe) {
  auto* orbit = new ScriptedInput("Orbit");
  frame->AddInputBase(orbit);
  EXPECT_EQ(frame->RemoveInputBase(orbit->getClassName()), 1);
  EXPECT_FALSE(frame->ExistInputBase("Orbit"));
}

TEST_F(SubFrameTest, RemoveAllInputClsDeletesInClassNameOrderWithoutHooks) {
  frame->AddInputBase(new ScriptedInput("Walk"));
  frame->AddInputBase(new ScriptedInput("Fly"));
  frame->AddInputBase(new ScriptedInput("Orbit"));
  takeViewEvents();
  EXPECT_EQ(frame->RemoveAllInputCls(), 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("Fly deleted", "Orbit deleted", "Walk deleted"));
  EXPECT_EQ(frame->GetActiveInput(), nullptr);
  EXPECT_FALSE(frame->ExistInputBase("Fly"));
}

// Makes ScriptedInputs of the class `made` while claiming the class `claimed`.
class ScriptedFactory : public KRO::InputFactory {
public:
  ScriptedFactory(const std::string& guid, const std::string& claimed, const std::string& made)
      : KRO::InputFactory("scripted", guid, claimed), m_made(made) {}
  CInputBase* createObject(const std::string&) override {
    if (throws) throw std::runtime_error("factory broke");
    if (whenCreating) whenCreating();
    return new ScriptedInput(m_made);
  }
  void destroyObject(CInputBase* object) override { delete object; }
  bool throws = false;
  std::function<void()> whenCreating;

private:
  std::string m_made;
};

TEST_F(SubFrameTest, ActiveInputClsSwitchesToAHeldClassWithoutHooks) {
  auto* orbit = new ScriptedInput("Orbit");
  frame->AddInputBase(orbit);
  frame->AddInputBase(new ScriptedInput("Walk"));
  takeViewEvents();
  EXPECT_EQ(frame->ActiveInputCls("Orbit"), 1);
  EXPECT_EQ(frame->GetActiveInput(), orbit);
  EXPECT_THAT(takeViewEvents(), IsEmpty());
}

TEST_F(SubFrameTest, ActiveInputClsCreatesAClassItDoesNotHoldThroughItsFactory) {
  ScriptedFactory factory("{fly}", "Fly", "Fly");
  frame->AddInputBase(new ScriptedInput("Orbit"));
  takeViewEvents();
  EXPECT_EQ(frame->ActiveInputCls("Fly"), 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("Orbit onDisActive", "Fly setParam", "Fly onActive"));
  EXPECT_EQ(frame->GetActiveInput()->getClassName(), "Fly");
}

TEST_F(SubFrameTest, ActiveInputClsWithoutAFactoryChangesNothing) {
  auto* orbit = new ScriptedInput("Orbit");
  frame->AddInputBase(orbit);
  takeViewEvents();
  EXPECT_EQ(frame->ActiveInputCls("Nobody"), 0);
  EXPECT_EQ(frame->GetActiveInput(), orbit);
  EXPECT_THAT(takeViewEvents(), IsEmpty());
}

TEST_F(SubFrameTest, ControllerCreatedForAClassAlreadyHeldUnderItsRealNameIsDeleted) {
  ScriptedFactory liar("{liar}", "Fast", "Orbit");  // says "Fast", makes "Orbit"
  auto* orbit = new ScriptedInput("Orbit");
  frame->AddInputBase(orbit);
  frame->AddInputBase(new ScriptedInput("Walk"));
  takeViewEvents();
  EXPECT_EQ(frame->ActiveInputCls("Fast"), 1);
  EXPECT_EQ(frame->GetActiveInput(), orbit);
  EXPECT_THAT(takeViewEvents(), ElementsAre("Walk onDisActive", "Orbit onActive", "Orbit deleted"));
}

TEST_F(SubFrameTest, SetActiveFunctionPluginEndsThePreviousAndBeginsTheNewWithTheViewport) {
  ScriptedPlugin p("P");
  ScriptedPlugin q("Q");
  frame->setActiveFunctionPlugin(nullptr);
  EXPECT_EQ(frame->getActiveFunctionPlugin(), nullptr);
  frame->setActiveFunctionPlugin(&p);
  frame->setActiveFunctionPlugin(&q);
  frame->setActiveFunctionPlugin(&q);
  frame->setActiveFunctionPlugin(nullptr);
  EXPECT_EQ(frame->getActiveFunctionPlugin(), &q);
  EXPECT_THAT(takeViewEvents(),
              ElementsAre("P begin viewport", "P end 1", "Q begin viewport", "Q end 1", "Q begin viewport"));
}

TEST_F(SubFrameTest, BeginGetsTheViewportPointerAndAFrameWithoutViewportBeginsNothing) {
  struct BeginProbe : ScriptedPlugin {
    BeginProbe() : ScriptedPlugin("B") {}
    int begin(long viewport) override {
      received = viewport;
      return ScriptedPlugin::begin(viewport);
    }
    long received = 0;
  } probe;
  frame->setActiveFunctionPlugin(&probe);
  EXPECT_EQ(reinterpret_cast<YAV::Viewport*>(probe.received), &scene.viewport);

  SubFrame bare(nullptr, hWnd());
  ScriptedPlugin p("P");
  bare.setActiveFunctionPlugin(&p);
  bare.setActiveFunctionPlugin(&probe);
  takeViewEvents();
  bare.setActiveFunctionPlugin(&p);
  EXPECT_THAT(takeViewEvents(), ElementsAre("B end 1"));
  EXPECT_EQ(bare.getActiveFunctionPlugin(), &p);
}

TEST_F(SubFrameTest, DestructionDeletesComponentsLastFirstThenControllersAndTellsNoPlugin) {
  ScriptedPlugin plugin("P");
  SubFrame* own = new SubFrame(&scene.viewport, hWnd());
  own->AddUIBase(new ScriptedUI(nullptr, "A"));
  own->AddUIBase(new ScriptedUI(nullptr, "B"));
  own->AddInputBase(new ScriptedInput("Walk"));
  own->AddInputBase(new ScriptedInput("Orbit"));
  own->setActiveFunctionPlugin(&plugin);
  takeViewEvents();
  delete own;
  EXPECT_THAT(takeViewEvents(), ElementsAre("B deleted", "A deleted", "Orbit deleted", "Walk deleted"));
}

// A component that deletes another one, components that take themselves out
// in their destructors, and one that cannot (it was handed in for another
// window): each is deleted once, whatever the list does meanwhile.
TEST_F(SubFrameTest, RemoveAllUIBaseDeletesEachComponentOnceWhateverTheirDestructorsDo) {
  struct Chained : ScriptedUI {
    Chained(HWND hWnd, std::string name, ScriptedUI* victim) : ScriptedUI(hWnd, std::move(name)), victim(victim) {}
    ~Chained() override { delete victim; }
    ScriptedUI* victim;
  };
  ScriptedUI* a = new ScriptedUI(hWnd(), "A");
  new Chained(hWnd(), "C", a);
  frame->AddUIBase(new ScriptedUI(nullptr, "stray"));
  new ScriptedUI(hWnd(), "B");
  takeViewEvents();
  EXPECT_EQ(frame->RemoveAllUIBase(), 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("B deleted", "stray deleted", "A deleted", "C deleted"));
  EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 0, 0), 0);
  EXPECT_THAT(takeViewEvents(), IsEmpty());
}

// What plug-in code throws stops at the sub-frame: logged, and counted as the
// base class's answer.
TEST_F(SubFrameTest, ExceptionsOfHandlersAndHooksAreLoggedAndTheWorkGoesOn) {
  KROTest::Journal journal;
  struct Throwing : ScriptedInput {
    Throwing() : ScriptedInput("Broken") {}
    void onActive() override { throw std::runtime_error("no activation"); }
  };
  ScriptedUI* a = new ScriptedUI(hWnd(), "A");
  a->setClassName("BrokenUI");
  a->react = [](unsigned int) { throw std::runtime_error("no message"); };
  new ScriptedUI(hWnd(), "B");
  auto* broken = new Throwing;
  EXPECT_EQ(frame->AddInputBase(broken), 1);
  EXPECT_EQ(frame->GetActiveInput(), broken);

  struct ThrowingPlugin : ScriptedPlugin {
    ThrowingPlugin() : ScriptedPlugin("TP") {}
    int begin(long) override { throw std::runtime_error("no begin"); }
  } plugin;
  frame->setActiveFunctionPlugin(&plugin);
  EXPECT_EQ(frame->getActiveFunctionPlugin(), &plugin);

  ScriptedFactory factory("{bad}", "Bad", "Bad");
  factory.throws = true;
  EXPECT_EQ(frame->ActiveInputCls("Bad"), 0);

  takeViewEvents();
  EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 3, 4), 0);
  EXPECT_THAT(takeViewEvents(), ElementsAre("A" + kDown, "B" + kDown, "Broken" + kDown));
  EXPECT_THAT(journal.eventsStartingWith("log "),
              ElementsAre("log onActive of input controller Broken threw: no activation",
                          "log begin of function plugin TP threw: no begin",
                          "log createObject of input factory {bad} threw: factory broke",
                          "log _OnMessage of UI component BrokenUI threw: no message"));
}

// A handler or hook may delete its own object and throw: the report names
// no object that is gone.
TEST_F(SubFrameTest, ObjectThatDeletesItselfAndThrowsIsLoggedWithoutBeingRead) {
  KROTest::Journal journal;
  struct Vanishing : ScriptedUI {
    explicit Vanishing(HWND hWnd) : ScriptedUI(hWnd, "V") {}
    long _OnMessage(unsigned int, unsigned int, long) override {
      delete this;
      throw std::runtime_error("gone");
    }
  };
  struct Leaving : ScriptedInput {
    explicit Leaving(SubFrame* frame) : ScriptedInput("Leaving"), frame(frame) {}
    void onDisActive() override {
      SubFrame* own = frame;
      own->RemoveInputBase("Leaving");  // deletes this
      throw std::runtime_error("no more");
    }
    SubFrame* frame;
  };
  new ScriptedUI(hWnd(), "B");
  new Vanishing(hWnd());
  frame->AddInputBase(new Leaving(frame));
  takeViewEvents();

  EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 3, 4), 0);
  auto* orbit = new ScriptedInput("Orbit");
  EXPECT_EQ(frame->AddInputBase(orbit), 1);
  EXPECT_EQ(frame->GetActiveInput(), orbit);
  EXPECT_THAT(takeViewEvents(), ElementsAre("B" + kDown, "V deleted", "Leaving" + kDown, "Leaving deleted",
                                            "Orbit setParam", "Orbit onActive"));
  EXPECT_THAT(journal.eventsStartingWith("log "),
              ElementsAre("log _OnMessage of UI component that deleted itself meanwhile threw: gone",
                          "log onDisActive of input controller that deleted itself meanwhile threw: no more"));
}

TEST_F(SubFrameTest, NewControllerThatTakesItselfOutWhileBeingSetUpIsNotActivated) {
  auto* orbit = new ScriptedInput("Orbit");
  frame->AddInputBase(orbit);
  auto* leaving = new HookedInput("Leaving");
  leaving->whenSetUp = [this] { frame->RemoveInputBase("Leaving"); };
  takeViewEvents();
  EXPECT_EQ(frame->AddInputBase(leaving), 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("Orbit onDisActive", "Leaving setParam", "Leaving deleted"));
  EXPECT_FALSE(frame->ExistInputBase("Leaving"));
  EXPECT_EQ(frame->GetActiveInput(), orbit);
}

// A's destructor adds B, which becomes active and is deleted next; C's
// destructor then adds D, which must not find the deleted B active.
TEST_F(SubFrameTest, ControllersThatDestructorsAddAreDeletedAsWellAndNoneStaysActive) {
  auto* a = new HookedInput("A");
  a->whenDeleted = [this] { frame->AddInputBase(new ScriptedInput("B")); };
  auto* c = new HookedInput("C");
  c->whenDeleted = [this] { frame->AddInputBase(new ScriptedInput("D")); };
  frame->AddInputBase(a);
  frame->AddInputBase(c);
  takeViewEvents();
  EXPECT_EQ(frame->RemoveAllInputCls(), 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("B setParam", "B onActive", "A deleted", "B deleted", "D setParam",
                                            "D onActive", "C deleted", "D deleted"));
  EXPECT_EQ(frame->GetActiveInput(), nullptr);
  for (const char* name : {"A", "B", "C", "D"}) EXPECT_FALSE(frame->ExistInputBase(name)) << name;
}

TEST_F(SubFrameTest, RemoveAllUIBaseAlsoDeletesTheComponentsThatDestructorsAdd) {
  auto* a = new HookedUI(hWnd(), "A");
  a->whenDeleted = [this] { new ScriptedUI(hWnd(), "Late"); };
  new ScriptedUI(hWnd(), "B");
  takeViewEvents();
  EXPECT_EQ(frame->RemoveAllUIBase(), 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("B deleted", "A deleted", "Late deleted"));
  EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 3, 4), 0);
  EXPECT_THAT(takeViewEvents(), IsEmpty());
}

TEST_F(SubFrameTest, RemoveAllUIBaseDeletesManyComponentsLastFirstEachOnce) {
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) new ScriptedUI(hWnd(), "U" + std::to_string(i));
  for (int i = 299; i >= 0; --i) expected.push_back("U" + std::to_string(i) + " deleted");
  takeViewEvents();
  EXPECT_EQ(frame->RemoveAllUIBase(), 1);
  EXPECT_EQ(takeViewEvents(), expected);
  EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 3, 4), 0);
  EXPECT_THAT(takeViewEvents(), IsEmpty());
}

// A component that its own destructor, or the destructor of a component
// that another walk deletes meanwhile, puts back into the list it was just
// taken out of: it still leaves that list as it dies, and is deleted once.
TEST_F(SubFrameTest, AComponentPutBackWhileRemoveAllUIBaseDeletesItLeavesTheListAsItDies) {
  struct Case {
    const char* what;
    bool byAnotherWalk;
  } const cases[] = {{"its own destructor", false}, {"a destructor in a walk of another sub-frame", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SubFrame other(&scene.viewport, hWnd());
    auto* a = new HookedUI(hWnd(), "A");
    new ScriptedUI(hWnd(), "B");
    if (c.byAnotherWalk) {
      auto* helper = new HookedUI(nullptr, "H");
      other.AddUIBase(helper);
      helper->whenDeleted = [this, a] { frame->AddUIBase(a); };
      a->whenDeleted = [&other] { other.RemoveAllUIBase(); };
    } else {
      a->whenDeleted = [this, a] { frame->AddUIBase(a); };
    }
    takeViewEvents();
    EXPECT_EQ(frame->RemoveAllUIBase(), 1);
    if (c.byAnotherWalk) {
      EXPECT_THAT(takeViewEvents(), ElementsAre("B deleted", "H deleted", "A deleted"));
    } else {
      EXPECT_THAT(takeViewEvents(), ElementsAre("B deleted", "A deleted"));
    }
    EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 3, 4), 0);
    EXPECT_THAT(takeViewEvents(), IsEmpty());
  }
}

// Plug-in code that the sub-frame calls removes the window, which deletes
// the sub-frame in the middle of the operation: the operation ends there and
// every object is deleted once.
TEST_F(SubFrameTest, PlugInCodeThatRemovesTheWindowEndsTheOperation) {
  KRO::WindowMsgDispatcher& views = *dispatcher;
  const HWND view = hWnd();
  const auto removeView = [&views, view] { views.removeWnd(view); };
  HookedPlugin ending("E");
  ending.whenEnded = removeView;
  ScriptedPlugin next("N");
  ScriptedFactory factory("{made}", "Made", "Made");
  ScriptedInput caller("New");  // stays the caller's when the window goes first

  struct Case {
    const char* name;
    std::function<long(SubFrame&)> run;
    long result;
    std::vector<std::string> events;
  } cases[] = {
      {"end() of the plugin replaced by setActiveFunctionPlugin",
       [&](SubFrame& f) {
         f.setActiveFunctionPlugin(&ending);
         takeViewEvents();
         f.setActiveFunctionPlugin(&next);
         return 1L;
       },
       1,
       {"E end 1"}},
      {"end() of the plugin replaced by setFrameState",
       [&](SubFrame& f) {
         f.setActiveFunctionPlugin(&ending);
         KRO::_KRO_FRAME_STATE_INFO edit;
         edit.plugin = &next;
         f.setEditStatePluginInfo(&edit);
         takeViewEvents();
         return static_cast<long>(f.setFrameState(KRO::FRAME_STATE_EDIT, /*execute=*/1));
       },
       1,
       {"E end 1"}},
      {"onDisActive() of the active controller, in AddInputBase",
       [&](SubFrame& f) {
         auto* active = new HookedInput("Active");
         active->whenDisActive = removeView;
         f.AddInputBase(active);
         takeViewEvents();
         return f.AddInputBase(&caller);
       },
       0,
       {"Active onDisActive", "Active deleted"}},
      {"setParam() of the new controller, in AddInputBase",
       [&](SubFrame& f) {
         auto* added = new HookedInput("Added");
         added->whenSetUp = removeView;
         return f.AddInputBase(added);
       },
       1,
       {"Added setParam", "Added deleted"}},
      {"the destructor of a controller, in RemoveInputBase",
       [&](SubFrame& f) {
         auto* leaving = new HookedInput("Leaving");
         leaving->whenDeleted = removeView;
         f.AddInputBase(leaving);
         f.AddInputBase(new ScriptedInput("Other"));
         takeViewEvents();
         return f.RemoveInputBase("Leaving");
       },
       1,
       {"Other deleted", "Leaving deleted"}},
      {"the destructor of a controller, in RemoveAllInputCls",
       [&](SubFrame& f) {
         auto* first = new HookedInput("First");
         first->whenDeleted = removeView;
         f.AddInputBase(first);
         f.AddInputBase(new ScriptedInput("Second"));
         takeViewEvents();
         return f.RemoveAllInputCls();
       },
       1,
       {"Second deleted", "First deleted"}},
      {"the factory, in ActiveInputCls",
       [&](SubFrame& f) {
         factory.whenCreating = removeView;
         return f.ActiveInputCls("Made");
       },
       0,
       {"Made deleted"}},
      {"the destructor of a component, in RemoveAllUIBase",
       [&](SubFrame& f) {
         new ScriptedUI(view, "B");
         new ScriptedUI(view, "C");
         (new HookedUI(view, "A"))->whenDeleted = removeView;  // last, so deleted first
         takeViewEvents();
         return f.RemoveAllUIBase();
       },
       1,
       {"C deleted", "B deleted", "A deleted"}},
  };
  views.removeWnd(view);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(views.addWnd(view, &scene.viewport), 1);
    SubFrame& f = *views.getSubFrame(view);
    takeViewEvents();
    EXPECT_EQ(c.run(f), c.result);
    EXPECT_EQ(views.getSubFrame(view), nullptr);
    EXPECT_EQ(takeViewEvents(), c.events);
    factory.whenCreating = nullptr;
  }
  EXPECT_EQ(ending.getHandle(), "E");  // neither plugin was deleted
}

}  // namespace
