// The hosting that kro-host and kro-validate share: what a stage reads in
// the library's log lines, its loads, unloads and reloads through the
// manager with each plug-in call named before it runs, and its views.
#include "Hosting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// What a stage told its owner.
struct Events : KROHost::StageEvents {
  // Converted to UTF-8 so that the lines can be compared with those a LoadResult keeps.
  void logged(const std::string& message) override { logs.push_back(KROPlatform::toUtf8(message)); }
  void boxShown(const std::string& caption, const std::string& text) override { boxes.push_back(caption + text); }
  // Keeps the stage of each step only, which is enough to check the order of the road.
  void roadStep(const KRO::ViewRoadStep& step) override { road.push_back(step.stage); }
  void calling(const std::string& call) override { calls.push_back(call); }

  std::vector<std::string> logs;
  std::vector<std::string> boxes;
  std::vector<KRO::ViewRoadStage> road;
  // In the order they were announced; tests clear it between steps to see the calls of one
  // operation alone.
  std::vector<std::string> calls;
};

// The directory is a macro that the build has to define as a string literal.
std::string fixture(const std::string& file) { return std::string(KRO_HOST_FIXTURE_DIR) + "/" + file; }

TEST(HostingLogLines, TellAStoppedExceptionTheEntryItLeftAndAMissingStartEntry) {
  // The literal is split after \x20 because a hex escape takes in every hex digit that follows,
  // and the "a" of "a.rpk" is one.
  const std::string noStart =
      std::string("\xB3\xF5\xCA\xBC\xBB\xAF\x20") + "a.rpk\xCA\xA7\xB0\xDC!";  // 初始化 a.rpk失败!
  const struct {
    std::string line;
    bool stopped;
    // Null when no exception was stopped, or when it left something other than the three plug-in
    // entries, such as a UI component's handler or a command.
    const char* entry;
    bool missingStart;
  } cases[] = {
      {"dllStartPlugin of a.rpk threw: boom", true, KROHost::kStartEntry, false},
      {"dllShutdownPlugin of a.rpk threw a framework exception", true, KROHost::kShutdownEntry, false},
      {"dllStopPlugin of a.rpk threw an exception of unknown type", true, KROHost::kStopEntry, false},
      {"_OnMessage of UI component HudPanel threw: boom", true, nullptr, false},
      {"executeFunction of function plugin Tool threw a framework exception", true, nullptr, false},
      {"dllStartPlugin of a.rpk ran", false, nullptr, false},
      {"Loading library a.rpk", false, nullptr, false},
      {noStart, false, nullptr, true},
      {noStart.substr(0, noStart.size() - 1), false, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KROPlatform::toUtf8(c.line));
    EXPECT_EQ(KROHost::LogLines::isStoppedException(c.line), c.stopped);
    EXPECT_EQ(KROHost::LogLines::entryThatThrew(c.line), c.entry);
    EXPECT_EQ(KROHost::LogLines::saysNoStartEntry(c.line), c.missingStart);
    // A new record for each line, so that a flag can come only from the line just read. The last
    // case lacks the closing "!" and must not count as a missing start entry.
    KROHost::LoadSigns signs;
    signs.read(c.line);
    // Compares addresses, which works because the table holds the same constant.
    EXPECT_EQ(signs.startThrew, c.entry == KROHost::kStartEntry);
    EXPECT_EQ(signs.startMissing, c.missingStart);
  }
}

