// Windows that go their own way while they are registered: destroyed,
// owned by another thread, subclassed again by the host, or Unicode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KROPlatform.h"
#include "ViewFixture.h"

namespace {

using KRO::WindowMsgDispatcher;
using KROTest::ScriptedPlugin;
using KROTest::ScriptedUI;
using KROTest::takeViewEvents;
using KROTest::TestScene;
using KROTest::TestWindow;
using ::testing::Contains;
using ::testing::ElementsAre;

using WindowSubclassTest = KROTest::ViewTest;

LONG asLong(WNDPROC proc) { return static_cast<LONG>(reinterpret_cast<LONG_PTR>(proc)); }

WNDPROC procedureOf(HWND hWnd) {
  return reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(GetWindowLongA(hWnd, GWL_WNDPROC)));
}

// Destroyed while registered: the window leaves the registry at WM_NCDESTROY
// as removeWnd would take it out, and stops being the active view, so that
// executePluginFunc runs a command directly instead of in a dead view.
TEST_F(WindowSubclassTest, AWindowDestroyedWhileRegisteredIsUnregisteredAndNoLongerActive) {
  const struct Case {
    const char* name;
    bool close;  // WM_CLOSE reaching DefWindowProcA, else DestroyWindow
  } cases[] = {{"DestroyWindow", false}, {"WM_CLOSE to DefWindowProcA", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlugin plugin("P");
    auto view = std::make_unique<TestWindow>(640, 480, /*passToDefault=*/true);
    const HWND hWndView = view->handle();
    TestScene viewScene(hWndView);
    ASSERT_EQ(dispatcher->addWnd(hWndView, &viewScene.viewport), 1);
    ASSERT_EQ(dispatcher->setActiveWnd(hWndView), 1);
    dispatcher->getSubFrame(hWndView)->setActiveFunctionPlugin(&plugin);
    new ScriptedUI(hWndView, "A");
    takeViewEvents();

    if (c.close)
      SendMessageA(hWndView, WM_CLOSE, 0, 0);
    else
      DestroyWindow(hWndView);
    ASSERT_FALSE(IsWindow(hWndView));
    EXPECT_EQ(dispatcher->getSubFrame(hWndView), nullptr);
    EXPECT_EQ(dispatcher->getActiveWnd(), nullptr);
    EXPECT_EQ(view->count(WM_NCDESTROY), 1);  // the window's own procedure still had it
    const std::vector<std::string> events = takeViewEvents();
    EXPECT_THAT(events, Contains("A _OnMessage 130 0 0"));  // the road took WM_NCDESTROY as any message
    EXPECT_EQ(events.back(), "A deleted");
    EXPECT_EQ(dispatcher->getActiveSubFrame(), nullptr);              // so commands run directly
    EXPECT_EQ(dispatcher->addWnd(hWndView, &viewScene.viewport), 0);  // a dead handle is refused again
  }
}

// The window that the objects below destroy when they handle WM_LBUTTONDOWN.
// They touch nothing of their own afterwards: the window's sub-frame deletes
// the components and controllers it owns on the way.
HWND doomed = nullptr;

class DestroyingUI : public KRO::CUIBase {
public:
  explicit DestroyingUI(HWND hWnd) : CUIBase(hWnd) {}
  long onLButtonDown(unsigned int, long) override {
    DestroyWindow(doomed);
    return 0;
  }
};

class DestroyingInput : public KRO::CInputBase {
public:
  DestroyingInput() : CInputBase("DestroyingInput") {}
  long onLButtonDown(unsigned int, long) override {
    DestroyWindow(doomed);
    return 0;
  }
};

class DestroyingPlugin : public KRO::FunctionPluginBase {
public:
  void registerFunctions() override {}
  void executeFunction(const std::string&, unsigned, long) override {}
  long onLButtonDown(KRO::KRO_WORK_CONTEXT*, unsigned int, long) override {
    DestroyWindow(doomed);
    return 1;  // passes the message on
  }
};

// A handler that destroys its own view: the view's own procedure has its
// WM_DESTROY and WM_NCDESTROY along the road as ever, and then nothing more
// of the message whose road destroyed it.
TEST_F(WindowSubclassTest, AViewDestroyedByAHandlerOnTheRoadGetsNothingMoreOfThatMessage) {
  DestroyingPlugin plugin;
  const struct Case {
    const char* name;
    std::function<void(WindowMsgDispatcher&, HWND)> arrange;
  } cases[] = {
      {"a UI component", [](WindowMsgDispatcher&, HWND hWnd) { new DestroyingUI(hWnd); }},
      {"an input controller",
       [](WindowMsgDispatcher& d, HWND hWnd) { ASSERT_EQ(d.AddInputBase(hWnd, new DestroyingInput), 1); }},
      {"a function plugin",
       [&plugin](WindowMsgDispatcher& d, HWND hWnd) { d.getSubFrame(hWnd)->setActiveFunctionPlugin(&plugin); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = std::make_unique<TestWindow>();
    doomed = view->handle();
    TestScene viewScene(doomed);
    ASSERT_EQ(dispatcher->addWnd(doomed, &viewScene.viewport), 1);
    c.arrange(*dispatcher, doomed);
    view->clear();
    EXPECT_EQ(SendMessageA(doomed, WM_LBUTTONDOWN, 0, 0), 0);
    ASSERT_FALSE(IsWindow(doomed));
    EXPECT_EQ(view->count(WM_DESTROY), 1);
    EXPECT_EQ(view->count(WM_NCDESTROY), 1);
    EXPECT_EQ(view->count(WM_LBUTTONDOWN), 0);
    EXPECT_EQ(dispatcher->getSubFrame(doomed), nullptr);
  }
}

// A host subclass above the library's procedure that swallows WM_NCDESTROY.
struct SwallowingHost {
  static WNDPROC library;
  static LRESULT CALLBACK procedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCDESTROY) return 0;
    return CallWindowProcA(library, hWnd, message, wParam, lParam);
  }
};
WNDPROC SwallowingHost::library = nullptr;

// The library never saw the window go: the first use of its handle finds it
// gone and drops it, sub-frame and components, as WM_NCDESTROY would have.
TEST_F(WindowSubclassTest, ARegisteredWindowDestroyedUnseenIsDroppedAtTheNextUseOfItsHandle) {
  const struct Case {
    const char* name;
    std::function<void(WindowMsgDispatcher&, HWND, YAV::Viewport&)> use;
  } cases[] = {
      {"getSubFrame", [](WindowMsgDispatcher& d, HWND h, YAV::Viewport&) { EXPECT_EQ(d.getSubFrame(h), nullptr); }},
      {"setActiveWnd", [](WindowMsgDispatcher& d, HWND h, YAV::Viewport&) { EXPECT_EQ(d.setActiveWnd(h), 0); }},
      {"addWnd", [](WindowMsgDispatcher& d, HWND h, YAV::Viewport& v) { EXPECT_EQ(d.addWnd(h, &v), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = std::make_unique<TestWindow>();
    const HWND hWndView = view->handle();
    TestScene viewScene(hWndView);
    ASSERT_EQ(dispatcher->addWnd(hWndView, &viewScene.viewport), 1);
    new ScriptedUI(hWndView, "A");
    SwallowingHost::library = reinterpret_cast<WNDPROC>(
        static_cast<LONG_PTR>(SetWindowLongA(hWndView, GWL_WNDPROC, asLong(&SwallowingHost::procedure))));
    DestroyWindow(hWndView);
    ASSERT_FALSE(IsWindow(hWndView));
    takeViewEvents();
    c.use(*dispatcher, hWndView, viewScene.viewport);
    EXPECT_THAT(takeViewEvents(), ElementsAre("A deleted"));
    EXPECT_EQ(dispatcher->getSubFrame(hWndView), nullptr);
  }
}

// The host put the window's own procedure back behind the library: the
// library's procedure is out of the chain, so its record stands for nothing
// and the window is registered anew (as a new window that took a dead one's
// handle is).
TEST_F(WindowSubclassTest, AWindowWhoseChainNoLongerHoldsTheLibrarysProcedureIsRegisteredAgain) {
  new ScriptedUI(hWnd(), "A");
  SetWindowLongA(hWnd(), GWL_WNDPROC, asLong(TestWindow::ownProcedure()));
  takeViewEvents();
  EXPECT_EQ(dispatcher->addWnd(hWnd(), &scene.viewport), 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("A deleted"));
  EXPECT_NE(procedureOf(hWnd()), TestWindow::ownProcedure());
  new ScriptedUI(hWnd(), "B");
  EXPECT_EQ(send(WM_KEYDOWN), TestWindow::kAnswer);
  EXPECT_THAT(takeViewEvents(), ElementsAre("B _OnMessage 256 0 0"));
  // A window still registered, with the library's procedure in its chain, is refused as ever.
  EXPECT_EQ(dispatcher->addWnd(hWnd(), &scene.viewport), 0);
}

// A host that registers its view while handling the view's WM_CREATE, and
// then fails the creation.
struct FailingCreation {
  static WindowMsgDispatcher* dispatcher;
  static YAV::Viewport* viewport;
  static HWND registered;

  static LRESULT CALLBACK procedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
      if (dispatcher->addWnd(hWnd, viewport) == 1) registered = hWnd;
      return -1;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
  }

  static const char* windowClass() {
    static const char* name = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = &procedure;
      wc.lpszClassName = "KROFailingCreation";
      RegisterClassA(&wc);
      return "KROFailingCreation";
    }();
    return name;
  }
};
WindowMsgDispatcher* FailingCreation::dispatcher = nullptr;
YAV::Viewport* FailingCreation::viewport = nullptr;
HWND FailingCreation::registered = nullptr;

TEST_F(WindowSubclassTest, AViewRegisteredInItsOwnFailedCreationDoesNotStayRegistered) {
  FailingCreation::dispatcher = dispatcher.get();
  FailingCreation::viewport = &scene.viewport;
  FailingCreation::registered = nullptr;
  EXPECT_EQ(CreateWindowExA(0, FailingCreation::windowClass(), "view", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                            nullptr, nullptr, nullptr),
            nullptr);
  ASSERT_NE(FailingCreation::registered, nullptr);
  EXPECT_EQ(dispatcher->getSubFrame(FailingCreation::registered), nullptr);
  EXPECT_EQ(dispatcher->setActiveWnd(FailingCreation::registered), 0);
}

// The road would run on the other thread, over the library's unlocked data.
TEST_F(WindowSubclassTest, AddWndRefusesAWindowOfAnotherThread) {
  std::promise<HWND> created;
  std::promise<void> checked;
  std::thread owner([&] {
    TestWindow foreign;  // created, and on Windows destroyed, by its own thread
    created.set_value(foreign.handle());
    checked.get_future().wait();
  });
  const HWND foreign = created.get_future().get();
  ASSERT_NE(foreign, nullptr);
  EXPECT_NE(GetWindowThreadProcessId(foreign, nullptr), GetCurrentThreadId());
  EXPECT_EQ(GetWindowThreadProcessId(hWnd(), nullptr), GetCurrentThreadId());
  EXPECT_EQ(dispatcher->addWnd(foreign, &scene.viewport), 0);
  EXPECT_EQ(dispatcher->getSubFrame(foreign), nullptr);
  EXPECT_EQ(procedureOf(foreign), TestWindow::ownProcedure());
  dispatcher->removeWnd(foreign);  // taken out again, should it have been taken
  checked.set_value();
  owner.join();
}

// The host subclasses its view after addWnd: its procedure calls the one it
// replaced, the library's.
struct HostSubclass {
  static WNDPROC replaced;
  static int seen;

  static LRESULT CALLBACK procedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ++seen;
    return CallWindowProcA(replaced, hWnd, message, wParam, lParam);
  }
  static void install(HWND hWnd) {
    seen = 0;
    replaced = reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(SetWindowLongA(hWnd, GWL_WNDPROC, asLong(&procedure))));
  }
  static void restore(HWND hWnd) { SetWindowLongA(hWnd, GWL_WNDPROC, asLong(replaced)); }
};
WNDPROC HostSubclass::replaced = nullptr;
int HostSubclass::seen = 0;

