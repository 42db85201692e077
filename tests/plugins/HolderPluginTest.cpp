// Objects of a real plug-in library that the plug-in ends in ways the
// library must survive (HolderPlugin.cpp): a global UI component whose view
// the host removes while the library is loaded, a thread object deleted while
// registered, and a controller whose class name differs from its factory's,
// shut down with the guide's pattern.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A host with one view window, the active view, and the plug-in `tag`
// loaded by a plugin manager, which goes first.
class HolderHost : public ::testing::Test {
public:
  void load(const std::string& tag) {
    path = builtPlugin(tag);
    ASSERT_EQ(dispatcher.addWnd(window.handle(), &scene.viewport), 1);
    frame = dispatcher.getSubFrame(window.handle());
    dispatcher.setActiveWnd(window.handle());
    manager = std::make_unique<KRO::PluginManager>();
    manager->loadPlugin(path);
  }
  std::vector<std::string> warnings() const { return journal.eventsStartingWith("log Warning: "); }

  KROTest::Journal journal;
  KROTest::TestWindow window;
  KROTest::TestScene scene{window.handle()};
  KRO::FunctionPluginManager registry;
  KRO::SubDLLThreadManager threads;
  KRO::WindowMsgDispatcher dispatcher;
  std::unique_ptr<KRO::PluginManager> manager;
  KRO::SubFrame* frame = nullptr;
  std::string path;
};

// The view takes its component out and leaves it to the library, whose
// unload ends it: the sub-frame deletes nothing in static storage.
TEST_F(HolderHost, AGlobalComponentOfAViewRemovedWhileItsLibraryIsLoadedIsNotDeleted) {
  load("HolderGlobalUI");
  EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 0, 0), 1);  // the component consumes it
  dispatcher.removeWnd(window.handle());
  manager.reset();
  EXPECT_THAT(warnings(), IsEmpty());
}

// The same while the window is registered again: the component is still in
// the list when the library ends it, and leaves it.
TEST_F(HolderHost, AGlobalComponentLeavesItsViewWhenItsLibraryIsUnloaded) {
  load("HolderGlobalUI");
  manager.reset();
  EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 0, 0), 0);
  EXPECT_THAT(warnings(), IsEmpty());
}

// Deleted in the stop entry without being unregistered: it left the table
// as it died, so the sweep before the unload neither reads nor names it.
TEST_F(HolderHost, AThreadObjectDeletedWhileRegisteredIsNeitherReadNorNamedAgain) {
  load("HolderThread");
  manager.reset();
  EXPECT_THAT(warnings(), IsEmpty());
  MSG msg{};
  EXPECT_EQ(threads.onPreTranslateMessage(&msg), 0);
}

// "SurveyWalker" makes a "Walker": the creation is warned of, naming both,
// and the guide's shutdown (RemoveInputBase(view, "SurveyWalker") finds
// nothing, so the plug-in deletes the controller) leaves the view holding
// nothing of it, before and after the library goes.
TEST_F(HolderHost, TheGuidesShutdownOfAControllerNamedOtherThanItsFactoryLeavesNothingHeld) {
  load("HolderWalker");
  EXPECT_THAT(warnings(), ElementsAre("log Warning: input factory SurveyWalker (GUID {SURVEY-WALKER}) made an input "
                                      "controller of class Walker; views hold it under that class name, not under "
                                      "SurveyWalker"));
  ASSERT_TRUE(frame->ExistInputBase("Walker"));
  journal.clear();
  manager.reset();
  EXPECT_FALSE(frame->ExistInputBase("Walker"));
  EXPECT_EQ(frame->GetActiveInput(), nullptr);
  EXPECT_THAT(warnings(), IsEmpty());
  EXPECT_EQ(frame->MsgProc(WM_MOUSEMOVE, 0, 0), 0);
  dispatcher.removeWnd(window.handle());
}

}  // namespace
