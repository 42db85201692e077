/*
 * Sends window messages to windows whose procedure a WindowMsgDispatcher has replaced, and checks
 * the road they take: UI components first, then the controller, then the active function plugin,
 * and at the end the procedure the window had before. The scripted components, controllers and
 * plugins write their calls and deletions into one shared event list. takeViewEvents returns that
 * list and empties it, so a test drains it just before the step it examines and then compares the
 * whole list, which also proves that nobody else was called. The fixture supplies a dispatcher
 * with one window already registered, together with its sub-frame, scene and viewport. Later tests
 * remove or re-register windows from inside handlers, listeners and destructors, where the
 * dispatcher has to notice that a sub-frame it was using is gone.
 */
#include "WindowMsgDispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Journal.h"
#include "KROMessages.h"
#include "PlatformSide.h"
#include "SubFrame.h"
#include "ViewFixture.h"

namespace {

using KRO::KRO_WORK_CONTEXT;
using KRO::SubFrame;
using KRO::WindowMsgDispatcher;
using KROTest::ActivationListener;
using KROTest::ScriptedInput;
using KROTest::ScriptedPlugin;
using KROTest::ScriptedUI;
using KROTest::takeViewEvents;
using KROTest::TestScene;
using KROTest::TestWindow;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using WindowMsgDispatcherTest = KROTest::ViewTest;
using WindowMsgDispatcherStandIn = KROTest::ViewTest;

// The text a component writes for this message, " _OnMessage 513 3 4". It starts with a space so
// that a component's name can be put in front of it.
const std::string kDown = " _OnMessage " + std::to_string(WM_LBUTTONDOWN) + " 3 4";

WNDPROC procedureOf(HWND hWnd) {
  // GetWindowLongA gives a LONG, which is widened to the pointer-sized LONG_PTR before it is
  // reinterpreted as a function pointer.
  return reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(GetWindowLongA(hWnd, GWL_WNDPROC)));
}

// A plain TEST, because the fixture would bring a dispatcher of its own and the first expectation
// needs a process without one.
TEST(WindowMsgDispatcherSingleton, ConstructionMakesTheInstanceAndDestructionClearsIt) {
  EXPECT_EQ(WindowMsgDispatcher::getSingletonPtr(), nullptr);
  {
    WindowMsgDispatcher first;
    EXPECT_EQ(WindowMsgDispatcher::getSingletonPtr(), &first);
    EXPECT_TRUE(first.isEnabled());
    EXPECT_EQ(first.getActiveWnd(), nullptr);
    // The newest dispatcher takes over as the instance. At the closing brace the second is
    // destroyed before the first, and after both the pointer is null again.
    WindowMsgDispatcher second;
    EXPECT_EQ(&WindowMsgDispatcher::getSingleton(), &second);
  }
  EXPECT_EQ(WindowMsgDispatcher::getSingletonPtr(), nullptr);
}

// The fixture has already called addWnd, so the test only reads the state this left behind.
// Becoming active takes a message or setActiveWnd, not registration.
TEST_F(WindowMsgDispatcherTest, AddWndInstallsTheLibraryProcedureAndASubFrameButDoesNotActivate) {
  EXPECT_NE(procedureOf(hWnd()), TestWindow::ownProcedure());
  EXPECT_EQ(frame->getParentWnd(), hWnd());
  EXPECT_EQ(frame->getFrameViewport(), &scene.viewport);
  EXPECT_EQ(dispatcher->getActiveWnd(), nullptr);
  EXPECT_EQ(dispatcher->getActiveSubFrame(), nullptr);
}

TEST_F(WindowMsgDispatcherTest, AddWndRefusesANullViewportAndWhatIsNotAWindow) {
  TestWindow other;
  EXPECT_EQ(dispatcher->addWnd(other.handle(), nullptr), 0);
  // The refusal must come before the window is touched: its procedure is still the one it was
  // created with.
  EXPECT_EQ(procedureOf(other.handle()), TestWindow::ownProcedure());
  // 0x7 is a non-null handle value that names no window, so a mere null check would let it
  // through.
  EXPECT_EQ(dispatcher->addWnd(reinterpret_cast<HWND>(0x7), &scene.viewport), 0);
  EXPECT_EQ(dispatcher->getSubFrame(reinterpret_cast<HWND>(0x7)), nullptr);
  EXPECT_EQ(dispatcher->getSubFrame(other.handle()), nullptr);
}

TEST_F(WindowMsgDispatcherTest, SecondAddWndOfAWindowKeepsItsSubFrameAndItsOwnProcedure) {
  YAV::Viewport other(&scene.camera, &scene.target);
  // The second call is refused as a whole: the sub-frame stays the same object and goes on showing
  // the first viewport, not the new one.
  EXPECT_EQ(dispatcher->addWnd(hWnd(), &other), 0);
  EXPECT_EQ(dispatcher->getSubFrame(hWnd()), frame);
  EXPECT_EQ(frame->getFrameViewport(), &scene.viewport);
  EXPECT_EQ(send(WM_USER + 1, 5, 6), TestWindow::kAnswer);
  EXPECT_EQ(window.count(WM_USER + 1), 1);  // once: no loop through the library's procedure
  dispatcher->removeWnd(hWnd());
  // If the second addWnd had saved the procedure it found installed, that would have been the
  // library's, and removeWnd would now put the wrong one back.
  EXPECT_EQ(procedureOf(hWnd()), TestWindow::ownProcedure());
}

TEST_F(WindowMsgDispatcherTest, WindowCarryingTheLibraryProcedureUnregisteredIsRefusedAndAnswered0) {
  TestWindow other;
  // Copies the library's procedure into a window the dispatcher knows nothing about. There is then
  // no saved procedure to pass messages to, so they are answered with 0 and the window's own
  // procedure sees none of them.
  SetWindowLongA(other.handle(), GWL_WNDPROC, GetWindowLongA(hWnd(), GWL_WNDPROC));
  EXPECT_EQ(dispatcher->addWnd(other.handle(), &scene.viewport), 0);
  EXPECT_EQ(dispatcher->getSubFrame(other.handle()), nullptr);
  other.clear();
  EXPECT_EQ(SendMessageA(other.handle(), WM_LBUTTONDOWN, 1, 2), 0);
  EXPECT_THAT(other.deliveries(), IsEmpty());
  // Undoes the copy while the window still exists, so that it ends its life with the procedure it
  // was created with.
  SetWindowLongA(other.handle(), GWL_WNDPROC,
                 static_cast<LONG>(reinterpret_cast<LONG_PTR>(TestWindow::ownProcedure())));
}

TEST_F(WindowMsgDispatcherTest, MessageWithNobodyOnTheRoadReachesTheOwnProcedureUnchanged) {
  // 0x12345 needs more than 16 bits and -9 is negative, so a parameter cut to 16 bits or stripped
  // of its sign on the way would show.
  EXPECT_EQ(send(WM_USER + 3, 0x12345, -9), TestWindow::kAnswer);
  ASSERT_EQ(window.deliveries().size(), 1u);
  EXPECT_EQ(window.deliveries()[0].message, UINT{WM_USER + 3});
  EXPECT_EQ(window.deliveries()[0].wParam, WPARAM{0x12345});
  EXPECT_EQ(window.deliveries()[0].lParam, LPARAM{-9});
}

