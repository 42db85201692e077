// kro-host as its users see it: scripts of commands in, the trace out. Each
// run brings the host up on the sample plug-ins and shuts it down again, in
// the test's own process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <KROPluginBase7.h>

#include "HostMain.h"

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct HostRun {
  // 0 after a run without errors, 1 when an error was reported but the host went on, 2 when the
  // command line could not be run.
  int status;
  std::vector<std::string> out;  // one entry per line
  std::string err;
};

// A newline at the end adds no empty entry, and an empty text gives an empty list, which the check
// for no output relies on.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Takes the arguments by value, since the program name has to be put in front of them as in a real
// command line.
HostRun run(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), "kro-host");
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = KROHost::runHost(args, in, out, err);
  return HostRun{status, lines(out.str()), err.str()};
}

// A script file of its own for each test (ctest runs them side by side).
std::string scriptFile(const std::string& text, const std::string& tag = "") {
  // Without a tag a second call in the same test writes to the same path, so a test that needs
  // several scripts passes a different tag for each.
  const std::string path = ::testing::TempDir() + "kro-host-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + tag + ".kro";
  // The temporary stream closes with this statement, so the host finds the whole script. Binary
  // mode keeps the line ends as written.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

HostRun runScript(const std::string& text, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--plugins", KRO_SAMPLE_PLUGIN_DIR, "--script", scriptFile(text)};
  args.insert(args.end(), extra.begin(), extra.end());
  return run(args);
}

// Each of `expected` is part of a line after the line of the one before.
::testing::AssertionResult inOrder(const std::vector<std::string>& out, const std::vector<std::string>& expected) {
  // Moves forward through the output and does not go back, which is what makes the check one of
  // order.
  std::size_t at = 0;
  for (const std::string& part : expected) {
    while (at < out.size() && out[at].find(part) == std::string::npos) ++at;
    // The part was in none of the lines left. The message then carries the whole output, since a
    // bare "false" would not show where the run went another way.
    if (at == out.size()) {
      std::string text;
      for (const std::string& line : out) text += line + "\n";
      return ::testing::AssertionFailure() << "no \"" << part << "\" after the earlier parts in:\n" << text;
    }
    // Steps past the matching line, so two parts within one line do not count as in order: the
    // line "a b" satisfies "a" but not "a" followed by "b".
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// "[load] <file> loaded and started in <digits>.<two digits> ms".
bool isTimedLoad(const std::string& line, const std::string& file) {
  const std::string prefix = "[load] " + file + " loaded and started in ";
  // Searching backwards from position 0 can match at the start alone, so this asks whether the
  // line begins with the prefix.
  if (line.rfind(prefix, 0) != 0) return false;
  const std::string time = line.substr(prefix.size());
  const std::size_t dot = time.find('.');
  // An empty range gives false, so a time such as ".25 ms" without digits before the dot is
  // refused.
  const auto digits = [&time](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (time[i] < '0' || time[i] > '9') return false;
    return from < to;
  };
  // For "12.34 ms" the dot is at 2 and the size is 8, which is 2 + 6; the digits are at 0 to 1 and
  // 3 to 4, and " ms" starts at 5. The test for npos and the size come first, so the later reads
  // stay within the string.
  return dot != std::string::npos && time.size() == dot + 6 && digits(0, dot) && digits(dot + 1, dot + 3) &&
         time.compare(dot + 3, 3, " ms") == 0;
}

// The lines of the road of one message that start after the echo of `command`.
std::vector<std::string> roadAfter(const std::vector<std::string>& out, const std::string& command,
                                   const std::string& message) {
  // Stays empty if the command was not echoed or the message took no road, so a comparison with
  // expected stations then fails.
  std::vector<std::string> road;
  bool seen = false;
  for (const std::string& line : out) {
    // An echo such as ">> 2: activate main" opens the section of its command, and the next echo
    // closes it.
    if (line.rfind(">> ", 0) == 0) {
      if (seen) break;
      seen = line.find(command) != std::string::npos;
      continue;
    }
    // The spaces around the message name keep it from matching as part of a longer name. Of the
    // line, the text after the first ": " is kept, which is the station and its answer.
    if (seen && line.rfind("[road] ", 0) == 0 && line.find(" " + message + " ") != std::string::npos)
      road.push_back(line.substr(line.find(": ") + 2));
  }
  return road;
}

TEST(KroHost, LoadsLoginFaceFirstAndTimesEveryPlugInFromTheBus) {
  // The empty script leaves nothing but startup and shutdown in the output.
  const HostRun host = runScript("");
  EXPECT_EQ(host.status, 0) << host.err;
  // The login comes before the bus announces the 4 plug-in files, so LoginFace is up before the
  // others are loaded. The view is registered after the last plug-in.
  EXPECT_TRUE(inOrder(host.out, {"LoginFace: user \"demo\" logged in", "[bus] MSG_PLUGINS_LOADING: 4 plug-in files",
                                 "[load] LoginFace.rpk loaded and started in",
                                 "[bus] MSG_PLUGIN_LOADED #1: ", "[load] Compass.rpk loaded and started in",
                                 "[bus] MSG_FUNCTION_PLUGIN_ADDED: \"MeasureTool\"", "[bus] MSG_PLUGIN_LOADED #2: ",
                                 "[load] MeasureTool.rpk", "[bus] MSG_PLUGIN_LOADED #3: ", "[load] Navigation.rpk",
                                 "[view] main: registered, 800 x 600", "MSG_VIEW_ACTIVATED: main is the active view"}));
  // The times differ from run to run, so the form of the line is checked and not its number.
  for (const char* file : {"LoginFace.rpk", "Compass.rpk", "MeasureTool.rpk", "Navigation.rpk"})
    EXPECT_THAT(host.out, Contains(::testing::Truly([file](const std::string& line) { return isTimedLoad(line, file); })))
        << file;
  // The login plugin is registered, but not announced.
  EXPECT_THAT(host.out, Not(Contains(AllOf(HasSubstr("MSG_FUNCTION_PLUGIN_ADDED"), HasSubstr("LoginFace")))));
  // The plugin is registered under this name and not under that of its file, so both spellings
  // have to be ruled out.
  EXPECT_THAT(host.out, Not(Contains(HasSubstr("MSG_FUNCTION_PLUGIN_ADDED: \"系统启动登录界面\""))));
}

TEST(KroHost, MenuOptionPrintsEveryPluginsMenuAsTheLibraryMadeItAndRunsNoScript) {
  const HostRun host = run({"--plugins", KRO_SAMPLE_PLUGIN_DIR, "--menu"});
  EXPECT_EQ(host.status, 0) << host.err;
  // The commands stand one level deeper, under the submenu "Measure". Area, whose command id is
  // 10003, is missing between the two shown.
  const std::vector<std::string> measure = {"menu of \"MeasureTool\":", "  Measure >", "    10001  Distance",
                                            "    -----", "    10004  Clear"};
  const std::vector<std::string> login = {"menu of \"系统启动登录界面\":", "  10000  登录", "  10001  切换用户",
                                          "  -----", "  10003  退出"};
  for (const auto& menu : {measure, login}) {
    const auto first = std::find(host.out.begin(), host.out.end(), menu.front());
    ASSERT_NE(first, host.out.end()) << menu.front();
    // Makes sure that enough lines follow the heading; the range built below would otherwise run
    // past the end of the output.
    ASSERT_GE(host.out.end() - first, static_cast<long>(menu.size()));
    // Compares neighbouring lines as a whole, so an extra item inside the menu fails, unlike with
    // inOrder.
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(menu.size())), menu);
  }
  EXPECT_THAT(host.out, Not(Contains(HasSubstr("Area"))));  // hidden by its state flag
  // Commands of a script are echoed after ">> ", so no such line means that none was run.
  EXPECT_THAT(host.out, Not(Contains(HasSubstr(">> "))));
}

TEST(KroHost, MeasuringToolCollectsLeftClicksAndLogsTheDistanceOnARightClick) {
  // The click after the right click is there to show how the tool behaves once it has finished
  // measuring.
  const HostRun host = runScript(
      "execute MeasureTool Distance\n"
      "click main 100 100\n"
      "click main 400 500\n"
      "rclick main 400 500\n"
      "states main\n"
      "click main 10 10\n");
  EXPECT_EQ(host.status, 0) << host.err;
  // From (100, 100) to (400, 500) is 300 across and 400 down, which makes 500.0 px.
  EXPECT_TRUE(inOrder(host.out, {"[execute] \"MeasureTool\" command 10001 \"Distance\" in the view main",
                                 "MeasureTool: active in the view", "MeasureTool: point 1 at (100, 100)",
                                 "MeasureTool: point 2 at (400, 500), 500.0 px so far",
                                 "MeasureTool: distance 500.0 px over 2 points in scene \"main\"",
                                 "frame states of main (3, current 0x101)", "active function plugin: \"MeasureTool\""}));
  // The answers of the two kinds of receiver have opposite meanings. A component's 0 lets the
  // message go on, while a function plugin's 0 ends it, and then even the window procedure does
  // not get it.
  EXPECT_EQ(roadAfter(host.out, "click main 400 500", "WM_LBUTTONDOWN"),
            (std::vector<std::string>{"UI component #1 Compass -> 0, passed on",
                                      "function plugin MeasureTool -> 0, ends the message",
                                      "swallowed, the window procedure does not get it"}));
  // The right click is looked up by its release, the message with which the tool ends the
  // measurement.
  EXPECT_EQ(roadAfter(host.out, "rclick main 400 500", "WM_RBUTTONUP"),
            (std::vector<std::string>{"UI component #1 Compass -> 0, passed on",
                                      "function plugin MeasureTool -> 0, ends the message",
                                      "swallowed, the window procedure does not get it"}));
  // Done measuring, the tool is still the view's plugin and lets clicks through.
  EXPECT_EQ(roadAfter(host.out, "click main 10 10", "WM_LBUTTONDOWN"),
            (std::vector<std::string>{"UI component #1 Compass -> 0, passed on",
                                      "function plugin MeasureTool -> 1, passed on", "window procedure -> 0"}));
}

TEST(KroHost, NavigationControllerTurnsTheCameraOnALeftDragZoomsAndKeepsTheSize) {
  // The drag covers 200 px and arrives as two moves of 100 px, each of which turns the camera by
  // 28.6 degrees, so the heading ends at 57.3. One wheel step of 120 takes the distance from 1000
  // to 800 m, a factor of 0.8. The -240 is two steps back: 800 / 0.8 / 0.8 is 1250 m.
  const HostRun host = runScript(
      "controller main CameraNavigator\n"
      "drag main 300 300 500 300\n"
      "wheel main 120\n"
      "wheel main -240 10 10\n"
      "resize main 640 480\n"
      "views\n");
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_TRUE(inOrder(host.out, {"CameraNavigator: active, distance 1000.0 m",
                                 "[view] main: input controller CameraNavigator is active",
                                 "CameraNavigator: yaw 28.6 deg, heading 28.6 deg",
                                 "CameraNavigator: yaw 28.6 deg, heading 57.3 deg",
                                 "CameraNavigator: zoom in, distance 800.0 m",
                                 "WM_MOUSEWHEEL turn -240 keys 0x0 at (10,10)",
                                 "CameraNavigator: zoom out, distance 1250.0 m",
                                 "CameraNavigator: view size 640 x 480",
                                 "* main 640 x 480, camera heading 57.3 deg; input controllers: CameraNavigator "
                                 "(active); UI components: Compass"}));
  // The three stations appear twice because one drag sends two move messages. The answer of the
  // controller is ignored, so the window procedure gets the message after it.
  EXPECT_EQ(roadAfter(host.out, "drag main", "WM_MOUSEMOVE"),
            (std::vector<std::string>{"UI component #1 Compass -> 0, passed on",
                                      "input controller CameraNavigator -> 0 (ignored)", "window procedure -> 0",
                                      "UI component #1 Compass -> 0, passed on",
                                      "input controller CameraNavigator -> 0 (ignored)", "window procedure -> 0"}));
}

TEST(KroHost, CompassConsumesClicksInItsCornerBoxAndPassesTheOthers) {
  // The drag turns the camera first, so that the click on the compass has something to reset. The
  // resize then tests that the box follows the corner.
  const HostRun host = runScript(
      "controller main CameraNavigator\n"
      "drag main 300 300 400 300\n"
      "click main 780 20\n"
      "click main 700 20\n"
      "resize main 1024 768\n"
      "click main 1000 40\n");
  EXPECT_EQ(host.status, 0) << host.err;
  // A consumed message skips the input controller but still ends in the window procedure.
  const std::vector<std::string> consumed = {"UI component #1 Compass -> 1, consumed", "window procedure -> 0"};
  const std::vector<std::string> passed = {"UI component #1 Compass -> 0, passed on",
                                           "input controller CameraNavigator -> 0 (ignored)", "window procedure -> 0"};
  // In a view 800 wide, x = 780 is 20 px from the right edge and inside the box, while x = 700 is
  // 100 px away and outside.
  EXPECT_EQ(roadAfter(host.out, "click main 780 20", "WM_LBUTTONDOWN"), consumed);
  // The release has to be consumed like the press, or the controller would get half a click.
  EXPECT_EQ(roadAfter(host.out, "click main 780 20", "WM_LBUTTONUP"), consumed);
  EXPECT_EQ(roadAfter(host.out, "click main 700 20", "WM_LBUTTONDOWN"), passed);
  EXPECT_EQ(roadAfter(host.out, "click main 1000 40", "WM_LBUTTONDOWN"), consumed);  // the box moved with the corner
  EXPECT_THAT(host.out, Contains("[log] Compass: north up again (the camera had turned 28.6 deg)"));
}

TEST(KroHost, ViewsOfTheScriptAreRegisteredActivatedAndGetTheirOwnCompass) {
  // The new view becomes the active one when it is registered, so "activate main" has a real
  // change to make.
  const HostRun host = runScript(
      "view side 320 240\n"
      "activate main\n"
      "views\n"
      "click side 300 10\n");
  EXPECT_EQ(host.status, 0) << host.err;
  // The "*" marks the active view in the list; "side" is listed without it after main has been
  // activated again.
  EXPECT_TRUE(inOrder(host.out, {"[view] side: registered, 320 x 240", "MSG_VIEW_ACTIVATED: side is the active view",
                                 "Compass: added to the view", "[road] side WM_SIZE 320 x 240",
                                 ">> 2: activate main", "[road] main WM_ACTIVATE",
                                 "MSG_VIEW_ACTIVATED: main is the active view", "views (2):",
                                 "* main 800 x 600", "    side 320 x 240"}));
  // The click reaches the view it names although main is the active one, and that view's own
  // compass takes it, 20 px from the right edge.
  EXPECT_EQ(roadAfter(host.out, "click side", "WM_LBUTTONDOWN"),
            (std::vector<std::string>{"UI component #1 Compass -> 1, consumed", "window procedure -> 0"}));
}

TEST(KroHost, ListsPluginsFactoriesAndFrameStatesWithTheirTextsInUtf8) {
  // The last line names plugin and item by their Chinese texts, so they have to survive the way
  // from the script to the lookup and back into the output.
  const HostRun host = runScript(
      "plugins\n"
      "factories\n"
      "states main\n"
      "execute 系统启动登录界面 登录\n");
  EXPECT_EQ(host.status, 0) << host.err;
  // The count of MeasureTool is 3 although its menu shows two commands, since the hidden Area is
  // counted as well. The item name given to execute is resolved to its command id 10000.
  EXPECT_TRUE(inOrder(host.out, {"plug-in files (4): LoginFace.rpk, Compass.rpk, MeasureTool.rpk, Navigation.rpk",
                                 "function plugins (2):", "\"MeasureTool\": class MeasureTool, version 7.0, 3 commands",
                                 "\"系统启动登录界面\": class LoginScreen, version 7.0, 3 commands",
                                 "input factories (1):",
                                 "{6B0E2F0C-7C1D-4E53-9E0B-3A5C0F1D2E47}: type \"navigation\", class CameraNavigator",
                                 "frame states of main (3, current 0x101):", "* 0x101 \"使用系统定义的方式\"",
                                 "0x105 \"用户编辑状态\"", "0x106 \"用户交互状态\"", "active function plugin: none",
                                 "[execute] \"系统启动登录界面\" command 10000 \"登录\" in the view main",
                                 "[log] LoginFace: 登录 \"demo\""}));
}

TEST(KroHost, ShutsDownPlugInsLastLoadedFirstAndLeavesNoSingletonBehind) {
  // Leaves a controller and an active function plugin in place, so the shutdown has to deal with
  // plug-in objects that are still in use.
  const HostRun host = runScript("controller main CameraNavigator\nexecute MeasureTool Distance\n");
  EXPECT_EQ(host.status, 0) << host.err;
  // The reverse of the order at startup, which was LoginFace, Compass, MeasureTool, Navigation.
  EXPECT_TRUE(inOrder(host.out, {"[host] shutting down", "Navigation.rpk", "MeasureTool.rpk", "Compass.rpk",
                                 "LoginFace.rpk"}));
  // The host ran in this very process, so a singleton left behind would still be visible here and
  // would also be met by the next run.
  EXPECT_EQ(KRO::FunctionPluginManager::getSingletonPtr(), nullptr);
  EXPECT_EQ(KRO::WindowMsgDispatcher::getSingletonPtr(), nullptr);
  EXPECT_EQ(KRO::SubDLLThreadManager::getSingletonPtr(), nullptr);
  EXPECT_EQ(YAV::Singleton<KRO::InputCreator>::getSingletonPtr(), nullptr);
  EXPECT_EQ(YAV::Root::getSingletonPtr(), nullptr);
}

TEST(KroHost, ABadScriptLineIsOneErrorNamingItsLineAndTheScriptGoesOn) {
  struct Case {
    const char* name;
    std::string line;
    std::string error;  // how the one error line goes on after "<file>:2: error: "
  };
  // The errors quote the word at fault and say what was expected. Columns count from 1: "execute "
  // takes 8 characters and "MeasureTool " 12, so the quote stands at column 21.
  const Case cases[] = {
      {"unclosed quote", "execute MeasureTool \"Distance",
       "the quote opened at column 21 is not closed; expected a closing \" before the end of the line"},
      {"unknown command", "sned main", "unknown command \"sned\"; expected one of view, send, click,"},
      {"unknown view", "click side 1 2", "unknown view \"side\"; expected one of the views: main"},
      {"not a number", "click main 10 far", "\"far\" is not a valid y; expected y as a number from 0 to 65535"},
      {"number out of range", "resize main 0 10", "\"0\" is not a valid width; expected width as a number from 1"},
      {"too few arguments", "resize main 10",
       "resize takes 3 arguments, not 2; expected \"resize <view> <width> <height>\""},
      {"too many arguments", "plugins all", "plugins takes 0 arguments, not 1; expected \"plugins \""},
      {"unknown message", "send main WM_NOTHING", "unknown message \"WM_NOTHING\"; expected a message number or one of"},
      {"bad parameter", "send main WM_KEYDOWN 1,2,3",
       "\"1,2,3\" is not a valid wParam; expected wParam as a number, or as x,y"},
      {"missing plug-in directory", "load /no/such/directory",
       "no plug-in directory \"/no/such/directory\"; expected a directory holding .rpk plug-in files"},
      {"unknown plugin", "menu Nobody", "no function plugin \"Nobody\"; expected one of the plugins: MeasureTool, "},
      {"unknown item", "execute MeasureTool Volume",
       "\"MeasureTool\" has no item \"Volume\"; expected a command id or an item name of \"MeasureTool\": 10001 "
       "Distance, 10003 Area, 10004 Clear"},
      {"unknown command id", "execute MeasureTool 12345", "\"MeasureTool\" has no item of the command id 12345"},
      {"unknown controller class", "controller main Orbit",
       "no input factory makes controllers of the class \"Orbit\"; expected one of the classes: CameraNavigator"},
      {"existing view", "view main", "a view named \"main\" exists already; expected a new name"},
  };
  // Used as the tag of the script file, so the cases do not share one path.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scriptFile("factories\n" + c.line + "\nplugins\n", std::to_string(index++));
    const HostRun host = run({"--plugins", KRO_SAMPLE_PLUGIN_DIR, "--script", path});
    // The script runs to its end, but the error is remembered in the exit status.
    EXPECT_EQ(host.status, 1);
    // One element means one error line in all. Just its start is compared, because several
    // messages go on with a list of choices.
    EXPECT_THAT(lines(host.err), ::testing::ElementsAre(::testing::StartsWith(path + ":2: error: " + c.error)));
    // The bad line is echoed like the others before it fails, and the plugins command after it
    // still gives its answer.
    EXPECT_TRUE(inOrder(host.out, {">> 1: factories", "input factories (1):", ">> 2: ", ">> 3: plugins",
                                   "function plugins (2):"}));
  }
}

