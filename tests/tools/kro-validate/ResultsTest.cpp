/*
 * Checks how outcomes become an exit status, a JSON or JUnit report and lines of text, and how
 * tests are selected and seeded. Most cases build a RunResult by hand, with one PluginResult per
 * file and a TestResult per test, and pass it to the function under test, so no plug-in is loaded.
 * The two helpers fix the seeds and the time, which lets the expected texts hold exact numbers.
 * The selection cases work on the real list from allTests(), so renaming a test or changing its
 * level can break them.
 */
#include "Results.h"

#include <gtest/gtest.h>

#include "Tests.h"

namespace KROValidate {
namespace {

// The seed 7 and the 12 ms reappear in the expected reports, as "seed": 7, "(12 ms)" and
// time="0.012"; change them together.
TestResult result(const char* name, Outcome outcome, const char* message = "") {
  TestResult test;
  test.name = name;
  test.outcome = outcome;
  test.message = message;
  test.seed = 7;
  test.milliseconds = 12;
  return test;
}

// Makes one plug-in per inner list, named P1.rpk, P2.rpk and so on. Only the seed is set on the
// run, so its strictness keeps the default, which the summary line below shows as 5.
RunResult runOf(std::vector<std::vector<Outcome>> plugins) {
  RunResult run;
  run.seed = 42;
  int n = 0;
  for (const std::vector<Outcome>& outcomes : plugins) {
    PluginResult plugin;
    plugin.file = "P" + std::to_string(++n) + ".rpk";
    for (Outcome outcome : outcomes) plugin.tests.push_back(result("t", outcome));
    run.plugins.push_back(plugin);
  }
  return run;
}

TEST(ValidateResults, TheExitStatusIsZeroOnlyWhenATestRanAndNoneFailed) {
  // Status 2 means that no test ran, be it for want of plug-ins or because all were skipped. Any
  // failure, crash or time-out gives 1, even beside passed or skipped tests, and one passed test
  // is enough for 0 if nothing went wrong.
  const struct {
    std::vector<std::vector<Outcome>> plugins;
    int status;
  } cases[] = {
      {{}, 2},
      {{{}}, 2},
      {{{Outcome::Skipped, Outcome::Skipped}}, 2},
      {{{Outcome::Passed, Outcome::Skipped}}, 0},
      {{{Outcome::Passed}, {Outcome::Passed}}, 0},
      {{{Outcome::Passed}, {Outcome::Failed}}, 1},
      {{{Outcome::Crashed}}, 1},
      {{{Outcome::Skipped}, {Outcome::TimedOut}}, 1},
  };
  for (const auto& item : cases) EXPECT_EQ(exitStatus(runOf(item.plugins)), item.status);
}

TEST(ValidateResults, OutcomeWordsReadBack) {
  for (Outcome outcome : {Outcome::Passed, Outcome::Failed, Outcome::Crashed, Outcome::TimedOut, Outcome::Skipped}) {
    // Starts as Passed, so for the other four outcomes the comparison also proves that the call
    // wrote to it.
    Outcome read = Outcome::Passed;
    ASSERT_TRUE(outcomeOfWord(outcomeWord(outcome), read));
    EXPECT_EQ(read, outcome);
  }
  EXPECT_STREQ(outcomeWord(Outcome::TimedOut), "timed out");
  Outcome read = Outcome::Passed;
  // The word must match exactly, with its space.
  EXPECT_FALSE(outcomeOfWord("timedout", read));
}

TEST(ValidateResults, JsonAndXmlEscapeWhatWouldBreakThem) {
  EXPECT_EQ(jsonEscaped("a\"b\\c\nd\te\x01\x7f\xC3\xA9"), "a\\\"b\\\\c\\nd\\te\\u0001\\u007f\xC3\xA9");
  // XML 1.0 has no way to write the character 0x02, not even as a reference, so it is spelled out
  // as the text \x02. The line feed becomes &#10;, since a parser would turn a bare one in an
  // attribute into a space.
  EXPECT_EQ(xmlEscaped("<a href=\"x\">&'\n\x02\xC3\xA9"), "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&#10;\\x02\xC3\xA9");
}

TEST(ValidateResults, TheJUnitReportHasASuitePerFileAndFailureOrErrorPerOutcome) {
  RunResult run;
  run.seed = 42;
  PluginResult plugin;
  plugin.file = "dir/A<1>.rpk";
  plugin.tests = {result("file", Outcome::Passed), result("life cycle", Outcome::Failed, "Warning: left <x>\nmore"),
                  result("messages", Outcome::Crashed, "crashed with signal 11"),
                  result("resources", Outcome::TimedOut, "ran past"), result("controllers", Outcome::Skipped, "none")};
  // Each suite holds one test of each outcome. A crash and a time-out both count as errors, so a
  // suite has 5 tests, 1 failure, 2 errors and 1 skipped, and the two together have 10, 2, 4 and
  // 2.
  run.plugins = {plugin, plugin};
  run.plugins[1].file = "B.rpk";
  const std::string xml = junitReport(run);
  EXPECT_NE(xml.find("<testsuites name=\"kro-validate\" tests=\"10\" failures=\"2\" errors=\"4\" skipped=\"2\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testsuite name=\"dir/A&lt;1&gt;.rpk\" tests=\"5\" failures=\"1\" errors=\"2\" skipped=\"1\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testsuite name=\"B.rpk\""), std::string::npos);
  EXPECT_NE(xml.find("<property name=\"seed\" value=\"42\"/>"), std::string::npos);
  // The attribute takes only the first line of the message; the element's text holds all of it.
  EXPECT_NE(xml.find("<failure message=\"Warning: left &lt;x&gt;\" type=\"failed\">Warning: left &lt;x&gt;&#10;more"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<error message=\"crashed with signal 11\" type=\"crashed\">"), std::string::npos);
  EXPECT_NE(xml.find("<error message=\"ran past\" type=\"timed out\">"), std::string::npos);
  EXPECT_NE(xml.find("<skipped message=\"none\"/>"), std::string::npos);
  // JUnit counts in seconds, so 12 ms reads 0.012.
  EXPECT_NE(xml.find("<testcase name=\"file\" classname=\"B.rpk\" time=\"0.012\"/>"), std::string::npos);
}

TEST(ValidateResults, TheJsonReportNamesEveryFileAndTestWithItsResultAndSeed) {
  RunResult run;
  run.seed = 42;
  run.strictness = 7;
  PluginResult plugin;
  plugin.file = "C:\\p\\A.rpk";
  plugin.tests = {result("messages", Outcome::TimedOut, "in \"x\"")};
  run.plugins = {plugin};
  const std::string json = jsonReport(run);
  EXPECT_NE(json.find("\"seed\": 42,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"strictness\": 7,"), std::string::npos);
  // The report carries the exit status too: the one test timed out, hence 1.
  EXPECT_NE(json.find("\"exit\": 1,"), std::string::npos);
  EXPECT_NE(json.find("\"file\": \"C:\\\\p\\\\A.rpk\""), std::string::npos);
  EXPECT_NE(json.find("{\"name\": \"messages\", \"result\": \"timed out\", \"message\": \"in \\\"x\\\"\", \"seed\": 7, "
                      "\"repetition\": 1, \"milliseconds\": 12}"),
            std::string::npos)
      << json;
  EXPECT_EQ(jsonReport(RunResult{}).find("\"plugins\": []"), jsonReport(RunResult{}).rfind("\"plugins\": []"));
}

TEST(ValidateResults, TheLinePerTestNamesFileTestOutcomeAndFirstLineOfTheMessage) {
  PluginResult plugin;
  plugin.file = "A.rpk";
  TestResult test = result("messages", Outcome::Failed, "first\nsecond");
  EXPECT_EQ(resultLine(plugin, test), "A.rpk: messages: failed (12 ms): first");
  // The first repetition goes unnumbered; from the second on the number follows the test's name.
  test.repetition = 2;
  EXPECT_EQ(resultLine(plugin, test), "A.rpk: messages #2: failed (12 ms): first");
  RunResult run = runOf({{Outcome::Passed, Outcome::Failed, Outcome::Skipped}});
  EXPECT_EQ(summaryLine(run), "1 passed, 1 failed, 0 crashed, 0 timed out, 1 skipped (seed 42, strictness 5)");
}

TEST(ValidateSelection, OnlyAndSkipChooseByPartsOfTheNamesInTheTestsOrder) {
  const auto names = [](const std::vector<const TestInfo*>& tests) {
    std::vector<std::string> list;
    for (const TestInfo* test : tests) list.push_back(test->name);
    return list;
  };
  EXPECT_EQ(names(selectTests({}, {})).size(), allTests().size());
  EXPECT_EQ(names(selectTests({"^file$", "mess"}, {})), (std::vector<std::string>{"file", "messages"}));
  // A pattern matches anywhere in a name, so "e" skips every test but the one whose name has no
  // such letter.
  EXPECT_EQ(names(selectTests({}, {"e"})), (std::vector<std::string>{"function plugins"}));
  EXPECT_TRUE(selectTests({"nothing"}, {}).empty());
}

TEST(ValidateSelection, EveryTestHasALevelFromOneToTenAndAListLine) {
  const std::string list = listText();
  for (const TestInfo& test : allTests()) {
    EXPECT_GE(test.level, 1);
    EXPECT_LE(test.level, 10);
    EXPECT_NE(list.find(test.name), std::string::npos);
  }
  EXPECT_NE(list.find("level 3  a seeded storm"), std::string::npos) << list;
}

// The same three inputs must give the same seed, or a failure could not be replayed; changing any
// one of them must change it.
TEST(ValidateSelection, ATestsSeedDependsOnTheRunsSeedItsNameAndRepetitionOnly) {
  EXPECT_EQ(testSeed(42, "messages", 1), testSeed(42, "messages", 1));
  EXPECT_NE(testSeed(42, "messages", 1), testSeed(43, "messages", 1));
  EXPECT_NE(testSeed(42, "messages", 1), testSeed(42, "resources", 1));
  EXPECT_NE(testSeed(42, "messages", 1), testSeed(42, "messages", 2));
  Random a(5), b(5);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.below(1000), b.below(1000));
  // An empty range gives 0 and must not divide by zero.
  EXPECT_EQ(Random(1).below(0), 0u);
}

}  // namespace
}  // namespace KROValidate
