#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FunctionItem.h"
#include "FunctionTestSupport.h"

namespace {

using KRO::FIT_GROUP;
using KRO::FIT_ITEM;
using KRO::FIT_SEPARATOR;
using KRO::FunctionItem;
using KRO::FunctionItemGroup;
using KROTest::ItemException;
using ::testing::Throws;

// A fresh manager and its root group.
class GroupTest : public ::testing::Test {
protected:
  FunctionItemGroup* root() { return manager.getRootItem(); }
  FunctionItemGroup* group(const std::string& name) {
    return static_cast<FunctionItemGroup*>(root()->appendItem(FIT_GROUP, name));
  }
  // The names of the direct children of `parent`, in order.
  static std::string names(FunctionItemGroup* parent) {
    std::string text;
    for (unsigned i = 0; i < parent->size(); ++i) text += (i > 0 ? " " : "") + (*parent)[i]->getName();
    return text;
  }

  KROTest::TestManager manager;
};

TEST_F(GroupTest, PositionsFollowCreationOrderAcrossTheWholeTree) {
  FunctionItem* a = root()->appendItem(FIT_ITEM, "A");
  FunctionItemGroup* g = group("G");
  FunctionItemGroup* inner = static_cast<FunctionItemGroup*>(g->appendItem(FIT_GROUP, "Inner"));
  FunctionItem* d = inner->appendItem(FIT_ITEM, "D");
  FunctionItem* separator = root()->appendItem(FIT_SEPARATOR, "-");
  FunctionItem* b = root()->appendItem(FIT_ITEM, "B");

  EXPECT_EQ(a->getPosition(), 0u);
  EXPECT_EQ(g->getPosition(), 1u);
  EXPECT_EQ(inner->getPosition(), 2u);
  EXPECT_EQ(d->getPosition(), 3u);
  EXPECT_EQ(separator->getPosition(), 4u);
  EXPECT_EQ(b->getPosition(), 5u);
  EXPECT_EQ(inner->getFunctionItemManager(), &manager);
  EXPECT_EQ(names(root()), "A G - B");
}

TEST_F(GroupTest, AppendedItemKeepsDefaultsBesideNameTypeAndPosition) {
  FunctionItem* item = root()->appendItem(static_cast<KRO::FunctionItemType>(9), "odd");
  EXPECT_EQ(item->getType(), static_cast<KRO::FunctionItemType>(9));
  EXPECT_EQ(item->getName(), "odd");
  EXPECT_EQ(item->getDescription(), "NONE");
  EXPECT_EQ(item->getFunctionType(), "NONE");
  EXPECT_FALSE(item->getState());
  FunctionItemGroup* g = group("G");
  EXPECT_EQ(g->getType(), FIT_GROUP);
  EXPECT_EQ(g->size(), 0u);
}

TEST_F(GroupTest, SameNameIsAllowedInAnotherGroup) {
  FunctionItemGroup* g = group("G");
  FunctionItem* inner = g->appendItem(FIT_ITEM, "X");
  FunctionItem* outer = root()->appendItem(FIT_ITEM, "X");
  // Pre-order: G's subtree comes before the later sibling.
  EXPECT_EQ(root()->getItem("X"), inner);
  EXPECT_NE(inner, outer);
}

TEST_F(GroupTest, NameSearchComparesAChildBeforeItsSubtree) {
  FunctionItemGroup* x = group("X");
  x->appendItem(FIT_ITEM, "X");
  EXPECT_EQ(root()->getItem("X"), x);
  EXPECT_EQ(root()->getItem("x"), nullptr);
  EXPECT_EQ(root()->getItem("absent"), nullptr);
}

TEST_F(GroupTest, PositionSearchFindsItemsAtAnyDepth) {
  FunctionItemGroup* g = group("G");                                                      // 0
  FunctionItemGroup* h = static_cast<FunctionItemGroup*>(g->appendItem(FIT_GROUP, "H"));  // 1
  FunctionItem* deep = h->appendItem(FIT_ITEM, "deep");                                   // 2
  FunctionItem* top = root()->appendItem(FIT_ITEM, "top");                                // 3

  EXPECT_EQ(root()->getItem(2u), deep);
  EXPECT_EQ(root()->getItem(0u), g);
  EXPECT_EQ(root()->getItem(3u), top);
  EXPECT_EQ(root()->getItem(4u), nullptr);
  // The two-argument form searches the given subtree only.
  EXPECT_EQ(root()->getItem(h, 2u), deep);
  EXPECT_EQ(root()->getItem(h, 3u), nullptr);
  EXPECT_EQ(root()->getItem(nullptr, 2u), nullptr);
}

TEST_F(GroupTest, InsertPlacesTheItemBeforeItsSiblingAndNumbersItLast) {
  root()->appendItem(FIT_ITEM, "a");
  root()->appendItem(FIT_ITEM, "c");
  FunctionItem* first = root()->insertItem("a", FIT_ITEM, "first");
  FunctionItem* b = root()->insertItem("c", FIT_GROUP, "b");
  EXPECT_EQ(names(root()), "first a b c");
  EXPECT_EQ(first->getPosition(), 2u);
  EXPECT_EQ(b->getPosition(), 3u);
  EXPECT_EQ(b->getType(), FIT_GROUP);
}

TEST_F(GroupTest, FailedEditsThrowAndLeaveTreeAndNumberingAlone) {
  root()->appendItem(FIT_ITEM, "a");  // 0
  root()->appendItem(FIT_ITEM, "b");  // 1
  FunctionItem outsider;
  outsider.setName("zz");

  struct Case {
    const char* name;
    std::function<void()> edit;
    int number;
    std::string description;
    long line;
  };
  const Case cases[] = {
      {"append of a present name", [&] { root()->appendItem(FIT_ITEM, "a"); }, 6, "FunctionItem nameda exists", 62},
      {"insert of a present name", [&] { root()->insertItem("b", FIT_GROUP, "a"); }, 6, "FunctionItem nameda exists",
       62},
      {"insert before an absent sibling", [&] { root()->insertItem("zz", FIT_ITEM, "new"); }, 7,
       "Cannot find an FunctionItemzz", 148},
      {"remove by absent name", [&] { root()->removeItem(std::string("zz")); }, 7, "Cannot find an FunctionItemzz",
       148},
      {"remove by an item whose name is absent", [&] { root()->removeItem(&outsider); }, 7,
       "Cannot find an FunctionItemzz", 148},
      {"range with absent first name", [&] { root()->removeRangeItems("zz", "b"); }, 7, "Cannot find an FunctionItemzz",
       148},
      {"range with absent last name", [&] { root()->removeRangeItems("a", "zz"); }, 7, "Cannot find an FunctionItemzz",
       148},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(c.edit, Throws<YAV::Exception>(ItemException(c.number, c.description, c.line)));
    EXPECT_EQ(names(root()), "a b");
  }
  EXPECT_EQ(root()->appendItem(FIT_ITEM, "c")->getPosition(), 2u);
}

TEST_F(GroupTest, DuplicateNamesAreFoundAmongDirectChildrenOnly) {
  FunctionItemGroup* g = group("G");
  g->appendItem(FIT_ITEM, "a");
  EXPECT_THAT([&] { g->appendItem(FIT_SEPARATOR, "a"); },
              Throws<YAV::Exception>(ItemException(6, "FunctionItem nameda exists", 62)));
  // Removal looks at direct children only, too.
  EXPECT_THAT([&] { root()->removeItem(std::string("a")); },
              Throws<YAV::Exception>(ItemException(7, "Cannot find an FunctionItema", 148)));
}

TEST_F(GroupTest, RemovingAGroupDeletesItsSubtree) {
  FunctionItemGroup* g = group("G");
  g->appendItem(FIT_ITEM, "inner");  // 1
  g->appendItem(FIT_GROUP, "sub");   // 2
  root()->appendItem(FIT_ITEM, "after");
  root()->removeItem(std::string("G"));
  EXPECT_EQ(names(root()), "after");
  EXPECT_EQ(root()->getItem(1u), nullptr);
  EXPECT_EQ(root()->getItem("inner"), nullptr);
}

TEST_F(GroupTest, RemovingByItemUsesOnlyItsName) {
  root()->appendItem(FIT_ITEM, "a");
  root()->appendItem(FIT_ITEM, "b");
  FunctionItem lookalike;
  lookalike.setName("a");
  root()->removeItem(&lookalike);
  EXPECT_EQ(names(root()), "b");
  root()->removeItem(root()->getItem("b"));  // the name is read from the child being deleted
  EXPECT_EQ(root()->size(), 0u);
  root()->removeItem(static_cast<FunctionItem*>(nullptr));
}

TEST_F(GroupTest, RemovingARangeStopsBeforeTheLastName) {
  struct Case {
    const char* first;
    const char* last;
    const char* remaining;
  };
  const Case cases[] = {
      {"b", "d", "a d"},
      {"a", "d", "d"},
      {"b", "b", "a b c d"},
      {"c", "a", "a b c d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + ".." + c.last);
    KROTest::TestManager fresh;
    for (const char* name : {"a", "b", "c", "d"}) fresh.getRootItem()->appendItem(FIT_GROUP, name);
    fresh.getRootItem()->removeRangeItems(c.first, c.last);
    EXPECT_EQ(names(fresh.getRootItem()), c.remaining);
  }
}

TEST_F(GroupTest, ClearedRootContinuesTheNumbering) {
  group("G")->appendItem(FIT_ITEM, "x");
  root()->appendItem(FIT_ITEM, "y");
  root()->clear();
  EXPECT_EQ(root()->size(), 0u);
  EXPECT_EQ(root()->getItem("x"), nullptr);
  EXPECT_EQ(root()->appendItem(FIT_ITEM, "z")->getPosition(), 3u);
}

TEST_F(GroupTest, IteratorAndIndexWalkTheDirectChildren) {
  FunctionItem* a = root()->appendItem(FIT_ITEM, "a");
  FunctionItemGroup* g = group("g");
  g->appendItem(FIT_ITEM, "hidden");
  FunctionItem* c = root()->appendItem(FIT_ITEM, "c");

  auto it = root()->getFunctionItemIterator();
  ASSERT_TRUE(it.hasMore());
  EXPECT_EQ(it.peekNext(), a);
  EXPECT_EQ(it.next(), a);
  EXPECT_EQ(it.next(), g);
  EXPECT_EQ(it.next(), c);
  EXPECT_FALSE(it.hasMore());

  EXPECT_EQ(root()->size(), 3u);
  EXPECT_EQ((*root())[1], g);
  EXPECT_EQ((*root())[3], nullptr);
}

TEST(FunctionItemGroupWithoutManager, CreatesUnnumberedItemsAndStillRefusesDuplicates) {
  FunctionItemGroup group(nullptr);
  FunctionItem* item = group.appendItem(FIT_ITEM, "a");
  auto* sub = static_cast<FunctionItemGroup*>(group.appendItem(FIT_GROUP, "g"));
  EXPECT_EQ(item->getPosition(), 0xFFFFFFFFu);
  EXPECT_EQ(sub->getPosition(), 0xFFFFFFFFu);
  EXPECT_EQ(sub->getFunctionItemManager(), nullptr);
  EXPECT_EQ(group.getItem(0xFFFFFFFFu), item);
  EXPECT_THAT([&] { group.appendItem(FIT_ITEM, "g"); },
              Throws<YAV::Exception>(ItemException(6, "FunctionItem namedg exists", 62)));
}

}  // namespace
