#include <gtest/gtest.h>

#include <set>
#include <string>

#include "KROPlatform.h"
#include "KROWin32.h"
#include "MenuText.h"
#include "PlatformSide.h"

namespace {

using KROTest::menuText;

// The value by which GetMenuItemID and GetMenuState say that there is no such item, and
// GetMenuItemID also that the entry is a popup.
constexpr UINT kNoItem = static_cast<UINT>(-1);

// With MF_POPUP, AppendMenuA takes the sub-menu's handle in the parameter that otherwise holds the
// command id.
UINT_PTR asId(HMENU menu) { return reinterpret_cast<UINT_PTR>(menu); }

// The number of USER objects, menus among them, that this process holds now.
DWORD liveUserObjects() { return GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS); }

// File[Open=1 - Recent[One=11 Two=12]] Exit=2, with the handles kept.
class MenuTree : public ::testing::Test {
protected:
  void SetUp() override {
    bar = CreateMenu();
    file = CreatePopupMenu();
    recent = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(recent, MF_STRING, 11, "One"));
    ASSERT_TRUE(AppendMenuA(recent, MF_STRING, 12, "Two"));
    ASSERT_TRUE(AppendMenuA(file, MF_STRING, 1, "Open"));
    ASSERT_TRUE(AppendMenuA(file, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuA(file, MF_POPUP, asId(recent), "Recent"));
    ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, asId(file), "File"));
    ASSERT_TRUE(AppendMenuA(bar, MF_STRING | MF_GRAYED, 2, "Exit"));
  }
  // Destroys the attached popups too. A test that has already destroyed the bar makes this a call
  // on a dead handle, which is refused and does no harm.
  void TearDown() override { DestroyMenu(bar); }

  HMENU bar = nullptr;
  HMENU file = nullptr;
  HMENU recent = nullptr;
};
using MenuTreeStandIn = MenuTree;

TEST_F(MenuTree, EntriesReadBackInAppendOrder) {
  EXPECT_EQ(menuText(bar), "File[Open=1 - Recent[One=11 Two=12]] Exit=2");
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(GetSubMenu(bar, 0), file);
  EXPECT_EQ(GetSubMenu(file, 2), recent);
}

TEST_F(MenuTree, PopupEntryHasNoCommandId) {
  EXPECT_EQ(GetMenuItemID(bar, 0), kNoItem);
  EXPECT_EQ(GetMenuItemID(bar, 1), 2u);
  // The bar has two entries, so position 2 is just past the end. Position -1 is refused in the
  // same way.
  EXPECT_EQ(GetMenuItemID(bar, 2), kNoItem);
  EXPECT_EQ(GetMenuItemID(bar, -1), kNoItem);
  EXPECT_EQ(GetSubMenu(bar, 1), nullptr);
}

TEST_F(MenuTree, MenuStringByPositionAndByCommand) {
  char buffer[16];
  // Without a buffer the call gives the length of the text, here the 4 characters of "File".
  EXPECT_EQ(GetMenuStringA(bar, 0, nullptr, 0, MF_BYPOSITION), 4);
  EXPECT_EQ(GetMenuStringA(bar, 0, buffer, sizeof buffer, MF_BYPOSITION), 4);
  EXPECT_STREQ(buffer, "File");
  // By command the whole tree is searched.
  EXPECT_EQ(GetMenuStringA(bar, 12, buffer, sizeof buffer, MF_BYCOMMAND), 3);
  EXPECT_STREQ(buffer, "Two");
  EXPECT_EQ(GetMenuStringA(bar, 99, buffer, sizeof buffer, MF_BYCOMMAND), 0);
  EXPECT_EQ(GetMenuStringA(bar, 5, buffer, sizeof buffer, MF_BYPOSITION), 0);
}

// Windows ends the cut text within the buffer; wine fills all of it and
// ends nothing, so on both only the copied bytes are checked.
TEST_F(MenuTree, MenuStringIsTruncatedToTheBuffer) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // A size of 3 leaves room for two characters and the terminator, so "Open" is cut to "Op" and 2
  // is returned.
  EXPECT_EQ(GetMenuStringA(file, 1, buffer, 3, MF_BYCOMMAND), 2);
  EXPECT_EQ(std::string(buffer, 2), "Op");
}

TEST_F(MenuTreeStandIn, MenuStringIsTruncatedAndEndedWithinTheBuffer) {
  KRO_STAND_IN_ONLY("wine fills the whole buffer and ends nothing");
  // Filled with x, so a terminator found after "Op" must have been written by the call.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(GetMenuStringA(file, 1, buffer, 3, MF_BYCOMMAND), 2);
  EXPECT_STREQ(buffer, "Op");
}

TEST_F(MenuTree, MenuStateGivesFlagsAndPopupSize) {
  EXPECT_EQ(GetMenuState(bar, 2, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  // For a popup the item count stands above the low byte of flags: two entries give 0x200, and
  // with MF_POPUP (0x10) the state is 0x210.
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), (2u << 8) | MF_POPUP);
  EXPECT_EQ(GetMenuState(bar, 77, MF_BYCOMMAND), kNoItem);
}

TEST_F(MenuTree, MenuStateOfAPopupCarriesItsWholeItemCountAboveTheFlags) {
  // Adds 300 entries to the two of the fixture. 302 does not fit in eight bits, so a count cut to
  // one byte would give 46 and fail the check below.
  for (UINT id = 100; id < 400; ++id) ASSERT_TRUE(AppendMenuA(recent, MF_STRING, id, "x"));
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), (302u << 8) | MF_POPUP);
}

