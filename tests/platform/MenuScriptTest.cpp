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
      {"language of one resource only",
       "3 MENU LANGUAGE LANG_GERMAN, SUBLANG_DEFAULT BEGIN END\n4 MENU BEGIN END", "3/0407:; 4/0409:"},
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsed(c.script), c.expected);
  }
}

TEST(MenuScript, RefusesWhatItCannotReadFaithfully) {
  struct Case {
    const char* name;
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"extended menus", "1 MENUEX BEGIN END", "line 1: MENUEX is not supported"},
      {"named menu", "\nIDR_MAIN MENU BEGIN END", "line 2: a MENU needs a numeric id below 65536"},
      {"symbolic item id", "1 MENU BEGIN MENUITEM \"a\", ID_OPEN END", "line 1: number expected"},
      {"escape with unclear bytes", "1 MENU BEGIN MENUITEM \"a\\ab\", 1 END", "line 1: unsupported escape \\a"},
      {"unterminated string", "1 MENU BEGIN\nMENUITEM \"a, 1\nEND", "line 2: unterminated string"},
      {"unknown language", "LANGUAGE LANG_KLINGON, 1", "line 1: unknown language name LANG_KLINGON"},
      {"missing END", "1 MENU BEGIN MENUITEM \"a\", 1", "line 1: END expected"},
      {"stray word in a menu", "1 MENU BEGIN\n\nBUTTON END", "line 3: MENUITEM, POPUP or END expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsed(c.script), std::string("error: ") + c.error);
  }
}

TEST(MenuScript, GeneratedSourceQuotesEveryByteItCannotWritePlainly) {
  const std::vector<Menu> menus = {{9, 0x0804, {{0, 0, 1, "a\"b\\c?\xCC\xE1" "0"}}}};
  const std::string source = KROPlatform::MenuScript::emitRegistration(menus, "x.rc");
  EXPECT_NE(source.find("\"a\\042b\\134c\\077\\314\\3410\""), std::string::npos) << source;
  EXPECT_NE(source.find("registerMenuResource(thisModule(), 9, 0x0804, kMenu0, 1)"), std::string::npos) << source;
  EXPECT_NE(source.find("unregisterMenuResource(thisModule(), 9, 0x0804)"), std::string::npos) << source;
}

}  // namespace
