/*
 * Checks how a UI component gets its window messages and how it enters and leaves the sub-frame of
 * its window. A component built on a window that the dispatcher knows joins that window's
 * sub-frame, and from then on a message sent with SendMessageA reaches it through the dispatcher
 * and _OnMessage. RecordingUI writes its handler calls and its deletion into one shared event
 * list, which takeViewEvents() hands out and empties, so a test clears the list before the step it
 * wants to see. Components made with new and not deleted by a test belong to the sub-frame, which
 * deletes them when the window is removed.
 */
#include "UIBase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SubFrame.h"
#include "ViewScene.h"
#include "WindowMsgDispatcher.h"

namespace {

using KRO::CUIBase;
using KRO::SubFrame;
using KRO::WindowMsgDispatcher;
using KROTest::ScriptedInput;
using KROTest::ScriptedPlugin;
using KROTest::takeViewEvents;
using KROTest::TestScene;
using KROTest::TestWindow;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every handler records "<name> <handler> <wParam> <lParam>" and answers with
// its own number, so that a result passed through _OnMessage shows.
class RecordingUI : public CUIBase {
public:
  RecordingUI(HWND hWnd, std::string name) : CUIBase(hWnd), m_name(std::move(name)) {}
  // Copies the name along with the CUIBase part, so a copy logs under the same name as its
  // original.
  RecordingUI(const RecordingUI& other) = default;
  // The logged deletion lets a test see the order of deletions, and a second deletion would show
  // as a second entry.
  ~RecordingUI() override { KROTest::viewEvents().push_back(m_name + " deleted"); }

  long onLButtonDown(unsigned int w, long l) override { return record("onLButtonDown", 4, w, l); }
  long onLButtonUp(unsigned int w, long l) override { return record("onLButtonUp", 5, w, l); }
  long onRButtonUp(unsigned int w, long l) override { return record("onRButtonUp", 6, w, l); }
  long onMouseMove(unsigned int w, long l) override { return record("onMouseMove", 7, w, l); }
  long onKeyDown(unsigned int w, long l) override { return record("onKeyDown", 8, w, l); }
  long onMouseWheel(unsigned int w, long l) override { return record("onMouseWheel", 9, w, l); }
  // The negative answer matters: a component answering -10 has not consumed the message, so the
  // next one gets it too. Tests of the order of components send this message, while the 4 of
  // onLButtonDown would stop at the first component.
  long onRButtonDblClk(unsigned int w, long l) override { return record("onRButtonDblClk", -10, w, l); }
  long onRButtonDown(unsigned int w, long l) override { return record("onRButtonDown", 11, w, l); }
  long onLButtonDblClk(unsigned int w, long l) override { return record("onLButtonDblClk", 12, w, l); }
  long onCommond(unsigned int w, long l) override { return record("onCommond", 13, w, l); }

  HWND window() const { return m_hWnd; }
  const std::string& uiText() const { return m_uiText; }

private:
  // std::to_string keeps the signs of the parameters: a w of 0xFFFFFFFF reads 4294967295 and an l
  // of -2 reads -2.
  long record(const char* handler, long answer, unsigned int w, long l) {
    KROTest::viewEvents().push_back(m_name + " " + handler + " " + std::to_string(w) + " " + std::to_string(l));
    return answer;
  }
  std::string m_name;
};

TEST(CUIBase, OnMessageCallsTheOneHandlerOfEachMessageAndReturnsItsAnswer) {
  const struct Case {
    UINT message;
    const char* handler;
    long answer;
  } cases[] = {
      {WM_KEYDOWN, "onKeyDown", 8},
      {WM_COMMAND, "onCommond", 13},
      {WM_MOUSEMOVE, "onMouseMove", 7},
      {WM_LBUTTONDOWN, "onLButtonDown", 4},
      {WM_LBUTTONUP, "onLButtonUp", 5},
      {WM_LBUTTONDBLCLK, "onLButtonDblClk", 12},
      {WM_RBUTTONDOWN, "onRButtonDown", 11},
      {WM_RBUTTONUP, "onRButtonUp", 6},
      {WM_RBUTTONDBLCLK, "onRButtonDblClk", -10},
      {WM_MOUSEWHEEL, "onMouseWheel", 9},
  };
  // No window is needed, since the test calls _OnMessage itself instead of sending a message.
  RecordingUI ui(nullptr, "U");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    // Drops what the earlier case logged; the check below then sees the events of this message
    // alone.
    takeViewEvents();
    // The extreme parameters show a wrong conversion on the way to the handler, such as a sign
    // lost or gained.
    EXPECT_EQ(ui._OnMessage(c.message, 0xFFFFFFFFu, -2), c.answer);
    // ElementsAre wants exactly one event, so a second handler called for the same message fails
    // here as well.
    EXPECT_THAT(takeViewEvents(), ElementsAre(std::string("U ") + c.handler + " 4294967295 -2"));
  }
}

