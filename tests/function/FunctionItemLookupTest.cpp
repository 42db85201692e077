// The look-ups of a tree (name and position searches, the duplicate check
// and the sibling look-up of the edits, the manager's command ids) answer
// from tables that the tree keeps; these tests hold them against plain walks
// of the tree after every kind of edit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "FunctionItem.h"
#include "FunctionTestSupport.h"
#include "YAVException.h"

namespace {

using KRO::FIT_GROUP;
using KRO::FIT_ITEM;
using KRO::FIT_SEPARATOR;
using KRO::FunctionItem;
using KRO::FunctionItemGroup;

constexpr unsigned kCommandIdOffset = 10000;
// More children than a group scans; the groups with fewer are searched by a scan.
constexpr int kLargeGroup = 20;

std::vector<FunctionItem*> childrenOf(FunctionItemGroup* group) {
  std::vector<FunctionItem*> children;
  for (auto it = group->getFunctionItemIterator(); it.hasMore();) children.push_back(it.next());
  return children;
}

// Pre-order, a child before its subtree, through the public iterator only.
FunctionItem* walk(FunctionItemGroup* group, const std::function<bool(FunctionItem*)>& matches) {
  for (FunctionItem* child : childrenOf(group)) {
    if (matches(child)) return child;
    if (child->getType() == FIT_GROUP) {
      if (FunctionItem* found = walk(static_cast<FunctionItemGroup*>(child), matches)) return found;
    }
  }
  return nullptr;
}

FunctionItem* walkName(FunctionItemGroup* group, const std::string& name) {
  return walk(group, [&name](FunctionItem* item) { return item->getName() == name; });
}

FunctionItem* walkPosition(FunctionItemGroup* group, unsigned position) {
  return walk(group, [position](FunctionItem* item) { return item->getPosition() == position; });
}

void collect(FunctionItemGroup* group, std::vector<FunctionItemGroup*>& groups, std::set<std::string>& names,
             std::set<unsigned>& positions) {
  groups.push_back(group);
  for (FunctionItem* child : childrenOf(group)) {
    names.insert(child->getName());
    positions.insert(child->getPosition());
    if (child->getType() == FIT_GROUP) collect(static_cast<FunctionItemGroup*>(child), groups, names, positions);
  }
}

bool hasDirectChild(FunctionItemGroup* group, const std::string& name) {
  for (FunctionItem* child : childrenOf(group))
    if (child->getName() == name) return true;
  return false;
}

// Whether appendItem refuses `name` in `group`; an item it accepts is
// removed again by name, which finds it as the only child of that name.
bool refusedAsDuplicate(FunctionItemGroup* group, const std::string& name) {
  try {
    group->appendItem(FIT_ITEM, name);
  } catch (const YAV::Exception& failure) {
    EXPECT_EQ(failure.getNumber(), YAV::Exception::ERR_DUPLICATE_ITEM);
    return true;
  }
  group->removeItem(name);
  return false;
}

// A tree with a large group (looked up through its table), small groups
// (scanned), a name held twice in different groups and a nested group:
//   Big (b00..b19), Small (s0, s1, X), X, Deep (Inner (d0)), tail
class Tree {
public:
  Tree() {
    FunctionItemGroup* big = group(root(), "Big");
    for (int i = 0; i < kLargeGroup; ++i) big->appendItem(FIT_ITEM, name("b", i));
    FunctionItemGroup* small = group(root(), "Small");
    small->appendItem(FIT_ITEM, "s0");
    small->appendItem(FIT_ITEM, "s1");
    small->appendItem(FIT_ITEM, "X");
    root()->appendItem(FIT_ITEM, "X");
    group(group(root(), "Deep"), "Inner")->appendItem(FIT_ITEM, "d0");
    root()->appendItem(FIT_ITEM, "tail");
  }

  FunctionItemGroup* root() { return manager.getRootItem(); }
  FunctionItem* item(const std::string& name) { return walkName(root(), name); }
  FunctionItemGroup* groupNamed(const std::string& name) { return static_cast<FunctionItemGroup*>(item(name)); }

  // Runs every look-up there is, three times over: the first searches after
  // an edit walk the tree, the later ones answer from the tables.
  void lookUp(const std::set<std::string>& extraNames) {
    for (int pass = 0; pass < 3; ++pass) {
      for (const std::string& name : extraNames) manager.getItem(name);
      for (unsigned position = 0; position < 64; ++position) manager.getItemName(position + kCommandIdOffset);
    }
  }