TEST_F(MenuTree, DestroyMenuDestroysSubMenus) {
  ASSERT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(file));
  EXPECT_FALSE(IsMenu(recent));
}

TEST_F(MenuTree, RemoveMenuDetachesWithoutDestroying) {
  ASSERT_TRUE(RemoveMenu(bar, 0, MF_BYPOSITION));
  EXPECT_EQ(menuText(bar), "Exit=2");
  EXPECT_TRUE(IsMenu(file));
  EXPECT_EQ(menuText(file), "Open=1 - Recent[One=11 Two=12]");
  // The detached popup is no longer reached from the bar, so it survives this call and must be
  // destroyed by itself two lines on.
  DestroyMenu(bar);
  EXPECT_TRUE(IsMenu(file));
  EXPECT_TRUE(DestroyMenu(file));
}

TEST_F(MenuTree, DeleteMenuDestroysTheRemovedPopup) {
  ASSERT_TRUE(DeleteMenu(file, 2, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(recent));
  // Only the popup entry goes; the separator before it stays as the last entry.
  EXPECT_EQ(menuText(bar), "File[Open=1 -] Exit=2");
}

TEST_F(MenuTree, RemoveByCommandFindsEntriesInSubMenus) {
  ASSERT_TRUE(RemoveMenu(bar, 11, MF_BYCOMMAND));
  EXPECT_EQ(menuText(bar), "File[Open=1 - Recent[Two=12]] Exit=2");
  // The id is gone from the whole tree after the first removal, so the same call now fails.
  EXPECT_FALSE(RemoveMenu(bar, 11, MF_BYCOMMAND));
  EXPECT_FALSE(RemoveMenu(bar, 2, MF_BYPOSITION));
}

TEST_F(MenuTreeStandIn, RefusesToMakeAMenuPartOfItself) {
  KRO_STAND_IN_ONLY("user32 does not look for loops; making one is the caller's fault");
  // Attaching the bar under its own grandchild would close a loop, and every walk down the tree,
  // such as menuText or the destruction of sub-menus, would then have no end.
  EXPECT_FALSE(AppendMenuA(recent, MF_POPUP, asId(bar), "Loop"));
  EXPECT_FALSE(AppendMenuA(bar, MF_POPUP, asId(bar), "Self"));
  EXPECT_EQ(menuText(bar), "File[Open=1 - Recent[One=11 Two=12]] Exit=2");
}

TEST(Win32Menu, DestroyedHandleIsRefusedAndNeverHandedOutAgain) {
  const HMENU gone = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(gone, MF_STRING, 1, "x"));
  ASSERT_TRUE(DestroyMenu(gone));

  EXPECT_FALSE(IsMenu(gone));
  EXPECT_FALSE(DestroyMenu(gone));
  EXPECT_FALSE(AppendMenuA(gone, MF_STRING, 2, "y"));
  EXPECT_FALSE(RemoveMenu(gone, 0, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(gone), -1);
  EXPECT_EQ(GetMenuItemID(gone, 0), kNoItem);
  EXPECT_EQ(GetMenuStringA(gone, 0, nullptr, 0, MF_BYPOSITION), 0);

  std::set<HMENU> later;
  // All hundred menus stay alive until the check is done, so none of them can get its handle from
  // another one just freed.
  for (int i = 0; i < 100; ++i) later.insert(CreatePopupMenu());
  EXPECT_EQ(later.count(gone), 0u);
  for (const HMENU menu : later) DestroyMenu(menu);
}

TEST(Win32MenuStandIn, DestroyedHandleIsRefusedAsSubMenu) {
  KRO_STAND_IN_ONLY("user32 takes a stale sub-menu handle without looking at it");
  const HMENU gone = CreatePopupMenu();
  ASSERT_TRUE(DestroyMenu(gone));
  const HMENU holder = CreatePopupMenu();
  EXPECT_FALSE(AppendMenuA(holder, MF_POPUP, asId(gone), "stale"));
  // The refused append must not leave a half-made entry behind.
  EXPECT_EQ(GetMenuItemCount(holder), 0);
  DestroyMenu(holder);
}

TEST(Win32Menu, NullAndUnknownHandlesAreNotMenus) {
  EXPECT_FALSE(IsMenu(nullptr));
  EXPECT_EQ(GetMenuItemCount(nullptr), -1);
  EXPECT_FALSE(AppendMenuA(nullptr, MF_STRING, 1, "x"));
  EXPECT_EQ(GetSubMenu(nullptr, 0), nullptr);
}

TEST(Win32Menu, EveryCreatedMenuCountsAsUserObjectUntilDestroyed) {
  const DWORD before = liveUserObjects();
  const HMENU outer = CreatePopupMenu();
  // One menu is alive at this point, so a count of 0 means that the system does not count at all.
  // The menu is destroyed first because GTEST_SKIP leaves the test.
  if (liveUserObjects() == 0) {
    DestroyMenu(outer);
    GTEST_SKIP() << "this system counts no user objects (wine's GetGuiResources gives 0)";
  }
  const HMENU inner = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(outer, MF_POPUP, asId(inner), "inner"));
  EXPECT_EQ(liveUserObjects(), before + 2);
  // The inner menu is attached, so this one call takes both off the count.
  DestroyMenu(outer);
  EXPECT_EQ(liveUserObjects(), before);
}

}  // namespace
