// A library unloaded while the views and registries still hold objects of
// its code (LeftoverPlugin.cpp): each is taken out without being called, one
// warning per object is logged, and the host goes on with no call into the
// unmapped code, also when it removes its views afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "EntryScript.h"
#include "FunctionPluginManager.h"
#include "InputFactory.h"
#include "Journal.h"
#include "PluginDirectory.h"
#include "PluginManager.h"
#include "SubDLLThreadManager.h"
#include "SubFrame.h"
#include "ViewScene.h"
#include "WindowMsgDispatcher.h"

namespace {

using KROTest::builtPlugin;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

std::string addressText(const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  return text;
}

// The singletons of a host, one view window named "Main" that is the active
// view, and the plug-in loaded by a plugin manager. The manager goes first,
// then the dispatcher removes the window.
class LeftoverHost : public ::testing::Test {
public:
  // The view and the manager, and `tag` loaded.
  void open(const std::string& tag) {
    path = builtPlugin(tag);
    ASSERT_EQ(dispatcher.addWnd(window.handle(), &scene.viewport), 1);
    frame = dispatcher.getSubFrame(window.handle());
    frame->initilize(&scene.viewport, "Main", "", KRO::VIEW_TYPE_3D);
    dispatcher.setActiveWnd(window.handle());
    manager = std::make_unique<KRO::PluginManager>();
    manager->loadPlugin(path);
  }

  // LeftoverPlugin.cpp built as `tag`, which has left its objects.
  void load(const std::string& tag) {
    open(tag);
    ASSERT_EQ(frame->getActiveFunctionPlugin(), registry.getFunctionPlugin("leftover-tool"));
    ASSERT_TRUE(frame->ExistInputBase("LeftoverInput"));
  }

  std::vector<std::string> warnings() const { return journal.eventsStartingWith("log Warning: "); }
  std::string view() const { return "view " + addressText(window.handle()) + " (sub-frame \"Main\")"; }
  std::string heldBy(const std::string& what) const { return heldBy(path, what); }
  static std::string heldBy(const std::string& library, const std::string& what) {
    return " of library " + library + " is still held by " + what +
           "; it is taken out without being called as the library is unloaded, and left undeleted";
  }
  // The warnings logged after the library went.
  std::vector<std::string> warningsAfterUnload(const std::string& library) const {
    const auto& events = journal.events();
    auto it = std::find(events.begin(), events.end(), "unload " + library);
    std::vector<std::string> found;
    for (; it != events.end(); ++it)
      if (it->rfind("log Warning: ", 0) == 0) found.push_back(*it);
    return found;
  }
  // What would reach the library's code, were any of it still held: a click
  // in the view, the view's activation (MSG_VIEW_ACTIVATED on the bus), a
  // named post and a log line. Returns the messages that reached the window.
  std::size_t touchEverything() {
    window.clear();
    SendMessageA(window.handle(), WM_LBUTTONDOWN, 0, 0);
    SendMessageA(window.handle(), WM_SETFOCUS, 0, 0);
    TOVRAL_KRO_KERNEL::CMessageOper::PostMessageA(TOVRAL_KRO_KERNEL::LISTENER_BROADCAST, "kro-test-after-unload", 0, 0);
    TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("after the unload", TOVRAL_KRO_KERNEL::LML_CRITICAL);
    return window.deliveries().size();
  }

