// kro-host as its users see it: scripts of commands in, the trace out. Each
// run brings the host up on the sample plug-ins and shuts it down again, in
// the test's own process.
#include <KROPluginBase7.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "HostMain.h"
#include "ProcessFolder.h"

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// What one run of the host in this process left behind. The output is split for searches by line,
// while stderr stays one text that can be compared whole or be split with lines().
struct HostRun {
  int status;
  std::vector<std::string> out;  // one entry per line
  std::string err;
};

// getline drops the newline, and a newline at the end adds no empty entry: "a\nb\n" gives {"a",
// "b"}, and so does "a\nb". An empty text gives an empty vector, so back() on the result needs a
// text that is not empty.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The host is called as a function, with string streams in place of the console. `args` is taken
// by value because the program's name is put in front of it, and `input` matters to runs with
// --stdin.
HostRun run(std::vector<std::string> args, const std::string& input = "") {
  // runHost gets its arguments as main does, with the program's name at index 0. Callers of run()
  // pass just the options.
  args.insert(args.begin(), "kro-host");
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = KROHost::runHost(args, in, out, err);
  return HostRun{status, lines(out.str()), err.str()};
}

// A script file of its own for each test (ctest runs them side by side).
std::string scriptFile(const std::string& text, const std::string& tag = "") {
  // A test that writes several scripts passes a different `tag` for each, such as the index of the
  // case. Without it a later script overwrites the earlier one, which does no harm once the
  // earlier run is over.
  const std::string path = KROTest::processFolder() + "kro-host-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + tag + ".kro";
  // The temporary stream closes the file at the end of this statement, so the host finds the whole
  // text when it opens the path.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Runs a script on the sample plug-ins. `extra` is appended after the script option, and the
// script has no tag, so a second call in one test writes the same file again.
HostRun runScript(const std::string& text, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--plugins", KRO_SAMPLE_PLUGIN_DIR, "--script", scriptFile(text)};
  args.insert(args.end(), extra.begin(), extra.end());
  return run(args);
}

// Each of `expected` is part of a line after the line of the one before.
::testing::AssertionResult inOrder(const std::vector<std::string>& out, const std::vector<std::string>& expected) {
  // The position moves forward alone and is shared by all parts, and lines between two matches are
  // ignored. With the output a, b, a the parts {b, a} are found, but {b, b} fail because one b
  // remains behind the position.
  std::size_t at = 0;
  for (const std::string& part : expected) {
    while (at < out.size() && out[at].find(part) == std::string::npos) ++at;
    if (at == out.size()) {
      // The failure carries the whole transcript, since the missing part alone does not show what
      // was printed in its place.
      std::string text;
      for (const std::string& line : out) text += line + "\n";
      return ::testing::AssertionFailure() << "no \"" << part << "\" after the earlier parts in:\n" << text;
    }
    // Steps past the line just matched, so that one line cannot answer for two parts. The tests
    // rely on this where they list the same text twice, as for two starts of a plug-in.
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// "[load] <file> loaded and started in <digits>.<two digits> ms".
bool isTimedLoad(const std::string& line, const std::string& file) {
  const std::string prefix = "[load] " + file + " loaded and started in ";
  if (line.rfind(prefix, 0) != 0) return false;
  const std::string time = line.substr(prefix.size());
  const std::size_t dot = time.find('.');
  // Checks the half-open range from `from` up to `to`. An empty range is false, so a time such as
  // ".50 ms" is refused for want of digits before the dot.
  const auto digits = [&time](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (time[i] < '0' || time[i] > '9') return false;
    return from < to;
  };
  // For "12.34 ms" the dot is at 2 and the size is 8, which is 2 + 6. The digits are at 0 to 1 and
  // 3 to 4, and " ms" begins at 5. The order matters: the missing dot and the wrong size are ruled
  // out first, so the later tests cannot index past the end.
  return dot != std::string::npos && time.size() == dot + 6 && digits(0, dot) && digits(dot + 1, dot + 3) &&
         time.compare(dot + 3, 3, " ms") == 0;
}

// The lines of the road of one message that start after the echo of `command`.
std::vector<std::string> roadAfter(const std::vector<std::string>& out, const std::string& command,
                                   const std::string& message) {
  // Collects the stops of one message: the output has a [road] line for each stop, and what
  // follows its first ": " is kept. A line "[road] main WM_X 0x1: window procedure -> 0" becomes
  // "window procedure -> 0".
  std::vector<std::string> road;
  bool seen = false;
  for (const std::string& line : out) {
    // An echo line separates the commands. The first echo that holds `command` opens the
    // collection and the next echo of any command closes it, so a later line with the same text is
    // not mixed in.
    if (line.rfind(">> ", 0) == 0) {
      if (seen) break;
      seen = line.find(command) != std::string::npos;
      continue;
    }
    // The message is searched with a blank on both sides, so a name that merely begins with the
    // same letters does not match.
    if (seen && line.rfind("[road] ", 0) == 0 && line.find(" " + message + " ") != std::string::npos)
      road.push_back(line.substr(line.find(": ") + 2));
  }
  return road;
}

// The empty script leaves just the start-up and the shutdown in the output, and the expected lines
// follow the start-up step by step. LoginFace is in before the bus counts the files, and the main
// view is registered after the last plug-in.
TEST(KroHost, LoadsLoginFaceFirstAndTimesEveryPlugInFromTheBus) {
  const HostRun host = runScript("");
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_TRUE(inOrder(host.out, {"LoginFace: user \"demo\" logged in", "[bus] MSG_PLUGINS_LOADING: 4 plug-in files",
                                 "[load] LoginFace.rpk loaded and started in",
                                 "[bus] MSG_PLUGIN_LOADED #1: ", "[load] Compass.rpk loaded and started in",
                                 "[bus] MSG_FUNCTION_PLUGIN_ADDED: \"MeasureTool\"", "[bus] MSG_PLUGIN_LOADED #2: ",
                                 "[load] MeasureTool.rpk", "[bus] MSG_PLUGIN_LOADED #3: ", "[load] Navigation.rpk",
                                 "[view] main: registered, 800 x 600", "MSG_VIEW_ACTIVATED: main is the active view"}));
  // The ordered check above looks at the beginning of the load lines. This one checks the whole
  // line for each file, with the digits and the unit of the time.
  for (const char* file : {"LoginFace.rpk", "Compass.rpk", "MeasureTool.rpk", "Navigation.rpk"})
    EXPECT_THAT(host.out,
                Contains(::testing::Truly([file](const std::string& line) { return isTimedLoad(line, file); })))
        << file;
  // The login plugin is registered, but not announced.
  EXPECT_THAT(host.out, Not(Contains(AllOf(HasSubstr("MSG_FUNCTION_PLUGIN_ADDED"), HasSubstr("LoginFace")))));
  // The announcement names a plugin by its handle, as the MeasureTool line above shows. The check
  // before this one would miss the login plugin under its handle, so both names are excluded.
  EXPECT_THAT(host.out, Not(Contains(HasSubstr("MSG_FUNCTION_PLUGIN_ADDED: \"系统启动登录界面\""))));
}

// Both menus are compared as unbroken blocks, with indentation, separators and ids. The ids skip a
// number at the login menu's separator, from 10001 to 10003, so they cannot be had by counting the
// commands.
TEST(KroHost, MenuOptionPrintsEveryPluginsMenuAsTheLibraryMadeItAndRunsNoScript) {
  const HostRun host = run({"--plugins", KRO_SAMPLE_PLUGIN_DIR, "--menu"});
  EXPECT_EQ(host.status, 0) << host.err;
  const std::vector<std::string> measure = {"menu of \"MeasureTool\":", "  Measure >", "    10001  Distance",
                                            "    -----", "    10004  Clear"};
  const std::vector<std::string> login = {"menu of \"系统启动登录界面\":", "  10000  登录", "  10001  切换用户",
                                          "  -----", "  10003  退出"};
  for (const auto& menu : {measure, login}) {
    const auto first = std::find(host.out.begin(), host.out.end(), menu.front());
    ASSERT_NE(first, host.out.end()) << menu.front();
    // Makes sure that enough lines follow the heading before a range of that length is built from
    // it. Otherwise the end iterator would lie past the output.
    ASSERT_GE(host.out.end() - first, static_cast<long>(menu.size()));
    // Equality of the block also means that no line comes between two entries: a hidden item
    // printed after "Distance" would fail here as well.
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(menu.size())), menu);
  }
  EXPECT_THAT(host.out, Not(Contains(HasSubstr("Area"))));  // hidden by its state flag
  EXPECT_THAT(host.out, Not(Contains(HasSubstr(">> "))));
}

// The two points are 300 pixels apart in x and 400 in y, which makes the distance exactly 500.0.
// The last click comes after the measurement has ended and shows how the tool treats messages from
// then on.
TEST(KroHost, MeasuringToolCollectsLeftClicksAndLogsTheDistanceOnARightClick) {
  const HostRun host = runScript(
      "execute MeasureTool Distance\n"
      "click main 100 100\n"
      "click main 400 500\n"
      "rclick main 400 500\n"
      "states main\n"
      "click main 10 10\n");
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_TRUE(inOrder(
      host.out,
      {"[execute] \"MeasureTool\" command 10001 \"Distance\" in the view main", "MeasureTool: active in the view",
       "MeasureTool: point 1 at (100, 100)", "MeasureTool: point 2 at (400, 500), 500.0 px so far",
       "MeasureTool: distance 500.0 px over 2 points in scene \"main\"", "frame states of main (3, current 0x101)",
       "active function plugin: \"MeasureTool\""}));
  // An answer of 0 from the function plugin ends the message, so the road has no line of the
  // window procedure. The compass comes before the tool and has already passed the click on.
  EXPECT_EQ(roadAfter(host.out, "click main 400 500", "WM_LBUTTONDOWN"),
            (std::vector<std::string>{"UI component #1 Compass -> 0, passed on",
                                      "function plugin MeasureTool -> 0, ends the message",
                                      "swallowed, the window procedure does not get it"}));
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
  const HostRun host = runScript(
      "controller main CameraNavigator\n"
      "drag main 300 300 500 300\n"
      "wheel main 120\n"
      "wheel main -240 10 10\n"
      "resize main 640 480\n"
      "views\n");
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_TRUE(
      inOrder(host.out,
              {"CameraNavigator: active, distance 1000.0 m", "[view] main: input controller CameraNavigator is active",
               "CameraNavigator: yaw 28.6 deg, heading 28.6 deg", "CameraNavigator: yaw 28.6 deg, heading 57.3 deg",
               "CameraNavigator: zoom in, distance 800.0 m", "WM_MOUSEWHEEL turn -240 keys 0x0 at (10,10)",
               "CameraNavigator: zoom out, distance 1250.0 m", "CameraNavigator: view size 640 x 480",
               "* main 640 x 480, camera heading 57.3 deg; input controllers: CameraNavigator "
               "(active); UI components: Compass"}));
  // The six entries are two moves with three stops each. The controller sees a move but its answer
  // is ignored, so the window procedure still gets the message, unlike with a function plugin that
  // answers 0.
  EXPECT_EQ(roadAfter(host.out, "drag main", "WM_MOUSEMOVE"),
            (std::vector<std::string>{"UI component #1 Compass -> 0, passed on",
                                      "input controller CameraNavigator -> 0 (ignored)", "window procedure -> 0",
                                      "UI component #1 Compass -> 0, passed on",
                                      "input controller CameraNavigator -> 0 (ignored)", "window procedure -> 0"}));
}

// The box hangs on the upper right corner. In the 800 wide view x = 780 is 20 pixels from the edge
// and hits it, while x = 700 is 100 pixels away and misses. At a width of 1024, x = 1000 is 24
// pixels from the edge and hits again. The drag comes first so that the compass has a turn to take
// back.
TEST(KroHost, CompassConsumesClicksInItsCornerBoxAndPassesTheOthers) {
  const HostRun host = runScript(
      "controller main CameraNavigator\n"
      "drag main 300 300 400 300\n"
      "click main 780 20\n"
      "click main 700 20\n"
      "resize main 1024 768\n"
      "click main 1000 40\n");
  EXPECT_EQ(host.status, 0) << host.err;
  // A consumed message skips the input controller but still reaches the window procedure. The two
  // lists differ in exactly that stop.
  const std::vector<std::string> consumed = {"UI component #1 Compass -> 1, consumed", "window procedure -> 0"};
  const std::vector<std::string> passed = {"UI component #1 Compass -> 0, passed on",
                                           "input controller CameraNavigator -> 0 (ignored)", "window procedure -> 0"};
  EXPECT_EQ(roadAfter(host.out, "click main 780 20", "WM_LBUTTONDOWN"), consumed);
  // The release is checked as well as the press: a controller that saw the button go up without
  // having seen it go down would get half a click.
  EXPECT_EQ(roadAfter(host.out, "click main 780 20", "WM_LBUTTONUP"), consumed);
  EXPECT_EQ(roadAfter(host.out, "click main 700 20", "WM_LBUTTONDOWN"), passed);
  EXPECT_EQ(roadAfter(host.out, "click main 1000 40", "WM_LBUTTONDOWN"), consumed);  // the box moved with the corner
  EXPECT_THAT(host.out, Contains("[log] Compass: north up again (the camera had turned 28.6 deg)"));
}

// A new view becomes the active one, so the script has to activate main again before the list can
// mark it with "*". The click at x = 300 in the 320 wide view is 20 pixels from its right edge and
// hits a compass of the view's own.
TEST(KroHost, ViewsOfTheScriptAreRegisteredActivatedAndGetTheirOwnCompass) {
  const HostRun host = runScript(
      "view side 320 240\n"
      "activate main\n"
      "views\n"
      "click side 300 10\n");
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_TRUE(inOrder(host.out, {"[view] side: registered, 320 x 240", "MSG_VIEW_ACTIVATED: side is the active view",
                                 "Compass: added to the view", "[road] side WM_SIZE 320 x 240", ">> 2: activate main",
                                 "[road] main WM_ACTIVATE", "MSG_VIEW_ACTIVATED: main is the active view",
                                 "views (2):", "* main 800 x 600", "    side 320 x 240"}));
  EXPECT_EQ(roadAfter(host.out, "click side", "WM_LBUTTONDOWN"),
            (std::vector<std::string>{"UI component #1 Compass -> 1, consumed", "window procedure -> 0"}));
}

TEST(KroHost, ListsPluginsFactoriesAndFrameStatesWithTheirTextsInUtf8) {
  // The last two commands name the same plugin and item, first in UTF-8 and then in GBK bytes.
  // Both must be resolved to the same command, and the log is expected in UTF-8 both times.
  const HostRun host = runScript(
      "plugins\n"
      "factories\n"
      "states main\n"
      "execute 系统启动登录界面 登录\n"
      "execute \xCF\xB5\xCD\xB3\xC6\xF4\xB6\xAF\xB5\xC7\xC2\xBC\xBD\xE7\xC3\xE6 \xB5\xC7\xC2\xBC\n");  // the same in
                                                                                                       // GBK
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_TRUE(
      inOrder(host.out, {"plug-in files (4): LoginFace.rpk, Compass.rpk, MeasureTool.rpk, Navigation.rpk",
                         "function plugins (2):", "\"MeasureTool\": class MeasureTool, version 7.0, 3 commands",
                         "\"系统启动登录界面\": class LoginScreen, version 7.0, 3 commands", "input factories (1):",
                         "{6B0E2F0C-7C1D-4E53-9E0B-3A5C0F1D2E47}: type \"navigation\", class CameraNavigator",
                         "frame states of main (3, current 0x101):", "* 0x101 \"使用系统定义的方式\"",
                         "0x105 \"用户编辑状态\"", "0x106 \"用户交互状态\"", "active function plugin: none",
                         "[execute] \"系统启动登录界面\" command 10000 \"登录\" in the view main",
                         "[log] LoginFace: 登录 \"demo\"", ">> 5: ", "[log] LoginFace: 登录 \"demo\""}));
}

// The controller and the measuring tool are still in use when the script ends, so the shutdown has
// to let go of them too.
TEST(KroHost, ShutsDownPlugInsLastLoadedFirstAndLeavesNoSingletonBehind) {
  const HostRun host = runScript("controller main CameraNavigator\nexecute MeasureTool Distance\n");
  EXPECT_EQ(host.status, 0) << host.err;
  // The files are expected in the reverse of the order in which the start-up loaded them, with
  // LoginFace first in and last out.
  EXPECT_TRUE(
      inOrder(host.out, {"[host] shutting down", "Navigation.rpk", "MeasureTool.rpk", "Compass.rpk", "LoginFace.rpk"}));
  // The runs share the process of the test, so a singleton left here would still exist when the
  // next run brings the host up. A null pointer from each of these shows that the shutdown removed
  // it.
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
    // It is compared as a prefix, so a case can stop before a long list of names.
    std::string error;  // how the one error line goes on after "<file>:2: error: "
  };
  // The column is counted from 1: "execute " takes 8 characters and "MeasureTool " 12, so the
  // quote is at 21. In the case with control bytes the script holds the raw bytes 0x1b and 0x7f,
  // and the message must spell them out as the texts \x1b and \x7f.
  const Case cases[] = {
      {"unclosed quote", "execute MeasureTool \"Distance",
       "the quote opened at column 21 is not closed; expected a closing \" before the end of the line"},
      {"unknown command", "sned main", "unknown command \"sned\"; expected one of view, send, key, click,"},
      {"unknown view", "click side 1 2", "unknown view \"side\"; expected one of the views: main"},
      {"not a number", "click main 10 far", "\"far\" is not a valid y; expected y as a number from 0 to 65535"},
      {"number out of range", "resize main 0 10", "\"0\" is not a valid width; expected width as a number from 1"},
      {"too few arguments", "resize main 10",
       "resize takes 3 arguments, not 2; expected \"resize <view> <width> <height>\""},
      {"too many arguments", "plugins all", "plugins takes 0 arguments, not 1; expected \"plugins \""},
      {"unknown message", "send main WM_NOTHING",
       "unknown message \"WM_NOTHING\"; expected a message number or one of"},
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
      {"control bytes, escaped", "sned\x1b[A\x7f", "unknown command \"sned\\x1b[A\\x7f\"; expected one of"},
      {"unload of a file not loaded", "unload Nothing.rpk",
       "no loaded plug-in file \"Nothing.rpk\"; expected one of the loaded plug-in files: LoginFace.rpk, "
       "Compass.rpk, MeasureTool.rpk, Navigation.rpk"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad line is put between two good ones, which makes its number 2. The index gives each
    // case a script file of its own.
    const std::string path = scriptFile("factories\n" + c.line + "\nplugins\n", std::to_string(index++));
    const HostRun host = run({"--plugins", KRO_SAMPLE_PLUGIN_DIR, "--script", path});
    EXPECT_EQ(host.status, 1);
    // ElementsAre also fixes the number of lines: one error for the bad line and the summary, with
    // no second message about the same mistake.
    EXPECT_THAT(lines(host.err), ::testing::ElementsAre(::testing::StartsWith(path + ":2: error: " + c.error),
                                                        "kro-host: 1 command line failed"));
    EXPECT_TRUE(inOrder(
        host.out, {">> 1: factories", "input factories (1):", ">> 2: ", ">> 3: plugins", "function plugins (2):"}));
  }
}

TEST(KroHost, ALineThatStartsWithCtrlZEndsTheInputAsOnAWindowsConsole) {
  // The input has a line that holds the byte 0x1a and a carriage return, as a Windows console
  // leaves it. The command after it must not run, and ending this way is no error, so the status
  // stays 0.
  const HostRun host = run({"--plugins", KRO_SAMPLE_PLUGIN_DIR, "--stdin"}, "views\n\x1a\r\nplugins\n");
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_THAT(host.out, Contains(HasSubstr("views (1):")));
  EXPECT_THAT(host.out, Not(Contains(HasSubstr("function plugins"))));
}

// One wrong command is enough for status 1 at the end, even though the session went on and was
// closed with quit.
TEST(KroHost, InteractiveInputPromptsAgainAfterAnErrorUntilQuit) {
  const HostRun host = run({"--plugins", KRO_SAMPLE_PLUGIN_DIR, "--stdin"}, "sned\nviews\nquit\nplugins\n");
  EXPECT_EQ(host.status, 1);
  // The whole of stderr is compared, including the list of commands in its order. A command added
  // to the host has to be added to this text too.
  EXPECT_EQ(host.err,
            "<stdin>:1: error: unknown command \"sned\"; expected one of view, send, key, click, rclick, "
            "drag, wheel, resize, move, activate, controller, menu, execute, plugins, factories, states, views, "
            "load, unload, reload, watch, expect, help, quit\nkro-host: 1 command line failed\n");
  // A prompt ends without a newline, so it shares its line with what is printed next. The error
  // goes to stderr, which leaves two prompts side by side in the output, and the lines are joined
  // again to search for that.
  std::string out;
  for (const std::string& line : host.out) out += line + "\n";
  EXPECT_THAT(out, HasSubstr("kro> kro> views (1):"));   // the prompt came back after the error
  EXPECT_THAT(out, Not(HasSubstr("function plugins")));  // nothing after quit
  EXPECT_THAT(out, HasSubstr("kro> [host] shutting down"));
}

TEST(KroHost, AMissingPlugInDirectoryIsReportedAndTheHostGoesOnWithoutPlugIns) {
  // The directory is missing at the start and not in a script line, so the message has no file and
  // line number and no count of failed lines follows. The status is 1 all the same, while the main
  // view and both commands work without plug-ins.
  const HostRun host = run({"--plugins", "/no/such/plugins", "--script", scriptFile("plugins\nviews\n")});
  EXPECT_EQ(host.status, 1);
  EXPECT_EQ(host.err,
            "kro-host: error: no plug-in directory \"/no/such/plugins\"; expected a directory holding .rpk plug-in "
            "files\n");
  EXPECT_TRUE(inOrder(host.out, {"[view] main: registered", ">> 1: plugins", "function plugins (0):", ">> 2: views",
                                 "* main 800 x 600"}));
}

TEST(KroHost, ACommandLineThatCannotRunStartsNothingAndExitsTwo) {
  // The cases are an unknown option, an option without its value, a script that cannot be opened,
  // a width of 0, an empty view name, two sources of input at once, and one view name given twice.
  const std::vector<std::vector<std::string>> commandLines = {
      {"--bogus"},
      {"--plugins"},
      {"--script", "/no/such/script.kro"},
      {"--view", "side=0x240"},
      {"--view", "=800x600"},
      {"--script", "a.kro", "--stdin"},
      {"--view", "main", "--view", "main=640x480"},
  };
  for (const auto& args : commandLines) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    const HostRun host = run(args);
    EXPECT_EQ(host.status, 2);
    EXPECT_THAT(host.err, ::testing::StartsWith("kro-host: error: "));
    // The empty output is the proof that nothing was started, since a host that comes up prints at
    // least its load and view lines. Status 2 tells this apart from the 1 of a run that had
    // failures.
    EXPECT_THAT(host.out, IsEmpty());
  }
}

