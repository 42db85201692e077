#include "FunctionItemManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "Afx.h"
#include "FunctionTestSupport.h"
#include "KROPlatform.h"
#include "KROResources.h"
#include "MenuText.h"
#include "PlatformSide.h"

namespace {

using KRO::FIT_GROUP;
using KRO::FIT_ITEM;
using KRO::FIT_SEPARATOR;
using KRO::FunctionItem;
using KRO::FunctionItemGroup;
using KROTest::menuText;
using KROTest::TestManager;

const WORD kChinesePrc = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

// The tree of the worked example: A 0, G 1 holding D 2, B 3.
class WorkedExample : public ::testing::Test {
protected:
  // The order of the appends fixes the positions: one counter serves the whole tree, so D,
  // appended inside G before B, takes 2 and B takes 3.
  void SetUp() override {
    a = manager.getRootItem()->appendItem(FIT_ITEM, "A");
    g = static_cast<FunctionItemGroup*>(manager.getRootItem()->appendItem(FIT_GROUP, "G"));
    d = g->appendItem(FIT_ITEM, "D");
    b = manager.getRootItem()->appendItem(FIT_ITEM, "B");
    // Only D gets these texts, so the other items show what an unset description answers.
    d->setDescription("about D");
    d->setFunctionType("tool");
  }