  // Compares every look-up with a walk of the tree as it now stands.
  void expectLookUpsMatchTheTree(std::set<std::string> names) {
    std::vector<FunctionItemGroup*> groups;
    std::set<unsigned> positions;
    collect(root(), groups, names, positions);
    names.insert("absent");
    for (unsigned p = 0; p < 64; ++p) positions.insert(p);
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      for (FunctionItemGroup* group : groups) {
        SCOPED_TRACE("below " + group->getName());
        for (const std::string& name : names) EXPECT_EQ(group->getItem(name), walkName(group, name)) << name;
        for (const unsigned position : positions)
          EXPECT_EQ(group->getItem(position), walkPosition(group, position)) << position;
      }
      for (const unsigned position : positions) {
        for (const unsigned id : {position, position + kCommandIdOffset}) {
          std::string expected;
          if (FunctionItem* hit = walkPosition(root(), id)) expected = hit->getName();
          if (expected.empty()) {
            if (FunctionItem* hit = walkPosition(root(), id - kCommandIdOffset)) expected = hit->getName();
          }
          EXPECT_EQ(manager.getItemName(id), expected) << id;
        }
      }
    }
    for (FunctionItemGroup* group : groups) {
      for (const std::string& name : names)
        EXPECT_EQ(refusedAsDuplicate(group, name), hasDirectChild(group, name)) << group->getName() << " " << name;
    }
  }

  KROTest::TestManager manager;

private:
  static std::string name(const char* prefix, int i) {
    return prefix + std::string(i < 10 ? "0" : "") + std::to_string(i);
  }
  static FunctionItemGroup* group(FunctionItemGroup* parent, const std::string& name) {
    return static_cast<FunctionItemGroup*>(parent->appendItem(FIT_GROUP, name));
  }
};