TEST(KroHost, InteractiveInputPromptsAgainAfterAnErrorUntilQuit) {
  const HostRun host = run({"--plugins", KRO_SAMPLE_PLUGIN_DIR, "--stdin"}, "sned\nviews\nquit\nplugins\n");
  // The commands after the mistake succeed, and quit ends the session in the normal way, yet the
  // status still tells of the error.
  EXPECT_EQ(host.status, 1);
  EXPECT_EQ(host.err, "<stdin>:1: error: unknown command \"sned\"; expected one of view, send, click, rclick, drag, "
                      "wheel, resize, activate, controller, menu, execute, plugins, factories, states, views, load, "
                      "help, quit\n");
  // A prompt ends without a newline, so the output that follows continues its line; the lines are
  // joined again to search across them.
  std::string out;
  for (const std::string& line : host.out) out += line + "\n";
  // The first prompt was answered by an error, which goes to the error stream, so the second
  // prompt follows it directly in the output.
  EXPECT_THAT(out, HasSubstr("kro> kro> views (1):"));  // the prompt came back after the error
  // The input still holds a "plugins" command after quit, and its answer would contain this text.
  EXPECT_THAT(out, Not(HasSubstr("function plugins")));  // nothing after quit
  EXPECT_THAT(out, HasSubstr("kro> [host] shutting down"));
}