  KROTest::Journal journal;
  KROTest::EntryScript script;
  KROTest::TestWindow window;
  KROTest::TestScene scene{window.handle()};
  KRO::FunctionPluginManager registry;
  KRO::SubDLLThreadManager threads;
  KRO::WindowMsgDispatcher dispatcher;
  std::unique_ptr<KRO::PluginManager> manager;
  KRO::SubFrame* frame = nullptr;
  std::string path;
};

struct Unloading {
  const char* name;
  std::function<void(LeftoverHost&)> unload;
};

void PrintTo(const Unloading& c, std::ostream* out) { *out << c.name; }

class UnloadingWays : public LeftoverHost, public ::testing::WithParamInterface<Unloading> {
protected:
  void unload() { GetParam().unload(*this); }
};

TEST_P(UnloadingWays, TakeEveryObjectLeftBehindOutWithOneWarningEach) {
  load("Leftovers");
  unload();

  const std::string v = view();
  EXPECT_THAT(warnings(), ElementsAre("log Warning: UI component LeftoverUI" + heldBy("the UI components of " + v),
                                      "log Warning: input controller LeftoverInput" +
                                          heldBy("the input controllers (the active one) of " + v),
                                      "log Warning: function plugin LeftoverTool" +
                                          heldBy("the active function plugin of " + v + ", frame state 261 of " + v +
                                                 ", the saved edit state of " + v +
                                                 ", the function plugin registry (handle \"leftover-tool\")"),
                                      StartsWith("log Warning: thread object at 0x"),
                                      "log Warning: input factory LeftoverInput" +
                                          heldBy("the input creator's factories (GUID {LEFTOVER-FACTORY})")));
  EXPECT_THAT(warnings()[3], HasSubstr(" of library " + path + " is still held by the thread manager (module state"));
  // All of them before the library went.
  const auto& events = journal.events();
  const auto unloaded = std::find(events.begin(), events.end(), "unload " + path);
  ASSERT_NE(unloaded, events.end());
  EXPECT_EQ(
      std::count_if(events.begin(), unloaded, [](const std::string& e) { return e.rfind("log Warning: ", 0) == 0; }),
      5);

  EXPECT_EQ(frame->getActiveFunctionPlugin(), nullptr);
  EXPECT_EQ(frame->GetActiveInput(), nullptr);
  EXPECT_FALSE(frame->ExistInputBase("LeftoverInput"));
  EXPECT_EQ(frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT)->plugin, nullptr);
  ASSERT_NE(frame->topEditStateInfo(), nullptr);
  EXPECT_EQ(frame->topEditStateInfo()->plugin, nullptr);
  EXPECT_EQ(registry.getNumFunctionPlugins(), 0u);
  EXPECT_EQ(KRO::InputCreator::getSingleton().getFactory("{LEFTOVER-FACTORY}"), nullptr);
  EXPECT_THAT(KRO::InputCreator::getSingleton().getClassNameSet(), Not(Contains("LeftoverInput")));