std::string fixtureDir(const std::string& name) { return std::string(KRO_HOST_FIXTURE_DIR) + "/" + name; }

TEST(KroHost, TheExitStatusCountsFailedLoadsEntryExceptionsAndWarningsAndTheReportTellsThemApart) {
  struct Case {
    const char* name;
    std::string plugins;
    std::string script;
    int status;
    std::vector<std::string> out;  // in this order
    std::string summary;           // the last line on stderr; empty: stderr stays empty
  };
  // A refused second load is no failure and keeps status 0. A start entry that throws is counted
  // twice, as a file that failed to start and as an exception, yet the file stays in the list of
  // loaded plug-ins. A warning alone is enough for status 1.
  const Case cases[] = {
      {"all loaded",
       KRO_SAMPLE_PLUGIN_DIR,
       "plugins\n",
       0,
       {"[load] LoginFace.rpk loaded and started in", "plug-in files (4): LoginFace.rpk, Compass.rpk"},
       ""},
      {"a second load of the same directory is refused, not listed twice",
       KRO_SAMPLE_PLUGIN_DIR,
       std::string("load ") + KRO_SAMPLE_PLUGIN_DIR + "\nplugins\n",
       0,
       {">> 1: load", "[load] LoginFace.rpk refused: it is loaded already, as ",
        "[load] Navigation.rpk refused: it is loaded already",
        "plug-in files (4): LoginFace.rpk, Compass.rpk, MeasureTool.rpk, Navigation.rpk"},
       ""},
      {"a file that is no library",
       fixtureDir("broken"),
       "plugins\n",
       1,
       {"[box] ", "[load] NotALibrary.rpk failed to load, in ", "plug-in files (0): (none)"},
       "kro-host: 1 plug-in file failed to load or start"},
      {"a start entry that throws",
       fixtureDir("throwing"),
       "plugins\n",
       1,
       {"[log] dllStartPlugin of ", "ms, but its dllStartPlugin threw", "plug-in files (1): Throwing.rpk"},
       "kro-host: 1 plug-in file failed to load or start, 1 exception left an entry point"},
      {"a warning of the library",
       fixtureDir("fixture"),
       "execute Fixture Warn\n",
       1,
       {"[load] Fixture.rpk loaded and started in", "[log] Warning: Fixture: a mistake"},
       "kro-host: 1 warning"},
      {"a UI component the plug-in never took back",
       fixtureDir("fixture"),
       "execute Fixture Forget\n",
       1,
       {"[host] shutting down", "[log] Warning: UI component ForgottenUI of library "},
       "kro-host: 1 warning"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `&c - cases` is the index of the case and serves as the tag of its script. It works because
    // `c` is a reference into the array: with a copy the subtraction would be meaningless.
    const HostRun host = run({"--plugins", c.plugins, "--script", scriptFile(c.script, std::to_string(&c - cases))});
    EXPECT_EQ(host.status, c.status);
    EXPECT_TRUE(inOrder(host.out, c.out));
    // Without a summary stderr must be completely empty. With one, that line must be the sole
    // line, so the problems themselves are reported in the output and not here.
    if (c.summary.empty())
      EXPECT_EQ(host.err, "");
    else
      EXPECT_THAT(lines(host.err), ::testing::ElementsAre(c.summary));
  }
}

TEST(KroHost, ExpectPassesOnWhatTheLastCommandPrinted) {
  const HostRun host = runScript(
      "expect load LoginFace.rpk loaded and started\n"  // before any command: the start-up output
      "execute MeasureTool Distance\n"
      "click main 100 100\n"
      "expect log MeasureTool: point 1 at (100, 100)\n"
      "expect road UI component #1 Compass -> 0, passed on\n"  // the rest of the line, "#" included
      "expect road \" keys 0x1 at (100,100): \"\n"             // quotes keep the blanks at the ends
      "expect no \"(100,100)  \"\n"
      "expect no road consumed\n"
      "expect no box\n"
      "expect WM_LBUTTONUP\n"
      "views\n"
      "expect \"* main 800 x 600\"\n"
      "expect no log point 1\n");  // that was the output of line 3
  EXPECT_EQ(host.status, 0) << host.err;
  // An expect that holds is silent on stderr. The status alone would not show a stray message.
  EXPECT_EQ(host.err, "");
}

TEST(KroHost, AFailedExpectFailsTheRunWithItsLineNumberAndTheScriptGoesOn) {
  struct Case {
    const char* name;
    std::string expect;
    std::string error;  // after "<file>:3: error: "
  };
  const Case cases[] = {
      {"no such line", "expect log point 9",
       "expect failed: the output of line 2 has no [log] line containing \"point 9\""},
      {"a kind that did not print", "expect box", "expect failed: the output of line 2 has no [box] line"},
      {"only the last command counts", "expect execute MeasureTool",
       "expect failed: the output of line 2 has no [execute] line containing \"MeasureTool\""},
      {"a line that should not be there", "expect no road Compass",
       "expect failed: the output of line 2 has a [road] line containing \"Compass\": \"[road] main WM_LBUTTONDOWN"},
      {"nothing to look for", "expect no", "expect without a text; expected \"expect [no] [<kind>] <text>\""},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scriptFile("execute MeasureTool Distance\nclick main 100 100\n" + c.expect + "\nviews\n",
                                        std::to_string(index++));
    const HostRun host = run({"--plugins", KRO_SAMPLE_PLUGIN_DIR, "--script", path});
    EXPECT_EQ(host.status, 1);
    EXPECT_THAT(lines(host.err), ::testing::ElementsAre(::testing::StartsWith(path + ":3: error: " + c.error),
                                                        "kro-host: 1 command line failed"));
    // The failed expect is echoed like other commands, and the views command after it still runs.
    EXPECT_TRUE(inOrder(host.out, {">> 3: expect", ">> 4: views", "views (1):"}));
  }
}

TEST(KroHost, ReloadGivesAPlugInItsShutdownStopAndStartAgainWhileTheViewsStay) {
  // A point is collected before the reload, so the count after it tells old from new: the click at
  // (30, 30) is point 1 again. The reloaded file moves to the end of the list of files. Unloading
  // the compass takes it out of both views, hence the two lines without UI components.
  const HostRun host = runScript(
      "view side 320 240\n"
      "execute MeasureTool Distance\n"
      "click side 10 10\n"
      "reload MeasureTool.rpk\n"
      "views\n"
      "states side\n"
      "click side 20 20\n"
      "execute MeasureTool Distance\n"
      "click side 30 30\n"
      "unload Compass.rpk\n"
      "views\n"
      "plugins\n");
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_TRUE(inOrder(
      host.out,
      {">> 4: reload MeasureTool.rpk", "[view] side: no active function plugin, MeasureTool.rpk goes",
       "[unload] MeasureTool.rpk: shut down, stopped and unloaded", "[bus] MSG_FUNCTION_PLUGIN_ADDED: \"MeasureTool\"",
       "[load] MeasureTool.rpk loaded and started in", ">> 5: views", "views (2):", "    main 800 x 600",
       "  * side 320 x 240", ">> 6: states side", "active function plugin: none", ">> 8: execute MeasureTool Distance",
       "MeasureTool: active in the view", "MeasureTool: point 1 at (30, 30)", ">> 10: unload Compass.rpk",
       "[unload] Compass.rpk: shut down, stopped and unloaded", "UI components: (none)", "UI components: (none)",
       "plug-in files (3): LoginFace.rpk, Navigation.rpk, MeasureTool.rpk"}));
  // Between the reload and the next command the old tool's object is gone: no plugin sees the click.
  EXPECT_EQ(roadAfter(host.out, "click side 20 20", "WM_LBUTTONDOWN"),
            (std::vector<std::string>{"UI component #1 Compass -> 0, passed on", "window procedure -> 0"}));
}

// A stream of the lines of `script` that calls `between` before it hands out
// each line after the first.
class LineByLine : public std::streambuf {
public:
  // `between` runs on the thread that reads the stream, in the middle of the host's request for
  // its next line. What it captures must outlive the stream.
  LineByLine(std::vector<std::string> script, std::function<void()> between)
      : m_lines(std::move(script)), m_between(std::move(between)) {}

protected:
  // The stream calls this when the characters handed out so far are used up. One call supplies one
  // line, so a reader that takes line by line has finished with a command before the next call
  // comes.
  int_type underflow() override {
    if (m_next == m_lines.size()) return traits_type::eof();
    if (m_next > 0) m_between();
    // The newline is part of the buffer so that getline finds the end of the line without asking
    // for more. Without it, getline would call underflow again while still reading this line, and
    // `between` would run too early.
    m_current = m_lines[m_next++] + "\n";
    // The three pointers lead into m_current, which is why the text is a member and not a local
    // string. It is replaced in underflow alone, when the old text has been read to its end.
    setg(&m_current[0], &m_current[0], &m_current[0] + m_current.size());
    // The conversion keeps a character with a negative value from being taken for the end of the
    // stream.
    return traits_type::to_int_type(m_current[0]);
  }

private:
  std::vector<std::string> m_lines;
  std::function<void()> m_between;
  std::size_t m_next = 0;
  std::string m_current;
};

TEST(KroHost, WatchReloadsAPlugInFileRebuiltSinceItWasLoaded) {
  namespace fs = std::filesystem;
  // The folder has a fixed name below the process folder, so it is emptied first. The test changes
  // the copy of the plug-in in it and leaves the shared fixture as it was built.
  const fs::path dir = fs::path(KROTest::processFolder()) / "kro-host-watch";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(fixtureDir("fixture") + "/Fixture.rpk", dir / "Fixture.rpk");
  bool touched = true;
  int calls = 0;
  LineByLine script({"plugins", "plugins", "plugins"}, [&] {
    // The second line finds the file rebuilt; the third finds it as the reload left it.
    if (calls++ > 0) return;
    std::error_code error;
    // The bytes stay the same and the time alone moves, by a full hour, which no coarse file clock
    // can round away. The error is kept in a variable because an exception here would pass through
    // the host's reading of its input.
    fs::last_write_time(dir / "Fixture.rpk", fs::last_write_time(dir / "Fixture.rpk") + std::chrono::hours(1), error);
    touched = !error;  // the host loaded a copy: no system locks the user's file
  });
  std::istream in(&script);
  std::ostringstream out;
  std::ostringstream err;
  // runHost is called directly because run() builds its input from a string and could not change
  // the file between two lines.
  const int status = KROHost::runHost({"kro-host", "--plugins", dir.string(), "--stdin", "--watch"}, in, out, err);
  EXPECT_TRUE(touched);
  EXPECT_EQ(status, 0) << err.str();
  const std::vector<std::string> output = lines(out.str());
  EXPECT_TRUE(inOrder(output, {"Fixture: started", "plug-in files (1): Fixture.rpk",
                               "[watch] Fixture.rpk changed on disk: reloading it",
                               "[unload] Fixture.rpk: shut down, stopped and unloaded", "Fixture: started",
                               "[load] Fixture.rpk loaded and started in", "plug-in files (1): Fixture.rpk",
                               "plug-in files (1): Fixture.rpk"}));
  // The ordered check above would accept further reloads between its parts. Counting the lines
  // shows that the file was reloaded once for one change.
  EXPECT_EQ(std::count_if(output.begin(), output.end(),
                          [](const std::string& line) { return line.find("changed on disk") != std::string::npos; }),
            1);
}

TEST(KroHost, AViewWhoseWindowWasDestroyedLeavesTheList) {
  const HostRun host = runScript(
      "view side 320 240\n"
      "send side WM_CLOSE\n"
      "views\n"
      "click side 10 10\n"
      "view side\n");
  EXPECT_EQ(host.status, 1);
  EXPECT_TRUE(
      inOrder(host.out, {">> 2: send side WM_CLOSE", "[view] side: its window was destroyed; the view is removed",
                         ">> 3: views", "views (1):", ">> 5: view side", "[view] side: registered, 800 x 600"}));
  EXPECT_THAT(
      lines(host.err),
      ::testing::ElementsAre(::testing::HasSubstr(":4: error: unknown view \"side\"; expected one of the views: main"),
                             "kro-host: 1 command line failed"));
}

TEST(KroHost, ExceptionsThatLeftAHandlerOrACommandFailTheRunAndTheSummaryCountsThem) {
  struct Case {
    const char* name;
    std::string script;
    std::string log;      // the library's line
    std::string summary;  // the last line on stderr
  };
  // An exception out of a command makes its script line fail. One out of a handler leaves the key
  // line successful, so it is counted as an exception and as a warning of the library. An empty
  // `log` means that the output is not checked for that case.
  const Case cases[] = {
      {"a command", "execute Fixture Throw\n", "", "kro-host: 1 command line failed"},
      {"a UI component's handler", "execute Fixture Hud\nkey main VK_LEFT\n",
       "HudPanel threw: the panel cannot take keys",
       "kro-host: 1 exception left a handler or a command of a plug-in, 1 warning"},
      {"a failed line counts too", "sned\n", "", "kro-host: 1 command line failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostRun host =
        run({"--plugins", fixtureDir("fixture"), "--script", scriptFile(c.script, std::to_string(&c - cases))});
    EXPECT_EQ(host.status, 1);
    if (!c.log.empty()) {
      EXPECT_THAT(host.out, Contains(AllOf(::testing::StartsWith("[log] "), HasSubstr(c.log))));
    }
    // The last line alone is compared, because the error of a failed script line stands before the
    // summary.
    EXPECT_EQ(lines(host.err).back(), c.summary);
  }
}

// VK_LEFT is 0x25 and VK_F5 is 0x74. The key command fills in the lParam: 1 for a press, and
// 0xc0000001 for a release, which is the repeat count 1 with bits 30 and 31 set. The send command
// leaves out the lParam, so it is 0.
TEST(KroHost, KeyAndSendTakeVirtualKeyNamesAndCodes) {
  const HostRun host = runScript(
      "key main VK_LEFT\n"
      "key main VK_LEFT up\n"
      "key main 0x41\n"
      "send main WM_KEYDOWN VK_F5\n"
      "key main VK_NOPE\n"
      "key main VK_LEFT down\n");
  EXPECT_TRUE(inOrder(host.out, {">> 1: key main VK_LEFT", "[road] main WM_KEYDOWN 0x25 0x1: ",
                                 ">> 2: key main VK_LEFT up", "[road] main WM_KEYUP 0x25 0xc0000001: ", ">> 3: ",
                                 "[road] main WM_KEYDOWN 0x41 0x1: ", ">> 4: ", "[road] main WM_KEYDOWN 0x74 0x0: "}));
  const std::vector<std::string> errors = lines(host.err);
  // Three lines are expected for two mistakes, as the summary is the last one.
  ASSERT_EQ(errors.size(), 3u) << host.err;
  EXPECT_THAT(
      errors[0],
      HasSubstr(":5: error: unknown virtual key \"VK_NOPE\"; expected a key code from 0 to 255 or one of VK_BACK"));
  EXPECT_THAT(errors[1], HasSubstr(":6: error: \"down\" after the key; expected \"up\", or nothing"));
}

TEST(KroHost, OneScriptPrintsTheSameTranscriptEveryRunWithoutAddressesAndSeparatorsDoubled) {
  // The transcript without the load times, which no two runs share.
  const auto transcript = [] {
    // The directory is given with a "/" at its end, so a host that simply adds another separator
    // would print "//", which is checked below. Both calls use the same script path, since the
    // test's name and the empty tag are the same.
    const HostRun host = run({"--plugins", std::string(KRO_SAMPLE_PLUGIN_DIR) + "/", "--script",
                              scriptFile("view side 320 240\nclick side 10 10\nplugins\n")});
    std::string text;
    for (std::string line : host.out) {
      const std::size_t ms = line.find(" ms");
      // For "... started in 12.34 ms" the search goes back from the blank before "ms" to the blank
      // before the number, and the line is cut there. What remains is "... started in".
      if (line.rfind("[load] ", 0) == 0 && ms != std::string::npos) line = line.substr(0, line.rfind(' ', ms - 1));
      text += line + "\n";
    }
    return text;
  };
  const std::string first = transcript();
  EXPECT_EQ(first, transcript());
  EXPECT_THAT(first, HasSubstr("WM_WINDOWPOSCHANGING 0x0 <address>"));
  EXPECT_THAT(first, Not(HasSubstr("//")));
  EXPECT_THAT(first, Not(HasSubstr("/\\")));
  EXPECT_THAT(first, Not(HasSubstr("kro-host-")));  // no line names a private copy
  // The counter-check: with --addresses the same line prints a number in place of "<address>".
  const HostRun shown = runScript("view side 320 240\n", {"--addresses"});
  EXPECT_THAT(shown.out, Contains(AllOf(HasSubstr("WM_WINDOWPOSCHANGING 0x0 0x"), Not(HasSubstr("<address>")))));
}

TEST(KroHost, AViewLargerThanTheScreenSaysWhatItGotAndClicksOutsideTheClientAreaAreRefused) {
  const HostRun host = run({"--plugins", KRO_SAMPLE_PLUGIN_DIR, "--view", "main=32767x32767", "--script",
                            scriptFile("views\nresize main 320 240\nclick main 320 10\nrclick main 10 240\n"
                                       "drag main 1 1 400 1\nwheel main 120 0 999\nclick main 319 239\n")});
  // How large the window becomes depends on the screen, so the test does not know the size
  // beforehand. It finds the line that reports it and uses the size printed there.
  const auto given = std::find_if(host.out.begin(), host.out.end(), [](const std::string& line) {
    return line.rfind("[view] main: the window cannot take 32767 x 32767 on this screen; its client area is ", 0) == 0;
  });
  ASSERT_NE(given, host.out.end());
  // The search runs from the end because "this screen" holds "is " as well. What follows the last
  // one is the size, as "<width> x <height>", in the form the views command prints it.
  const std::string size = given->substr(given->rfind("is ") + 3);
  EXPECT_TRUE(inOrder(host.out, {">> 1: views", "* main " + size + ", camera"}));
  const std::vector<std::string> errors = lines(host.err);
  // Four refused commands and the summary make five lines. In a view of 320 x 240 the valid
  // positions end at (319, 239): 320 in x and 240 in y are each one too many, while the last click
  // hits the corner pixel and goes through.
  ASSERT_EQ(errors.size(), 5u) << host.err;
  EXPECT_THAT(errors[0],
              HasSubstr(":3: error: (320, 10) is outside the client area of main, 320 x 240; expected x from 0 "
                        "to 319 and y from 0 to 239"));
  EXPECT_THAT(errors[1], HasSubstr(":4: error: (10, 240) is outside"));
  // For a drag the end point is checked as well as the start: (1, 1) lies inside, (400, 1) does
  // not.
  EXPECT_THAT(errors[2], HasSubstr(":5: error: (400, 1) is outside"));
  EXPECT_THAT(errors[3], HasSubstr(":6: error: (0, 999) is outside"));
  EXPECT_EQ(errors[4], "kro-host: 4 command lines failed");
  EXPECT_TRUE(inOrder(host.out, {">> 7: click main 319 239", "WM_LBUTTONDOWN keys 0x1 at (319,239)"}));
}

TEST(KroHost, LeftoversAreWarnedAboutAtShutdownAsAtAnUnloadAndNameTheirView) {
  const std::string warning =
      "[host] warning: Fixture.rpk left its function plugin \"Fixture\" registered after dllShutdownPlugin; the host "
      "removed it";
  // The two rounds differ in who takes the plug-in away: the unload command, or the shutdown when
  // `ending` is empty. The same warning must come from both.
  for (const char* ending : {"unload Fixture.rpk\n", ""}) {
    SCOPED_TRACE(*ending != '\0' ? "at an unload" : "at shutdown");
    const HostRun host = run({"--plugins", fixtureDir("fixture"), "--script",
                              scriptFile(std::string("execute Fixture Keep\nexecute Fixture Forget\n") + ending,
                                         *ending != '\0' ? "unload" : "shutdown")});
    EXPECT_EQ(host.status, 1);
    EXPECT_THAT(host.out, Contains(warning));
    EXPECT_THAT(host.out,
                Contains(AllOf(HasSubstr("Warning: UI component ForgottenUI"), HasSubstr("(sub-frame \"main\")"))));
    // One warning is for the function plugin that stayed registered, from "Keep", and one for the
    // component that was left in the view, from "Forget".
    EXPECT_EQ(lines(host.err).back(), "kro-host: 2 warnings");
  }
}

TEST(KroHost, LoadSaysWhatTheLoaderWouldSkipRefusesADuplicateAndReloadLoadsAnUnloadedFile) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(KROTest::processFolder()) / "kro-host-load-rules";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The copy gets a name whose part before ".rpk" holds a dot, which is what a directory load
  // skips. The host therefore starts with no plug-in here.
  fs::copy_file(fixtureDir("fixture") + "/Fixture.rpk", dir / "survey.v2.rpk");
  const std::string dotted = (dir / "survey.v2.rpk").string();
  // The script tries the file plainly, then with --anyway, then under another spelling while it is
  // loaded. After the unload, reload must still know where the file was and load it again.
  const HostRun host =
      run({"--plugins", dir.string(), "--script",
           scriptFile("load " + dotted + "\nload --anyway " + dotted + "\nload --anyway " + dir.string() +
                      "/./survey.v2.rpk\nunload survey.v2.rpk\nreload survey.v2.rpk\nplugins\n")});
  // The second run does not use --anyway, so the host does not know the file and reload has
  // nothing to take. The tag keeps its script apart from the first one, whose path would otherwise
  // be the same.
  const HostRun watched =
      run({"--plugins", dir.string(), "--watch", "--script", scriptFile("watch\nreload survey.v2.rpk\n", "watched")});
  // The directory load skipped the file: neither --watch nor reload takes it.
  EXPECT_THAT(watched.out, Not(Contains(HasSubstr("Fixture: started"))));
  EXPECT_THAT(lines(watched.err), ::testing::ElementsAre(HasSubstr(":2: error: no plug-in file \"survey.v2.rpk\""),
                                                         "kro-host: 1 command line failed"));
  const std::vector<std::string> errors = lines(host.err);
  ASSERT_GE(errors.size(), 1u);
  EXPECT_THAT(errors[0],
              HasSubstr(":1: error: the plug-in manager's directory load skips \"survey.v2.rpk\": its base name "
                        "holds a dot; expected a file named <base without dots>.rpk, or \"load --anyway "));
  EXPECT_TRUE(inOrder(host.out, {">> 2: load --anyway", "[load] survey.v2.rpk: a directory load would skip it",
                                 "Fixture: started", "[load] survey.v2.rpk loaded and started in", ">> 3: load",
                                 "[load] survey.v2.rpk refused: it is loaded already, as ", ">> 4: unload",
                                 "[unload] survey.v2.rpk", ">> 5: reload", "Fixture: started",
                                 "[load] survey.v2.rpk loaded and started in", "plug-in files (1): survey.v2.rpk"}));
  // The refusal happens before the manager: nothing reads as if the plug-in went.
  const auto refusal =
      std::find(host.out.begin(), host.out.end(), ">> 3: load --anyway " + dir.string() + "/./survey.v2.rpk");
  ASSERT_NE(refusal, host.out.end());
  EXPECT_EQ(std::find_if(refusal, host.out.end(), [](const std::string& line) { return line.rfind(">> 4:", 0) == 0; }) -
                refusal,
            2);
}

TEST(KroHost, AFileLoadedAlreadyIsRefusedUnderAnySpellingOfItsPath) {
  // The start-up has loaded the file from the plain path, so each spelling here leads to a file
  // that is loaded already. One goes through "." and the other through ".." and back.
  std::vector<std::string> spellings = {fixtureDir("fixture") + "/./Fixture.rpk",
                                        fixtureDir("fixture") + "/../fixture/Fixture.rpk"};
#ifdef _WIN32
  spellings.push_back(std::string(KRO_HOST_FIXTURE_DIR) + "/FIXTURE/Fixture.rpk");  // Windows ignores the letter case
#endif
  std::string script;
  for (const std::string& spelling : spellings) script += "load " + spelling + "\n";
  const HostRun host = run({"--plugins", fixtureDir("fixture"), "--script", scriptFile(script + "plugins\n")});
  EXPECT_EQ(host.status, 0) << host.err;
  // The count must equal the number of spellings, so each load was refused. The list checked below
  // then still holds the file once.
  EXPECT_EQ(std::count_if(host.out.begin(), host.out.end(),
                          [](const std::string& line) {
                            return line.find(" refused: it is loaded already, as ") != std::string::npos;
                          }),
            static_cast<long>(spellings.size()));
  EXPECT_THAT(host.out, Contains("plug-in files (1): Fixture.rpk"));
}

TEST(KroHost, ALinkToALoadedFileIsRefusedAsTheSameFile) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(KROTest::processFolder()) / "kro-host-links";
  fs::remove_all(dir);
  fs::create_directories(dir / "other");
  fs::copy_file(fixtureDir("fixture") + "/Fixture.rpk", dir / "Fixture.rpk");
  std::error_code error;
  // A hard link is a second name for the same file, here with another base name in another folder.
  // No comparison of paths can find that out, so the refusal must come from the identity of the
  // file.
  fs::create_hard_link(dir / "Fixture.rpk", dir / "other" / "Linked.rpk", error);
  // File systems without hard links report an error here, and the test is skipped since there is
  // nothing to check.
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  const HostRun host = run({"--plugins", dir.string(), "--script",
                            scriptFile("load " + (dir / "other" / "Linked.rpk").string() + "\nplugins\n")});
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_THAT(host.out, Contains(HasSubstr("[load] Linked.rpk refused: it is loaded already, as ")));
  EXPECT_THAT(host.out, Contains("plug-in files (1): Fixture.rpk"));
}