// One UI component and the active plugin answer WM_LBUTTONDOWN as given.
TEST_F(WindowMsgDispatcherTest, ResultsOfTheComponentAndThePluginDecideTheRoad) {
  // A component answer of 1 or 2 skips the plugin and goes straight to the window's own procedure,
  // while 0 and -1 pass the message on to the plugin. From there only a plugin answer of exactly 1
  // leads to the window; 0, 2 and -1 stop the message and the sender gets 0. For {-1, 0} the
  // plugin is asked, the window sees nothing and the result is 0.
  const struct Case {
    long ui;
    long plugin;
    bool pluginAsked;
    bool reachesWindow;
  } cases[] = {
      {1, 0, false, true}, {2, 0, false, true}, {0, 1, true, true},   {-1, 1, true, true},
      {0, 0, true, false}, {0, 2, true, false}, {0, -1, true, false}, {-1, 0, true, false},
  };
  // Constructing a component with a window handle attaches it to that window's sub-frame, which
  // owns it from then on and deletes it with itself. That is why the tests use a bare new and have
  // no delete.
  ScriptedUI* ui = new ScriptedUI(hWnd(), "A");
  ScriptedPlugin plugin("P");
  frame->setActiveFunctionPlugin(&plugin);
  for (const Case& c : cases) {
    SCOPED_TRACE("ui " + std::to_string(c.ui) + ", plugin " + std::to_string(c.plugin));
    ui->answers[WM_LBUTTONDOWN] = c.ui;
    plugin.answers[WM_LBUTTONDOWN] = c.plugin;
    window.clear();
    // On the first pass this also discards the begin event that activating the plugin has written.
    takeViewEvents();
    EXPECT_EQ(send(WM_LBUTTONDOWN, 1, 2), c.reachesWindow ? TestWindow::kAnswer : 0);
    EXPECT_EQ(window.count(WM_LBUTTONDOWN), c.reachesWindow ? 1 : 0);
    const std::vector<std::string> events = takeViewEvents();
    EXPECT_EQ(events.size(), c.pluginAsked ? 2u : 1u);
    // The size is checked again because EXPECT_EQ does not stop the test, and events[1] must not
    // be read from a shorter list.
    if (c.pluginAsked && events.size() == 2) {
      EXPECT_EQ(events[1], "P onLButtonDown 1 2");
    }
  }
}

TEST_F(WindowMsgDispatcherTest, EachMessageReachesItsPluginHandlerAndTheRestDefaultWndProc) {
  // Messages with a handler of their own are written without their number, as in "P onKeyDown 40
  // 50". The rest arrive at defaultWndProc, which gets the number as well: WM_CHAR gives "P
  // defaultWndProc 258 40 50".
  const struct Case {
    UINT message;
    std::string event;
  } cases[] = {
      {WM_LBUTTONDOWN, "onLButtonDown"},
      {WM_LBUTTONUP, "onLButtonUp"},
      {WM_RBUTTONUP, "onRButtonUp"},
      {WM_MOUSEMOVE, "onMouseMove"},
      {WM_KEYDOWN, "onKeyDown"},
      {WM_KEYUP, "onKeyUp"},
      {WM_MOUSEWHEEL, "onMouseWheel"},
      {WM_RBUTTONDBLCLK, "onRButtonDblClk"},
      {WM_RBUTTONDOWN, "onRButtonDown"},
      {WM_LBUTTONDBLCLK, "onLButtonDblClk"},
      {WM_COMMAND, "onCommond"},
      {WM_MBUTTONDOWN, "defaultWndProc 519"},
      {WM_MBUTTONUP, "defaultWndProc 520"},
      {WM_MBUTTONDBLCLK, "defaultWndProc 521"},
      {WM_CHAR, "defaultWndProc 258"},
      {WM_USER + 9, "defaultWndProc " + std::to_string(WM_USER + 9)},
  };
  ScriptedPlugin plugin("P");
  frame->setActiveFunctionPlugin(&plugin);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    takeViewEvents();
    send(c.message, 40, 50);
    // Matching the whole list shows that a message goes to one handler only, and that those with a
    // named handler do not reach defaultWndProc too.
    EXPECT_THAT(takeViewEvents(), ElementsAre("P " + c.event + " 40 50"));
  }
}

TEST_F(WindowMsgDispatcherTest, PluginHandlersGetTheStaticWorkContextOfTheWindow) {
  ScriptedPlugin plugin("P");
  frame->setActiveFunctionPlugin(&plugin);
  send(WM_MOUSEMOVE);
  // Kept to show below that later messages refill the same record. A plugin that holds on to the
  // pointer will see its contents change, so it has to copy what it wants to keep.
  KRO_WORK_CONTEXT* first = plugin.lastContextAddress;
  EXPECT_EQ(plugin.lastContext.viewport, &scene.viewport);
  EXPECT_EQ(plugin.lastContext.hWnd, hWnd());
  EXPECT_EQ(plugin.lastContext.sceneManager, &scene.sceneManager);
  EXPECT_EQ(plugin.lastContext.camera, &scene.camera);
  EXPECT_EQ(plugin.lastContext.renderTarget, &scene.target);
  EXPECT_EQ(plugin.lastContext.reserved, 0);

  // Without a camera the record loses the scene manager as well, while the render target, taken
  // from the viewport, stays.
  YAV::Viewport noCamera(nullptr, &scene.target);
  frame->initilize(&noCamera, "", "", KRO::VIEW_TYPE_3D);
  send(WM_MOUSEMOVE);
  EXPECT_EQ(plugin.lastContextAddress, first);
  EXPECT_EQ(plugin.lastContext.viewport, &noCamera);
  EXPECT_EQ(plugin.lastContext.camera, nullptr);
  EXPECT_EQ(plugin.lastContext.sceneManager, nullptr);
  EXPECT_EQ(plugin.lastContext.renderTarget, &scene.target);

  // With no viewport at all the handle is still filled in, and the pointers left from the message
  // before must be reset to null rather than kept.
  frame->initilize(nullptr, "", "", KRO::VIEW_TYPE_3D);
  send(WM_MOUSEMOVE);
  EXPECT_EQ(plugin.lastContext.viewport, nullptr);
  EXPECT_EQ(plugin.lastContext.hWnd, hWnd());
  EXPECT_EQ(plugin.lastContext.renderTarget, nullptr);
}

