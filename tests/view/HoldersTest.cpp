// Objects that the view holds and that die, or are kept, where the library
// does not expect it: each holder lets go of an object as it dies, the road
// asks every component still listed, and the library deletes nothing it did
// not allocate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "Afx.h"
#include "InputBase.h"
#include "SubDLLThreadManager.h"
#include "SubFrame.h"
#include "ViewFixture.h"

namespace {

using KROTest::ScriptedInput;
using KROTest::ScriptedPlugin;
using KROTest::ScriptedUI;
using KROTest::takeViewEvents;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using HoldersTest = KROTest::ViewTest;

const std::string kDown = " _OnMessage " + std::to_string(WM_LBUTTONDOWN) + " 3 4";

// A component that records its name when asked and then deletes the one it
// was given, itself included; it reads nothing of itself after the deletion.
class Deleting : public KRO::CUIBase {
public:
  Deleting(HWND hWnd, std::string name, std::vector<std::string>& asked)
      : CUIBase(hWnd), m_name(std::move(name)), m_asked(asked) {}
  long _OnMessage(unsigned int, unsigned int, long) override {
    m_asked.push_back(m_name);
    CUIBase* const victim = m_victim;
    m_victim = nullptr;
    delete victim;
    return 0;
  }
  CUIBase* m_victim = nullptr;

private:
  std::string m_name;
  std::vector<std::string>& m_asked;
};

// Four components A B C D; the one named `deleter` deletes the one named
// `victim` when it is asked. Every component still listed then is asked.
TEST_F(HoldersTest, TheRoadAsksEveryComponentStillListedWhateverAHandlerDeletes) {
  const struct Case {
    const char* name;
    int deleter;
    int victim;
    std::vector<std::string> asked;
  } cases[] = {
      {"one before it", 1, 0, {"A", "B", "C", "D"}},
      {"itself", 1, 1, {"A", "B", "C", "D"}},
      {"the one after it", 1, 2, {"A", "B", "D"}},
      {"the first, from the last", 3, 0, {"A", "B", "C", "D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> asked;
    std::vector<Deleting*> ui;
    for (const char* name : {"A", "B", "C", "D"}) ui.push_back(new Deleting(hWnd(), name, asked));
    ui[c.deleter]->m_victim = ui[c.victim];
    frame->MsgProc(WM_LBUTTONDOWN, 3, 4);
    EXPECT_EQ(asked, c.asked);
    asked.clear();
    frame->MsgProc(WM_LBUTTONDOWN, 3, 4);  // and the next message, without the deleted one
    std::vector<std::string> left = c.asked;
    left.erase(std::remove(left.begin(), left.end(), std::string(1, "ABCD"[c.victim])), left.end());
    EXPECT_EQ(asked, left);
    frame->RemoveAllUIBase();
  }
}

// Components leave in every order and others join meanwhile: the list keeps
// its order, AddUIBase gives the position among those listed, and each
// component is asked once per message.
TEST_F(HoldersTest, ComponentsThatLeaveInAnyOrderLeaveTheOthersInOrderAndPlace) {
  std::vector<ScriptedUI*> ui;
  for (int i = 0; i < 40; ++i) ui.push_back(new ScriptedUI(hWnd(), "u" + std::to_string(i)));
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    if (i % 3 == 0 || i < 12) {
      delete ui[i];
      ui[i] = nullptr;
    }
  }
  ScriptedUI* late = new ScriptedUI(hWnd(), "late");
  for (int i = 0; i < 40; ++i)
    if (ui[i] != nullptr) expected.push_back(ui[i]->name + kDown);
  expected.push_back("late" + kDown);
  takeViewEvents();
  frame->MsgProc(WM_LBUTTONDOWN, 3, 4);
  EXPECT_THAT(takeViewEvents(), ElementsAreArray(expected));
  EXPECT_EQ(frame->AddUIBase(ui[13]), 1);
  EXPECT_EQ(frame->AddUIBase(late), static_cast<long>(expected.size()));
  EXPECT_EQ(frame->RemoveUIBase(ui[13]), 1);
  EXPECT_EQ(frame->AddUIBase(ui[13]), static_cast<long>(expected.size()));  // at the end now
  delete ui[13];
  EXPECT_EQ(frame->AddUIBase(late), static_cast<long>(expected.size()) - 1);
}

// Many components leave in a scattered order, with the list swept and the
// index grown and shrunk meanwhile: at every step the road asks exactly the
// ones left, in the order they came, and each leaves once.
TEST_F(HoldersTest, ManyComponentsLeavingInAScatteredOrderLeaveTheRestAskedInOrder) {
  std::vector<std::string> asked;
  std::vector<Deleting*> ui;
  for (int i = 0; i < 300; ++i) ui.push_back(new Deleting(hWnd(), std::to_string(i), asked));
  unsigned seed = 12345;
  for (int left = 300; left > 0; --left) {
    seed = seed * 1103515245u + 12345u;
    std::size_t pick = (seed >> 8) % static_cast<unsigned>(left);
    std::size_t at = 0;
    for (;; ++at) {
      if (ui[at] == nullptr) continue;
      if (pick-- == 0) break;
    }
    delete ui[at];
    ui[at] = nullptr;
    if (left % 37 != 0 && left > 3) continue;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < ui.size(); ++i)
      if (ui[i] != nullptr) expected.push_back(std::to_string(i));
    asked.clear();
    frame->MsgProc(WM_LBUTTONDOWN, 3, 4);
    ASSERT_EQ(asked, expected) << left - 1 << " left";
  }
  asked.clear();
  frame->MsgProc(WM_LBUTTONDOWN, 3, 4);
  EXPECT_THAT(asked, IsEmpty());
}

// A component in static storage (here, of the test program) is taken out
// of its view and left to its own destructor; the heap-allocated one beside
// it is deleted as before.
TEST_F(HoldersTest, RemovingAViewDeletesNoComponentInStaticStorage) {
  alignas(ScriptedUI) static unsigned char storage[sizeof(ScriptedUI)];
  ScriptedUI* global = new (storage) ScriptedUI(hWnd(), "Global");
  new ScriptedUI(hWnd(), "Heap");
  takeViewEvents();
  dispatcher->removeWnd(hWnd());
  EXPECT_THAT(takeViewEvents(), ElementsAre("Heap deleted"));
  global->~ScriptedUI();
  EXPECT_THAT(takeViewEvents(), ElementsAre("Global deleted"));
}

// A component whose destructor runs `onDelete` first.
class OnDeleteUI : public ScriptedUI {
public:
  OnDeleteUI(HWND hWnd, std::string name, std::function<void()> onDelete)
      : ScriptedUI(hWnd, std::move(name)), m_onDelete(std::move(onDelete)) {}
  ~OnDeleteUI() override { m_onDelete(); }

private:
  std::function<void()> m_onDelete;
};

// Likewise a controller.
class OnDeleteInput : public ScriptedInput {
public:
  OnDeleteInput(const std::string& className, std::function<void()> onDelete)
      : ScriptedInput(className), m_onDelete(std::move(onDelete)) {}
  ~OnDeleteInput() override { m_onDelete(); }

private:
  std::function<void()> m_onDelete;
};

// Only the deletions, in their order.
std::vector<std::string> takeDeletions() {
  std::vector<std::string> deleted;
  for (const std::string& event : takeViewEvents())
    if (event.size() > 8 && event.compare(event.size() - 8, 8, " deleted") == 0) deleted.push_back(event);
  return deleted;
}

// Whether each component is static is asked for the whole list at once,
// while destructors change the list: the one deleted first deletes another
// listed one and adds a heap and a static component. Each heap component is
// deleted once, none in static storage, whether the list is emptied alone or
// with its view.
TEST_F(HoldersTest, ComponentsThatDestructorsAddOrDeleteWhileAViewEmptiesAreDeletedOnceAndNoStaticOne) {
  const struct Case {
    const char* how;
    bool removeView;
  } cases[] = {{"RemoveAllUIBase", false}, {"removeWnd", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    alignas(ScriptedUI) static unsigned char first[sizeof(ScriptedUI)];
    alignas(ScriptedUI) static unsigned char added[sizeof(ScriptedUI)];
    KRO::SubFrame* const view = dispatcher->getSubFrame(hWnd());
    ASSERT_NE(view, nullptr);
    const HWND window = hWnd();
    ScriptedUI* const staticFirst = new (first) ScriptedUI(window, "Static first");
    new ScriptedUI(window, "Heap 1");
    ScriptedUI* const victim = new ScriptedUI(window, "Victim");
    ScriptedUI* staticAdded = nullptr;
    // While its window is removed the sub-frame is no longer registered:
    // the new ones join it by name.
    new OnDeleteUI(window, "Churner", [view, window, victim, &staticAdded] {
      delete victim;
      view->AddUIBase(new ScriptedUI(window, "Heap added"));
      staticAdded = new (added) ScriptedUI(window, "Static added");
      view->AddUIBase(staticAdded);
    });
    takeViewEvents();
    if (c.removeView) {
      dispatcher->removeWnd(window);
    } else {
      view->RemoveAllUIBase();
    }
    EXPECT_THAT(takeDeletions(),
                ElementsAre("Victim deleted", "Churner deleted", "Heap added deleted", "Heap 1 deleted"));
    ASSERT_NE(staticAdded, nullptr);
    staticFirst->~ScriptedUI();
    staticAdded->~ScriptedUI();
    EXPECT_THAT(takeDeletions(), ElementsAre("Static first deleted", "Static added deleted"));
  }
}

// A component whose destructor puts it back into the view that is deleting
// it leaves that view all the same as its destructor ends: nothing listed
// is left dangling, whether the list is emptied alone or with its view.
TEST_F(HoldersTest, AComponentThatPutsItselfBackWhileItsViewDeletesItLeavesTheViewAllTheSame) {
  const struct Case {
    const char* how;
    bool removeView;
  } cases[] = {{"RemoveAllUIBase", false}, {"removeWnd", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    KRO::SubFrame* const view = dispatcher->getSubFrame(hWnd());
    ASSERT_NE(view, nullptr);
    new ScriptedUI(hWnd(), "Stays");
    KRO::CUIBase* comeback = nullptr;
    comeback = new OnDeleteUI(hWnd(), "Comeback", [view, &comeback] { view->AddUIBase(comeback); });
    new ScriptedUI(hWnd(), "Last");
    takeViewEvents();
    if (c.removeView) {
      dispatcher->removeWnd(hWnd());
    } else {
      view->RemoveAllUIBase();
      EXPECT_EQ(view->RemoveUIBase(comeback), 0);
      EXPECT_EQ(view->AddUIBase(nullptr), 0);
      view->MsgProc(WM_LBUTTONDOWN, 3, 4);
    }
    EXPECT_THAT(takeDeletions(), ElementsAre("Last deleted", "Comeback deleted", "Stays deleted"));
  }
}

// A component that joins a view while the view empties its list, at the
// address of one it took out a moment ago, is listed like any other: found,
// counted and taken out once, and nothing of the one before stays listed.
TEST_F(HoldersTest, AComponentJoiningWhileItsViewEmptiesAtTheAddressOfOneTakenOutIsListedOnce) {
  alignas(ScriptedUI) static unsigned char storage[sizeof(ScriptedUI)];
  KRO::SubFrame* const view = frame;
  const HWND window = hWnd();
  // Enough of them that the entries of those taken out stay in the view's
  // index until the list is empty.
  for (const char* name : {"Heap 1", "Heap 2", "Heap 3", "Heap 4", "Heap 5"}) new ScriptedUI(window, name);
  ScriptedUI* revived = nullptr;
  long positionWhenRevived = 0;
  ScriptedUI* first = nullptr;
  new OnDeleteUI(window, "Reviver", [view, window, &first, &revived, &positionWhenRevived] {
    first->~ScriptedUI();  // taken out already: it leaves nothing
    revived = new (storage) ScriptedUI(window, "Revived");
    positionWhenRevived = view->AddUIBase(revived);
  });
  // Taken out last first: "Static" (not deleted), then "Reviver".
  first = new (storage) ScriptedUI(window, "Static");
  ASSERT_EQ(view->AddUIBase(first), 7);
  takeViewEvents();
  view->RemoveAllUIBase();
  EXPECT_THAT(takeDeletions(), ElementsAre("Static deleted", "Reviver deleted", "Heap 5 deleted", "Heap 4 deleted",
                                           "Heap 3 deleted", "Heap 2 deleted", "Heap 1 deleted"));
  ASSERT_NE(revived, nullptr);
  EXPECT_EQ(positionWhenRevived, 6);  // after the five left then
  EXPECT_EQ(view->RemoveUIBase(revived), 0);
  auto* after = new ScriptedUI(window, "After");
  EXPECT_EQ(view->AddUIBase(revived), 2);  // "After" and "Revived"
  EXPECT_EQ(view->RemoveUIBase(revived), 1);
  EXPECT_EQ(view->RemoveUIBase(revived), 0);
  revived->~ScriptedUI();
  delete after;
  EXPECT_THAT(takeDeletions(), ElementsAre("Revived deleted", "After deleted"));
}

// The same for controllers, asked for at once in the order of their map
// (by class name): the first one's destructor deletes another held one and
// adds a heap and a static controller.
TEST_F(HoldersTest, ControllersThatDestructorsAddOrDeleteWhileAViewEmptiesAreDeletedOnceAndNoStaticOne) {
  alignas(ScriptedInput) static unsigned char held[sizeof(ScriptedInput)];
  alignas(ScriptedInput) static unsigned char added[sizeof(ScriptedInput)];
  KRO::SubFrame* const view = frame;
  ScriptedInput* const staticHeld = new (held) ScriptedInput("D static");
  ScriptedInput* const victim = new ScriptedInput("C victim");
  ScriptedInput* staticAdded = nullptr;
  view->AddInputBase(new OnDeleteInput("A churner", [view, victim, &staticAdded] {
    delete victim;
    view->AddInputBase(new ScriptedInput("B heap added"));
    staticAdded = new (added) ScriptedInput("E static added");
    view->AddInputBase(staticAdded);
  }));
  view->AddInputBase(victim);
  view->AddInputBase(staticHeld);
  view->AddInputBase(new ScriptedInput("F heap"));
  takeViewEvents();
  view->RemoveAllInputCls();
  EXPECT_THAT(takeDeletions(),
              ElementsAre("C victim deleted", "A churner deleted", "B heap added deleted", "F heap deleted"));
  EXPECT_EQ(view->GetActiveInput(), nullptr);
  EXPECT_FALSE(view->ExistInputBase("E static added"));
  ASSERT_NE(staticAdded, nullptr);
  staticHeld->~ScriptedInput();
  staticAdded->~ScriptedInput();
  EXPECT_THAT(takeDeletions(), ElementsAre("D static deleted", "E static added deleted"));
}

// A controller deleted by its plug-in while the view holds it leaves the
// view; the active one passes on as RemoveInputBase passes it on.
TEST_F(HoldersTest, AControllerDeletedWhileHeldLeavesItsViewAndTheActiveOnePassesOn) {
  const struct Case {
    const char* deleted;
    const char* activeAfter;
  } cases[] = {{"Walk", "Fly"}, {"Fly", "Walk"}, {"Orbit", "Walk"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleted);
    auto* fly = new ScriptedInput("Fly");
    auto* orbit = new ScriptedInput("Orbit");
    auto* walk = new ScriptedInput("Walk");
    frame->AddInputBase(fly);
    frame->AddInputBase(orbit);
    frame->AddInputBase(walk);  // the active one
    for (ScriptedInput* input : {fly, orbit, walk})
      if (input->getClassName() == c.deleted) delete input;
    EXPECT_FALSE(frame->ExistInputBase(c.deleted));
    ASSERT_NE(frame->GetActiveInput(), nullptr);
    EXPECT_EQ(frame->GetActiveInput()->getClassName(), c.activeAfter);
    takeViewEvents();
    frame->MsgProc(WM_LBUTTONDOWN, 3, 4);
    EXPECT_THAT(takeViewEvents(), ElementsAre(std::string(c.activeAfter) + kDown));
    frame->RemoveAllInputCls();  // deletes the two left, once each
  }
  auto* last = new ScriptedInput("Last");
  frame->AddInputBase(last);
  delete last;
  EXPECT_EQ(frame->GetActiveInput(), nullptr);
}

class SelfDeletingInput : public KRO::CInputBase {
public:
  using CInputBase::CInputBase;
  long _OnMessage(unsigned int, unsigned int, long) override {
    delete this;
    return 0;
  }
};

// A controller that deletes itself while it handles a message, and one
// renamed after the view took it, leave too.
TEST_F(HoldersTest, AControllerThatDeletesItselfOrWasRenamedLeavesItsView) {
  frame->AddInputBase(new SelfDeletingInput("Fly"));
  frame->MsgProc(WM_LBUTTONDOWN, 3, 4);
  EXPECT_FALSE(frame->ExistInputBase("Fly"));
  EXPECT_EQ(frame->GetActiveInput(), nullptr);

  auto* walk = new ScriptedInput("Walk");
  frame->AddInputBase(walk);
  walk->setClassName("Stroll");
  delete walk;
  EXPECT_FALSE(frame->ExistInputBase("Walk"));
  EXPECT_EQ(frame->GetActiveInput(), nullptr);
}

// A sub-frame that the host made itself is registered nowhere, so nothing
// else tells it that its plugin died in begin().
TEST_F(HoldersTest, APluginThatDeletesItselfInBeginIsNotLeftActiveInAFrameTheHostMade) {
  KRO::SubFrame own(&scene.viewport, nullptr);
  auto* plugin = new ScriptedPlugin("Transient");
  plugin->onBegin = [plugin] { delete plugin; };
  KRO::_KRO_FRAME_STATE_INFO info;
  info.plugin = plugin;
  own.setEditStatePluginInfo(&info);
  own.setFrameState(KRO::FRAME_STATE_EDIT, 1);
  EXPECT_EQ(own.getActiveFunctionPlugin(), nullptr);
  EXPECT_EQ(own.getFrameStateInfo(KRO::FRAME_STATE_EDIT)->plugin, nullptr);
  EXPECT_EQ(own.beginEdit(), 0);  // no plugin of its own any more
}

class CountingThread : public CWinThread {
public:
  explicit CountingThread(int& calls) : m_calls(calls) {}
  BOOL PreTranslateMessage(MSG*) override {
    ++m_calls;
    return FALSE;
  }

private:
  int& m_calls;
};

// Deleted while registered: it is not called again, and its address is free
// for a new registration.
TEST(ThreadObjectLifetime, AThreadObjectDeletedWhileRegisteredLeavesTheThreadManager) {
  KRO::SubDLLThreadManager threads;
  int calls = 0;
  auto* first = new CountingThread(calls);
  auto* second = new CountingThread(calls);
  ASSERT_EQ(threads.addSubDLLThreadForMsg(first, AfxGetModuleState()), 1);
  ASSERT_EQ(threads.addSubDLLThreadForMsg(second, AfxGetModuleState()), 1);
  delete first;
  MSG msg{};
  EXPECT_EQ(threads.onPreTranslateMessage(&msg), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(threads.removeSubDLLThreadForMsg(second), 1);
  delete second;
}

}  // namespace
