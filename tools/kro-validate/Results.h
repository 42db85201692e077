#pragma once

#include <string>
#include <vector>

// What a validation found: per plug-in file, the result of each test.
namespace KROValidate {

enum class Outcome { Passed, Failed, Crashed, TimedOut, Skipped };

/// The outcome's word in every report: "passed", "failed", "crashed",
/// "timed out", "skipped".
const char* outcomeWord(Outcome outcome);
/// The outcome of a word of outcomeWord(); false for any other text.
bool outcomeOfWord(const std::string& word, Outcome& outcome);

struct TestResult {
  std::string name;  ///< the test's name ("messages")
  Outcome outcome = Outcome::Skipped;
  std::string message;          ///< why it failed, crashed, timed out or was skipped; what it found when it passed
  unsigned long long seed = 0;  ///< the seed its inputs came from
  int repetition = 1;           ///< 1-based, of --repeat
  double milliseconds = 0;      ///< how long it ran, its child process included
};

struct PluginResult {
  std::string file;  ///< the plug-in file, as the command line or its directory named it
  std::vector<TestResult> tests;
};

struct RunResult {
  unsigned long long seed = 0;
  int strictness = 5;
  std::vector<PluginResult> plugins;
};

/// The exit status: 0 when at least one test ran and every test that ran
/// passed (skipped ones aside), 1 when one failed, crashed or timed out, 2
/// when none ran.
int exitStatus(const RunResult& run);

/// "<file>: <test>: <outcome> (<ms> ms)[: <message's first line>]", the
/// line kro-validate prints per test.
std::string resultLine(const PluginResult& plugin, const TestResult& test);
/// The closing line: "<n> passed, <n> failed" with crashed, timed out and
/// skipped counts after it, and the seed.
std::string summaryLine(const RunResult& run);

/// The reports' texts; their schema is in docs/plugin-guide.md.
std::string jsonReport(const RunResult& run);
std::string junitReport(const RunResult& run);

/// `text` as a JSON string's contents (quotes, backslashes and control
/// characters escaped; other bytes as they are).
std::string jsonEscaped(const std::string& text);
/// `text` fit for an XML attribute or text node: the five markup characters
/// as entities, tab, newline and carriage return as character references in
/// attributes, and other control characters, which XML 1.0 cannot hold, as
/// "\x.." (so that a plug-in's text never breaks the report).
std::string xmlEscaped(const std::string& text);

}  // namespace KROValidate