TEST_F(WindowMsgDispatcherTest, PluginActivatedDuringAMessageIsFirstAskedForTheNext) {
  ScriptedPlugin p("P");
  ScriptedPlugin q("Q");
  frame->setActiveFunctionPlugin(&p);
  ScriptedUI* ui = new ScriptedUI(hWnd(), "A");
  // The switch happens inside the component's call, that is before the plugin's turn for the same
  // message. Q is active by then but must not get a message whose handling began under P.
  ui->react = [&](unsigned int) { frame->setActiveFunctionPlugin(&q); };
  takeViewEvents();
  send(WM_KEYDOWN, 1, 2);
  // Otherwise the component would activate Q once more during the second message.
  ui->react = nullptr;
  send(WM_KEYDOWN, 3, 4);
  // P, which had end(1) on the way, is not asked for the first either.
  EXPECT_THAT(takeViewEvents(), ElementsAre("A _OnMessage 256 1 2", "P end 1", "Q begin viewport",
                                            "A _OnMessage 256 3 4", "Q onKeyDown 3 4"));
}

TEST_F(WindowMsgDispatcherTest, ConsumedMessageKeepsTheControllerAndThePluginOut) {
  (new ScriptedUI(hWnd(), "A"))->answers[WM_LBUTTONDOWN] = 1;
  frame->AddInputBase(new ScriptedInput("Orbit"));
  ScriptedPlugin plugin("P");
  frame->setActiveFunctionPlugin(&plugin);
  takeViewEvents();
  send(WM_LBUTTONDOWN, 1, 2);
  // The component's event stands alone, so neither the controller nor the plugin was called; the
  // window's own procedure still gets the consumed message.
  EXPECT_THAT(takeViewEvents(), ElementsAre("A _OnMessage 513 1 2"));
  EXPECT_EQ(window.count(WM_LBUTTONDOWN), 1);
}

// WM_ACTIVATE counts only with WA_ACTIVE in its low word; then the window is
// active and announced before any component sees the message.
TEST_F(WindowMsgDispatcherTest, OnlyWaActiveActivationMakesTheWindowActiveAndIsAnnounced) {
  // The second row has the value 0x10001, so comparing the whole wParam with WA_ACTIVE would miss
  // it. WA_CLICKACTIVE is 2 in the low word and does not count.
  const struct Case {
    WPARAM wParam;
    bool activates;
  } cases[] = {
      {WA_ACTIVE, true},
      {MAKEWPARAM(WA_ACTIVE, 1), true},  // minimised, in the high word
      {WA_CLICKACTIVE, false},
      {WA_INACTIVE, false},
  };
  KROTest::SecondView other(*dispatcher);
  ActivationListener listener;
  HWND activeSeen = nullptr;
  int postsSeen = -1;
  ScriptedUI* ui = new ScriptedUI(hWnd(), "A");
  // Runs in the middle of the road and records what a component can see there. With an activating
  // wParam it must already find the new active window and one announcement.
  ui->react = [&](unsigned int message) {
    if (message != WM_ACTIVATE) return;
    activeSeen = dispatcher->getActiveWnd();
    postsSeen = listener.count;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wParam);
    // Another view is made active before each case, so that a case which does not activate can be
    // told from one that does. The count is cleared after this and covers the message alone.
    dispatcher->setActiveWnd(other.handle());
    listener.count = 0;
    window.clear();
    EXPECT_EQ(send(WM_ACTIVATE, c.wParam, 0), TestWindow::kAnswer);
    EXPECT_EQ(window.count(WM_ACTIVATE), 1);
    const HWND expected = c.activates ? hWnd() : other.handle();
    EXPECT_EQ(dispatcher->getActiveWnd(), expected);
    EXPECT_EQ(activeSeen, expected);
    EXPECT_EQ(listener.count, c.activates ? 1 : 0);
    EXPECT_EQ(postsSeen, c.activates ? 1 : 0);
  }
}

TEST_F(WindowMsgDispatcherTest, FocusActivatesAndIsAnnouncedEveryTime) {
  ActivationListener listener;
  send(WM_SETFOCUS);
  // The window is already active at the second focus, and the announcement is made all the same:
  // it is not tied to a change of the active window.
  send(WM_SETFOCUS);
  EXPECT_EQ(dispatcher->getActiveWnd(), hWnd());
  EXPECT_EQ(dispatcher->getActiveSubFrame(), frame);
  EXPECT_EQ(listener.count, 2);
  EXPECT_EQ(window.count(WM_SETFOCUS), 2);
}

// As on Windows: activating a window sends it WM_ACTIVATE, and the default
// handling of that gives it the focus (WM_SETFOCUS): two announcements.
TEST(WindowMsgDispatcherActivation, SetActiveWindowAnnouncesTheViewForActivationAndFocus) {
  TestWindow window(640, 480, /*passToDefault=*/true);
  TestScene scene(window.handle());
  // Declared after the window and the scene, so it is destroyed before them and can still put the
  // window's procedure back.
  WindowMsgDispatcher dispatcher;
  ASSERT_EQ(dispatcher.addWnd(window.handle(), &scene.viewport), 1);
  ActivationListener listener;
  SetActiveWindow(window.handle());
  EXPECT_EQ(dispatcher.getActiveWnd(), window.handle());
  EXPECT_EQ(listener.count, 2);
  SetActiveWindow(nullptr);
}

TEST_F(WindowMsgDispatcherTest, ResizeUpdatesTargetAndAspectTurnsTheCameraAndActivates) {
  ActivationListener listener;
  const unsigned yawsBefore = scene.camera.getYawCount();
  MoveWindow(hWnd(), 0, 0, 800, 400, TRUE);
  RECT client{};
  GetClientRect(hWnd(), &client);  // smaller than the window where windows have frames
  // Guards the division below. With an 800 by 400 client area the expected aspect is 2.0.
  ASSERT_GT(client.bottom, 0);
  EXPECT_EQ(scene.target.resizedCount, 1);
  EXPECT_EQ(scene.target.targetWidth(), static_cast<unsigned>(client.right));
  EXPECT_FLOAT_EQ(scene.camera.getViewAspect(), static_cast<float>(double(client.right) / double(client.bottom)));
  // The camera gets one more yaw call, but its angle stays 0: the call is what counts here, not a
  // visible turn.
  EXPECT_EQ(scene.camera.getYawCount(), yawsBefore + 1);
  EXPECT_EQ(scene.camera.getYaw().valueRadians(), 0.0f);
  EXPECT_EQ(dispatcher->getActiveWnd(), hWnd());
  EXPECT_EQ(listener.count, 1);
  EXPECT_EQ(window.count(WM_SIZE), 1);
}