TEST(KroHost, AMissingPlugInDirectoryIsReportedAndTheHostGoesOnWithoutPlugIns) {
  const HostRun host = run({"--plugins", "/no/such/plugins", "--script", scriptFile("plugins\nviews\n")});
  EXPECT_EQ(host.status, 1);
  // Compared as a whole, so the missing directory must not cause any further error.
  EXPECT_EQ(host.err,
            "kro-host: error: no plug-in directory \"/no/such/plugins\"; expected a directory holding .rpk plug-in "
            "files\n");
  // The script runs as usual: there are no plugins to list, but the main view is registered with
  // its normal size.
  EXPECT_TRUE(inOrder(host.out, {"[view] main: registered", ">> 1: plugins", "function plugins (0):", ">> 2: views",
                                 "* main 800 x 600"}));
}

TEST(KroHost, ACommandLineThatCannotRunStartsNothingAndExitsTwo) {
  // An unknown option, an option without its value, a script that cannot be opened, a view of
  // width 0, a view without a name, and two sources of commands at once.
  const std::vector<std::vector<std::string>> commandLines = {
      {"--bogus"},
      {"--plugins"},
      {"--script", "/no/such/script.kro"},
      {"--view", "side=0x240"},
      {"--view", "=800x600"},
      {"--script", "a.kro", "--stdin"},
  };
  for (const auto& args : commandLines) {
    // Names the case by its option and value; the size is checked because some cases have a single
    // argument.
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    const HostRun host = run(args);
    // Differs from the 1 of a run that reported errors, so a caller can tell that nothing was
    // started.
    EXPECT_EQ(host.status, 2);
    EXPECT_THAT(host.err, ::testing::StartsWith("kro-host: error: "));
    // Not even a line of the startup may appear, so the arguments are checked before the host is
    // brought up.
    EXPECT_THAT(host.out, IsEmpty());
  }
}

}  // namespace
