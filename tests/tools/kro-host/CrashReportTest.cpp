// A host names the plug-in call that crashed it: kro-host's last words, and
// the library's answer to "what runs now" that they are made of.
#include <KROPluginBase7.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "HostMain.h"
#include "ProcessFolder.h"
#include "ProgramRun.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace {

using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::vector<std::string> lines(const std::string& text) { return KROTest::linesOf(text); }

// The path joins the process folder, the running test's name and `tag`, so two tests do not share
// a file. It may be called from inside a test alone: outside one, current_test_info() is null and
// name() would be called on it.
std::string testFile(const std::string& tag) {
  return KROTest::processFolder() + "kro-crash-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
         tag;
}

const std::string kCrashDir = std::string(KRO_HOST_FIXTURE_DIR) + "/crash";

using Ending = KROTest::ProgramEnding;

// kro-host as a program of its own, its output in a file.
Ending runProgram(const std::string& script) {
  const std::string scriptPath = testFile(".kro");
  // The stream is a temporary that is destroyed at the semicolon. The script is therefore flushed
  // and closed before the child process opens it on the next line.
  std::ofstream(scriptPath, std::ios::binary) << script;
  return KROTest::runProgram({KRO_HOST_PROGRAM, "--plugins", kCrashDir, "--script", scriptPath}, testFile(".txt"));
}

TEST(CrashReport, KroHostsLastWordsNameThePlugInCallAndItsLibraryAndItEndsAsTheCrashWould) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers catch the null store first and end the host with their own report and exit "
                  "code";
#endif
  struct Case {
    const char* name;
    const char* script;
    const char* call;
  };
  // The panel case takes two lines because "execute Crash Panel" puts the panel up and the key of
  // the next line reaches its handler. The other two cases crash inside the execute command
  // itself.
  const Case cases[] = {
      {"a command", "execute Crash Command\n", "executeFunction of function plugin Crash"},
      {"a UI component's handler", "execute Crash Panel\nkey main 65\n", "_OnMessage of UI component CrashPanel"},
      {"a bus listener", "execute Crash Listener\n", "OnNotifyMessage of a listener of CRASH_NOW"},
  };
  const std::string crashed = KROPlatform::kRealWin32 ? "kro-host: crashed with exception 0xC0000005 (access violation)"
                                                      : "kro-host: crashed with signal 11 (SIGSEGV)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ending ending = runProgram(c.script);
    // This must be an ASSERT: back() on an empty vector is undefined, so a host that printed
    // nothing has to end the test here.
    ASSERT_FALSE(ending.lines.empty());
    const std::string& last = ending.lines.back();
    // The start and the end of the line are checked apart, which leaves the directory between
    // "(library " and "Crash.rpk)" open.
    EXPECT_THAT(last, StartsWith(crashed + " in " + c.call + " (library "));
    EXPECT_THAT(last, EndsWith("Crash.rpk)"));
    EXPECT_TRUE(ending.crashed);
#ifdef _WIN32
    EXPECT_EQ(ending.code, 0xC0000005u);
#else
    EXPECT_EQ(ending.code, static_cast<unsigned long>(SIGSEGV));
#endif
  }
}

TEST(CrashReport, NoPlugInCallRunsOutsideTheLibrarysCalls) {
  // The buffer starts with a text so that the check for "" proves the call wrote the terminator
  // itself, although it returned 0. The last check adds that a null buffer of size 0 is accepted
  // too.
  char text[64] = "stale";
  EXPECT_EQ(KRO::describeRunningPluginCall(text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(KRO::describeRunningPluginCall(nullptr, 0), 0u);
}

// The plug-in logs what the library says inside its own code.
TEST(CrashReport, TheRunningCallIsTheInnermostEntryVirtualOrListener) {
  std::ofstream(testFile(".kro"), std::ios::binary)
      << "execute Crash Describe\nexecute Crash DescribePanel\nexecute Crash DescribeGone\nkey main 65\nkey main 66\n";
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  KROHost::runHost({"kro-host", "--plugins", kCrashDir, "--script", testFile(".kro")}, in, out, err);
  // The prefix stops at the directory, written with "/". The backslashes of the logged lines are
  // turned into "/" below, so that one spelling fits both systems.
  const std::string library = " (library " + kCrashDir;
  std::vector<std::string> said;
  for (const std::string& line : lines(out.str()))
    if (line.find("Crash: ") != std::string::npos) {
      std::string text = line.substr(line.find("Crash: "));
      std::replace(text.begin(), text.end(), '\\', '/');  // the system's separators on Windows
      said.push_back(text);
    }
  struct Said {
    const char* start;
    bool namesLibrary;
  };
  // The lines are compared by index, so the order counts. "cut to 7" is the first seven characters
  // of "executeFunction", a buffer too short for the whole text. The listener runs inside the
  // panel's handler, and the line after it shows that the panel is named again once the inner call
  // has returned.
  const std::vector<Said> expected = {
      {"Crash: start: dllStartPlugin of ", true},
      {"Crash: command: executeFunction of function plugin Crash", true},
      {"Crash: cut to 7: execute", false},
      {"Crash: panel: _OnMessage of UI component DescribePanel", true},
      {"Crash: listener: OnNotifyMessage of a listener of DESCRIBE_NOW", true},
      {"Crash: panel after the post: _OnMessage of UI component DescribePanel", true},
      {"Crash: gone panel: _OnMessage of UI component that deleted itself meanwhile", false},
  };
  ASSERT_EQ(said.size(), expected.size()) << out.str();
  for (std::size_t i = 0; i < said.size(); ++i) {
    EXPECT_THAT(said[i], StartsWith(expected[i].start));
    if (expected[i].namesLibrary) {
      EXPECT_THAT(said[i], HasSubstr(library));
      EXPECT_THAT(said[i], EndsWith("Crash.rpk)"));
    } else {
      // A text without a library is compared whole: nothing may follow the cut text or the words
      // about the deleted component.
      EXPECT_EQ(said[i], expected[i].start);
    }
  }
}

// An object is named as its exception's report names it, from the library's
// copy of its class name: by its handle when it has none, never by an
// override of getClassName(), which is plug-in code.
TEST(CrashReport, AnObjectWithoutAClassNameIsNamedByItsHandleAndNeverByAnOverride) {
  std::ofstream(testFile(".kro"), std::ios::binary) << "execute Crash DescribeNameless\nkey main 67\n";
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  KROHost::runHost({"kro-host", "--plugins", kCrashDir, "--script", testFile(".kro")}, in, out, err);
  std::vector<std::string> said;
  for (const std::string& line : lines(out.str()))
    if (line.find("Crash: nameless panel: ") != std::string::npos) said.push_back(line);
  // Exactly one line must come from the nameless panel. The assertion also guards the said[0] of
  // the checks below.
  ASSERT_EQ(said.size(), 1u) << out.str();
  EXPECT_THAT(said[0], HasSubstr("Crash: nameless panel: _OnMessage of UI component NamelessPanel (library "));
  EXPECT_THAT(said[0], EndsWith("Crash.rpk)"));
  // The line above already demands the handle. This one also rejects a text that holds the
  // override's name anywhere else, for instance beside the handle.
  EXPECT_THAT(said[0], Not(HasSubstr("Overridden")));
}

}  // namespace
