/*
 * The tests cover two things: finding a module's handle by name or by an address inside it, and
 * menu templates that are registered, looked up, loaded and removed at run time. The resource
 * cases register a template through a Registered object, load it with LoadMenuA and compare the
 * menu's text; the end of the object's scope takes the template out again. A template is keyed by
 * module, id and language. Loaded menus are separate from their template and have to be destroyed
 * by the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Afx.h"
#include "KROResources.h"
#include "KROWin32.h"
#include "MenuText.h"
#include "PlatformSide.h"

namespace {

using KROPlatform::MenuTemplateItem;
using KROTest::menuText;

// A language id packs the sub-language above the low ten bits of the primary language: Chinese is
// 4 and simplified 2, which gives 0x0804, and US English is 0x0409.
const WORD kChinesePrc = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
const WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// The first flag makes the call read its name argument as an address, hence the cast. The second
// leaves the reference count alone, so callers have nothing to release. Null comes back when no
// module contains the address.
HMODULE moduleOf(const void* address) {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCSTR>(address), &module);
  return module;
}

// A constant with static storage lies in the program's own image, so its address can stand for the
// program.
const int kInProgram = 0;

TEST(Win32Module, ProgramHandleIsTheModuleOfItsOwnCode) {
  const HMODULE program = GetModuleHandleA(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(moduleOf(&kInProgram), program);
}

TEST(Win32Module, LookupByNameAndByAddressAgree) {
  const HMODULE platform = GetModuleHandleA(KRO_PLATFORM_FILE_NAME);
  ASSERT_NE(platform, nullptr);
  // Without this check the next one could pass even if both lookups simply gave the program.
  EXPECT_NE(platform, GetModuleHandleA(nullptr));
  // The process's module state is a static object of the platform library.
  EXPECT_EQ(moduleOf(AfxGetModuleState()), platform);
}

TEST(Win32Module, LookupsThatFindNothingFail) {
  EXPECT_EQ(GetModuleHandleA("no-such-module.dll"), nullptr);
  std::vector<char> heap(16);
  // The handle starts with a value that is not null, so the test can see that the failing call
  // clears it.
  HMODULE module = reinterpret_cast<HMODULE>(&heap);
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, heap.data(), &module));
  EXPECT_EQ(module, nullptr);
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, heap.data(), nullptr));
}

// Registers a template for the test program for the lifetime of the object.
class Registered {
public:
  // The result is kept and not asserted, because some cases expect a refusal and read it through
  // ok().
  Registered(WORD id, WORD language, const std::vector<MenuTemplateItem>& items)
      : m_id(id),
        m_language(language),
        m_ok(KROPlatform::registerMenuResource(GetModuleHandleA(nullptr), id, language, items.data(), items.size())) {}
  ~Registered() {
    // A refused object must not unregister anything: the same keys may belong to another object
    // that is still alive, as in the test for second registrations.
    if (m_ok) KROPlatform::unregisterMenuResource(GetModuleHandleA(nullptr), m_id, m_language);
  }
  bool ok() const { return m_ok; }

private:
  WORD m_id;
  WORD m_language;
  bool m_ok;
};

// The first number is the depth. Entries one level deeper than a popup belong to it until the
// depth falls back: "Deep" at 2 goes into "More", while "Empty" is followed by level 1 or less and
// stays without entries.
const std::vector<MenuTemplateItem> kEditMenu = {
    {0, MF_POPUP, 0, "Edit"},      {1, MF_STRING | MF_GRAYED, 5, "Cut"},
    {1, MF_SEPARATOR, 0, nullptr}, {1, MF_POPUP, 0, "More"},
    {2, MF_STRING, 6, "Deep"},     {1, MF_POPUP, 0, "Empty"},
    {0, MF_STRING, 7, "Help"},
};

// Only the POSIX build registers resources at run time; Windows modules carry
// theirs from the resource compiler.
constexpr char kRunTimeResources[] = "resources are registered at run time only in the POSIX build";

// This has to be a macro without a block of its own: the object must live to the end of the
// caller's scope, and a failed ASSERT_TRUE has to leave the test itself.
#define REGISTER(var, id, language, items) \
  Registered var(id, language, items);     \
  ASSERT_TRUE(var.ok())

TEST(Win32ResourceStandIn, LoadMenuBuildsTheRegisteredTemplate) {
  KRO_STAND_IN_ONLY(kRunTimeResources);
  REGISTER(edit, 2000, kEnglishUs, kEditMenu);
  const HMENU bar = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(2000));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(menuText(bar), "Edit[Cut=5 - More[Deep=6] Empty[]] Help=7");
  EXPECT_EQ(GetMenuState(GetSubMenu(bar, 0), 5, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  // Each load is a menu of its own.
  const HMENU second = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(2000));
  EXPECT_NE(second, bar);
  DestroyMenu(second);
  DestroyMenu(bar);
}

TEST(Win32ResourceStandIn, TemplateIsFoundOnlyInItsModuleAndUnderItsName) {
  KRO_STAND_IN_ONLY(kRunTimeResources);
  REGISTER(edit, 2001, kEnglishUs, kEditMenu);
  const HMODULE platform = GetModuleHandleA(KRO_PLATFORM_FILE_NAME);
  EXPECT_EQ(LoadMenuA(platform, MAKEINTRESOURCEA(2001)), nullptr);
  // A null module does not mean the program here, unlike in GetModuleHandleA.
  EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(2001)), nullptr);
  EXPECT_EQ(LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(2002)), nullptr);
  EXPECT_EQ(LoadMenuA(GetModuleHandleA(nullptr), "EDIT"), nullptr);
}

TEST(Win32ResourceStandIn, FindResourceMatchesTheLanguage) {
  KRO_STAND_IN_ONLY(kRunTimeResources);
  REGISTER(edit, 2003, kChinesePrc, kEditMenu);
  const HMODULE program = GetModuleHandleA(nullptr);
  EXPECT_NE(FindResourceExA(program, RT_MENU, MAKEINTRESOURCEA(2003), kChinesePrc), nullptr);
  // The neutral language accepts the Chinese template, while a specific language has to match: US
  // English finds nothing.
  EXPECT_NE(FindResourceExA(program, RT_MENU, MAKEINTRESOURCEA(2003), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)),
            nullptr);
  EXPECT_EQ(FindResourceExA(program, RT_MENU, MAKEINTRESOURCEA(2003), kEnglishUs), nullptr);
}

TEST(Win32ResourceStandIn, UnregisteredTemplateIsGoneWhileLoadedMenusStay) {
  KRO_STAND_IN_ONLY(kRunTimeResources);
  // The handle is declared outside the block because the menu has to outlive the registration that
  // ends there.
  HMENU bar = nullptr;
  {
    REGISTER(edit, 2004, kEnglishUs, kEditMenu);
    bar = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(2004));
  }
  EXPECT_EQ(LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(2004)), nullptr);
  EXPECT_FALSE(KROPlatform::unregisterMenuResource(GetModuleHandleA(nullptr), 2004, kEnglishUs));
  EXPECT_EQ(menuText(bar), "Edit[Cut=5 - More[Deep=6] Empty[]] Help=7");
  DestroyMenu(bar);
}

TEST(Win32ResourceStandIn, SecondRegistrationOfTheSameKeysIsRefused) {
  KRO_STAND_IN_ONLY(kRunTimeResources);
  REGISTER(edit, 2005, kEnglishUs, kEditMenu);
  const std::vector<MenuTemplateItem> other = {{0, MF_STRING, 1, "Other"}};
  // The temporary is refused and destroyed within this statement, and the first registration stays
  // in place. The same id under another language is a different key and is accepted.
  EXPECT_FALSE(Registered(2005, kEnglishUs, other).ok());
  Registered otherLanguage(2005, kChinesePrc, other);
  EXPECT_TRUE(otherLanguage.ok());
}

TEST(Win32ResourceStandIn, MalformedTemplatesAreRefused) {
  KRO_STAND_IN_ONLY(kRunTimeResources);
  struct Case {
    const char* name;
    std::vector<MenuTemplateItem> items;
  };
  // Each list breaks one rule. In "skips a level" the depth goes from 0 to 2 with no popup at 1 in
  // between; in "nests under a string entry" the parent is not a popup.
  const Case cases[] = {
      {"starts below the bar", {{1, MF_STRING, 1, "a"}}},
      {"skips a level", {{0, MF_POPUP, 0, "p"}, {2, MF_STRING, 1, "a"}}},
      {"nests under a string entry", {{0, MF_STRING, 1, "a"}, {1, MF_STRING, 2, "b"}}},
      {"negative level", {{-1, MF_STRING, 1, "a"}}},
      {"popup and separator at once", {{0, MF_POPUP | MF_SEPARATOR, 0, "p"}}},
      {"unknown flag", {{0, MF_STRING | 0x0004, 1, "bitmap"}}},
      {"string entry without text", {{0, MF_STRING, 1, nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One id serves for all the lists, because a refused template leaves nothing behind that could
    // block the next one.
    EXPECT_FALSE(Registered(2011, kEnglishUs, c.items).ok());
  }
  // The template itself is well formed here, so the null module is the reason for the refusal.
  EXPECT_FALSE(KROPlatform::registerMenuResource(nullptr, 2012, kEnglishUs, kEditMenu.data(), kEditMenu.size()));
}

}  // namespace