  // Nothing of the library is called any more: its messages reach the
  // window, the thread objects are asked nothing, the class is made no more.
  window.clear();
  for (UINT message : {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_KEYDOWN}) SendMessageA(window.handle(), message, 0, 0);
  EXPECT_EQ(window.deliveries().size(), 3u);
  MSG msg{};
  msg.hwnd = window.handle();
  msg.message = WM_KEYDOWN;
  EXPECT_EQ(threads.onPreTranslateMessage(&msg), 0);
  EXPECT_EQ(dispatcher.ActiveInputCls(window.handle(), "LeftoverInput"), 0);
  manager.reset();
  dispatcher.removeWnd(window.handle());  // deletes the sub-frame, and nothing of the library
  EXPECT_EQ(warnings().size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(
    LeftoverSweep, UnloadingWays,
    ::testing::Values(Unloading{"DestroyingTheManager", [](LeftoverHost& host) { host.manager.reset(); }},
                      Unloading{"UnloadPlugin", [](LeftoverHost& host) { host.manager->unloadPlugin(host.path); }},
                      Unloading{"UnloadPlugins", [](LeftoverHost& host) { host.manager->unloadPlugins(); }},
                      // The stop entry asks for its own library's unload, which waits until it returns.
                      Unloading{"AnUnloadThatWaitsForTheStopEntry",
                                [](LeftoverHost& host) {
                                  host.script.on("Leftovers", "stop",
                                                 [&host] { host.manager->unloadPlugin(host.path); });
                                  host.manager->unloadPlugin(host.path);
                                }}),
    [](const ::testing::TestParamInfo<Unloading>& info) { return std::string(info.param.name); });

// A thread object registered under a module state of the plug-in's own goes
// with that state, also when its class is the framework's own.
TEST_F(LeftoverHost, AThreadObjectUnderTheLibrarysModuleStateIsTakenOut) {
  load("LeftoversOwnState");
  manager.reset();
  const std::vector<std::string> found = warnings();
  ASSERT_EQ(found.size(), 5u);
  EXPECT_THAT(found[3], StartsWith("log Warning: thread object at 0x"));
  MSG msg{};
  EXPECT_EQ(threads.onPreTranslateMessage(&msg), 0);
}

// The same plug-in taking back all it handed over, as the guide has it, is
// unloaded without a word.
TEST_F(LeftoverHost, ALibraryThatTookEverythingBackGetsNoWarning) {
  load("LeftoversTidy");
  manager.reset();
  EXPECT_THAT(warnings(), IsEmpty());
  EXPECT_EQ(frame->getActiveFunctionPlugin(), nullptr);
  EXPECT_EQ(registry.getNumFunctionPlugins(), 0u);
}

// Listeners that a plug-in subscribed or registered and never took back:
// those on the heap are taken out of the bus and the log before the unload,
// with a warning each; a static log listener leaves by its destructor. After
// the unload, no view activation, post or log line reaches the library.
TEST_F(LeftoverHost, ListenersLeftByALibraryAreNeverCalledAfterItsUnload) {
  open("LingeringListeners");
  manager->unloadPlugin(path);
  const std::vector<std::string> found = warnings();
  ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(found);
  EXPECT_THAT(found[0], StartsWith("log Warning: bus listener at 0x"));
  EXPECT_THAT(found[0], HasSubstr(heldBy("the host's message bus")));
  EXPECT_THAT(found[1], StartsWith("log Warning: log listener at 0x"));
  EXPECT_THAT(found[1], HasSubstr(heldBy("the host's log")));
  EXPECT_THAT(warningsAfterUnload(path), IsEmpty());
  EXPECT_EQ(touchEverything(), 2u);
  EXPECT_EQ(journal.events().back(), "log after the unload");
}

// Objects in static storage that is never destroyed: the unload does not
// take them out, so the sweep does, and says so after the unload. Statics
// whose destructors run (a UI component, a function plugin) leave by
// themselves and get no warning.
TEST_F(LeftoverHost, ObjectsInStorageThatIsNeverDestroyedAreTakenOutAsTheOthers) {
  open("LingeringStatics");
  ASSERT_EQ(registry.getNumFunctionPlugins(), 1u);
  manager->unloadPlugin(path);
  const std::vector<std::string> found = warningsAfterUnload(path);
  ASSERT_EQ(found.size(), 3u) << ::testing::PrintToString(warnings());
  EXPECT_EQ(found[0], "log Warning: UI component KeptUI" + heldBy("the UI components of " + view()));
  EXPECT_THAT(found[1], StartsWith("log Warning: bus listener at 0x"));
  EXPECT_THAT(found[1], HasSubstr(heldBy("the host's message bus")));
  EXPECT_THAT(found[2], StartsWith("log Warning: log listener at 0x"));
  EXPECT_THAT(found[2], HasSubstr(heldBy("the host's log")));
  EXPECT_EQ(warnings().size(), 3u);
  EXPECT_EQ(registry.getNumFunctionPlugins(), 0u);
  EXPECT_EQ(touchEverything(), 2u);
  manager.reset();
  dispatcher.removeWnd(window.handle());  // deletes nothing of the library
}

// A UI component whose class a library shipped beside the plug-in defines:
// that library goes with the plug-in, and its object with it.
TEST_F(LeftoverHost, AnObjectOfALibraryShippedBesideThePluginIsTakenOutWithIt) {
  open("LingeringCompanion");
  manager->unloadPlugin(path);
  EXPECT_THAT(warnings(),
              ElementsAre("log Warning: UI component CompanionUI" + heldBy("the UI components of " + view())));
  EXPECT_EQ(touchEverything(), 2u);
  manager.reset();
  dispatcher.removeWnd(window.handle());
}

// Two plug-ins that ship the same library: it stays while the second needs
// it, and so do the objects of its code; it goes with the second.
TEST_F(LeftoverHost, ALibraryThatAnotherPluginStillNeedsStaysWithItsObjects) {
  open("LingeringCompanion");
  const std::string second = builtPlugin("LingeringCompanionToo");
  manager->loadPlugin(second);

  manager->unloadPlugin(path);
  EXPECT_THAT(warnings(), IsEmpty());  // both components stay: their code does

  manager->unloadPlugin(second);
  const std::string component = "log Warning: UI component CompanionUI";
  EXPECT_THAT(warnings(), ElementsAre(component + heldBy(second, "the UI components of " + view()),
                                      component + heldBy(second, "the UI components of " + view())));
  EXPECT_EQ(touchEverything(), 2u);
}

}  // namespace