// Whichever the host undoes first, its subclass or the registration, every
// message reaches the window's own procedure exactly once, the host's
// subclass sees each while it is installed, and the window can be
// registered again and be given back its own procedure.
TEST_F(WindowSubclassTest, AHostSubclassInstalledAfterAddWndMayBeUndoneInEitherOrder) {
  const struct Case {
    const char* name;
    bool hostFirst;  // the host takes its subclass out before the window is unregistered
    bool removeAll;  // unregistered by removeAllWnds, else by removeWnd
  } cases[] = {{"host first", true, false}, {"removeWnd first", false, false}, {"removeAllWnds first", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow view;
    TestScene viewScene(view.handle());
    ASSERT_EQ(dispatcher->addWnd(view.handle(), &viewScene.viewport), 1);
    HostSubclass::install(view.handle());
    new ScriptedUI(view.handle(), "A");
    takeViewEvents();

    if (c.hostFirst) HostSubclass::restore(view.handle());
    if (c.removeAll)
      dispatcher->removeAllWnds();
    else
      dispatcher->removeWnd(view.handle());
    EXPECT_THAT(takeViewEvents(), ElementsAre("A deleted"));
    EXPECT_EQ(SendMessageA(view.handle(), WM_USER + 1, 5, 6), TestWindow::kAnswer);
    EXPECT_EQ(HostSubclass::seen, c.hostFirst ? 0 : 1);
    if (!c.hostFirst) HostSubclass::restore(view.handle());
    EXPECT_EQ(SendMessageA(view.handle(), WM_USER + 2, 5, 6), TestWindow::kAnswer);
    EXPECT_EQ(view.count(WM_USER + 1), 1);
    EXPECT_EQ(view.count(WM_USER + 2), 1);
    EXPECT_EQ(HostSubclass::seen, c.hostFirst ? 0 : 1);

    ASSERT_EQ(dispatcher->addWnd(view.handle(), &viewScene.viewport), 1);
    new ScriptedUI(view.handle(), "B");
    EXPECT_EQ(SendMessageA(view.handle(), WM_USER + 3, 5, 6), TestWindow::kAnswer);
    EXPECT_EQ(view.count(WM_USER + 3), 1);
    dispatcher->removeWnd(view.handle());
    EXPECT_THAT(takeViewEvents(), ElementsAre("B _OnMessage 1027 5 6", "B deleted"));
    EXPECT_EQ(procedureOf(view.handle()), TestWindow::ownProcedure());
  }
}

// The view's last message reaches the library's procedure through the
// host's subclass, and the view is unregistered all the same.
TEST_F(WindowSubclassTest, AViewDestroyedUnderALaterSubclassOfTheHostIsUnregistered) {
  auto view = std::make_unique<TestWindow>();
  const HWND hWndView = view->handle();
  TestScene viewScene(hWndView);
  ASSERT_EQ(dispatcher->addWnd(hWndView, &viewScene.viewport), 1);
  HostSubclass::install(hWndView);
  new ScriptedUI(hWndView, "A");
  takeViewEvents();
  DestroyWindow(hWndView);
  EXPECT_EQ(dispatcher->getSubFrame(hWndView), nullptr);
  EXPECT_EQ(view->count(WM_NCDESTROY), 1);
  EXPECT_EQ(takeViewEvents().back(), "A deleted");
}

// A component whose destructor, run by removeAllWnds, unregisters and
// registers its window again: the procedure that removeAllWnds put back is
// the window's own, and the window is registered afresh.
TEST_F(WindowSubclassTest, AWindowRegisteredAgainWhileRemoveAllWndsRemovesItGetsItsOwnProcedureBack) {
  struct Reregistering : KRO::CUIBase {
    Reregistering(HWND hWnd, WindowMsgDispatcher& dispatcher, YAV::Viewport& viewport, long& added)
        : KRO::CUIBase(hWnd), dispatcher(dispatcher), viewport(viewport), added(added) {}
    ~Reregistering() override {
      dispatcher.removeWnd(m_hWnd);
      added = dispatcher.addWnd(m_hWnd, &viewport);
    }
    WindowMsgDispatcher& dispatcher;
    YAV::Viewport& viewport;
    long& added;
  };
  long added = -1;
  new Reregistering(hWnd(), *dispatcher, scene.viewport, added);
  dispatcher->removeAllWnds();
  EXPECT_EQ(added, 1);
  EXPECT_EQ(dispatcher->getSubFrame(hWnd()), nullptr);
  EXPECT_EQ(procedureOf(hWnd()), TestWindow::ownProcedure());
}

// A procedure written for Unicode messages, as every window made with the W
// functions has: it keeps the characters it is sent.
struct UnicodeProcedure {
  static std::vector<WPARAM> characters;

  static LRESULT CALLBACK procedure(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_CHAR) characters.push_back(wParam);
    return TestWindow::kAnswer;
  }
};
std::vector<WPARAM> UnicodeProcedure::characters;

