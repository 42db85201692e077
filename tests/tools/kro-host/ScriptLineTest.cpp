/*
 * Checks the three parsers that turn a line of script text into words and numbers, without running
 * any script. Each table-driven test walks its rows and names the current one with SCOPED_TRACE,
 * so a failure shows which input broke. The parsers report success by their return value and hand
 * the result back through a reference.
 */
#include "ScriptLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

TEST(ScriptLine, SplitsWordsAtBlanksKeepsQuotedBlanksAndStopsAtAComment) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"blanks", "  send\tmain  WM_SIZE \r", {"send", "main", "WM_SIZE"}},
      {"quotes", "execute \"Measure Tool\" Distance", {"execute", "Measure Tool", "Distance"}},
      {"escapes", R"(menu "a \"b\" \\ c")", {"menu", R"(a "b" \ c)"}},
      {"empty quotes", "menu \"\"", {"menu", ""}},
      {"comment", "click main 1 2 # a click", {"click", "main", "1", "2"}},
      {"quoted hash", "menu \"#1\"", {"menu", "#1"}},
      {"only a comment", "   # nothing", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words;
    std::string error;
    // ASSERT_TRUE leaves the whole test at the first line that fails to split, so later rows do
    // not run.
    ASSERT_TRUE(KROHost::splitWords(c.line, words, error)) << error;
    EXPECT_THAT(words, ElementsAreArray(c.words));
  }
}

TEST(ScriptLine, AQuoteThatIsNotClosedIsAnErrorNamingItsColumn) {
  std::vector<std::string> words;
  std::string error;
  EXPECT_FALSE(KROHost::splitWords("execute \"Measure", words, error));
  // Columns count from 1: "execute" fills 1 to 7, the blank is 8 and the opening quote is 9.
  EXPECT_THAT(error, HasSubstr("column 9"));
}

TEST(ScriptLine, NumbersAreWholeWordsInDecimalOrHexadecimal) {
  struct Case {
    const char* word;
    bool valid;
    long long value;
  };
  // Accepted values run from -2^63 to 2^64 - 1; those above 2^63 - 1 come back as the negative
  // number with the same 64 bits.
  const Case cases[] = {
      {"0", true, 0},
      {"120", true, 120},
      {"-240", true, -240},
      {"0x1F", true, 31},
      {"0XfF", true, 255},
      {"-0x10", true, -16},
      {"18446744073709551615", true, -1},  // the full 64-bit pattern
      {"-9223372036854775808", true, static_cast<long long>(0x8000000000000000ull)},
      {"18446744073709551616", false, 0},
      {"-9223372036854775809", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"0x", false, 0},
      {"12px", false, 0},
      {"+5", false, 0},
      {"1 2", false, 0},
      {"0x1G", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    long long value = 0;
    EXPECT_EQ(KROHost::parseNumber(c.word, value), c.valid);
    // In rejected rows the 0 is only a filler and is not compared.
    if (c.valid) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(ScriptLine, AParameterPairPacksTwoWordsLowFirst) {
  struct Case {
    const char* word;
    bool valid;
    long long value;
  };
  // Each half takes -32768 to 65535 and keeps its low 16 bits: -120 becomes 0xFF88, which in the
  // high half gives 0xFF880000, positive as a long long. A word with no comma is read as one plain
  // number.
  const Case cases[] = {
      {"100,200", true, 0x00C80064},
      {"0,-120", true, 0xFF880000},
      {"65535,65535", true, 0xFFFFFFFF},
      {"-32768,0", true, 0x8000},
      {"7", true, 7},
      {"65536,0", false, 0},
      {"0,-32769", false, 0},
      {"1,", false, 0},
      {",1", false, 0},
      {"1,2,3", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    long long value = 0;
    EXPECT_EQ(KROHost::parseParameter(c.word, value), c.valid);
    if (c.valid) {
      EXPECT_EQ(value, c.value);
    }
  }
}

}  // namespace