  TestManager manager;
  // Plain pointers into the manager's tree; the fixture deletes none of them, and after
  // unRegisterFunctions() the tree no longer holds these items.
  FunctionItem* a = nullptr;
  FunctionItemGroup* g = nullptr;
  FunctionItem* d = nullptr;
  FunctionItem* b = nullptr;
};

TEST_F(WorkedExample, PopupHoldsTheTreeWithCommandIds) {
  const HMENU menu = manager.getHMenu();
  ASSERT_TRUE(IsMenu(menu));
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  EXPECT_EQ(GetMenuItemID(menu, 0), 10000u);
  // GetMenuItemID gives -1 for an entry that opens a submenu, so G uses up position 1 but 10001
  // never shows as a command.
  EXPECT_EQ(GetMenuItemID(menu, 1), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuItemID(menu, 2), 10003u);
  const HMENU sub = GetSubMenu(menu, 1);
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(GetMenuItemCount(sub), 1);
  EXPECT_EQ(GetMenuItemID(sub, 0), 10002u);
  char text[8];
  GetMenuStringA(menu, 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "G");
  // A search by command also goes into submenus, so D is found from the top menu although it
  // stands inside G.
  GetMenuStringA(menu, 10002, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "D");
  // The placeholder of the template is gone.
  EXPECT_EQ(menuText(menu), "A=10000 G[D=10002] B=10003");
}

TEST_F(WorkedExample, NameAndDescriptionAnswerForCommandIdsAndPositions) {
  struct Case {
    unsigned id;
    const char* name;
    const char* description;
  };
  // An id is tried as a position first and then less 10000: nothing stands at 10002, so 10002 -
  // 10000 = 2 gives D. "NONE" comes from an item without a description, "" from no item at all: 5
  // and 10004 lie past the last position, 3, and 9999 matches neither way.
  const Case cases[] = {
      {10002, "D", "about D"}, {2, "D", "about D"}, {10000, "A", "NONE"}, {0, "A", "NONE"}, {5, "", ""},
      {10004, "", ""},         {9999, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(manager.getItemName(c.id), c.name);
    EXPECT_EQ(manager.getItemDescription(c.id), c.description);
  }
}

TEST_F(WorkedExample, EmptyAnswerOfThePositionLetsTheCommandIdDecide) {
  FunctionItem* blank = g->appendItem(FIT_ITEM, "");
  // Now 10003 is both the position of this item and the command id of B (3 + 10000). The position
  // is tried first, but its empty name and description count as no answer, so B supplies both.
  blank->setPosition(10003);
  blank->setDescription("");
  EXPECT_EQ(manager.getItemName(10003), "B");
  EXPECT_EQ(manager.getItemDescription(10003), "NONE");
}

TEST_F(WorkedExample, FunctionTypeAndStateAnswerForPositionsOnly) {
  EXPECT_EQ(manager.getItemFunctionType(2), "tool");
  EXPECT_EQ(manager.getItemFunctionType(10002), "");
  EXPECT_EQ(manager.getItemFunctionType(7), "");
  // No item stands at position 10002 and no offset is taken off here, so D keeps its state.
  manager.switchItemState(10002);
  EXPECT_FALSE(d->getState());
  manager.switchItemState(2);
  EXPECT_TRUE(d->getState());
  // A position that no item holds must pass without an exception.
  manager.switchItemState(77);
}

TEST_F(WorkedExample, HiddenItemLeavesTheNextMenuOnly) {
  const HMENU first = manager.getHMenu();
  // A set state hides the item. The popup already built is a snapshot and still shows A until the
  // next generation.
  manager.switchItemState(0);
  g->setState(true);  // a group's flag is not consulted
  EXPECT_EQ(menuText(first), "A=10000 G[D=10002] B=10003");

  manager.genMenu();
  // genMenu() destroys the popup it replaces, so a handle fetched earlier must not be used after
  // it.
  EXPECT_FALSE(IsMenu(first));
  EXPECT_EQ(menuText(manager.getHMenu()), "G[D=10002] B=10003");
  // Hiding affects the menu alone: the item stays in the tree and is still found by name and by
  // position.
  EXPECT_EQ(manager.getItem("A"), a);
  EXPECT_EQ(manager.getRootItem()->getItem(0u), a);

  // The second switch turns the flag back, and A returns at its old place with its old id.
  manager.switchItemState(0);
  manager.genMenu();
  EXPECT_EQ(menuText(manager.getHMenu()), "A=10000 G[D=10002] B=10003");
}

TEST_F(WorkedExample, MenuIsKeptUntilUnregistered) {
  const HMENU first = manager.getHMenu();
  EXPECT_EQ(manager.getHMenu(), first);

  manager.unRegisterFunctions();
  EXPECT_FALSE(IsMenu(first));
  EXPECT_EQ(manager.getItem("A"), nullptr);
  const HMENU empty = manager.getHMenu();
  ASSERT_TRUE(IsMenu(empty));
  EXPECT_NE(empty, first);
  EXPECT_EQ(GetMenuItemCount(empty), 0);

  // Numbering goes on after the earlier registration.
  manager.unRegisterFunctions();
  // Positions 0 to 3 went to the items removed before, so E takes 4. The unregistering just above
  // is needed for the menu too: without it the empty popup would still be kept and E would not
  // appear in it.
  EXPECT_EQ(manager.getRootItem()->appendItem(FIT_ITEM, "E")->getPosition(), 4u);
  EXPECT_EQ(menuText(manager.getHMenu()), "E=10004");
}

TEST_F(WorkedExample, DestroyingTheManagerReleasesEveryMenu) {
  // Counted before the second manager exists, so that everything it creates has to be gone again
  // for the numbers to agree.
  const DWORD before = KROTest::liveUserObjects();
  auto* other = new TestManager;
  other->getRootItem()->appendItem(FIT_GROUP, "G");
  const HMENU menu = other->getHMenu();
  const HMENU sub = GetSubMenu(menu, 0);
  EXPECT_TRUE(IsMenu(sub));
  delete other;
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_FALSE(IsMenu(sub));
  // Nothing else was left behind, the template's menu bar included.
  EXPECT_EQ(KROTest::liveUserObjects(), before);
}

// Every item takes a position whatever its type, so the separator uses up 1 and "after" gets
// 10002. Type 5 is none of the three known types: it makes no menu entry, yet its command id still
// finds its name.
TEST(FunctionItemManagerMenu, EntriesFollowTheItemTypes) {
  TestManager manager;
  FunctionItemGroup* root = manager.getRootItem();
  root->appendItem(FIT_ITEM, "before");                                  // 0
  root->appendItem(FIT_SEPARATOR, "sep");                                // 1
  root->appendItem(FIT_ITEM, "after");                                   // 2
  root->appendItem(static_cast<KRO::FunctionItemType>(5), "invisible");  // 3
  auto* empty = static_cast<FunctionItemGroup*>(root->appendItem(FIT_GROUP, "empty"));
  empty->appendItem(FIT_SEPARATOR, "only");
  EXPECT_EQ(menuText(manager.getHMenu()), "before=10000 - after=10002 empty[-]");
  EXPECT_EQ(manager.getItemName(10003), "invisible");
}

TEST(FunctionItemManagerMenu, EmptyTreeGivesAnEmptyPopup) {
  TestManager manager;
  const HMENU menu = manager.getHMenu();
  ASSERT_TRUE(IsMenu(menu));
  EXPECT_EQ(GetMenuItemCount(menu), 0);
  // 32771 is the id of the template's placeholder; a length of 0 shows that it is removed even
  // when no item takes its place.
  EXPECT_EQ(GetMenuStringA(menu, 32771, nullptr, 0, MF_BYCOMMAND), 0);
}

// Numbers its items in steps of ten.
class TensManager : public TestManager {
public:
  // Gives 0, 10, 20 in the order of the appends, so b, the third item, gets the command id 10020
  // although its parent is a group and not the root.
  unsigned _getNextMenuUINT() override { return 10 * m_count++; }

private:
  unsigned m_count = 0;
};

TEST(FunctionItemManagerNumbering, OverriddenNumberingReachesEveryGroupOfTheTree) {
  TensManager manager;
  manager.getRootItem()->appendItem(FIT_ITEM, "a");
  auto* g = static_cast<FunctionItemGroup*>(manager.getRootItem()->appendItem(FIT_GROUP, "g"));
  g->appendItem(FIT_ITEM, "b");
  EXPECT_EQ(menuText(manager.getHMenu()), "a=10000 g[b=10020]");
  EXPECT_EQ(manager.getItemName(10020), "b");
}

// Sets the last position, as a subclass may.
class LastPositionProbe : public TestManager {
public:
  void setLast(int value) { m_lastPosition = value; }
};

TEST(FunctionItemManagerNumbering, PositionsGoOnPastTheSignedRange) {
  LastPositionProbe manager;
  // The counter is a signed int, but the next position must be INT_MAX + 1 = 0x80000000 as an
  // unsigned value.
  manager.setLast(INT_MAX);
  EXPECT_EQ(manager._getNextMenuUINT(), 0x80000000u);
  EXPECT_EQ(manager._getNextMenuUINT(), 0x80000001u);
}

TEST(FunctionItemManagerNumbering, MaxItemsIsSharedAndLimitsNothing) {
  EXPECT_EQ(KRO::FunctionItemManager::getNumMaxItems(), 100u);
  TestManager one;
  TestManager two;
  one.setNumMaxItems(2);
  EXPECT_EQ(KRO::FunctionItemManager::getNumMaxItems(), 2u);
  EXPECT_EQ(KRO::FunctionItemManager::mNumMaxItems, 2u);
  // Three items against a maximum of 2, in the manager that did not set it: all of them are
  // accepted and shown.
  for (const char* name : {"a", "b", "c"}) two.getRootItem()->appendItem(FIT_ITEM, name);
  EXPECT_EQ(menuText(two.getHMenu()), "a=10000 b=10001 c=10002");
  // The value is shared by all managers of the process, so it goes back to 100 for the tests that
  // run later.
  two.setNumMaxItems(100);
}

// What genMenu() saw of the module state.
class ObservingManager : public TestManager {
public:
  enum class Mode { Observe, Throw, ForeignResources };

  void genMenu() override {
    // Both values are recorded before the mode is looked at, so they are known even when the
    // generation throws.
    seenState = AfxGetModuleState();
    seenResources = AfxGetResourceHandle();
    if (mode == Mode::Throw) throw std::runtime_error("generation failed");
    if (mode == Mode::ForeignResources) {
      // Points the library's state at a module without the template for the
      // duration of the base generation.
      const HINSTANCE own = AfxGetResourceHandle();
      AfxSetResourceHandle(GetModuleHandleA(nullptr));
      TestManager::genMenu();
      // The library's own handle has to be back before the next generation, which would not find
      // the template otherwise.
      AfxSetResourceHandle(own);
      return;
    }
    TestManager::genMenu();
  }

  Mode mode = Mode::Observe;
  AFX_MODULE_STATE* seenState = nullptr;
  HINSTANCE seenResources = nullptr;
};

TEST(FunctionItemManagerModuleState, GenerationRunsUnderTheLibraryState) {
  AFX_MODULE_STATE callerState(GetModuleHandleA(nullptr));
  AFX_MANAGE_STATE(&callerState);
  ObservingManager manager;
  ASSERT_NE(manager.getHMenu(), nullptr);
  // The override runs before the base genMenu() and already sees another state, so getHMenu()
  // itself makes the switch.
  EXPECT_NE(manager.seenState, &callerState);
  EXPECT_EQ(manager.seenResources, KROTest::libraryModule());
  // The library's own application object, which has no name.
  ASSERT_NE(manager.seenState, nullptr);
  EXPECT_NE(manager.seenState->m_pCurrentWinApp, nullptr);
  EXPECT_EQ(manager.seenState->m_lpszCurrentAppName, nullptr);
  EXPECT_EQ(AfxGetModuleState(), &callerState);
}

TEST(FunctionItemManagerModuleState, CallerStateIsBackAfterAThrow) {
  AFX_MODULE_STATE callerState(GetModuleHandleA(nullptr));
  AFX_MANAGE_STATE(&callerState);
  ObservingManager manager;
  manager.mode = ObservingManager::Mode::Throw;
  // The exception passes through getHMenu(), which has to restore the caller's state while the
  // stack unwinds.
  EXPECT_THROW(manager.getHMenu(), std::runtime_error);
  EXPECT_NE(manager.seenState, &callerState);
  EXPECT_EQ(AfxGetModuleState(), &callerState);
}

TEST(FunctionItemManagerModuleState, TemplateIsFoundOnlyThroughTheLibraryState) {
  // The caller's state names the program, which has no template.
  EXPECT_EQ(LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(1000)), nullptr);
  // genMenu() switches by itself, also when a subclass calls it directly.
  TestManager manager;
  manager.genMenu();
  EXPECT_NE(manager.getHMenu(), nullptr);
}

TEST(FunctionItemManagerModuleState, MissingTemplateLeavesNoMenuAndIsRetried) {
  ObservingManager manager;
  manager.getRootItem()->appendItem(FIT_ITEM, "a");
  manager.mode = ObservingManager::Mode::ForeignResources;
  const DWORD before = KROTest::liveUserObjects();
  EXPECT_EQ(manager.getHMenu(), nullptr);
  // The second call shows that a failure is not kept as a result: each call tries again, and
  // neither leaves a user object behind.
  EXPECT_EQ(manager.getHMenu(), nullptr);
  EXPECT_EQ(KROTest::liveUserObjects(), before);
  manager.mode = ObservingManager::Mode::Observe;
  EXPECT_EQ(menuText(manager.getHMenu()), "a=10000");
}

TEST(FunctionItemManagerModuleStateStandIn, TemplateWithoutPopupLeavesNoMenu) {
  KRO_STAND_IN_ONLY("resources are registered at run time only in the POSIX build");
  // The bar holds a plain command and no popup, so the template loads but has no submenu to take.
  const KROPlatform::MenuTemplateItem barOnly[] = {{0, MF_STRING, 32771, "Dummy"}};
  ASSERT_TRUE(KROPlatform::registerMenuResource(GetModuleHandleA(nullptr), 1000, kChinesePrc, barOnly, 1));
  ObservingManager manager;
  manager.mode = ObservingManager::Mode::ForeignResources;
  const DWORD before = KROTest::liveUserObjects();
  EXPECT_EQ(manager.getHMenu(), nullptr);
  // The bar that was loaded must be released although no popup came out of it.
  EXPECT_EQ(KROTest::liveUserObjects(), before);
  // Other tests rely on the program having no menu 1000, so the registration must not outlive this
  // one.
  KROPlatform::unregisterMenuResource(GetModuleHandleA(nullptr), 1000, kChinesePrc);
}

TEST(FunctionItemManagerTemplate, LibraryCarriesMenu1000InChinesePrc) {
  const HMODULE library = KROTest::libraryModule();
  ASSERT_NE(library, nullptr);
  const HMENU bar = LoadMenuA(library, MAKEINTRESOURCEA(1000));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(menuText(bar), "Dyn Menu[Dummy=32771]");
  // 0x8003 is 32771, the placeholder's id. Both flags are 0, so the entry must be neither greyed
  // nor checked; a missing entry would give -1.
  EXPECT_EQ(GetMenuState(GetSubMenu(bar, 0), 0x8003, MF_BYCOMMAND), static_cast<UINT>(MF_STRING | MF_ENABLED));
  DestroyMenu(bar);
  EXPECT_NE(FindResourceExA(library, RT_MENU, MAKEINTRESOURCEA(1000), kChinesePrc), nullptr);
  // LoadMenuA may fall back to another language, so only a search by exact language shows which
  // one the menu is stored under.
  EXPECT_EQ(FindResourceExA(library, RT_MENU, MAKEINTRESOURCEA(1000), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
            nullptr);
}

// Only the resource compiler links version information in; the POSIX build
// reads the script's menus alone.
TEST(FunctionItemManagerTemplateWin32, LibraryCarriesItsVersionInformationInChinesePrc) {
  KRO_WIN32_ONLY("the POSIX build keeps no version information");
  const HMODULE library = KROTest::libraryModule();
  const LPCSTR versionType = MAKEINTRESOURCEA(16);  // RT_VERSION
  EXPECT_NE(FindResourceExA(library, versionType, MAKEINTRESOURCEA(1), kChinesePrc), nullptr);
  EXPECT_EQ(FindResourceExA(library, versionType, MAKEINTRESOURCEA(1), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
            nullptr);
}

TEST(FunctionItemManagerLarge, TenThousandItemsGenerateSearchAndGo) {
  const DWORD before = KROTest::liveUserObjects();
  {
    TestManager manager;
    // 100 groups of 99 items each, plus the groups themselves: 10,000 items.
    for (int g = 0; g < 100; ++g) {
      // Group g takes position 100 * g and its item i takes 100 * g + 1 + i, so item1.0 has 101
      // and item99.98 has 9900 + 99 = 9999. With 10,000 items the positions end just below the
      // first command id, 10000, and no number means both.
      auto* group =
          static_cast<FunctionItemGroup*>(manager.getRootItem()->appendItem(FIT_GROUP, "group" + std::to_string(g)));
      for (int i = 0; i < 99; ++i) group->appendItem(FIT_ITEM, "item" + std::to_string(g) + "." + std::to_string(i));
    }
    const HMENU menu = manager.getHMenu();
    ASSERT_EQ(GetMenuItemCount(menu), 100);
    const HMENU last = GetSubMenu(menu, 99);
    ASSERT_EQ(GetMenuItemCount(last), 99);
    EXPECT_EQ(GetMenuItemID(last, 98), 10000u + 9999u);
    EXPECT_EQ(manager.getItemName(10000 + 9999), "item99.98");
    EXPECT_EQ(manager.getItem("item99.98")->getPosition(), 9999u);
    EXPECT_EQ(manager.getItemName(10000 + 100), "group1");
    EXPECT_EQ(manager.getItemName(10000 + 101), "item1.0");
    manager.unRegisterFunctions();
    EXPECT_FALSE(IsMenu(last));
    EXPECT_EQ(KROTest::liveUserObjects(), before);
    // Generates once more from the emptied tree, so that the destructor at the end of the block
    // has a menu to release before the last count.
    manager.getHMenu();
  }
  EXPECT_EQ(KROTest::liveUserObjects(), before);
}

}  // namespace

// Items that a plug-in deletes itself, instead of through removeItem(),
// leave their group as they die: the menu, the searches and the next
// append see the tree without them, whatever the size of the group.
TEST(DeletedItems, AnItemDeletedByItsPlugInLeavesItsGroup) {
  for (const int siblings : {2, 40}) {
    SCOPED_TRACE(siblings);
    TestManager manager;
    FunctionItemGroup* root = manager.getRootItem();
    for (int i = 0; i < siblings; ++i) root->appendItem(KRO::FIT_ITEM, "i" + std::to_string(i));
    FunctionItemGroup* g = static_cast<FunctionItemGroup*>(root->appendItem(KRO::FIT_GROUP, "G"));
    g->appendItem(KRO::FIT_ITEM, "D");
    ASSERT_NE(root->getItem("D"), nullptr);  // the search tables are built
    delete root->appendItem(KRO::FIT_ITEM, "extra");
    delete root->getItem("i1");
    delete g->getItem("D");
    EXPECT_EQ(root->size(), static_cast<unsigned>(siblings));
    EXPECT_EQ(root->getItem("extra"), nullptr);
    EXPECT_EQ(root->getItem("i1"), nullptr);
    EXPECT_EQ(root->getItem("D"), nullptr);
    EXPECT_EQ(g->size(), 0u);
    const std::string menu = menuText(manager.getHMenu());
    EXPECT_EQ(menu.find("extra"), std::string::npos);
    EXPECT_EQ(menu.find("i1="), std::string::npos);
    EXPECT_EQ(menu.rfind("i0=10000 ", 0), 0u);
    EXPECT_NE(menu.find(" G[]"), std::string::npos);
    EXPECT_NE(root->appendItem(KRO::FIT_ITEM, "extra"), nullptr);
    EXPECT_NE(root->appendItem(KRO::FIT_ITEM, "i1"), nullptr);
  }
}
