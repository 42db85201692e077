/*
 * Runs the selected tests against plug-in files and turns what happens into result lines, a
 * summary, optional report files and an exit status. Control goes from validatorMain through
 * runValidator and validateFile to runOneTest, which skips a test, runs it in this process or
 * starts this same program again as a child. Parent and child share no memory: the child ends up
 * in runTestHere and leaves its verdict in a result file, while a second file holds the mark of
 * the plug-in call it was in. The parent reads both after the child has ended and weighs them
 * against how it ended, so a plug-in that crashes or hangs costs one test and not the run.
 */
#include "Validator.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "CallMark.h"
#include "ChildProcess.h"
#include "CrashReport.h"
#include "Tests.h"
#include "plugins/PluginFile.h"

namespace KROValidate {
namespace {

namespace fs = std::filesystem;

// The separator goes between lines and not after the last: "a" and "b" with "; " give "a; b", and
// an empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines, const char* separator) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : separator) + line;
  return text;
}

// The steady clock does not jump when the system time is set, so a duration cannot come out
// negative.
double millisecondsSince(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// A file that is missing or cannot be opened reads as an empty string. resultOfChild relies on
// this: a child that died before writing leaves an empty report, which has no newline and so
// counts as no report.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An empty mark means that no plug-in call was recorded.
std::string whereItWas(const std::string& mark) {
  return mark.empty() ? std::string("before its first plug-in call") : "in " + mark;
}

// What the child's end, its report and its last call mark say of the test.
TestResult resultOfChild(const ChildEnd& end, const std::string& report, const std::string& mark,
                         double timeoutSeconds) {
  TestResult result;
  Outcome outcome = Outcome::Passed;
  const std::size_t newline = report.find('\n');
  // A report counts only when the child exited with code 0 and the first line is a known outcome
  // word, which outcomeOfWord stores in `outcome`. The order of the conditions matters: the
  // newline must be found before substr cuts the word off.
  const bool reported = end.how == ChildEnd::How::Exited && end.code == 0 && newline != std::string::npos &&
                        outcomeOfWord(report.substr(0, newline), outcome);
  switch (end.how) {
    case ChildEnd::How::TimedOut:
      result.outcome = Outcome::TimedOut;
      result.message =
          "ran past the time limit of " + std::to_string(static_cast<long>(timeoutSeconds)) + " s " + whereItWas(mark);
      break;
    case ChildEnd::How::Crashed:
      result.outcome = Outcome::Crashed;
      result.message = "crashed with " + end.description + " " + whereItWas(mark);
      break;
    case ChildEnd::How::NotRun:
      result.outcome = Outcome::Crashed;
      // The description stands alone here, without whereItWas, unlike the other bad ends.
      result.message = end.description;
      break;
    case ChildEnd::How::Exited:
      if (reported) {
        result.outcome = outcome;
        // The message is everything after the first newline, less the newlines at its end. With
        // the word on line one and then "a\nb\n", the message becomes "a\nb".
        result.message = report.substr(newline + 1);
        while (!result.message.empty() && result.message.back() == '\n') result.message.pop_back();
      } else {
        // A process that ends without its report was ended by something
        // that is no test's verdict: an exit() in plug-in code, or a
        // sanitizer's report of a fault.
        result.outcome = Outcome::Crashed;
        result.message = "ended with " + end.description + " before it reported, " + whereItWas(mark);
      }
      break;
  }
  return result;
}

// Runs one test in a child process of its own: the same program, with the
// hidden sub-command.
TestResult runTestInChild(const Options& options, const TestInfo& test, const std::string& file,
                          unsigned long long seed) {
  // The process id keeps two validators running at once apart, and the serial keeps the tests of
  // one run apart: the first test of process 4321 uses kro-validate-4321-1.result and
  // kro-validate-4321-1.call.
  static unsigned serial = 0;
  const fs::path base =
      fs::temp_directory_path() / ("kro-validate-" + std::to_string(ownProcessId()) + "-" + std::to_string(++serial));
  const std::string resultFile = base.string() + ".result";
  const std::string callFile = base.string() + ".call";
  std::error_code error;
  // Process ids are reused, so files of an earlier run may bear these names. Left in place, an old
  // call mark could be blamed for this child's crash. A file that is not there is no error to
  // remove.
  fs::remove(resultFile, error);
  fs::remove(callFile, error);
  // The order is a contract with runChildCommand, which reads these words by position once
  // validatorMain has taken off the first. Adding or moving one means changing its indexes and its
  // count of seven as well.
  const std::vector<std::string> args = {kChildCommand,
                                         test.name,
                                         file,
                                         std::to_string(seed),
                                         std::to_string(options.strictness),
                                         std::to_string(options.budgetMs),
                                         resultFile,
                                         callFile};
  const ChildEnd end = runChild(ownProgram(), args, options.timeoutSeconds);
  const std::string mark = CallMark::read(callFile);
  const std::string report = readFile(resultFile);
  fs::remove(resultFile, error);
  fs::remove(callFile, error);
  TestResult result = resultOfChild(end, report, mark, options.timeoutSeconds);
  // The report carries only the outcome and the message, so the parent fills in the name and the
  // seed itself.
  result.name = test.name;
  result.seed = seed;
  return result;
}

// The seed given, or one from the clock and this process.
unsigned long long runSeed(const Options& options) {
  if (options.seedGiven) return options.seed;
  // The remainder keeps a chosen seed below 1000000000, at most nine digits. runValidator prints
  // it in the opening line, so it can be given again to repeat a run.
  return (static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count()) ^
          (static_cast<unsigned long long>(ownProcessId()) << 16)) %
         1000000000ull;
}

// One test on one file, timed: skipped above the strictness, else here or in
// a child.
TestResult runOneTest(const Options& options, const TestInfo& test, const std::string& file, unsigned long long seed,
                      int repetition) {
  TestResult result;
  const auto began = std::chrono::steady_clock::now();
  // A test whose level equals the strictness still runs: at strictness 5, level 5 runs and level 6
  // is skipped.
  if (test.level > options.strictness) {
    result.name = test.name;
    result.seed = seed;
    result.outcome = Outcome::Skipped;
    result.message = "runs from strictness " + std::to_string(test.level);
  } else if (options.inProcess) {
    result = runTestHere(test.name, file, seed, options.strictness, options.budgetMs, "");
  } else {
    result = runTestInChild(options, test, file, seed);
  }
  // For a child, the time includes starting the process and handling its two files, not the test
  // alone.
  result.milliseconds = millisecondsSince(began);
  result.repetition = repetition;
  return result;
}

// Every test of the run on one file, each result's line written as it ends.
PluginResult validateFile(const Options& options, const std::vector<const TestInfo*>& tests, const std::string& file,
                          unsigned long long seed, std::ostream& out) {
  PluginResult plugin;
  plugin.file = file;
  // Repetitions form the outer loop, so with tests A and B and a repeat of 2 the order is A, B, A,
  // B.
  for (int repetition = 1; repetition <= options.repeat; ++repetition)
    for (const TestInfo* test : tests) {
      plugin.tests.push_back(runOneTest(options, *test, file, testSeed(seed, test->name, repetition), repetition));
      // This reference points into the vector and holds only until the next push_back, so it must
      // not outlive this pass of the loop.
      const TestResult& result = plugin.tests.back();
      // The flush puts the line out before the next test starts, so it is not lost if a test in
      // this process brings the program down.
      out << resultLine(plugin, result) << std::endl;
      if (result.outcome != Outcome::Passed && result.outcome != Outcome::Skipped) {
        // Every line of a fault, below the result's line.
        std::istringstream lines(result.message);
        std::string line;
        // The first line is read and dropped; a message "a\nb\nc" prints b and c here, each
        // indented.
        std::getline(lines, line);
        while (std::getline(lines, line)) out << "    " << line << '\n';
      }
    }
  return plugin;
}

// The reports that the options ask for; false, said on `err`, when one could
// not be written.
bool writeReports(const Options& options, const RunResult& run, std::ostream& err) {
  // An empty file name means that the report was not asked for. A failure here returns at once, so
  // the JUnit report is then not tried.
  if (!options.jsonFile.empty() && !writeFile(options.jsonFile, jsonReport(run))) {
    err << "kro-validate: error: could not write " << options.jsonFile << std::endl;
    return false;
  }
  if (!options.junitFile.empty() && !writeFile(options.junitFile, junitReport(run))) {
    err << "kro-validate: error: could not write " << options.junitFile << std::endl;
    return false;
  }
  return true;
}

}  // namespace