TEST(KroHost, LinesNameTheUsersFileNeverItsPrivateCopy) {
  // The first directory gives a file that fails to load and the script one that loads, so both the
  // message box and the library's own log line are covered.
  const HostRun host =
      run({"--plugins", fixtureDir("broken"), "--script", scriptFile("load " + fixtureDir("fixture") + "\n")});
  EXPECT_THAT(host.out, Contains(AllOf(::testing::StartsWith("[box] "), HasSubstr("NotALibrary.rpk"))));
  EXPECT_THAT(host.out, Contains(AllOf(::testing::StartsWith("[log] Loading library "), HasSubstr("Fixture.rpk"))));
  // This goes over the whole output and not just the two lines found above. Script paths of these
  // tests hold the same "kro-host-", so a line that printed one would fail here too.
  for (const std::string& line : host.out) EXPECT_THAT(line, Not(HasSubstr("kro-host-"))) << line;
}

TEST(KroHost, APlugInFindsTheLibraryShippedBesideItWhileItsPrivateCopyIsLoaded) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(KROTest::processFolder()) / "kro-host-shipped";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The plug-in and the library it needs are put side by side in a folder of their own. Nothing
  // else in the test tells the host where that library is.
  fs::copy_file(KRO_HOST_DEPENDENT_PLUGIN, dir / fs::path(KRO_HOST_DEPENDENT_PLUGIN).filename());
  fs::copy_file(KRO_HOST_DEPENDENCY, dir / fs::path(KRO_HOST_DEPENDENCY).filename());
  const std::string plugin = fs::path(KRO_HOST_DEPENDENT_PLUGIN).filename().string();
  // The plug-in is loaded in three ways: by the directory at the start, by reload, and by its path
  // after an unload. Its library has to be found each time, so the load line is expected three
  // times.
  const HostRun host =
      run({"--plugins", dir.string(), "--script",
           scriptFile("reload " + plugin + "\nunload " + plugin + "\nload " + (dir / plugin).string() + "\n")});
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_TRUE(inOrder(host.out, {"[load] " + plugin + " loaded and started in", ">> 1: reload",
                                 "[load] " + plugin + " loaded and started in", ">> 3: load",
                                 "[load] " + plugin + " loaded and started in"}));
}