TEST(CUIBase, MessagesWithoutHandlerGive0AndCallNothing) {
  RecordingUI ui(nullptr, "U");
  takeViewEvents();
  // A loop over a braced list needs one element type; UINT{...} gives it and refuses a constant
  // that does not fit.
  for (UINT message : {UINT{WM_KEYUP}, UINT{WM_MBUTTONDOWN}, UINT{WM_MBUTTONUP}, UINT{WM_MBUTTONDBLCLK}, UINT{WM_SIZE},
                       UINT{WM_CHAR}, UINT{WM_USER}}) {
    EXPECT_EQ(ui._OnMessage(message, 1, 2), 0);
  }
  EXPECT_THAT(takeViewEvents(), IsEmpty());
}

TEST(CUIBase, EveryBaseHandlerAnswers0) {
  CUIBase ui(nullptr);
  for (UINT message : {UINT{WM_KEYDOWN}, UINT{WM_COMMAND}, UINT{WM_MOUSEMOVE}, UINT{WM_LBUTTONDOWN}, UINT{WM_LBUTTONUP},
                       UINT{WM_LBUTTONDBLCLK}, UINT{WM_RBUTTONDOWN}, UINT{WM_RBUTTONUP}, UINT{WM_RBUTTONDBLCLK},
                       UINT{WM_MOUSEWHEEL}}) {
    EXPECT_EQ(ui._OnMessage(message, 1, 2), 0);
  }
}

TEST(CUIBase, KeepsItsWindowAndAnEmptyTextAndIsADefaultObject) {
  // The value names no real window. The test just compares it and sends it nothing.
  const HWND window = reinterpret_cast<HWND>(0x40);
  RecordingUI ui(window, "U");
  EXPECT_EQ(ui.window(), window);
  EXPECT_EQ(ui.uiText(), "");
  EXPECT_EQ(ui.getClassName(), "");
  EXPECT_EQ(ui.getIndex(), -1);
}

// A registered window with a dispatcher; the dispatcher goes first at the end.
class CUIBaseInAView : public ::testing::Test {
public:
  CUIBaseInAView() : scene(window.handle()), dispatcher(std::make_unique<WindowMsgDispatcher>()) {}
  void SetUp() override {
    // A failed ASSERT returns from the function, which a constructor does not allow; therefore the
    // window is registered here.
    ASSERT_EQ(dispatcher->addWnd(window.handle(), &scene.viewport), 1);
    // Borrowed from the dispatcher: the pointer is good until the window is removed or the
    // dispatcher goes.
    frame = dispatcher->getSubFrame(window.handle());
    takeViewEvents();
  }
  void TearDown() override {
    // The dispatcher must go while the window and the scene it was given still exist. Deletions
    // logged on the way are then cleared, so that they do not show up in the next test.
    dispatcher.reset();
    takeViewEvents();
  }
  LRESULT click() { return SendMessageA(window.handle(), WM_LBUTTONDOWN, 1, 2); }

  // Members are built in this order and destroyed in reverse; the scene is built from the handle
  // of the window and so has to follow it.
  TestWindow window;
  TestScene scene;
  std::unique_ptr<WindowMsgDispatcher> dispatcher;
  SubFrame* frame = nullptr;
};

TEST_F(CUIBaseInAView, ComponentsJoinTheirWindowInTheOrderOfConstruction) {
  RecordingUI* first = new RecordingUI(window.handle(), "first");
  new RecordingUI(window.handle(), "second");
  // Adding a component twice answers 1 and leaves a single entry, since the events below show
  // "first" once.
  EXPECT_EQ(frame->AddUIBase(first), 1);                  // already there
  SendMessageA(window.handle(), WM_RBUTTONDBLCLK, 1, 2);  // both answer -10: not consumed
  EXPECT_THAT(takeViewEvents(), ElementsAre("first onRButtonDblClk 1 2", "second onRButtonDblClk 1 2"));
}

TEST_F(CUIBaseInAView, DestroyedComponentLeavesItsWindowAndTheOthersKeepTheirOrder) {
  new RecordingUI(window.handle(), "a");
  RecordingUI* b = new RecordingUI(window.handle(), "b");
  new RecordingUI(window.handle(), "c");
  // The destructor takes b out of the list; otherwise the message below would be sent to a deleted
  // object.
  delete b;
  SendMessageA(window.handle(), WM_RBUTTONDBLCLK, 1, 2);
  EXPECT_THAT(takeViewEvents(), ElementsAre("b deleted", "a onRButtonDblClk 1 2", "c onRButtonDblClk 1 2"));
}

TEST_F(CUIBaseInAView, ConsumingComponentKeepsTheClickFromControllerAndPlugin) {
  new RecordingUI(window.handle(), "u");  // onLButtonDown answers 4
  frame->AddInputBase(new ScriptedInput("Orbit"));
  ScriptedPlugin plugin("P");
  frame->setActiveFunctionPlugin(&plugin);
  // Clears whatever adding the controller and the plugin logged, so that any call of them during
  // the click would stand out.
  takeViewEvents();
  // Consuming stops the controller and the plugin but not the window procedure, whose answer still
  // comes back to the sender.
  EXPECT_EQ(click(), TestWindow::kAnswer);
  EXPECT_THAT(takeViewEvents(), ElementsAre("u onLButtonDown 1 2"));
}

