#include "MenuScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using KROPlatform::MenuScript::Menu;

// "id/language: level,flags,id,text | ..." per menu, menus joined by "; ".
std::string describe(const std::vector<Menu>& menus) {
  std::string text;
  for (const Menu& menu : menus) {
    if (!text.empty()) text += "; ";
    char head[32];
    std::snprintf(head, sizeof head, "%u/%04X:", menu.id, menu.language);
    text += head;
    for (std::size_t i = 0; i < menu.entries.size(); ++i) {
      const auto& e = menu.entries[i];
      char entry[32];
      std::snprintf(entry, sizeof entry, "%s%d,%X,%u,", i == 0 ? " " : " | ", e.level, e.flags, e.id);
      text += entry + e.text;
    }
  }
  return text;
}

std::string parsed(const std::string& script) {
  std::vector<Menu> menus;
  std::string error;
  if (!KROPlatform::MenuScript::parse(script, menus, error)) return "error: " + error;
  return describe(menus);
}

TEST(MenuScript, ReadsMenusAndSkipsEverythingElse) {
  struct Case {
    const char* name;
    const char* script;
    const char* expected;
  };
  const Case cases[] = {
      {"menu as in the library",
       "// comment\n#include <winresrc.h>\nLANGUAGE LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED\n"
       "1000 MENU\nBEGIN\n  POPUP \"Dyn Menu\"\n  BEGIN\n    MENUITEM \"Dummy\", 32771\n  END\nEND\n",
       "1000/0804: 0,10,0,Dyn Menu | 1,0,32771,Dummy"},
      {"default language and numeric language",
       "1 MENU { MENUITEM \"a\", 1 }\nLANGUAGE 0x07, 0x01\n2 MENU DISCARDABLE { MENUITEM \"b\", 2 }",
       "1/0409: 0,0,1,a; 2/0407: 0,0,2,b"},
      {"language of one resource only", "3 MENU LANGUAGE LANG_GERMAN, SUBLANG_DEFAULT BEGIN END\n4 MENU BEGIN END",
       "3/0407:; 4/0409:"},
      {"options, separators, nesting and hexadecimal ids",
       "5 MENU BEGIN POPUP \"p\", GRAYED BEGIN MENUITEM \"x\", 0x10, CHECKED INACTIVE\n"
       "MENUITEM SEPARATOR POPUP \"q\" BEGIN END END MENUITEM \"h\" 7 HELP MENUBREAK END",
       "5/0409: 0,11,0,p | 1,A,16,x | 1,800,0, | 1,10,0,q | 0,4040,7,h"},
      {"other resources",
       "1 VERSIONINFO FILEVERSION 7,0,0,0 FILEFLAGS 0x0L\nBEGIN BLOCK \"StringFileInfo\" BEGIN\n"
       "VALUE \"FileVersion\", \"7.0\\0\" VALUE \"Url\", \"http://x\" END END\n"
       "100 DIALOGEX 0, 0, 10, 10 CAPTION \"About\" BEGIN LTEXT \"t\", -1, 0, 0, 1, 1 END\n"
       "STRINGTABLE BEGIN 1 \"one\" END\n1 ICON DISCARDABLE \"app.ico\"\n2 24 \"app.manifest\"\n"
       "6 MENU BEGIN MENUITEM \"m\", 6 END",
       "6/0409: 0,0,6,m"},
      {"escapes and comments in odd places",
       "/* block\n comment */ 7 MENU BEGIN MENUITEM \"a\"\"b\\\\c\\td\\x41\", 1 // tail\nEND",
       "7/0409: 0,0,1,a\"b\\c\tdA"},
      {"preprocessor line continued", "#define X \\\n  7 MENU\n8 MENU BEGIN END", "8/0409:"},
      {"preprocessor line continued before CRLF", "#define X \\\r\n  7 MENU\r\n8 MENU BEGIN END", "8/0409:"},
      {"comment continued before CRLF", "// 1 MENU \\\r\n2 MENU BEGIN END\r\n3 MENU BEGIN END", "3/0409:"},
      {"backslash inside a comment line", "// a \\ b\r\n4 MENU BEGIN END", "4/0409:"},
      {"CRLF throughout", "// x\r\n#include <winresrc.h>\r\n1 MENU\r\nBEGIN\r\n  MENUITEM \"a\", 1\r\nEND\r\n",
       "1/0409: 0,0,1,a"},
      {"largest numbers", "LANGUAGE 0x3ff, 0x3f\n65535 MENU VERSION 4294967295 BEGIN MENUITEM \"a\", 0xFFFF END",
       "65535/FFFF: 0,0,65535,a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsed(c.script), c.expected);
  }
}

// A menu whose one item lies inside `depth` POPUPs, one per line after the
// first: the POPUP of depth d is on line d + 1.
std::string nestedPopups(int depth) {
  std::string script = "1 MENU BEGIN\r\n";
  for (int i = 0; i < depth; ++i) script += "POPUP \"p\" BEGIN\r\n";
  script += "MENUITEM \"deepest\", 1\r\n";
  for (int i = 0; i < depth; ++i) script += "END\r\n";
  return script + "END\r\n";
}

TEST(MenuScript, PopupsNestUpTo64Deep) {
  std::vector<Menu> menus;
  std::string error;
  ASSERT_TRUE(KROPlatform::MenuScript::parse(nestedPopups(64), menus, error)) << error;
  ASSERT_EQ(menus.size(), 1u);
  ASSERT_EQ(menus[0].entries.size(), 65u);
  EXPECT_EQ(menus[0].entries.back().level, 64);
  EXPECT_EQ(menus[0].entries.back().text, "deepest");
}

TEST(MenuScript, RefusesWhatItCannotReadFaithfully) {
  struct Case {
    const char* name;
    std::string script;
    const char* error;
  };
  const Case cases[] = {
      {"extended menus", "1 MENUEX BEGIN END", "line 1: MENUEX is not supported"},
      {"named menu", "\nIDR_MAIN MENU BEGIN END", "line 2: a MENU needs a numeric id below 65536"},
      {"symbolic item id", "1 MENU BEGIN MENUITEM \"a\", ID_OPEN END", "line 1: number expected"},
      {"escape with unclear bytes", "1 MENU BEGIN MENUITEM \"a\\ab\", 1 END", "line 1: unsupported escape \\a"},
      {"escape of a byte above ASCII", "1 MENU BEGIN MENUITEM \"a\\\xFF\", 1 END",
       "line 1: unsupported escape \\ before the byte 0xFF"},
      {"escape of a lone CR", "1 MENU BEGIN MENUITEM \"a\\\rb\", 1 END",
       "line 1: unsupported escape \\ before the byte 0x0D"},
      {"unterminated string", "1 MENU BEGIN\nMENUITEM \"a, 1\nEND", "line 2: unterminated string"},
      {"unknown language", "LANGUAGE LANG_KLINGON, 1", "line 1: unknown language name LANG_KLINGON"},
      {"missing END", "1 MENU BEGIN MENUITEM \"a\", 1", "line 1: END expected"},
      {"stray word in a menu", "1 MENU BEGIN\n\nBUTTON END", "line 3: MENUITEM, POPUP or END expected"},
      {"stray word after CRLF lines", "1 MENU BEGIN\r\n\r\nBUTTON END", "line 3: MENUITEM, POPUP or END expected"},
      {"string continued before LF", "1 MENU BEGIN MENUITEM \"a\\\nb\", 1 END", "line 1: unterminated string"},
      {"string continued before CRLF", "1 MENU BEGIN MENUITEM \"a\\\r\nb\", 1 END", "line 1: unterminated string"},
      {"line count runs on through a continued line", "#define X \\\r\n 1\r\n1 MENU BEGIN\r\nBUTTON END",
       "line 4: MENUITEM, POPUP or END expected"},
      {"unterminated comment", "\n/* 1 MENU BEGIN END", "line 2: unterminated comment"},
      {"letters in a number", "1 MENU BEGIN MENUITEM \"a\", 12ab END", "line 1: bad number"},
      {"octal number with an 8", "1 MENU BEGIN MENUITEM \"a\", 08 END", "line 1: bad number"},
      {"short hexadecimal escape", "1 MENU BEGIN MENUITEM \"a\\x4\", 1 END",
       "line 1: \\x needs two hexadecimal digits"},
      {"language of 2^32 + 4", "LANGUAGE 4294967300, 1", "line 1: number out of range"},
      {"sub-language of 2^32 + 1", "\nLANGUAGE 4, 0x100000001", "line 2: number out of range"},
      {"number beyond 64 bits", "1 MENU BEGIN MENUITEM \"a\", 99999999999999999999999 END",
       "line 1: number out of range"},
      {"version beyond 32 bits", "1 MENU VERSION 0x100000000 BEGIN END", "line 1: number out of range"},
      {"menu id of 2^32 + 1", "4294967297 MENU BEGIN END", "line 1: number out of range"},
      {"menu id of 2^16", "65536 MENU BEGIN END", "line 1: a MENU needs a numeric id below 65536"},
      {"item id of 2^16", "1 MENU BEGIN MENUITEM \"a\", 65536 END", "line 1: menu item id above 65535"},
      {"primary language above 10 bits", "LANGUAGE 0x400, 1", "line 1: language out of range"},
      {"sub-language above 6 bits", "LANGUAGE 4, 0x40", "line 1: language out of range"},
      {"language without its comma", "LANGUAGE 4 2", "line 1: ',' expected in LANGUAGE"},
      {"menu without BEGIN", "1 MENU\nMENUITEM \"a\", 1", "line 2: BEGIN expected"},
      {"popup without text", "1 MENU BEGIN POPUP 5 BEGIN END END", "line 1: string expected"},
      {"other resource without its block", "STRINGTABLE\n", "line 2: BEGIN expected"},
      {"resource of punctuation", "\n\n,", "line 3: resource expected"},
      {"POPUP 65 deep", nestedPopups(65), "line 66: POPUP nested more than 64 deep"},
      {"POPUP 100000 deep", nestedPopups(100000), "line 66: POPUP nested more than 64 deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsed(c.script), std::string("error: ") + c.error);
  }
}

TEST(MenuScript, GeneratedSourceQuotesEveryByteItCannotWritePlainly) {
  const std::vector<Menu> menus = {{9,
                                    0x0804,
                                    {{0, 0, 1,
                                      "a\"b\\c?\xCC\xE1"
                                      "0"}}}};
  const std::string source = KROPlatform::MenuScript::emitRegistration(menus, "x.rc");
  EXPECT_NE(source.find("\"a\\042b\\134c\\077\\314\\3410\""), std::string::npos) << source;
  EXPECT_NE(source.find("registerMenuResource(thisModule(), 9, 0x0804, kMenu0, 1)"), std::string::npos) << source;
  EXPECT_NE(source.find("unregisterMenuResource(thisModule(), 9, 0x0804)"), std::string::npos) << source;
}

}  // namespace