TEST_F(WindowMsgDispatcherTest, ResizeToNoHeightKeepsTheAspectButDoesTheRest) {
  ActivationListener listener;
  // Gives the camera a known aspect from a proper size first, which both cases must then leave
  // alone.
  MoveWindow(hWnd(), 0, 0, 800, 400, TRUE);
  const float aspect = scene.camera.getViewAspect();
  const struct Case {
    const char* name;
    int windowHeight;
    bool targetHeightZero;
  } cases[] = {{"window of height 0", 0, false}, {"target of height 0", 300, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene.target.resizedCount = 0;
    scene.target.zeroHeight = c.targetHeightZero;
    listener.count = 0;
    const unsigned yawsBefore = scene.camera.getYawCount();
    MoveWindow(hWnd(), 0, 0, 900, c.windowHeight, TRUE);
    EXPECT_EQ(scene.camera.getViewAspect(), aspect);
    EXPECT_EQ(scene.target.resizedCount, 1);
    EXPECT_EQ(scene.camera.getYawCount(), yawsBefore + 1);
    EXPECT_EQ(dispatcher->getActiveWnd(), hWnd());
    EXPECT_EQ(listener.count, 1);
  }
}

TEST_F(WindowMsgDispatcherTest, ResizeWithoutViewportIsOnlyRouted) {
  ActivationListener listener;
  frame->initilize(nullptr, "", "", KRO::VIEW_TYPE_3D);
  ScriptedPlugin plugin("P");
  frame->setActiveFunctionPlugin(&plugin);
  takeViewEvents();
  // Sent directly instead of through MoveWindow, so that lParam is known: 200 * 65536 + 300 =
  // 13107500. The plugin is expected to write "P defaultWndProc 5 0 13107500".
  send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
  // Without a viewport the resize step is left out as a whole, including activation and
  // announcement; only the normal road remains.
  EXPECT_EQ(dispatcher->getActiveWnd(), nullptr);
  EXPECT_EQ(listener.count, 0);
  EXPECT_EQ(scene.target.resizedCount, 0);
  EXPECT_THAT(takeViewEvents(), ElementsAre("P defaultWndProc 5 0 " + std::to_string(MAKELPARAM(300, 200))));
  EXPECT_EQ(window.count(WM_SIZE), 1);
}

TEST_F(WindowMsgDispatcherTest, RemoveWndPutsTheOwnProcedureBackAndForgetsTheWindow) {
  ActivationListener listener;
  ScriptedPlugin plugin("P");
  frame->setActiveFunctionPlugin(&plugin);
  new ScriptedUI(hWnd(), "A");
  new ScriptedUI(hWnd(), "B");
  send(WM_SETFOCUS);
  takeViewEvents();

  dispatcher->removeWnd(hWnd());
  // Components go in the reverse order of their creation. The plugin is not owned by the
  // sub-frame, and no end event is written for it.
  EXPECT_THAT(takeViewEvents(), ElementsAre("B deleted", "A deleted"));
  EXPECT_EQ(procedureOf(hWnd()), TestWindow::ownProcedure());
  EXPECT_EQ(dispatcher->getSubFrame(hWnd()), nullptr);
  EXPECT_EQ(dispatcher->getActiveWnd(), nullptr);
  EXPECT_EQ(dispatcher->getActiveSubFrame(), nullptr);
  KRO_WORK_CONTEXT context;
  // _routeMessage works from the window handled last, which was this one. Had removal left that in
  // place, the call would use a deleted sub-frame.
  EXPECT_EQ(dispatcher->_routeMessage(context, WM_KEYDOWN, 0, 0), 0);  // the cache is forgotten
  window.clear();
  send(WM_SETFOCUS);
  EXPECT_EQ(window.count(WM_SETFOCUS), 1);
  // Still the one announcement from the focus before the removal; the second WM_SETFOCUS went
  // straight to the window.
  EXPECT_EQ(listener.count, 1);
  dispatcher->removeWnd(hWnd());  // again: nothing
}

// Many views, some removed and some registered again (the same handle, a
// new sub-frame) between messages that go to them in a mixed order: each
// message reaches its own window's component and plugin, and a window no
// longer registered reaches only its own procedure.
TEST_F(WindowMsgDispatcherTest, MessagesAlternatingBetweenManyViewsReachEachViewsOwnHandlers) {
  constexpr int kViews = 70;  // past several sizes of the window look-up
  // Held by pointer so that the objects keep their addresses while the vectors grow: the
  // dispatcher and the sub-frames hold on to viewports and plugins.
  std::vector<std::unique_ptr<TestWindow>> windows;
  std::vector<std::unique_ptr<TestScene>> scenes;
  std::vector<std::unique_ptr<ScriptedPlugin>> plugins;
  const auto name = [](int view) { return std::to_string(view); };
  // Used for first and repeated registration alike. removeWnd deletes the component with the
  // sub-frame, so a new one is made each time, after addWnd, when there is a sub-frame to attach
  // it to. The plugin belongs to the vector and is used again. A failing ASSERT_EQ leaves only
  // this lambda, not the test.
  const auto registerView = [&](int view) {
    const HWND handle = windows[view]->handle();
    ASSERT_EQ(dispatcher->addWnd(handle, &scenes[view]->viewport), 1);
    new ScriptedUI(handle, "U" + name(view));
    dispatcher->getSubFrame(handle)->setActiveFunctionPlugin(plugins[view].get());
  };
  for (int view = 0; view < kViews; ++view) {
    windows.push_back(std::make_unique<TestWindow>());
    scenes.push_back(std::make_unique<TestScene>(windows.back()->handle()));
    plugins.push_back(std::make_unique<ScriptedPlugin>("P" + name(view)));
    registerView(view);
  }
  std::vector<bool> registered(kViews, true);
  const auto checkAll = [&](const std::string& when) {
    // A fixed mixed order: a stride prime to the count visits every view.
    for (int step = 0; step < kViews; ++step) {
      // Gives 7, 38, 69, 30 and so on. No two messages in a row go to the same view, so a
      // dispatcher that remembers the last window has to look up a different one each time.
      const int view = (step * 31 + 7) % kViews;
      SCOPED_TRACE(when + ", view " + name(view));
      takeViewEvents();
      windows[view]->clear();
      EXPECT_EQ(SendMessageA(windows[view]->handle(), WM_LBUTTONDOWN, 3, 4), TestWindow::kAnswer);
      EXPECT_EQ(windows[view]->count(WM_LBUTTONDOWN), 1);
      if (registered[view]) {
        // For view 12 the list is "U12 _OnMessage 513 3 4", then "P12 onLButtonDown 3 4".
        EXPECT_THAT(takeViewEvents(), ElementsAre("U" + name(view) + kDown, "P" + name(view) + " onLButtonDown 3 4"));
      } else {
        EXPECT_THAT(takeViewEvents(), IsEmpty());
      }
    }
  };
  checkAll("all registered");
  // Takes out views 0, 3, ... 69, which are 24 of the 70.
  for (int view = 0; view < kViews; view += 3) {
    dispatcher->removeWnd(windows[view]->handle());
    registered[view] = false;
  }
  checkAll("every third removed");
  // Multiples of 6 are also multiples of 3, so these 12 views have been removed before and addWnd
  // must accept them again. The other 12 stay out, which leaves 58 registered.
  for (int view = 0; view < kViews; view += 6) {
    registerView(view);
    registered[view] = true;
  }
  checkAll("every sixth registered again");
  // The dispatcher belongs to the fixture and outlives these windows, viewports and plugins, so it
  // has to let go of them here. For the 12 views already out, the call does nothing.
  for (int view = 0; view < kViews; ++view) dispatcher->removeWnd(windows[view]->handle());
  for (int view = 0; view < kViews; ++view) EXPECT_EQ(dispatcher->getSubFrame(windows[view]->handle()), nullptr);
  // The look-up must still take a window after it has shrunk back from many entries.
  registerView(5);
  EXPECT_NE(dispatcher->getSubFrame(windows[5]->handle()), nullptr);
  dispatcher->removeWnd(windows[5]->handle());
}

TEST_F(WindowMsgDispatcherTest, RemoveWndOfAnotherWindowKeepsTheActiveOne) {
  KROTest::SecondView second(*dispatcher);
  send(WM_SETFOCUS);
  dispatcher->removeWnd(second.handle());
  EXPECT_EQ(dispatcher->getActiveWnd(), hWnd());
  // A removed window cannot be made active, and the refused call leaves the active one as it was.
  EXPECT_EQ(dispatcher->setActiveWnd(second.handle()), 0);
  EXPECT_EQ(dispatcher->getActiveWnd(), hWnd());
}

TEST_F(WindowMsgDispatcherTest, RemoveAllWndsDeletesEverySubFrameWhileItsEntryExists) {
  KROTest::SecondView second(*dispatcher);
  ASSERT_NE(second.frame(), nullptr);
  new ScriptedUI(hWnd(), "A1");
  new ScriptedUI(hWnd(), "A2");
  new ScriptedUI(second.handle(), "B1");
  send(WM_SETFOCUS);
  takeViewEvents();

  dispatcher->removeAllWnds();
  // In handle order, whichever handle the window system gave the smaller one.
  std::vector<std::string> expected = {"A2 deleted", "A1 deleted", "B1 deleted"};
  // Components of one window are deleted last made first, but the windows themselves in ascending
  // order of their handles, which the test cannot choose.
  if (second.handle() < hWnd()) expected = {"B1 deleted", "A2 deleted", "A1 deleted"};
  EXPECT_EQ(takeViewEvents(), expected);
  for (HWND h : {hWnd(), second.handle()}) {
    EXPECT_EQ(dispatcher->getSubFrame(h), nullptr);
    EXPECT_EQ(procedureOf(h), TestWindow::ownProcedure());
  }
  EXPECT_EQ(dispatcher->getActiveWnd(), nullptr);
  KRO_WORK_CONTEXT context;
  EXPECT_EQ(dispatcher->_routeMessage(context, WM_KEYDOWN, 0, 0), 0);
}

// What the destructors of a window's components and controllers find of
// their window: removeWnd takes the entry out before it deletes the
// sub-frame, removeAllWnds deletes the sub-frame while the entry exists.
TEST_F(WindowMsgDispatcherTest, DestructorsFindTheSubFrameDuringRemoveAllWndsButNotDuringRemoveWnd) {
  struct Seen {
    // Tells a destructor that ran and found no sub-frame from one that did not run: both would
    // leave frame null.
    bool asked = false;
    SubFrame* frame = nullptr;
  };
  struct SeeingUI : ScriptedUI {
    SeeingUI(HWND view, WindowMsgDispatcher& d, Seen& seen) : ScriptedUI(view, "ui"), d(d), seen(seen) {}
    // A derived destructor's body runs before the base destructor, so m_hWnd can still be read
    // here.
    ~SeeingUI() override { seen = Seen{true, d.getSubFrame(m_hWnd)}; }
    WindowMsgDispatcher& d;
    Seen& seen;
  };
  struct SeeingInput : ScriptedInput {
    SeeingInput(HWND view, WindowMsgDispatcher& d, Seen& seen)
        : ScriptedInput("Seeing"), view(view), d(d), seen(seen) {}
    ~SeeingInput() override { seen = Seen{true, d.getSubFrame(view)}; }
    HWND view;
    WindowMsgDispatcher& d;
    Seen& seen;
  };
  const struct Case {
    const char* name;
    void (*remove)(WindowMsgDispatcher& d, HWND hWnd);
    bool entryExists;
  } cases[] = {
      {"removeWnd", [](WindowMsgDispatcher& d, HWND hWnd) { d.removeWnd(hWnd); }, false},
      {"removeAllWnds", [](WindowMsgDispatcher& d, HWND) { d.removeAllWnds(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case has removed the window, so the second needs it registered again and gets a
    // new sub-frame, whose address is read below.
    if (dispatcher->getSubFrame(hWnd()) == nullptr) {
      ASSERT_EQ(dispatcher->addWnd(hWnd(), &scene.viewport), 1);
    }
    SubFrame* const own = dispatcher->getSubFrame(hWnd());
    Seen byComponent;
    Seen byController;
    new SeeingUI(hWnd(), *dispatcher, byComponent);
    ASSERT_EQ(dispatcher->AddInputBase(hWnd(), new SeeingInput(hWnd(), *dispatcher, byController)), 1);
    takeViewEvents();

    c.remove(*dispatcher, hWnd());
    EXPECT_THAT(takeViewEvents(), ElementsAre("ui deleted", "Seeing deleted"));
    EXPECT_TRUE(byComponent.asked);
    EXPECT_TRUE(byController.asked);
    // own may point to a deleted object by now. It is compared as an address only and must not be
    // dereferenced.
    EXPECT_EQ(byComponent.frame, c.entryExists ? own : nullptr);
    EXPECT_EQ(byController.frame, c.entryExists ? own : nullptr);
    EXPECT_EQ(dispatcher->getSubFrame(hWnd()), nullptr);
  }
}

// A destructor that activates its own window while removeAllWnds deletes it:
// once that window's entry is gone, the components of the windows after it
// no longer find it active.
TEST_F(WindowMsgDispatcherTest, AWindowActivatedByADestructorDuringRemoveAllWndsIsNotActiveOnceItsEntryIsGone) {
  KROTest::SecondView second(*dispatcher);
  struct Activator : ScriptedUI {
    Activator(HWND view, WindowMsgDispatcher& d, int& activated)
        : ScriptedUI(view, "activator"), d(d), activated(activated) {}
    ~Activator() override { activated = d.setActiveWnd(m_hWnd); }
    WindowMsgDispatcher& d;
    int& activated;
  };
  struct Witness : ScriptedUI {
    Witness(HWND view, WindowMsgDispatcher& d, HWND& seen) : ScriptedUI(view, "witness"), d(d), seen(seen) {}
    ~Witness() override { seen = d.getActiveWnd(); }
    WindowMsgDispatcher& d;
    HWND& seen;
  };
  // removeAllWnds goes in handle order: the activator in the first window.
  const HWND first = std::min(hWnd(), second.handle());
  const HWND last = std::max(hWnd(), second.handle());
  // Starts as a value that would fail the check, so the test passes only if the witness really ran
  // and wrote null. activated starts at -1 for the same reason.
  HWND seen = first;
  int activated = -1;
  new Activator(first, *dispatcher, activated);
  new Witness(last, *dispatcher, seen);

  dispatcher->removeAllWnds();
  // The activation succeeds while the sub-frame is being deleted, so clearing the active window
  // beforehand is not enough: it has to be cleared again once the entry is gone.
  EXPECT_EQ(activated, 1);  // its entry still existed
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(dispatcher->getActiveWnd(), nullptr);
}

// A component whose destructor removes windows, its own included, while all
// are removed: each sub-frame is deleted once.
TEST_F(WindowMsgDispatcherTest, RemovingWindowsFromDestructorsDuringRemoveAllWndsIsSafe) {
  KROTest::SecondView second(*dispatcher);
  struct Remover : ScriptedUI {
    Remover(HWND own, HWND other, WindowMsgDispatcher& d) : ScriptedUI(own, "R"), other(other), d(d) {}
    ~Remover() override {
      d.removeWnd(m_hWnd);
      d.removeWnd(other);
      d.removeAllWnds();
    }
    HWND other;
    WindowMsgDispatcher& d;
  };
  // Each window's component names the other window. Whichever goes first therefore asks for its
  // own window, whose deletion is under way, for the other, which has not begun, and for a nested
  // removeAllWnds.
  new Remover(hWnd(), second.handle(), *dispatcher);
  new Remover(second.handle(), hWnd(), *dispatcher);
  takeViewEvents();
  dispatcher->removeAllWnds();
  // A component deleted a second time would add a third event.
  EXPECT_THAT(takeViewEvents(), ElementsAre("R deleted", "R deleted"));
  EXPECT_EQ(dispatcher->getSubFrame(hWnd()), nullptr);
  EXPECT_EQ(dispatcher->getSubFrame(second.handle()), nullptr);
}

// What destructors see and do while removeAllWnds deletes a sub-frame: the
// window is no longer the active one, and a component that a controller's
// destructor makes for the window (still registered) goes with the rest.
TEST_F(WindowMsgDispatcherTest, RemoveAllWndsDeletesWhatDestructorsAddAndNoLongerShowsTheWindowActive) {
  struct Watching : ScriptedUI {
    Watching(WindowMsgDispatcher& d, HWND view, HWND& seen) : ScriptedUI(view, "watching"), d(d), seen(seen) {}
    ~Watching() override { seen = d.getActiveWnd(); }
    WindowMsgDispatcher& d;
    HWND& seen;
  };
  struct Making : ScriptedInput {
    explicit Making(HWND view) : ScriptedInput("Making"), view(view) {}
    // Runs after the sub-frame's components have been deleted, since controllers follow them. The
    // new component is attached to a sub-frame halfway through its destruction, which must look at
    // its components again or leave this one behind.
    ~Making() override { new ScriptedUI(view, "late"); }
    HWND view;
  };
  // Starts as the window itself, so that only a null written by the destructor satisfies the
  // check.
  HWND activeMeanwhile = hWnd();
  dispatcher->AddInputBase(hWnd(), new Making(hWnd()));
  new Watching(*dispatcher, hWnd(), activeMeanwhile);
  send(WM_SETFOCUS);
  ASSERT_EQ(dispatcher->getActiveWnd(), hWnd());
  takeViewEvents();

  dispatcher->removeAllWnds();
  EXPECT_THAT(takeViewEvents(), ElementsAre("watching deleted", "Making deleted", "late deleted"));
  EXPECT_EQ(activeMeanwhile, nullptr);
  EXPECT_EQ(dispatcher->getSubFrame(hWnd()), nullptr);
}

TEST_F(WindowMsgDispatcherTest, DestroyingTheDispatcherRemovesEveryWindow) {
  new ScriptedUI(hWnd(), "A");
  takeViewEvents();
  // Destroying the dispatcher has the same effect as removeAllWnds: components are deleted and the
  // window gets its procedure back while it still exists.
  dispatcher.reset();
  EXPECT_THAT(takeViewEvents(), ElementsAre("A deleted"));
  EXPECT_EQ(procedureOf(hWnd()), TestWindow::ownProcedure());
}

TEST_F(WindowMsgDispatcherTest, ForwardsReachTheSubFrameOfTheWindow) {
  auto* orbit = new ScriptedInput("Orbit");
  EXPECT_EQ(dispatcher->AddInputBase(hWnd(), nullptr), 0);
  // Passes ownership to the sub-frame. The first controller added is active at once, without a
  // call to ActiveInputCls.
  EXPECT_EQ(dispatcher->AddInputBase(hWnd(), orbit), 1);
  EXPECT_EQ(dispatcher->GetActiveInputCls(hWnd()), orbit);
  EXPECT_TRUE(dispatcher->ExistInputBase(hWnd(), "Orbit"));
  EXPECT_EQ(dispatcher->AddInputBase(hWnd(), new ScriptedInput("Walk")), 1);
  EXPECT_EQ(dispatcher->ActiveInputCls(hWnd(), "Orbit"), 1);
  EXPECT_EQ(dispatcher->GetActiveInputCls(hWnd()), orbit);
  EXPECT_EQ(dispatcher->RemoveInputBase(hWnd(), "Walk"), 1);
  EXPECT_FALSE(dispatcher->ExistInputBase(hWnd(), "Walk"));
  EXPECT_TRUE(dispatcher->isEnabledInputObj(hWnd()));
  dispatcher->setEnabledInputObj(hWnd(), false);
  // The switch lives in the sub-frame, and the dispatcher's calls only pass it through.
  EXPECT_FALSE(frame->isEnable());
  EXPECT_FALSE(dispatcher->isEnabledInputObj(hWnd()));
}

TEST_F(WindowMsgDispatcherTest, ForwardsForAWindowThatIsNotRegisteredDoNothing) {
  TestWindow other;
  const HWND h = other.handle();
  // On the stack on purpose: a refused AddInputBase must not take ownership, because deleting this
  // object would be fatal. The empty event list at the end shows that it was not deleted.
  ScriptedInput input("Orbit");
  EXPECT_EQ(dispatcher->AddInputBase(h, &input), 0);
  EXPECT_EQ(dispatcher->RemoveInputBase(h, "Orbit"), 0);
  EXPECT_EQ(dispatcher->ActiveInputCls(h, "Orbit"), 0);
  EXPECT_FALSE(dispatcher->ExistInputBase(h, "Orbit"));
  EXPECT_EQ(dispatcher->GetActiveInputCls(h), nullptr);
  EXPECT_FALSE(dispatcher->isEnabledInputObj(h));
  dispatcher->setEnabledInputObj(h, true);
  EXPECT_FALSE(dispatcher->isEnabledInputObj(h));
  EXPECT_EQ(dispatcher->setActiveWnd(h), 0);
  EXPECT_EQ(dispatcher->getActiveWnd(), nullptr);
  EXPECT_EQ(dispatcher->setActiveWnd(hWnd()), 1);
  EXPECT_EQ(dispatcher->getActiveSubFrame(), frame);
  EXPECT_THAT(takeViewEvents(), IsEmpty());
}

TEST_F(WindowMsgDispatcherTest, GetKROWorkContextFillsTheRecordOfARegisteredWindowOnly) {
  KRO_WORK_CONTEXT context;
  // A marker: the refused call has to leave the record untouched, and the successful one below
  // sets the field to 0.
  context.reserved = 5;
  TestWindow other;
  EXPECT_EQ(dispatcher->GetKROWorkContext(other.handle(), context), 0);
  EXPECT_EQ(context.reserved, 5);
  EXPECT_EQ(context.viewport, nullptr);

  EXPECT_EQ(dispatcher->GetKROWorkContext(hWnd(), context), 1);
  EXPECT_EQ(context.viewport, &scene.viewport);
  EXPECT_EQ(context.hWnd, hWnd());
  EXPECT_EQ(context.sceneManager, &scene.sceneManager);
  EXPECT_EQ(context.camera, &scene.camera);
  EXPECT_EQ(context.renderTarget, &scene.target);
  EXPECT_EQ(context.reserved, 0);
}

TEST_F(WindowMsgDispatcherTest, GetKROWorkContextReportsAForeignOrFailingTargetAsNone) {
  struct FailingTarget : YAV::RenderTarget {
    // Asking a target for its window may throw. The caller must catch that and go on as if there
    // were no target.
    HWND nativeWindow() const override { throw std::runtime_error("no window"); }
  } failing;
  TestWindow other;
  // A target that draws into a different window than the one the sub-frame belongs to. It must not
  // be handed out as this window's target.
  KROTest::CountingTarget foreign(other.handle());
  YAV::Viewport foreignView(&scene.camera, &foreign);
  YAV::Viewport failingView(&scene.camera, &failing);
  YAV::Viewport noTarget(&scene.camera, nullptr);
  for (YAV::Viewport* viewport : {&foreignView, &failingView, &noTarget}) {
    frame->initilize(viewport, "", "", KRO::VIEW_TYPE_3D);
    KRO_WORK_CONTEXT context;
    // Set beforehand so that null must have been written, not merely left from construction. The
    // camera comes through in the three cases, so a bad target spoils only its own field.
    context.renderTarget = &scene.target;
    EXPECT_EQ(dispatcher->GetKROWorkContext(hWnd(), context), 1);
    EXPECT_EQ(context.renderTarget, nullptr);
    EXPECT_EQ(context.camera, &scene.camera);
  }
  // Also takes the frame off the local viewports before they go out of scope.
  frame->initilize(nullptr, "", "", KRO::VIEW_TYPE_3D);
  KRO_WORK_CONTEXT context;
  context.camera = &scene.camera;
  EXPECT_EQ(dispatcher->GetKROWorkContext(hWnd(), context), 1);
  EXPECT_EQ(context.viewport, nullptr);
  EXPECT_EQ(context.camera, nullptr);
  EXPECT_EQ(context.sceneManager, nullptr);
  EXPECT_EQ(context.hWnd, hWnd());
}

TEST_F(WindowMsgDispatcherTest, RouteMessageCallsOnlyTheHandlerOfTheLastHandledWindowsPlugin) {
  KROTest::SecondView second(*dispatcher);
  ScriptedPlugin p("P");
  ScriptedPlugin q("Q");
  frame->setActiveFunctionPlugin(&p);
  second.frame()->setActiveFunctionPlugin(&q);
  q.answers[WM_KEYUP] = 7;

  KRO_WORK_CONTEXT context;
  EXPECT_EQ(dispatcher->_routeMessage(context, WM_KEYDOWN, 1, 2), 0);  // no window handled yet
  // WM_NULL asks for nothing, but it makes the second window the one handled last, and that is
  // what _routeMessage goes by.
  SendMessageA(second.handle(), WM_NULL, 0, 0);
  takeViewEvents();
  // The record names the first window, yet the calls below reach Q, the second window's plugin.
  // The context is handed on as it is, by address, and does not choose the plugin.
  dispatcher->GetKROWorkContext(hWnd(), context);  // describes the first window
  EXPECT_EQ(dispatcher->_routeMessage(context, WM_KEYDOWN, 1, 2), 1);
  EXPECT_EQ(dispatcher->_routeMessage(context, WM_KEYUP, 3, 4), 7);
  EXPECT_EQ(q.lastContextAddress, &context);
  EXPECT_THAT(takeViewEvents(), ElementsAre("Q onKeyDown 1 2", "Q onKeyUp 3 4"));
  // _routeMessage calls the plugin only; neither components nor the window's own procedure take
  // part.
  EXPECT_EQ(second.window.count(WM_KEYDOWN), 0);

  // The switch closes _routeMessage, which then answers 0 without calling the plugin.
  dispatcher->setEnabled(false);
  EXPECT_FALSE(dispatcher->isEnabled());
  EXPECT_EQ(dispatcher->_routeMessage(context, WM_KEYDOWN, 1, 2), 0);
  EXPECT_THAT(takeViewEvents(), IsEmpty());
  send(WM_KEYDOWN, 5, 6);  // the window procedure does not read the switch
  EXPECT_THAT(takeViewEvents(), ElementsAre("P onKeyDown 5 6"));
}

// A component of one view that makes another view handle a message: the
// first message still goes on to its own window's procedure.
TEST_F(WindowMsgDispatcherTest, NestedMessageOfAnotherViewDoesNotRedirectTheFirst) {
  KROTest::SecondView second(*dispatcher);
  ScriptedPlugin p("P");
  frame->setActiveFunctionPlugin(&p);
  ScriptedUI* ui = new ScriptedUI(hWnd(), "A");
  // SendMessageA returns only when the second view has handled its message completely, so anything
  // the dispatcher keeps in shared state about the current message has been overwritten when the
  // first one resumes.
  ui->react = [&](unsigned int message) {
    if (message == WM_LBUTTONDOWN) SendMessageA(second.handle(), WM_USER + 2, 0, 0);
  };
  EXPECT_EQ(send(WM_LBUTTONDOWN, 1, 2), TestWindow::kAnswer);
  EXPECT_EQ(window.count(WM_LBUTTONDOWN), 1);
  EXPECT_EQ(second.window.count(WM_LBUTTONDOWN), 0);
  EXPECT_EQ(second.window.count(WM_USER + 2), 1);
  EXPECT_EQ(p.lastContext.hWnd, second.handle());  // the one record, refreshed for the nested message
}

// A "close the view" component: its handler removes its own window, which
// deletes the sub-frame and the component itself.
class ClosingUI : public KRO::CUIBase {
public:
  ClosingUI(HWND hWnd, WindowMsgDispatcher& dispatcher) : KRO::CUIBase(hWnd), m_dispatcher(dispatcher) {}
  long _OnMessage(unsigned int message, unsigned int, long) override {
    if (message != WM_COMMAND) return 0;
    // Reference and handle are copied to locals because the members vanish with the object during
    // removeWnd. After that call the code may use only locals.
    WindowMsgDispatcher& dispatcher = m_dispatcher;
    const HWND hWnd = m_hWnd;
    dispatcher.removeWnd(hWnd);  // `this` is gone from here on
    // A 0 normally passes the message on to the next component and the plugin. Here the sub-frame
    // is gone, so the dispatcher has to find that out before it looks for them.
    return 0;
  }

private:
  WindowMsgDispatcher& m_dispatcher;
};

TEST_F(WindowMsgDispatcherTest, ComponentThatRemovesItsViewEndsTheRoadAtTheOwnProcedure) {
  ScriptedPlugin plugin("P");
  frame->setActiveFunctionPlugin(&plugin);
  new ClosingUI(hWnd(), *dispatcher);
  new ScriptedUI(hWnd(), "later");
  frame->AddInputBase(new ScriptedInput("Orbit"));
  takeViewEvents();
  EXPECT_EQ(send(WM_COMMAND, 1, 2), TestWindow::kAnswer);
  // The component made later, the controller and the plugin are not asked for the message, and the
  // first two are deleted. ClosingUI itself writes no event.
  EXPECT_THAT(takeViewEvents(), ElementsAre("later deleted", "Orbit deleted"));
  EXPECT_EQ(window.count(WM_COMMAND), 1);
  EXPECT_EQ(dispatcher->getSubFrame(hWnd()), nullptr);
}

TEST_F(WindowMsgDispatcherTest, ControllerThatRemovesItsViewEndsTheRoadAtTheOwnProcedure) {
  struct ClosingInput : KRO::CInputBase {
    explicit ClosingInput(WindowMsgDispatcher& d) : KRO::CInputBase("Closing"), d(d) {}
    long _OnMessage(unsigned int, unsigned int, long) override {
      // Copied to a local for the same reason as in ClosingUI: the controller is deleted inside
      // the call.
      WindowMsgDispatcher& dispatcher = d;
      dispatcher.removeWnd(m_hTargetWnd);  // `this` is gone from here on
      return 0;
    }
    WindowMsgDispatcher& d;
  };
  ScriptedPlugin plugin("P");
  frame->setActiveFunctionPlugin(&plugin);
  new ScriptedUI(hWnd(), "A");
  frame->AddInputBase(new ClosingInput(*dispatcher));
  takeViewEvents();
  EXPECT_EQ(send(WM_KEYDOWN, 1, 2), TestWindow::kAnswer);
  // The component had its turn before the controller, so it sees the message and is deleted
  // afterwards. The plugin, next in line, is not called.
  EXPECT_THAT(takeViewEvents(), ElementsAre("A _OnMessage 256 1 2", "A deleted"));
  EXPECT_EQ(window.count(WM_KEYDOWN), 1);
}

TEST_F(WindowMsgDispatcherTest, ListenerThatRemovesTheViewSendsTheMessageToItsOwnProcedure) {
  ScriptedPlugin p("P");
  frame->setActiveFunctionPlugin(&p);
  new ScriptedUI(hWnd(), "A");
  ActivationListener listener;
  // The announcement comes before the components' turn, so the sub-frame disappears before the
  // message has reached any of them. A is deleted without having seen it.
  listener.react = [&] { dispatcher->removeWnd(hWnd()); };
  takeViewEvents();
  EXPECT_EQ(send(WM_SETFOCUS), TestWindow::kAnswer);
  EXPECT_EQ(window.count(WM_SETFOCUS), 1);
  EXPECT_THAT(takeViewEvents(), ElementsAre("A deleted"));
}

TEST_F(WindowMsgDispatcherTest, ListenerThatReRegistersTheViewRoutesTheMessageThroughTheNewFrame) {
  ScriptedPlugin p("P");
  ScriptedPlugin q("Q");
  frame->setActiveFunctionPlugin(&p);
  ActivationListener listener;
  bool done = false;
  listener.react = [&] {
    // Lets the re-registration run at the first announcement only; exchange sets the flag and
    // returns its old value in one step.
    if (std::exchange(done, true)) return;
    dispatcher->removeWnd(hWnd());
    dispatcher->addWnd(hWnd(), &scene.viewport);
    dispatcher->getSubFrame(hWnd())->setActiveFunctionPlugin(&q);
    // Sends a whole message through the new sub-frame while the old WM_SETFOCUS still waits, so
    // the window handled last is already the new registration when it resumes.
    SendMessageA(hWnd(), WM_NULL, 0, 0);
  };
  takeViewEvents();
  EXPECT_EQ(send(WM_SETFOCUS), TestWindow::kAnswer);
  // Message 0 is the nested WM_NULL and 7 is the interrupted WM_SETFOCUS. Both go to Q, and P,
  // active in the deleted sub-frame, hears nothing.
  EXPECT_THAT(takeViewEvents(), ElementsAre("Q begin viewport", "Q defaultWndProc 0 0 0", "Q defaultWndProc 7 0 0"));
  EXPECT_EQ(window.count(WM_SETFOCUS), 1);
}

LRESULT CALLBACK throwingProc(HWND, UINT, WPARAM, LPARAM) { throw std::runtime_error("window broke"); }

TEST_F(WindowMsgDispatcherTest, APluginHandlerThatThrowsIsLoggedAndCountsAsPassingOn) {
  KROTest::Journal journal;
  struct Throwing : ScriptedPlugin {
    Throwing() : ScriptedPlugin("Thrower") {}
    long onLButtonDown(KRO_WORK_CONTEXT*, unsigned int, long) override { throw std::runtime_error("plugin broke"); }
  } plugin;
  frame->setActiveFunctionPlugin(&plugin);
  EXPECT_EQ(send(WM_LBUTTONDOWN, 1, 2), TestWindow::kAnswer);  // counts as the default answer, 1
  EXPECT_EQ(window.count(WM_LBUTTONDOWN), 1);
  // The entry names the handler, the plugin and the exception's text, which is what a reader of
  // the log needs to find the cause.
  EXPECT_THAT(journal.eventsStartingWith("log "),
              ElementsAre("log onLButtonDown of function plugin Thrower threw: plugin broke"));
}

TEST_F(WindowMsgDispatcherStandIn, AWindowProcedureThatThrowsIsLoggedAndStopsAtTheLibrarysProcedure) {
  // Between two window procedures on Windows lie user32's own frames, which
  // no C++ exception crosses: there a throwing procedure ends the program
  // whatever the library does.
  KRO_STAND_IN_ONLY("exceptions cannot pass through user32");
  KROTest::Journal journal;
  TestWindow other;
  // Must come before addWnd, which saves whatever procedure it finds as the window's own.
  SetWindowLongA(other.handle(), GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<LONG_PTR>(&throwingProc)));
  ASSERT_EQ(dispatcher->addWnd(other.handle(), &scene.viewport), 1);
  // The exception ends at the dispatcher's procedure, and the sender gets 0 in place of an answer.
  EXPECT_EQ(SendMessageA(other.handle(), WM_KEYDOWN, 0, 0), 0);
  // The order matters: removeWnd puts throwingProc back, and only then can TestWindow's procedure
  // replace it. The other way round the window would be left with the throwing one.
  dispatcher->removeWnd(other.handle());
  SetWindowLongA(other.handle(), GWL_WNDPROC,
                 static_cast<LONG>(reinterpret_cast<LONG_PTR>(TestWindow::ownProcedure())));
  // 0x0100 is WM_KEYDOWN, 256, in hexadecimal. The handle differs from run to run, so a pattern
  // takes its place.
  EXPECT_THAT(journal.eventsStartingWith("log "),
              ElementsAre(::testing::MatchesRegex("log message 0x0100 of view window .* threw: window broke")));
}

}  // namespace
