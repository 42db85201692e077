// The look-ups of a tree (name and position searches, the duplicate check
// and the sibling look-up of the edits, the manager's command ids) answer
// from tables that the tree keeps; these tests hold them against plain walks
// of the tree after every kind of edit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
  static std::string name(const char* prefix, int i) { return prefix + std::string(i < 10 ? "0" : "") + std::to_string(i); }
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