TEST(KroHost, APlugInFindsItsDataFilesInTheDirectoryItWasLoadedFromWhoseNameEndsWithTheOriginal) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(KROTest::processFolder()) / "kro-host-own" / "plugins";
  // The parent is removed, not just "plugins", so that nothing of an earlier run is left at either
  // level.
  fs::remove_all(dir.parent_path());
  fs::create_directories(dir);
  fs::copy_file(fixtureDir("fixture") + "/Fixture.rpk", dir / "Fixture.rpk");
  std::ofstream(dir / "data.txt") << "shipped beside the plug-in\n";
  const HostRun host = run({"--plugins", dir.string(), "--script", scriptFile("execute Fixture Where\n")});
  EXPECT_EQ(host.status, 0) << host.err;
  // The ending is compared alone: the plug-in may see a longer path in front, but the last two
  // folders must be those it was shipped in. "data.txt found" then shows that the file beside it
  // can be opened from there.
  EXPECT_THAT(host.out,
              Contains(AllOf(HasSubstr("[log] Fixture: loaded from "), ::testing::EndsWith("/kro-host-own/plugins/"))));
  EXPECT_THAT(host.out, Contains("[log] Fixture: data.txt found"));
}

// A plug-in file's bytes with the build's mark ("Fixture build 0") set to `build`.
std::string fixtureBuild(char build) {
  std::ifstream in(fixtureDir("fixture") + "/Fixture.rpk", std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  const std::size_t mark = bytes.find("Fixture build 0");
  // "Fixture build " has 14 characters, so the digit is at mark + 14. One byte is replaced and the
  // size stays the same. Without the mark the bytes come back unchanged, which is why the watch
  // test asserts that the mark is there before it relies on this.
  if (mark != std::string::npos) bytes[mark + 14] = build;
  return bytes;
}

TEST(KroHost, WatchReloadsEveryBuildOverwrittenInPlaceTruncatedOrChangedTwiceInOneTickAndKeepsTheViews) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(KROTest::processFolder()) / "kro-host-watch-builds";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "Fixture.rpk";
  // Opens the existing file and truncates it, so the new bytes go into the same file and no new
  // one takes its place. The stream is closed when the call returns.
  const auto write = [&file](const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  ASSERT_NE(fixtureBuild('0').find("Fixture build 0"), std::string::npos);
  write(fixtureBuild('0'));
  std::error_code error;
  // The time of build 4, kept by one callback and given to build 5 by the next. Those two builds
  // then agree in size and time and differ in one byte.
  fs::file_time_type tick;
  // Between the lines a build writes the file, as cp does: over the loaded
  // one in place; cut short by a build caught mid-link, then whole; and
  // twice with the same size and the same time, as a clock coarser than the
  // time between the two writes gives them (wine's whole seconds).
  std::vector<std::function<void()>> builds = {
      [&] { write(fixtureBuild('1')); },
      [&] { write(fixtureBuild('2').substr(0, 200)); },
      [&] { write(fixtureBuild('3')); },
      [&] {
        write(fixtureBuild('4'));
        tick = fs::last_write_time(file, error);
      },
      [&] {
        write(fixtureBuild('5'));
        fs::last_write_time(file, tick, error);
      },
  };
  std::size_t next = 0;
  // Six lines have five gaps, one for each build. The bound in the callback keeps further calls
  // from running past the list.
  LineByLine script({"views", "views", "views", "views", "views", "views"}, [&] {
    if (next < builds.size()) builds[next++]();
  });
  std::istream in(&script);
  std::ostringstream out;
  std::ostringstream err;
  const int status = KROHost::runHost({"kro-host", "--plugins", dir.string(), "--stdin", "--watch"}, in, out, err);
  const std::vector<std::string> output = lines(out.str());
  // The truncated build is missing from the start lines: its reload fails, and the file stays
  // under watch, so build 3 is picked up from a state in which no plug-in is loaded. The view's
  // line after the first and the last reload shows that it is still there.
  EXPECT_TRUE(inOrder(output, {"Fixture: started, Fixture build 0", "[watch] Fixture.rpk changed on disk: reloading it",
                               "Fixture: started, Fixture build 1", "[watch] Fixture.rpk reloaded", "* main 800 x 600",
                               "[watch] Fixture.rpk changed on disk: reloading it", "[load] Fixture.rpk failed to load",
                               "[watch] Fixture.rpk: the reload failed; kro-host watches it still",
                               "[watch] Fixture.rpk changed on disk: reloading it", "Fixture: started, Fixture build 3",
                               "[watch] Fixture.rpk changed on disk: reloading it", "Fixture: started, Fixture build 4",
                               "[watch] Fixture.rpk changed on disk: reloading it", "Fixture: started, Fixture build 5",
                               "[watch] Fixture.rpk reloaded", "* main 800 x 600"}))
      << err.str();
  // The registration must appear once in the whole run. A host that closed and reopened its view
  // for a reload would print it again.
  EXPECT_EQ(
      std::count_if(output.begin(), output.end(),
                    [](const std::string& line) { return line.find("[view] main: registered") != std::string::npos; }),
      1);
  EXPECT_EQ(status, 1);  // the truncated build failed to load
  EXPECT_EQ(lines(err.str()).back(), "kro-host: 1 plug-in file failed to load or start");
}

// The program itself, its output sent to a file: what it printed before a
// plug-in crashed it is in the file.
TEST(KroHostProgram, ACrashAfterSomeOutputLeavesThatOutputInTheRedirectedFile) {
  const std::string script = scriptFile("plugins\nexecute Fixture Abort\nplugins\n");
  const std::string output = KROTest::processFolder() + "kro-host-crash.txt";
  // Both streams go into one file, so that an error message of the host is in it as well when the
  // test fails.
  std::string command = std::string(KRO_HOST_PROGRAM) + " --plugins " + fixtureDir("fixture") + " --script " + script +
                        " > " + output + " 2>&1";
  std::replace(command.begin(), command.end(), '/', KROPlatform::kPathSeparator);  // for cmd.exe on Windows
  const int status = std::system(command.c_str());
  // Only a status other than 0 is asked for, since the number that system() returns for a crashed
  // program differs between the systems.
  EXPECT_NE(status, 0);
  std::ifstream file(output, std::ios::binary);
  const std::vector<std::string> out = lines(std::string(std::istreambuf_iterator<char>(file), {}));
  // abort() ends the process without flushing the streams, so these lines are in the file just
  // because the host had written them out before it ran the command. The last one is the
  // announcement of the command that crashes.
  EXPECT_TRUE(inOrder(out, {"Fixture: started", ">> 1: plugins", "plug-in files (1): Fixture.rpk",
                            ">> 2: execute Fixture Abort", "[execute] \"Fixture\" command 10000 \"Abort\""}))
      << command;
  EXPECT_THAT(out, Not(Contains(HasSubstr(">> 3: "))));
}

}  // namespace