TEST(FunctionItemLookup, EveryEditIsSeenByTheNextLookUp) {
  struct Case {
    const char* name;
    std::function<void(Tree&)> edit;
  };
  const Case cases[] = {
      {"rename in a large group", [](Tree& t) { t.item("b05")->setName("renamed"); }},
      {"rename to a sibling's name", [](Tree& t) { t.item("b05")->setName("b06"); }},
      {"rename in a small group", [](Tree& t) { t.item("s0")->setName("s1"); }},
      {"rename a group", [](Tree& t) { t.item("Small")->setName("Big"); }},
      {"rename to a name found later", [](Tree& t) { t.item("d0")->setName("tail"); }},
      {"rename to its own name", [](Tree& t) { t.item("b07")->setName(t.item("b07")->getName()); }},
      {"set a position held by another item", [](Tree& t) { t.item("b10")->setPosition(3); }},
      {"set a free position", [](Tree& t) { t.item("d0")->setPosition(50); }},
      {"set a type", [](Tree& t) { t.item("b03")->setType(FIT_SEPARATOR); }},
      {"assign another item of the tree", [](Tree& t) { *t.item("b07") = *t.item("s1"); }},
      {"assign a loose item",
       [](Tree& t) {
         FunctionItem loose;
         loose.setName("loose");
         loose.setPosition(40);
         *t.item("d0") = loose;
       }},
      {"rename a copy",
       [](Tree& t) {
         FunctionItem copy(*t.item("b08"));
         copy.setName("copy");
         copy.setPosition(41);
       }},
      {"insert before the first child", [](Tree& t) { t.root()->insertItem("Big", FIT_ITEM, "s1"); }},
      {"insert into a large group", [](Tree& t) { t.groupNamed("Big")->insertItem("b00", FIT_ITEM, "tail"); }},
      {"append into a nested group", [](Tree& t) { t.groupNamed("Inner")->appendItem(FIT_ITEM, "X"); }},
      {"remove from a large group", [](Tree& t) { t.groupNamed("Big")->removeItem("b04"); }},
      {"remove by item", [](Tree& t) { t.groupNamed("Big")->removeItem(t.item("b19")); }},
      {"remove a group", [](Tree& t) { t.root()->removeItem("Small"); }},
      {"remove a range below the large size", [](Tree& t) { t.groupNamed("Big")->removeRangeItems("b02", "b17"); }},
      {"clear a group", [](Tree& t) { t.groupNamed("Big")->clear(); }},
      {"unregister the functions", [](Tree& t) { t.manager.unRegisterFunctions(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    std::set<std::string> before;
    std::vector<FunctionItemGroup*> groups;
    std::set<unsigned> positions;
    collect(tree.root(), groups, before, positions);
    before.insert({"renamed", "loose", "copy"});
    tree.lookUp(before);
    c.edit(tree);
    tree.expectLookUpsMatchTheTree(before);
  }
}

// Searches every group of `tree` often enough that each keeps its tables.
void searchEveryGroup(Tree& tree) {
  std::vector<FunctionItemGroup*> groups;
  std::set<std::string> names;
  std::set<unsigned> positions;
  collect(tree.root(), groups, names, positions);
  for (int pass = 0; pass < 3; ++pass) {
    for (FunctionItemGroup* group : groups) {
      group->getItem("tail");
      group->getItem(0u);
    }
  }
}

// The tables are kept up to date through the edits, not thrown away: one
// edit after another, each checked before the next, with every group's
// tables in use when the edit comes.
TEST(FunctionItemLookup, TablesOfEveryGroupFollowASequenceOfEdits) {
  struct Step {
    const char* name;
    std::function<void(Tree&)> edit;
  };
  const Step steps[] = {
      {"append a name held later in pre-order, into an earlier group",
       [](Tree& t) { t.groupNamed("Small")->appendItem(FIT_ITEM, "d0"); }},
      {"append a new name into an earlier group", [](Tree& t) { t.groupNamed("Big")->appendItem(FIT_ITEM, "fresh"); }},
      {"append a name held earlier, at the end", [](Tree& t) { t.groupNamed("Inner")->appendItem(FIT_ITEM, "s0"); }},
      {"append a group at the end", [](Tree& t) { t.root()->appendItem(FIT_GROUP, "Late"); }},
      {"append into that group", [](Tree& t) { t.groupNamed("Late")->appendItem(FIT_ITEM, "X"); }},
      {"insert before the first child", [](Tree& t) { t.root()->insertItem("Big", FIT_ITEM, "first"); }},
      {"insert a shared name before a sibling",
       [](Tree& t) { t.groupNamed("Inner")->insertItem("d0", FIT_ITEM, "b01"); }},
      {"rename to a name held elsewhere", [](Tree& t) { t.item("b05")->setName("tail"); }},
      {"rename the first of a shared name", [](Tree& t) { t.item("s0")->setName("gone"); }},
      {"move a position onto another's", [](Tree& t) { t.item("fresh")->setPosition(2); }},
      {"remove the first of a shared name", [](Tree& t) { t.groupNamed("Small")->removeItem("X"); }},
      {"remove a group holding shared names", [](Tree& t) { t.root()->removeItem("Deep"); }},
      {"remove a range", [](Tree& t) { t.groupNamed("Big")->removeRangeItems("b06", "b12"); }},
      {"clear a group", [](Tree& t) { t.groupNamed("Late")->clear(); }},
      {"append into the cleared group", [](Tree& t) { t.groupNamed("Late")->appendItem(FIT_ITEM, "tail"); }},
  };
  Tree tree;
  std::set<std::string> names{"fresh", "first", "gone", "Late"};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    searchEveryGroup(tree);
    step.edit(tree);
    tree.expectLookUpsMatchTheTree(names);
  }
}

// The tables of one tree are its own: another tree's edits change none of its
// answers, and its own edits none of the other's.
TEST(FunctionItemLookup, EditsOfOneTreeLeaveTheLookUpsOfAnotherAlone) {
  Tree looked;
  Tree edited;
  searchEveryGroup(looked);
  const std::set<std::string> names{"extra0", "tail0"};
  FunctionItem* tail = edited.item("tail");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    edited.root()->appendItem(FIT_ITEM, "extra" + std::to_string(i));
    tail->setName("tail" + std::to_string(i));
    edited.item("d0")->setPosition(static_cast<unsigned>(60 + i));
    edited.root()->removeItem("X");
    edited.root()->appendItem(FIT_ITEM, "X");
    looked.expectLookUpsMatchTheTree(names);
    edited.expectLookUpsMatchTheTree(names);
  }
}

// A plugin that asks for each name before it appends it, from a list with
// repeats, into the root and into its groups: every answer is the one of a
// walk, though the tree grows between any two look-ups.
TEST(FunctionItemLookup, TreeCheckedNameByNameWhileItIsBuilt) {
  KROTest::TestManager manager;
  FunctionItemGroup* root = manager.getRootItem();
  auto* first = static_cast<FunctionItemGroup*>(root->appendItem(FIT_GROUP, "G1"));
  auto* second = static_cast<FunctionItemGroup*>(root->appendItem(FIT_GROUP, "G2"));
  struct Add {
    FunctionItemGroup* into;
    std::string name;
  };
  std::vector<Add> adds;
  for (int i = 0; i < 40; ++i) {
    adds.push_back({root, "r" + std::to_string(i % 25)});
    adds.push_back({i % 2 == 0 ? second : first, "g" + std::to_string(i % 7)});
  }
  unsigned numbered = 2;
  for (const Add& add : adds) {
    SCOPED_TRACE(add.into->getName() + " " + add.name);
    EXPECT_EQ(manager.getItem(add.name), walkName(root, add.name));
    const unsigned last = numbered - 1;
    EXPECT_EQ(manager.getItemName(last + kCommandIdOffset), walkPosition(root, last)->getName());
    if (!hasDirectChild(add.into, add.name)) {
      add.into->appendItem(FIT_ITEM, add.name);
      ++numbered;
    }
  }
  EXPECT_EQ(root->size(), 27u);
  // g0 went into G2 first, then into G1, which stands before G2.
  EXPECT_EQ(manager.getItem("g0"), walkName(first, "g0"));
}

// Removing every item of a large flat group, in an order of its own: the
// children keep their order and each command id keeps its item.
TEST(FunctionItemLookup, RemovingEveryItemKeepsTheOrderAndTheCommandIds) {
  KROTest::TestManager manager;
  FunctionItemGroup* root = manager.getRootItem();
  std::vector<std::string> remaining;
  for (int i = 0; i < 2 * kLargeGroup; ++i) {
    remaining.push_back("n" + std::to_string(i));
    root->appendItem(FIT_ITEM, remaining.back());
  }
  std::vector<std::string> order = remaining;
  for (std::size_t i = 0; i < order.size(); ++i) std::swap(order[i], order[(i * 7 + 3) % order.size()]);
  for (const std::string& name : order) {
    SCOPED_TRACE(name);
    for (int pass = 0; pass < 3; ++pass) manager.getItemName(kCommandIdOffset);
    root->removeItem(name);
    remaining.erase(std::find(remaining.begin(), remaining.end(), name));
    std::vector<std::string> children;
    for (FunctionItem* child : childrenOf(root)) children.push_back(child->getName());
    EXPECT_EQ(children, remaining);
    for (int i = 0; i < 2 * kLargeGroup; ++i) {
      const std::string expected = "n" + std::to_string(i);
      const bool present = std::find(remaining.begin(), remaining.end(), expected) != remaining.end();
      EXPECT_EQ(manager.getItemName(static_cast<unsigned>(i) + kCommandIdOffset), present ? expected : "") << i;
      EXPECT_EQ(refusedAsDuplicate(root, expected), present) << i;
    }
  }
}

// Runs of removals of the first child, in the root and in a group, each run
// followed by what reads the children: searches from the root (walking and
// from its tables), command ids, the menu, the removal of the group itself.
TEST(FunctionItemLookup, RunsOfRemovalsFromTheFrontLeaveNothingBehind) {
  KROTest::TestManager manager;
  FunctionItemGroup* root = manager.getRootItem();
  for (int i = 0; i < kLargeGroup; ++i) root->appendItem(FIT_ITEM, "a" + std::to_string(i));
  auto* group = static_cast<FunctionItemGroup*>(root->appendItem(FIT_GROUP, "G"));
  std::vector<FunctionItem*> inGroup;
  for (int i = 0; i < kLargeGroup; ++i) inGroup.push_back(group->appendItem(FIT_ITEM, "g" + std::to_string(i)));
  root->appendItem(FIT_ITEM, "tail");

  for (int i = 0; i < 10; ++i) group->removeItem("g" + std::to_string(i));
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(root->getItem("g5"), nullptr);
    EXPECT_EQ(root->getItem("g10"), inGroup[10]);
    EXPECT_EQ(manager.getItemName(inGroup[12]->getPosition() + kCommandIdOffset), "g12");
  }
  manager.genMenu();
  const HMENU menu = manager.getHMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), kLargeGroup + 2);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, kLargeGroup)), kLargeGroup - 10);

  for (int i = 10; i < 15; ++i) group->removeItem(inGroup[static_cast<std::size_t>(i)]);
  root->removeItem("G");
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(root->getItem("g15"), nullptr);

  for (int i = 0; i < kLargeGroup; ++i) root->removeItem("a" + std::to_string(i));
  EXPECT_EQ(root->getItem("a3"), nullptr);
  ASSERT_EQ(root->size(), 1u);
  EXPECT_EQ((*root)[0]->getName(), "tail");
  EXPECT_THROW(root->removeItem("a0"), YAV::Exception);
  root->removeItem("tail");
  EXPECT_EQ(root->size(), 0u);
  EXPECT_NO_THROW(root->appendItem(FIT_ITEM, "a0"));
}