TEST_F(CUIBaseInAView, ComponentOfAnUnregisteredWindowLeavesNoTrace) {
  // A real window that is not passed to addWnd, so there is no sub-frame for the component to
  // join.
  TestWindow other;
  {
    RecordingUI stray(other.handle(), "stray");
    EXPECT_EQ(SendMessageA(window.handle(), WM_LBUTTONDOWN, 1, 2), TestWindow::kAnswer);
    EXPECT_EQ(SendMessageA(other.handle(), WM_LBUTTONDOWN, 1, 2), TestWindow::kAnswer);
  }
  // No handler of the component is logged, so neither of the two messages reached it.
  EXPECT_THAT(takeViewEvents(), ElementsAre("stray deleted"));
  EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 1, 2), 0);
}

TEST_F(CUIBaseInAView, CopyIsNotRegisteredAndItsDestructionChangesNothing) {
  RecordingUI* original = new RecordingUI(window.handle(), "u");
  {
    RecordingUI copy(*original);
    EXPECT_EQ(copy.window(), window.handle());
  }
  // Drops the "u deleted" that the copy logged under the shared name. The click then shows that
  // the original is still listed, and listed once.
  takeViewEvents();
  click();
  EXPECT_THAT(takeViewEvents(), ElementsAre("u onLButtonDown 1 2"));
}

TEST(CUIBaseWithoutDispatcher, ComponentMadeBeforeTheDispatcherStaysUnregistered) {
  TestWindow window;
  TestScene scene(window.handle());
  // With no dispatcher in place there is no sub-frame to take ownership, so the test has to delete
  // this component itself.
  RecordingUI* early = new RecordingUI(window.handle(), "early");
  {
    WindowMsgDispatcher dispatcher;
    dispatcher.addWnd(window.handle(), &scene.viewport);
    takeViewEvents();
    SendMessageA(window.handle(), WM_LBUTTONDOWN, 1, 2);
    EXPECT_THAT(takeViewEvents(), IsEmpty());
  }
  // The dispatcher is gone by now, so the destructor has to manage without one.
  delete early;
  EXPECT_THAT(takeViewEvents(), ElementsAre("early deleted"));
}

// While removeWnd deletes the sub-frame its window is no longer registered;
// a component that a destructor deletes meanwhile still leaves the list, so
// the sub-frame does not delete it a second time.
TEST_F(CUIBaseInAView, ComponentDeletedByAnotherWhileTheWindowIsRemovedIsDeletedOnce) {
  struct Deleting : RecordingUI {
    Deleting(HWND hWnd, CUIBase* victim) : RecordingUI(hWnd, "deleting"), victim(victim) {}
    // The body of this destructor runs before that of RecordingUI, which is why "victim deleted"
    // is logged ahead of "deleting deleted".
    ~Deleting() override { delete victim; }
    CUIBase* victim;
  };
  RecordingUI* victim = new RecordingUI(window.handle(), "victim");
  new RecordingUI(window.handle(), "other");
  new Deleting(window.handle(), victim);  // deleted first: the last one
  dispatcher->removeWnd(window.handle());
  // The list was victim, other, deleting and is deleted from its end. The last one takes the
  // victim along, so just "other" is left to delete.
  EXPECT_THAT(takeViewEvents(), ElementsAre("victim deleted", "deleting deleted", "other deleted"));
  EXPECT_EQ(dispatcher->getSubFrame(window.handle()), nullptr);
}

// A destructor that runs while removeWnd deletes the sub-frame registers the
// window again and hands a component that the old sub-frame still lists to
// the new one: the new sub-frame owns it from then on, so the old one does
// not delete it, and removing the window again deletes it once.
TEST_F(CUIBaseInAView, ComponentHandedToANewSubFrameOfItsWindowWhileTheOldGoesIsDeletedOnce) {
  struct Handing : RecordingUI {
    Handing(HWND hWnd, CUIBase* handed, WindowMsgDispatcher& d, YAV::Viewport* viewport)
        : RecordingUI(hWnd, "handing"), handed(handed), d(d), viewport(viewport) {}
    ~Handing() override {
      // This works because the window is already unregistered when the old sub-frame deletes its
      // components; the call makes a new sub-frame for the same window.
      d.addWnd(m_hWnd, viewport);
      if (SubFrame* next = d.getSubFrame(m_hWnd)) next->AddUIBase(handed);
    }
    CUIBase* handed;
    WindowMsgDispatcher& d;
    YAV::Viewport* viewport;
  };
  RecordingUI* handed = new RecordingUI(window.handle(), "handed");
  new Handing(window.handle(), handed, *dispatcher, &scene.viewport);  // deleted first: the last one
  dispatcher->removeWnd(window.handle());
  // "handed" is missing here although the old sub-frame listed it: it now belongs to the new one
  // and is still alive.
  EXPECT_THAT(takeViewEvents(), ElementsAre("handing deleted"));
  SubFrame* next = dispatcher->getSubFrame(window.handle());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->AddUIBase(handed), 1);  // already its first component

  dispatcher->removeWnd(window.handle());
  EXPECT_THAT(takeViewEvents(), ElementsAre("handed deleted"));
}

}  // namespace