// A file whose start entry throws stays listed and has to be unloaded like any other; a file that
// is not a library is not listed, and a box says so.
TEST(HostingStage, ALoadSaysWhetherTheFileIsListedAndStartedWithTheLinesAndBoxesOfTheLoad) {
  const struct {
    const char* file;
    bool listed;
    bool startThrew;
    const char* said;  // part of a line of the load
  } cases[] = {
      {"fixture/Fixture.rpk", true, false, "Fixture: started"},
      {"throwing/Throwing.rpk", true, true, "dllStartPlugin of "},
      {"broken/NotALibrary.rpk", false, false, "[box] "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Declared before the stage, which reports to it, so that it is destroyed after the stage.
    Events events;
    KROHost::Stage stage(events);
    const KROHost::LoadResult result = stage.load(fixture(c.file));
    EXPECT_EQ(result.listed, c.listed);
    EXPECT_EQ(stage.isLoaded(fixture(c.file)), c.listed);
    EXPECT_EQ(result.signs.startThrew, c.startThrew);
    EXPECT_FALSE(result.signs.startMissing);
    EXPECT_THAT(result.said, Contains(HasSubstr(c.said)));
    for (const std::string& line : result.said) {
      // Lines of message boxes carry this prefix in the result and reach the owner through
      // boxShown, not logged, so they are not looked for among the logs.
      if (line.rfind("[box] ", 0) == 0) continue;
      EXPECT_THAT(events.logs, Contains(line));  // told as well as kept
    }
  }
}

TEST(HostingStage, EachPlugInCallIsNamedBeforeItRunsAndAReloadListsTheFileAgain) {
  Events events;
  KROHost::Stage stage(events);
  const std::string file = fixture("fixture/Fixture.rpk");
  ASSERT_TRUE(stage.load(file).listed);
  ASSERT_EQ(stage.functionPlugins().size(), 1u);
  stage.unload(file);
  EXPECT_FALSE(stage.isLoaded(file));
  EXPECT_TRUE(stage.functionPlugins().empty());
  // The load added the first entry and the unload the other three. The last one marks that no
  // plug-in code is running any more, so that later trouble is not put down to dllStopPlugin.
  EXPECT_THAT(events.calls, ElementsAre("dllStartPlugin (loading the file)", "dllShutdownPlugin",
                                        "dllStopPlugin (unloading the file)", "(between calls)"));
  events.calls.clear();
  EXPECT_TRUE(stage.reload(file).listed);
  EXPECT_EQ(stage.libraries().size(), 1u);
  // The same steps as an unload followed by a load: the old library is out before the new start
  // entry runs.
  EXPECT_THAT(events.calls, ElementsAre("dllShutdownPlugin", "dllStopPlugin (unloading the file)", "(between calls)",
                                        "dllStartPlugin (loading the file)"));
  events.calls.clear();
  stage.shutdown();
  EXPECT_THAT(events.calls, ElementsAre(StartsWith("the host's shutdown: ")));
  // After the shutdown both accessors answer null, so pointers fetched earlier must not be used.
  EXPECT_EQ(stage.registry(), nullptr);
  EXPECT_EQ(stage.dispatcher(), nullptr);
  stage.shutdown();  // a second call does nothing
  EXPECT_EQ(events.calls.size(), 1u);
}

TEST(HostingStage, AViewIsRegisteredUnderItsNameActiveOnceSizedAndLeavesWithItsWindow) {
  Events events;
  KROHost::Stage stage(events);
  KROHost::View& view = stage.addView("main");
  // Copied, because the handle is still used for lookups after the view has left the stage.
  const HWND hWnd = view.hWnd;
  KRO::SubFrame* frame = stage.dispatcher()->getSubFrame(hWnd);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->getName(), "main");
  EXPECT_EQ(stage.findView(hWnd), &view);
  EXPECT_EQ(stage.findView(nullptr), nullptr);

  stage.placeView(view, 320, 240);
  RECT client{};
  GetClientRect(hWnd, &client);
  // A client rectangle starts at 0, 0, so right and bottom are its width and height.
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 240);
  EXPECT_EQ(stage.dispatcher()->getActiveWnd(), hWnd);
  EXPECT_THAT(events.calls, Contains(AllOf(HasSubstr("the size of view main"), HasSubstr("WM_SIZE"))));

  // Drops the steps left by the sizing, so that only the mouse move is seen.
  events.road.clear();
  stage.send(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_THAT(events.road, ElementsAre(KRO::ViewRoadStage::WindowProcedure));  // no plug-in holds the view

  DestroyWindow(hWnd);
  // The stage still knows the view after its window is destroyed; removeView takes it out and
  // passes its ownership to the caller. The dispatcher then has no frame for the handle, and a
  // second removal gives null.
  const std::unique_ptr<KROHost::View> gone = stage.removeView(hWnd);
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->name, "main");
  EXPECT_TRUE(stage.views().empty());
  EXPECT_EQ(stage.dispatcher()->getSubFrame(hWnd), nullptr);
  EXPECT_EQ(stage.removeView(hWnd), nullptr);
}

}  // namespace
