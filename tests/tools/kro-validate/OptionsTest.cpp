/*
 * Feeds command lines to parseOptions and checks the ParsedOptions it returns: either an empty
 * error with the options filled in, or an error that says what was wrong. Nothing is read from
 * disk, so the paths are just text here. The cases go from the defaults through every value at
 * once to lines that must be refused, and end with the one gap that the parser leaves to its
 * caller.
 */
#include "Options.h"

#include <gtest/gtest.h>

namespace KROValidate {
namespace {

TEST(ValidateOptions, APlainCommandLineTakesTheDefaults) {
  const ParsedOptions parsed = parseOptions({"Tool.rpk"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.paths, std::vector<std::string>{"Tool.rpk"});
  EXPECT_EQ(parsed.options.timeoutSeconds, 30);
  EXPECT_EQ(parsed.options.strictness, 5);
  EXPECT_EQ(parsed.options.repeat, 1);
  EXPECT_EQ(parsed.options.budgetMs, 100);
  EXPECT_FALSE(parsed.options.inProcess);
  EXPECT_FALSE(parsed.options.seedGiven);
}

TEST(ValidateOptions, EveryOptionTakesItsValue) {
  // Options and paths are mixed on purpose: a path may be followed by more arguments, and after
  // "--" even "--odd.rpk" counts as a path.
  const ParsedOptions parsed = parseOptions({"--timeout", "2.5",    "--in-process", "--seed", "18446744073709551615",
                                             "--repeat",  "3",      "--strictness", "10",     "--only",
                                             "mess",      "--skip", "^file$",       "--skip", "res",
                                             "--json",    "r.json", "--junit",      "r.xml",  "--budget",
                                             "20",        "a.rpk",  "dir",          "--",     "--odd.rpk"});
  ASSERT_EQ(parsed.error, "");
  const Options& options = parsed.options;
  EXPECT_EQ(options.timeoutSeconds, 2.5);
  EXPECT_TRUE(options.inProcess);
  EXPECT_TRUE(options.seedGiven);
  // The largest 64-bit value, 2^64 - 1, must come through whole; a signed or floating-point step
  // in between would lose it.
  EXPECT_EQ(options.seed, 18446744073709551615ull);
  EXPECT_EQ(options.repeat, 3);
  EXPECT_EQ(options.strictness, 10);
  EXPECT_EQ(options.budgetMs, 20);
  EXPECT_EQ(options.only, std::vector<std::string>{"mess"});
  // A repeated option adds to its list in the order given and does not replace the earlier value.
  EXPECT_EQ(options.skip, (std::vector<std::string>{"^file$", "res"}));
  EXPECT_EQ(options.jsonFile, "r.json");
  EXPECT_EQ(options.junitFile, "r.xml");
  EXPECT_EQ(options.paths, (std::vector<std::string>{"a.rpk", "dir", "--odd.rpk"}));
}

TEST(ValidateOptions, ABadLineIsRefusedSayingWhatWouldDo) {
  // The numbers sit just outside their ranges, such as 0 and 11 for a strictness from 1 to 10.
  // "5x" shows that the whole word must be a number, and "-1" that a seed may not wrap round to
  // 2^64 - 1, as strtoull would let it.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--strictness", "0", "a.rpk"}, "not a valid strictness; expected a number from 1 to 10"},
      {{"--strictness", "11"}, "not a valid strictness"},
      {{"--strictness", "5x"}, "not a valid strictness"},
      {{"--timeout", "0"}, "not a valid time limit"},
      {{"--timeout", "-3"}, "not a valid time limit"},
      {{"--seed", "-1"}, "not a valid seed"},
      {{"--seed", "99999999999999999999"}, "not a valid seed"},
      {{"--repeat", "0"}, "not a valid repeat count"},
      {{"--only", "("}, "not a valid regular expression"},
      {{"--json"}, "--json needs a value"},
      {{"--fast", "a.rpk"}, "unknown option \"--fast\""},
  };
  for (const auto& item : cases) {
    const ParsedOptions parsed = parseOptions(item.args);
    // A line taken by mistake leaves the error empty, so the search finds nothing and the case
    // fails.
    EXPECT_NE(parsed.error.find(item.error), std::string::npos) << item.args.front() << ": " << parsed.error;
  }
}

// The missing path is reported later, by runValidator, which then returns 2.
TEST(ValidateOptions, NoPathIsNoErrorOfTheLineButLeavesThePathsEmpty) {
  const ParsedOptions parsed = parseOptions({"--strictness", "3"});
  EXPECT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.options.paths.empty());
}

}  // namespace
}  // namespace KROValidate