// setName may give two siblings one name; the edits then take the first in
// the order of the children, whether the group keeps a table or not.
TEST(FunctionItemLookup, EditsTakeTheFirstOfTwoSiblingsOfOneName) {
  for (const int size : {4, kLargeGroup}) {
    SCOPED_TRACE(size);
    KROTest::TestManager manager;
    FunctionItemGroup* root = manager.getRootItem();
    std::vector<FunctionItem*> items;
    for (int i = 0; i < size; ++i) items.push_back(root->appendItem(FIT_ITEM, "n" + std::to_string(i)));
    items[2]->setName("n1");
    EXPECT_EQ(root->getItem("n1"), items[1]);
    EXPECT_THROW(root->appendItem(FIT_ITEM, "n1"), YAV::Exception);
    root->insertItem("n1", FIT_ITEM, "before");
    EXPECT_EQ((*root)[1]->getName(), "before");
    root->removeItem("n1");
    EXPECT_EQ((*root)[2], items[2]);
    EXPECT_EQ(root->getItem("n1"), items[2]);
    root->removeItem("n1");
    EXPECT_EQ(root->getItem("n1"), nullptr);
    EXPECT_NO_THROW(root->appendItem(FIT_ITEM, "n1"));
  }
}

// A subclass may delete a child through the children it inherits; the tables
// let it go with it.
class SelfEditingGroup : public FunctionItemGroup {
public:
  explicit SelfEditingGroup(KRO::FunctionItemManager* manager) : FunctionItemGroup(manager) {}
  void deleteLastChild() {
    delete m_children.back();
    m_children.pop_back();
  }
};