// While registered, a Unicode window stays Unicode and its characters reach
// its procedure and the road intact; an ANSI window stays ANSI.
TEST_F(WindowSubclassTest, AUnicodeWindowKeepsItsCharactersWhileRegistered) {
  constexpr WPARAM kHangulHan = 0xD55C;  // U+D55C, outside every ANSI code page the library meets
  TestWindow view;
  TestScene viewScene(view.handle());
  SetWindowLongW(view.handle(), GWL_WNDPROC, asLong(&UnicodeProcedure::procedure));
  ASSERT_TRUE(IsWindowUnicode(view.handle()));
  UnicodeProcedure::characters.clear();

  ASSERT_EQ(dispatcher->addWnd(view.handle(), &viewScene.viewport), 1);
  EXPECT_TRUE(IsWindowUnicode(view.handle()));
  new ScriptedUI(view.handle(), "A");
  takeViewEvents();
  EXPECT_EQ(SendMessageW(view.handle(), WM_CHAR, kHangulHan, 1), TestWindow::kAnswer);
  EXPECT_THAT(UnicodeProcedure::characters, ElementsAre(kHangulHan));
  EXPECT_THAT(takeViewEvents(), ElementsAre("A _OnMessage 258 54620 1"));

  dispatcher->removeWnd(view.handle());
  EXPECT_TRUE(IsWindowUnicode(view.handle()));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(GetWindowLongW(view.handle(), GWL_WNDPROC))),
            &UnicodeProcedure::procedure);
  SetWindowLongA(view.handle(), GWL_WNDPROC, asLong(TestWindow::ownProcedure()));

  // The fixture's window is an ANSI one.
  EXPECT_FALSE(IsWindowUnicode(hWnd()));
  window.clear();
  EXPECT_EQ(send(WM_CHAR, 'x', 1), TestWindow::kAnswer);
  ASSERT_EQ(window.count(WM_CHAR), 1);
  EXPECT_EQ(window.deliveries()[0].wParam, WPARAM{'x'});
}

}  // namespace
