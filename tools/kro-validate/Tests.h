#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "CallMark.h"

// The tests that kro-validate runs on a plug-in file, and what each gets.
namespace KROValidate {

/// What a test is given and what it tells. A test runs in a process of its
/// own (or, with --in-process, after the others in this one), hosts the
/// plug-in as a real host would and says each fault it finds with fail().
class TestContext {
public:
  TestContext(std::string file, unsigned long long seed, int strictness, int budgetMs, CallMark& mark)
      : file(std::move(file)), seed(seed), strictness(strictness), budgetMs(budgetMs), mark(mark) {}

  const std::string file;         ///< the plug-in file
  const unsigned long long seed;  ///< this test's inputs and their order come from it alone
  const int strictness;           ///< 1..10: how often to repeat, how long to storm
  const int budgetMs;             ///< a message handler slower than this is reported
  CallMark& mark;                 ///< name each plug-in call on it before making it

  /// A fault, one line that names the object, the call and what was wrong.
  /// The first kMaxFailures are kept; the rest only counted.
  void fail(const std::string& what) {
    if (failures.size() < kMaxFailures)
      failures.push_back(what);
    else
      ++moreFailures;
  }
  static constexpr std::size_t kMaxFailures = 20;
  /// What the test found that is no fault ("2 function plugins, 7 commands").
  void note(const std::string& what) { notes.push_back(what); }
  /// The test does not apply to this plug-in (no function plugin, say).
  void skip(const std::string& why) { skipReason = why; }

  std::vector<std::string> failures;
  std::size_t moreFailures = 0;  ///< past kMaxFailures
  std::vector<std::string> notes;
  std::string skipReason;
};

using TestFunction = void (*)(TestContext&);

/// One test: its name (what --only and --skip match), the least strictness
/// that runs it, the line --list shows, and the test itself.
struct TestInfo {
  const char* name;
  int level;
  const char* summary;
  TestFunction run;
};

/// Every test, in the order they run.
const std::vector<TestInfo>& allTests();
/// The test of that name, or null.
const TestInfo* findTest(const std::string& name);

/// The tests that --only and --skip let through (all when `only` is empty),
/// in their order; a name is matched whole by std::regex_search, so "^file$"
/// is exact and "life" is a part.
std::vector<const TestInfo*> selectTests(const std::vector<std::string>& only, const std::vector<std::string>& skip);

/// A test's own seed: from the run's seed, the test's name and the
/// repetition, so that --only and the order of the others change nothing of
/// its inputs.
unsigned long long testSeed(unsigned long long runSeed, const std::string& test, int repetition);

/// The --list text: "<name>  level <n>  <summary>" a line.
std::string listText();

/// The pseudo-random numbers of the tests (splitmix64): the same on every
/// machine and compiler for the same seed, which std::uniform_int_distribution
/// is not.
class Random {
public:
  explicit Random(unsigned long long seed) : m_state(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// A number from 0 to `bound` - 1; 0 for a bound of 0.
  unsigned below(unsigned bound) { return bound == 0 ? 0 : static_cast<unsigned>(next() % bound); }

private:
  std::uint64_t m_state;
};

// The tests, in Tests*.cpp.
void testFile(TestContext& context);
void testLifeCycle(TestContext& context);
void testFunctionPlugins(TestContext& context);
void testControllers(TestContext& context);
void testMessages(TestContext& context);
void testThreads(TestContext& context);
void testResources(TestContext& context);

/// Whether a line of the library's log reports a call into the library from
/// a thread other than the GUI thread: the threads test's finding alone.
bool isThreadReport(const std::string& line);

/// Why the file cannot be hosted at all (not a library for this process, a
/// build stamp the loader refuses, an imported library missing), in the file
/// test's words; empty when it can.
/// The tests after the file test skip such a file rather than fail it a
/// second time.
std::string unhostableReason(const std::string& file);

}  // namespace KROValidate