// Paths keep the order given, and only the files within one directory are sorted. Duplicates stay:
// a file named twice, or named along with its directory, is validated twice. On false, `files` may
// already hold entries from earlier paths, so the caller must not use it.
bool collectPlugins(const std::vector<std::string>& paths, std::vector<std::string>& files, std::string& error) {
  files.clear();
  if (paths.empty()) {
    error = "no plug-in file or directory given; expected kro-validate [options] <plug-in file or directory>...";
    return false;
  }
  for (const std::string& path : paths) {
    std::error_code failure;
    // The overload with an error code does not throw; a missing path gives a status that is
    // neither a directory nor existing, and so reaches the last branch.
    const fs::file_status status = fs::status(path, failure);
    if (fs::is_directory(status)) {
      std::vector<std::string> found;
      // Only the directory's own entries are looked at, not those of its subdirectories.
      for (fs::directory_iterator it(path, failure), end; !failure && it != end; it.increment(failure)) {
        const std::string name = it->path().filename().string();
        // A null reason means that the loader takes the name. Other names are passed over silently
        // here, whereas a file named outright with such a name is an error below.
        if (KRO::PluginFile::nameSkipReason(name) == nullptr && it->is_regular_file(failure))
          found.push_back(it->path().string());
      }
      if (found.empty()) {
        error = "the directory " + path + " holds no plug-in file; expected files named <base>.rpk";
        return false;
      }
      // The directory iterator gives entries in no set order; sorting makes runs comparable.
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else if (fs::exists(status)) {
      const std::string name = fs::path(path).filename().string();
      if (const char* skipped = KRO::PluginFile::nameSkipReason(name)) {
        error = "the loader would skip " + path + " (" + skipped + "); expected a file named <base>.rpk";
        return false;
      }
      files.push_back(path);
    } else {
      error = "no file or directory " + path + "; expected a plug-in file or a directory of them";
      return false;
    }
  }
  return true;
}

TestResult runTestHere(const std::string& name, const std::string& file, unsigned long long seed, int strictness,
                       int budgetMs, const std::string& callFile) {
  TestResult result;
  result.name = name;
  result.seed = seed;
  const TestInfo* test = findTest(name);
  if (test == nullptr) {
    result.outcome = Outcome::Failed;
    result.message = "no test " + name;
    return result;
  }
  // The mark is declared before the context that receives it, so it is destroyed after it, and the
  // handlers below can still ask it for the current call.
  CallMark mark(callFile);
  mark.setPlugin(fs::path(file).filename().string());
  TestContext context(file, seed, strictness, budgetMs, mark);
  try {
    test->run(context);
  } catch (...) {
    // Rethrowing inside the catch-all sorts the exception by type, so that what() can be quoted
    // where there is one.
    try {
      throw;
    } catch (const std::exception& failure) {
      context.fail("the test ended with an exception, in " + mark.current() + ": " + failure.what());
    } catch (...) {
      context.fail("the test ended with an exception of unknown type, in " + mark.current());
    }
  }
  // Failures come first: a test that recorded a fault and also a reason to skip counts as failed.
  // Notes are shown only for a test that passed.
  if (!context.failures.empty()) {
    result.outcome = Outcome::Failed;
    result.message = joined(context.failures, "\n");
    if (context.moreFailures > 0)
      result.message += "\nand " + std::to_string(context.moreFailures) + " more faults of the same test";
  } else if (!context.skipReason.empty()) {
    result.outcome = Outcome::Skipped;
    result.message = context.skipReason;
  } else {
    result.outcome = Outcome::Passed;
    result.message = joined(context.notes, "; ");
  }
  return result;
}

int runChildCommand(const std::vector<std::string>& args) {
  // The words are indexed without further checks below, so the count must be exact.
  if (args.size() != 7) return 2;
  quietCrashes();
  // The same last words as kro-host's: the library and the plug-in call that
  // crashed, on the standard error that the parent passes on, before the
  // child ends as the crash would have (the parent reads that end).
  KROHost::installCrashReport("kro-validate");
  char* end = nullptr;
  const unsigned long long seed = std::strtoull(args[2].c_str(), &end, 10);
  const int strictness = std::atoi(args[3].c_str());
  const int budget = std::atoi(args[4].c_str());
  const TestResult result = runTestHere(args[0], args[1], seed, strictness, budget, args[6]);
  // The exit code says only whether the report was written, not how the test went: a failed test
  // also exits with 0 and its verdict is in the file. Code 3 makes the parent take the child as
  // ended without a report.
  return writeFile(args[5], std::string(outcomeWord(result.outcome)) + "\n" + result.message + "\n") ? 0 : 3;
}

int runValidator(const Options& options, std::ostream& out, std::ostream& err) {
  if (options.help) {
    out << usage();
    return 0;
  }
  if (options.list) {
    out << listText();
    return 0;
  }
  std::vector<std::string> files;
  std::string error;
  if (!collectPlugins(options.paths, files, error)) {
    err << "kro-validate: error: " << error << std::endl;
    return 2;
  }
  const std::vector<const TestInfo*> tests = selectTests(options.only, options.skip);
  if (tests.empty()) {
    err << "kro-validate: error: --only and --skip leave no test; expected names of --list" << std::endl;
    return 2;
  }
  RunResult run;
  run.strictness = options.strictness;
  // The seed is settled once, before the first file, so all files and repetitions derive their
  // test seeds from the same number.
  run.seed = runSeed(options);
  out << "kro-validate: " << files.size() << " plug-in file" << (files.size() == 1 ? "" : "s") << ", " << tests.size()
      << " tests, strictness " << run.strictness << ", seed " << run.seed
      << (options.inProcess ? ", in this process" : "") << std::endl;
  for (const std::string& file : files) run.plugins.push_back(validateFile(options, tests, file, run.seed, out));
  out << summaryLine(run) << std::endl;
  // The status comes from the results, but a report that could not be written overrides it with 2.
  // When no test ran, the reports are still written before the error is given.
  const int status = exitStatus(run);
  if (!writeReports(options, run, err)) return 2;
  if (status == 2) err << "kro-validate: error: no test ran; nothing was validated" << std::endl;
  return status;
}

int validatorMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The hidden command counts only as the first word and is checked before parseOptions sees the
  // arguments. It is dropped here, which leaves the seven words that runChildCommand expects.
  if (!args.empty() && args[0] == kChildCommand) return runChildCommand({args.begin() + 1, args.end()});
  const ParsedOptions parsed = parseOptions(args);
  if (!parsed.error.empty()) {
    // After a mistake the usage goes to standard error with status 2; when asked for as help it
    // goes to standard output with status 0.
    std::cerr << "kro-validate: error: " << parsed.error << '\n' << usage();
    return 2;
  }
  return runValidator(parsed.options, std::cout, std::cerr);
}

}  // namespace KROValidate
