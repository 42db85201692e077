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

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The output is read back as binary, so on Windows a line still ends in a carriage return, which
// is cut off here.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result.push_back(line);
  }
  return result;
}

// Named after the running test, so tests do not overwrite each other's files, and the same tag
// gives the same path again within a test.
std::string testFile(const std::string& tag) {
  return ::testing::TempDir() + "kro-crash-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + tag;
}

const std::string kCrashDir = std::string(KRO_HOST_FIXTURE_DIR) + "/crash";

struct Ending {
  bool crashed;                    // POSIX: ended by a signal; Windows: an exception code as exit code
  unsigned long code;              // the signal, or the exit code
  std::vector<std::string> lines;  // standard output and error together
};

// kro-host as a program of its own, its output in a file.
Ending runProgram(const std::string& script) {
  const std::string scriptPath = testFile(".kro");
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before the host starts to read it.
  std::ofstream(scriptPath, std::ios::binary) << script;
  const std::string outputPath = testFile(".txt");
  const std::vector<std::string> args = {KRO_HOST_PROGRAM, "--plugins", kCrashDir, "--script", scriptPath};
  Ending ending{false, 0, {}};
#ifdef _WIN32
  std::string command;
  // The quotes keep a path with spaces together as one argument.
  for (const std::string& arg : args) command += "\"" + arg + "\" ";
  // The TRUE makes the file handle inheritable. Together with the TRUE passed to CreateProcessA it
  // lets the child write to the file.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(output, INVALID_HANDLE_VALUE);
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = output;
  start.hStdError = output;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
  // The child holds its own inherited handle, so the parent can close this one at once.
  CloseHandle(output);
  EXPECT_TRUE(started) << command;
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ending.code = code;
    // Exception codes such as 0xC0000005 have the two top bits set, while small exit codes such as
    // 1 or 2 have neither.
    ending.crashed = (code & 0xC0000000u) == 0xC0000000u;
  }
#else
  // execv wants an array of writable pointers that ends in null. The strings stay owned by args,
  // which outlives the call.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Both streams share one open file and its position, so errors and output land in the order in
    // which they were written.
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    execv(argv[0], argv.data());
    // Reached when execv fails. _exit leaves without flushing the buffers copied from the test
    // program or running its exit handlers.
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  ending.crashed = WIFSIGNALED(status);
  // A status holds either a signal or an exit code, and the macro for one means nothing for the
  // other.
  ending.code = static_cast<unsigned long>(ending.crashed ? WTERMSIG(status) : WEXITSTATUS(status));
#endif
  std::ifstream file(outputPath, std::ios::binary);
  ending.lines = lines(std::string(std::istreambuf_iterator<char>(file), {}));
  return ending;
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
  // Three ways from the library into plug-in code. The panel needs two lines: the command puts it
  // up, and the key message then reaches its handler.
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
    // Stops the test on empty output, as back() of an empty vector is undefined.
    ASSERT_FALSE(ending.lines.empty());
    const std::string& last = ending.lines.back();
    // On POSIX the first case reads "kro-host: crashed with signal 11 (SIGSEGV) in executeFunction
    // of function plugin Crash (library ", then a path ending in "Crash.rpk)". The directory in
    // between is left open.
    EXPECT_THAT(last, StartsWith(crashed + " in " + c.call + " (library "));
    EXPECT_THAT(last, EndsWith("Crash.rpk)"));
    // The report must not turn the crash into an ordinary exit: the caller still sees the signal
    // or the exception code.
    EXPECT_TRUE(ending.crashed);
#ifdef _WIN32
    EXPECT_EQ(ending.code, 0xC0000005u);
#else
    EXPECT_EQ(ending.code, static_cast<unsigned long>(SIGSEGV));
#endif
  }
}

TEST(CrashReport, NoPlugInCallRunsOutsideTheLibrarysCalls) {
  // The old content shows that the buffer is really set to an empty string and not left as it was.
  char text[64] = "stale";
  EXPECT_EQ(KRO::describeRunningPluginCall(text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
  // A null buffer of size 0 is allowed and answers 0 like the real buffer.
  EXPECT_EQ(KRO::describeRunningPluginCall(nullptr, 0), 0u);
}

// The plug-in logs what the library says inside its own code.
TEST(CrashReport, TheRunningCallIsTheInnermostEntryVirtualOrListener) {
  std::ofstream(testFile(".kro"), std::ios::binary)
      << "execute Crash Describe\nexecute Crash DescribePanel\nexecute Crash DescribeGone\nkey main 65\nkey main 66\n";
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  // Runs the host inside the test process, which works because these commands describe a call
  // instead of crashing.
  KROHost::runHost({"kro-host", "--plugins", kCrashDir, "--script", testFile(".kro")}, in, out, err);
  const std::string library = " (library " + kCrashDir;
  std::vector<std::string> said;
  for (const std::string& line : lines(out.str()))
    if (line.find("Crash: ") != std::string::npos) {
      // Cuts off what the log puts before the plug-in's own text, so that the lines can be
      // compared from their start.
      std::string text = line.substr(line.find("Crash: "));
      std::replace(text.begin(), text.end(), '\\', '/');  // the system's separators on Windows
      said.push_back(text);
    }
  struct Said {
    const char* start;
    bool namesLibrary;
  };
  // In the order of the script. "execute" is what seven characters leave of "executeFunction". The
  // panel is named again after the post, because the listener's call inside it has ended by then.
  // A panel that deleted itself can no longer give its name or its library.
  const std::vector<Said> expected = {
      {"Crash: start: dllStartPlugin of ", true},
      {"Crash: command: executeFunction of function plugin Crash", true},
      {"Crash: cut to 7: execute", false},
      {"Crash: panel: _OnMessage of UI component DescribePanel", true},
      {"Crash: listener: OnNotifyMessage of a listener of DESCRIBE_NOW", true},
      {"Crash: panel after the post: _OnMessage of UI component DescribePanel", true},
      {"Crash: gone panel: _OnMessage of UI component that deleted itself meanwhile", false},
  };
  // The loop below indexes both lists with the same number, so different sizes must end the test
  // here.
  ASSERT_EQ(said.size(), expected.size()) << out.str();
  for (std::size_t i = 0; i < said.size(); ++i) {
    EXPECT_THAT(said[i], StartsWith(expected[i].start));
    if (expected[i].namesLibrary) {
      EXPECT_THAT(said[i], HasSubstr(library));
      EXPECT_THAT(said[i], EndsWith("Crash.rpk)"));
    } else {
      // Compared as a whole, so a library named at the end of such a line would fail.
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
  // Just one line may match, and said[0] below needs it to exist.
  ASSERT_EQ(said.size(), 1u) << out.str();
  EXPECT_THAT(said[0], HasSubstr("Crash: nameless panel: _OnMessage of UI component NamelessPanel (library "));
  EXPECT_THAT(said[0], EndsWith("Crash.rpk)"));
  // The text would come from the panel's override of getClassName(), so finding it would mean that
  // plug-in code ran for the report.
  EXPECT_THAT(said[0], Not(HasSubstr("Overridden")));
}

}  // namespace