TEST(FunctionItemLookup, ChildDeletedByASubclassLeavesTheTables) {
  KROTest::TestManager manager;
  SelfEditingGroup group(&manager);
  for (int i = 0; i < kLargeGroup; ++i) group.appendItem(FIT_ITEM, "n" + std::to_string(i));
  const std::string last = "n" + std::to_string(kLargeGroup - 1);
  for (int pass = 0; pass < 3; ++pass) ASSERT_NE(group.getItem(last), nullptr);
  group.deleteLastChild();
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(group.getItem(last), nullptr);
  FunctionItem* first = group[0];
  first->setName(last);
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(group.getItem(last), first);
  EXPECT_THROW(group.appendItem(FIT_ITEM, last), YAV::Exception);
  EXPECT_NO_THROW(group.appendItem(FIT_ITEM, "n0"));
}

// The numbering calls out to the manager, which may edit the group before
// the new item is placed.
class RemovingNumbering : public KROTest::TestManager {
public:
  unsigned _getNextMenuUINT() override {
    if (m_removeFirst) {
      m_removeFirst = false;
      getRootItem()->removeItem((*getRootItem())[0]);
    }
    return KROTest::TestManager::_getNextMenuUINT();
  }
  bool m_removeFirst = false;
};

TEST(FunctionItemLookup, InsertionLandsBeforeTheSiblingWhenTheNumberingEditedTheGroup) {
  RemovingNumbering manager;
  FunctionItemGroup* root = manager.getRootItem();
  for (const char* name : {"A", "B", "C"}) root->appendItem(FIT_ITEM, name);
  manager.m_removeFirst = true;
  root->insertItem("C", FIT_ITEM, "new");
  ASSERT_EQ(root->size(), 3u);
  EXPECT_EQ((*root)[0]->getName(), "B");
  EXPECT_EQ((*root)[1]->getName(), "new");
  EXPECT_EQ((*root)[2]->getName(), "C");
}

}  // namespace
