// What Tab completes on kro-host's command line, by the place of the word.
#include "Completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Keys.h"

namespace {

using KROHost::WordKind;

TEST(Completion, TheFirstWordIsACommandAViewCommandsFirstArgumentAViewAndLoadsArgumentAPath) {
  // The caller says which commands take a view; the wordKind calls below pass this list.
  const std::vector<std::string> viewCommands = {"click", "key"};
  struct Case {
    std::string line;  // the part before the word being completed
    WordKind kind;
  };
  // An option such as "--anyway" does not count as an argument, so a path is still expected after
  // it; "load a " already has its path.
  const Case cases[] = {
      {"", WordKind::Command},
      {"  ", WordKind::Command},
      {"click ", WordKind::View},
      {"key ", WordKind::View},
      {"click main ", WordKind::Other},
      {"load ", WordKind::Path},
      {"load --anyway ", WordKind::Path},
      {"reload ", WordKind::Path},
      {"unload ", WordKind::Path},
      {"load a ", WordKind::Other},
      {"plugins ", WordKind::Other},
  };
  // The word being completed is the "x": for "click " it starts at offset 6 of "click x".
  for (const Case& c : cases)
    EXPECT_EQ(KROHost::wordKind(c.line + "x", c.line.size(), viewCommands), c.kind) << '"' << c.line << '"';
  EXPECT_EQ(KROHost::completions({"reload", "resize", "load"}, "re"), (std::vector<std::string>{"reload", "resize"}));
}

TEST(Keys, VirtualKeysAreWin32NamesLettersDigitsOrCodes) {
  struct Case {
    const char* word;
    bool known;
    unsigned key;
  };
  // VK_F5 is four above VK_F1, 0x70, hence 0x74; letters and digits have their ASCII codes. Plain
  // numbers may be decimal or hexadecimal up to 255.
  const Case cases[] = {{"VK_LEFT", true, 0x25}, {"VK_F5", true, 0x74}, {"VK_A", true, 0x41},
                        {"VK_7", true, 0x37},    {"65", true, 65},      {"0xff", true, 255},
                        {"256", false, 0},       {"VK_a", false, 0},    {"LEFT", false, 0}};
  for (const Case& c : cases) {
    unsigned key = 0;
    EXPECT_EQ(KROHost::virtualKey(c.word, key), c.known) << c.word;
    // For a refused word the value of key is left open.
    if (c.known) {
      EXPECT_EQ(key, c.key) << c.word;
    }
  }
}

}  // namespace
