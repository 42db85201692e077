// Modules found by name as Windows finds them, and the menu resources they
// carry: what a host or a plug-in that looks up a module or loads a menu sees.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "KROPlatform.h"
#include "KROWin32.h"
#include "MenuText.h"
#include "WindowMsgDispatcher.h"

namespace {

using KROTest::menuText;

HMODULE moduleOf(const void* address) {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCSTR>(address), &module);
  return module;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string withoutExtension(const std::string& name) { return name.substr(0, name.rfind('.')); }

const int kInProgram = 0;
// The library's resources are asked for: a call into it keeps it loaded
// in the program, which links only what it uses.
[[maybe_unused]] const bool kLibraryLoaded = (KRO::setViewRoadObserver(nullptr, nullptr), true);

TEST(ModuleLookup, ByName) {
  const HMODULE library = GetModuleHandleA(KRO_LIBRARY_FILE_NAME);
  const struct Case {
    const char* name;
    HMODULE found;
    HMODULE expected;
  } cases[] = {
      {"NULL is the program's image", GetModuleHandleA(nullptr), moduleOf(&kInProgram)},
      {"in another letter case", GetModuleHandleA(upper(KRO_LIBRARY_FILE_NAME).c_str()), library},
      {"without its extension", GetModuleHandleA(withoutExtension(KRO_LIBRARY_FILE_NAME).c_str()), library},
      {"a system module without its extension", GetModuleHandleA("USER32"), GetModuleHandleA("user32.dll")},
      {"a trailing dot is no part of the name", GetModuleHandleA((std::string(KRO_LIBRARY_FILE_NAME) + ".").c_str()),
       library},
      {"a trailing dot keeps the extension from being added",
       GetModuleHandleA((withoutExtension(KRO_LIBRARY_FILE_NAME) + ".").c_str()), nullptr},
      {"a module not loaded", GetModuleHandleA("KRONoSuchModule"), nullptr},
  };
  ASSERT_NE(library, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.found, c.expected);
  }
}

TEST(ModuleLookup, SystemModulesAreLoaded) {
  for (const char* name : {"kernel32.dll", "user32.dll", "KERNEL32"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(GetModuleHandleA(name), nullptr);
  }
}

// The library carries menu 1000 in Chinese (PRC): its popup "Dyn Menu" with one entry.
TEST(ModuleLookup, MenuResources) {
  const HMODULE library = GetModuleHandleA(KRO_LIBRARY_FILE_NAME);
  const HMODULE program = GetModuleHandleA(nullptr);
  const WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  const WORD chinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
  const WORD german = MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT);
  const struct Case {
    const char* name;
    bool found;
    bool expected;
  } cases[] = {
      {"the library's menu in its own module", LoadMenuA(library, MAKEINTRESOURCEA(1000)) != nullptr, true},
      {"the library's menu in the program", LoadMenuA(program, MAKEINTRESOURCEA(1000)) != nullptr, false},
      {"a missing id", LoadMenuA(library, MAKEINTRESOURCEA(999)) != nullptr, false},
      {"in its language", FindResourceExA(library, RT_MENU, MAKEINTRESOURCEA(1000), chinese) != nullptr, true},
      {"in the neutral language", FindResourceExA(library, RT_MENU, MAKEINTRESOURCEA(1000), neutral) != nullptr, true},
      {"in a language it lacks", FindResourceExA(library, RT_MENU, MAKEINTRESOURCEA(1000), german) != nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.found, c.expected);
  }
}

TEST(ModuleLookup, LoadedMenuReadsBackAsItsTemplate) {
  const HMENU bar = LoadMenuA(GetModuleHandleA(KRO_LIBRARY_FILE_NAME), MAKEINTRESOURCEA(1000));
  EXPECT_EQ(menuText(bar), "Dyn Menu[Dummy=32771]");
  DestroyMenu(bar);
}

TEST(ModuleLookup, PopupWithoutItems) {
  const HMENU bar = CreateMenu();
  const HMENU empty = CreatePopupMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(empty), "Empty");
  char text[8] = "xxxxxxx";
  const std::string seen = std::to_string(GetMenuItemCount(empty)) + " " + std::to_string(GetMenuItemID(bar, 0)) + " " +
                           std::to_string(GetMenuState(bar, 0, MF_BYPOSITION)) + " " +
                           std::to_string(GetMenuStringA(bar, 0, text, sizeof text, MF_BYPOSITION)) + " " +
                           (GetSubMenu(bar, 0) == empty ? "sub" : "nosub") + " " +
                           std::to_string(GetMenuStringA(empty, 0, text, sizeof text, MF_BYPOSITION)) + " " +
                           std::to_string(GetMenuState(empty, 0, MF_BYPOSITION));
  // The entry is a popup of no items; its sub-menu has no position 0.
  EXPECT_EQ(seen, "0 4294967295 16 5 sub 0 4294967295");
  DestroyMenu(bar);
}

}  // namespace
