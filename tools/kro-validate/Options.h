#pragma once

#include <string>
#include <vector>

// kro-validate's command line.
namespace KROValidate {

/// What the command line asks for. The defaults are those of a plain
/// "kro-validate <file>".
struct Options {
  std::vector<std::string> paths;  ///< plug-in files and directories, in the order given
  double timeoutSeconds = 30;      ///< each test's time limit, in a child process
  bool inProcess = false;          ///< every test in this process (for a debugger): no limit, no isolation
  bool seedGiven = false;          ///< false: the seed is drawn from the clock and printed
  unsigned long long seed = 0;
  int repeat = 1;                 ///< how many times each test runs, each time with the next seed
  int strictness = 5;             ///< 1..10: a test runs from its own level up
  int budgetMs = 100;             ///< a handler that takes longer is reported
  std::vector<std::string> only;  ///< regular expressions: run the tests whose names match one
  std::vector<std::string> skip;  ///< regular expressions: leave out the tests whose names match one
  bool list = false;              ///< list the tests and stop
  bool help = false;
  std::string jsonFile;   ///< empty: no JSON report
  std::string junitFile;  ///< empty: no JUnit report
};

/// The hidden sub-command that runs one test in a child process:
///   kro-validate --run-one <test> <plug-in file> <seed> <strictness> <budget ms> <result file> <call file>
inline constexpr char kChildCommand[] = "--run-one";

/// The outcome of reading a command line: the options, or the one error
/// that keeps it from running (said as "<what is wrong>; expected ...").
struct ParsedOptions {
  Options options;
  std::string error;  ///< empty when the line is sound
};

/// Reads the arguments after the program's name. A missing path is no error
/// here (the validator says why it cannot validate); an unknown option, a
/// missing or bad value, or a regular expression that does not compile is.
ParsedOptions parseOptions(const std::vector<std::string>& args);

/// The usage text, one option a line.
std::string usage();

}  // namespace KROValidate
