// kro-validate as CI runs it: a child process per test, on each fixture
// plug-in, read back from its JSON report.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "ChildProcess.h"

namespace KROValidate {
namespace {

namespace fs = std::filesystem;

struct Verdict {
  std::string result;
  std::string message;
};

struct ValidatorRun {
  ChildEnd end;
  std::map<std::string, Verdict> tests;  // by test name
  std::string report;
};

#ifdef _WIN32
// Runs the program as a plain child, outside any job of this process's: a
// job of runChild's would end what the program leaves behind as the program
// ends, and so hide whether the program itself ended it.
ChildEnd runOutsideAJob(const std::string& program, const std::vector<std::string>& args) {
  std::string line = "\"" + program + "\"";
  for (const std::string& arg : args) line += " \"" + arg + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ChildEnd end;
  if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return end;
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  end.how = ChildEnd::How::Exited;
  end.code = code;
  return end;
}
#endif

// Runs the program with `args` and a JSON report, which it reads back;
// `alone`: on Windows outside a job of the test's (runOutsideAJob).
ValidatorRun validate(std::vector<std::string> args, bool alone = false) {
  const fs::path report =
      fs::temp_directory_path() / ("kro-validate-program-test-" + std::to_string(ownProcessId()) + ".json");
  std::error_code error;
  fs::remove(report, error);
  args.insert(args.begin(), {"--json", report.string()});
  ValidatorRun run;
#ifdef _WIN32
  run.end = alone ? runOutsideAJob(KRO_VALIDATE_PROGRAM, args) : runChild(KRO_VALIDATE_PROGRAM, args, 120);
#else
  (void)alone;  // runChild's process group holds the program alone, not what its children start
  run.end = runChild(KRO_VALIDATE_PROGRAM, args, 120);
#endif
  std::ifstream in(report, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  run.report = text.str();
  in.close();
  fs::remove(report, error);
  static const std::regex entry(
      "\\{\"name\": \"([^\"]*)\", \"result\": \"([^\"]*)\", \"message\": \"((?:[^\"\\\\]|\\\\.)*)\"");
  for (std::sregex_iterator it(run.report.begin(), run.report.end(), entry), end; it != end; ++it)
    run.tests[(*it)[1]] = Verdict{(*it)[2], (*it)[3]};
  return run;
}

std::string fixture(const std::string& name) { return KRO_VALIDATE_FIXTURE_DIR "/" + name + ".rpk"; }

TEST(ValidateProgram, EachFixtureIsFlaggedByItsTestAloneAndTheCallIsNamed) {
  const char* const allTests[] = {"file",     "life cycle", "function plugins", "controllers",
                                  "messages", "threads",    "resources"};
  const struct {
    const char* fixture;
    const char* test;     // the test that flags it; null for none
    const char* result;   // its result there
    const char* message;  // a part of its message
    const char* others;   // the result of the other tests
  } cases[] = {
      {"Clean", nullptr, "", "", "passed"},
      {"ThrowingCommand", "function plugins", "failed",
       "(class FixtureTool)::executeFunction, command 10002 \\\"Explode\\\" with no view: an exception left it, "
       "std::runtime_error: the fixture's command Explode throws",
       "passed"},
      {"ThrowingHandler", "messages", "failed", "the fixture's onMouseMove throws", "passed"},
      {"NullHandler", "messages", "crashed", "NullHandler.rpk: controller FixtureInput::onLButtonDown, WM_LBUTTONDOWN",
       "passed"},
      {"EndlessHandler", "messages", "timed out", "EndlessHandler.rpk: controller FixtureInput::onKeyDown, WM_KEYDOWN",
       "passed"},
      {"SlowHandler", "messages", "failed", "controller FixtureInput::onRButtonDown took", "passed"},
      {"Misnamed", "controllers", "failed", "made a controller of the class \\\"OtherInput\\\"", "passed"},
      {"Leftover", "life cycle", "failed", "Warning: function plugin FixtureTool of library", "passed"},
      {"ListenerLeft", "life cycle", "failed", "Warning: bus listener at ", "passed"},
      {"ComponentLeft", "life cycle", "failed", "Warning: UI component FixtureUI of library ", "passed"},
      {"ControllerLeft", "life cycle", "failed", "Warning: input controller FixtureInput of library ", "passed"},
      {"ActiveLeft", "life cycle", "failed", "Warning: function plugin FixtureTransient of library ", "passed"},
      {"ThreadLeft", "life cycle", "failed", "Warning: thread object at ", "passed"},
      {"FactoryLeft", "life cycle", "failed", "Warning: input factory FixtureInput of library ", "passed"},
      {"LogListenerLeft", "life cycle", "failed", "Warning: log listener at ", "passed"},
#ifdef _WIN32
      {"Growing", "resources", "failed", "kernel handles grew", "passed"},
#else
      {"Growing", "resources", "failed", "file descriptors grew", "passed"},
#endif
      {"OffThread", "threads", "failed",
       "command 10001 of function plugin \\\"FixtureTool\\\" with no view: Warning: "
       "FunctionPluginManager::getFunctionPlugin was called on thread ",
       "passed"},
      {"SelfActivating", "function plugins", "failed",
       "begin and end do not pair up: function plugin \\\"FixtureTool\\\" (class FixtureTool) got end(1) in view main",
       "passed"},
      {"Unstamped", "file", "failed", "carries no build stamp", "passed"},
      {"OtherInterface", "file", "failed", "with binary interface 999; this library is KROPluginBase7", "skipped"},
      {"NeedsLibrary", "file", "failed", "kro_test_dependency", "skipped"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.fixture);
    const ValidatorRun run = validate({"--strictness", "10", "--timeout", "3", "--seed", "1", fixture(item.fixture)});
    ASSERT_EQ(run.end.how, ChildEnd::How::Exited) << run.end.description;
    EXPECT_EQ(run.end.code, item.test == nullptr ? 0u : 1u) << run.report;
    for (const char* test : allTests) {
      ASSERT_EQ(run.tests.count(test), 1u) << test << "\n" << run.report;
      const Verdict& verdict = run.tests.at(test);
      if (item.test != nullptr && std::string(test) == item.test) {
        EXPECT_EQ(verdict.result, item.result) << test << ": " << verdict.message;
        EXPECT_NE(verdict.message.find(item.message), std::string::npos) << test << ": " << verdict.message;
        // A leftover's line names the library it came with.
        if (std::string(item.message).rfind("Warning: ", 0) == 0) {
          EXPECT_NE(verdict.message.find(std::string(item.fixture) + ".rpk is still held by "), std::string::npos)
              << test << ": " << verdict.message;
        }
      } else {
        EXPECT_EQ(verdict.result, item.others) << test << ": " << verdict.message;
      }
    }
  }
}

TEST(ValidateProgram, TheSameSeedReproducesAStormsFailureAndAnotherSeedChangesIt) {
  const auto storm = [](const char* seed) {
    return validate({"--only", "messages", "--seed", seed, fixture("ThrowingHandler")}).tests["messages"].message;
  };
  const std::string first = storm("1234");
  EXPECT_NE(first.find("message "), std::string::npos) << first;
  EXPECT_EQ(storm("1234"), first);
  EXPECT_NE(storm("98765"), first);
}

TEST(ValidateProgram, ACrashCostsOneTestAndTheNextOneRuns) {
  ValidatorRun run = validate({"--only", "messages|resources", fixture("NullHandler")});
  EXPECT_EQ(run.end.code, 1u);
  EXPECT_EQ(run.tests["messages"].result, "crashed");
  EXPECT_EQ(run.tests["resources"].result, "passed") << run.tests["resources"].message;
}

void setEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

void clearEnvironment(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

// Whether the process `pid` still runs; one that does is ended, so that the
// test leaves nothing behind.
bool runsStill(unsigned long pid) {
#ifdef _WIN32
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  if (running) TerminateProcess(process, 1);
  CloseHandle(process);
  return running;
#else
  const bool running = kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
  if (running) kill(static_cast<pid_t>(pid), SIGKILL);
  return running;
#endif
}

// The handler that never returns starts a process first: the time-out ends
// it with the test's process, and kro-validate returns once neither runs.
TEST(ValidateProgram, ATimeOutEndsEveryProcessTheTestStarted) {
  const fs::path pidFile =
      fs::temp_directory_path() / ("kro-validate-lingerer-" + std::to_string(ownProcessId()) + ".pid");
  std::error_code error;
  fs::remove(pidFile, error);
  setEnvironment("KRO_FIXTURE_LINGERER", KRO_TEST_LINGERER);
  setEnvironment("KRO_FIXTURE_LINGERER_PID", pidFile.string());
  ValidatorRun run = validate({"--only", "messages", "--timeout", "2", fixture("EndlessHandler")}, /*alone=*/true);
  clearEnvironment("KRO_FIXTURE_LINGERER");
  clearEnvironment("KRO_FIXTURE_LINGERER_PID");
  EXPECT_EQ(run.tests["messages"].result, "timed out") << run.report;
  unsigned long pid = 0;
  std::ifstream(pidFile) >> pid;
  fs::remove(pidFile, error);
  ASSERT_NE(pid, 0u) << "the handler started no process";
  EXPECT_FALSE(runsStill(pid)) << "process " << pid << ", started by the test, outlived it";
}

TEST(ValidateProgram, NoArgumentAndAMissingFileExitTwo) {
  EXPECT_EQ(runChild(KRO_VALIDATE_PROGRAM, {}, 60).code, 2u);
  EXPECT_EQ(runChild(KRO_VALIDATE_PROGRAM, {fixture("Missing")}, 60).code, 2u);
  EXPECT_EQ(runChild(KRO_VALIDATE_PROGRAM, {"--strictness", "11", fixture("Clean")}, 60).code, 2u);
}

TEST(ValidateProgram, TheSamplesPassAtStrictnessTen) {
  const ValidatorRun run = validate({"--strictness", "10", KRO_SAMPLE_PLUGIN_DIR});
  EXPECT_EQ(run.end.code, 0u) << run.report;
  EXPECT_EQ(run.report.find("\"result\": \"failed\""), std::string::npos) << run.report;
}

#ifndef _WIN32
// The heap count sees what a plug-in keeps, and only that: cycles of a
// plug-in that gives back all it takes show no growth (neither the
// allocator's reuse nor the loader's first allocations nor the validator's
// own), and one that leaves its objects behind shows it.
TEST(ValidateProgram, TheHeapGrowsPerCycleOnlyByWhatAPlugInKeeps) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator serves the heap, which the C library's count does not see";
#endif
  const auto sample = [](const char* name) { return KRO_SAMPLE_PLUGIN_DIR "/" + std::string(name) + ".rpk"; };
  const struct {
    std::string file;
    bool keeps;
  } cases[] = {
      {fixture("Clean"), false},       {sample("Compass"), false},    {sample("LoginFace"), false},
      {sample("MeasureTool"), false},  {sample("Navigation"), false}, {fixture("Leftover"), true},
      {fixture("ListenerLeft"), true},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.file);
    ValidatorRun run = validate({"--only", "resources", "--strictness", "10", "--seed", "1", item.file});
    const Verdict& verdict = run.tests["resources"];
    EXPECT_EQ(verdict.result, "passed") << verdict.message;
    ASSERT_NE(verdict.message.find("heap bytes "), std::string::npos) << verdict.message;
    EXPECT_EQ(verdict.message.find("heap bytes +0.0") == std::string::npos, item.keeps) << verdict.message;
  }
}
#endif

}  // namespace
}  // namespace KROValidate
