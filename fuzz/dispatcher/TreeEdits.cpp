// The plugins' tree edits as a table. The input picks a row; each row says
// when its edit applies, which exception its rule predicts, the edit itself
// and what holds after it. The table's order and length are the meaning of
// the input byte that picks a row: the committed corpus relies on both.
#include <string>
#include <vector>

#include "World.h"

namespace KROFuzz {
namespace {

// What a tree edit is given, what the tree held before it, and what the edit
// learnt for its postcondition.
struct TreeEdit {
  FuzzPlugin& plugin;
  Reader& in;
  FunctionItemGroup* group;          // the group edited
  std::vector<FunctionItem*> items;  // the plugin's items in pre-order
  FunctionItem* item;                // one of them, null when there are none
  std::string name;
  std::string other;
  std::uint8_t typeCode;
  FunctionItemType type;
  unsigned size = 0;  // the group's children
  int last = 0;       // the manager's last position
  int nameAt = -1;    // the group's child called `name`, -1 for none
  int otherAt = -1;   // the group's child called `other`, -1 for none

  FunctionItem* added = nullptr;
  bool stateBefore = false;
  FunctionItemType typeBefore = KRO::FIT_ITEM;
  HMENU menuBefore = nullptr;
  unsigned id = 0;

  int indexOf(const std::string& child) const {
    for (unsigned i = 0; i < group->size(); ++i)
      if ((*group)[i]->getName() == child) return static_cast<int>(i);
    return -1;
  }
};

struct TreeEditRule {
  bool (*applies)(const TreeEdit&);  // null: always
  int (*throws)(const TreeEdit&);    // the number its rule throws, 0 for none; null: no rule throws
  void (*edit)(TreeEdit&);
  void (*holds)(const TreeEdit&);  // null: nothing beyond checkTree
};

bool roomLeft(const TreeEdit& e) { return e.items.size() < kMaxItems; }
bool hasItem(const TreeEdit& e) { return e.item != nullptr; }

const TreeEditRule kTreeEdits[] = {
    // appendItem
    {roomLeft, [](const TreeEdit& e) { return e.nameAt >= 0 ? 6 : 0; },
     [](TreeEdit& e) { e.added = e.group->appendItem(e.type, e.name); },
     [](const TreeEdit& e) {
       require(e.group->size() == e.size + 1 && (*e.group)[e.size] == e.added, "appendItem adds at the end");
       require(
           e.added->getName() == e.name && e.added->getType() == (e.type == KRO::FIT_GROUP ? KRO::FIT_GROUP : e.type),
           "appendItem names and types the item");
       require(static_cast<int>(e.added->getPosition()) == e.last + 1, "appendItem takes the manager's next position");
     }},
    // insertItem
    {roomLeft, [](const TreeEdit& e) { return e.otherAt < 0   ? 7
                                              : e.nameAt >= 0 ? 6
                                                              : 0; },
     [](TreeEdit& e) { e.added = e.group->insertItem(e.other, e.type, e.name); },
     [](const TreeEdit& e) {
       const auto at = static_cast<unsigned>(e.otherAt);
       require((*e.group)[at] == e.added && (*e.group)[at + 1]->getName() == e.other,
               "insertItem places the item before its sibling");
     }},
    // removeItem(name)
    {nullptr, [](const TreeEdit& e) { return e.nameAt < 0 ? 7 : 0; }, [](TreeEdit& e) { e.group->removeItem(e.name); },
     [](const TreeEdit& e) { require(e.group->size() == e.size - 1, "removeItem deletes one direct child"); }},
    // removeItem(item)
    {hasItem, [](const TreeEdit& e) { return e.indexOf(e.item->getName()) < 0 ? 7 : 0; },
     [](TreeEdit& e) { e.group->removeItem(e.item); },
     [](const TreeEdit& e) {
       require(e.group->size() == e.size - 1, "removeItem(item) deletes the direct child of that name");
     }},
    // removeRangeItems
    {nullptr, [](const TreeEdit& e) { return e.nameAt < 0 || e.otherAt < 0 ? 7 : 0; },
     [](TreeEdit& e) { e.group->removeRangeItems(e.name, e.other); },
     [](const TreeEdit& e) {
       require(
           e.group->size() == (e.nameAt < e.otherAt ? e.size - static_cast<unsigned>(e.otherAt - e.nameAt) : e.size),
           "removeRangeItems deletes the half-open range");
     }},
    // clear
    {nullptr, nullptr, [](TreeEdit& e) { e.group->clear(); },
     [](const TreeEdit& e) {
       require(e.group->size() == 0 && e.plugin.lastPosition() == e.last,
               "clear empties the group and keeps the numbering");
     }},
    // unRegisterFunctions
    {nullptr, nullptr,
     [](TreeEdit& e) {
       e.menuBefore = e.plugin.menuField();
       e.plugin.unRegisterFunctions();
     },
     [](const TreeEdit& e) {
       require(
           e.plugin.getRootItem()->size() == 0 && e.plugin.menuField() == nullptr && e.plugin.lastPosition() == e.last,
           "unRegisterFunctions empties the tree, drops the menu and keeps the numbering");
       if (e.menuBefore != nullptr) require(!IsMenu(e.menuBefore), "unRegisterFunctions destroys the menu");
     }},
    // setName
    {hasItem, nullptr, [](TreeEdit& e) { e.item->setName(e.name); }, nullptr},
    // switchItemState or setState
    {hasItem, nullptr,
     [](TreeEdit& e) {
       if ((e.typeCode & 1) != 0) {
         e.stateBefore = e.item->getState();
         e.plugin.switchItemState(e.item->getPosition());
       } else {
         e.item->setState((e.typeCode & 2) != 0);
       }
     },
     [](const TreeEdit& e) {
       if ((e.typeCode & 1) != 0)
         require(e.item->getState() != e.stateBefore, "switchItemState inverts the item's state");
     }},
    // setType
    {hasItem, nullptr,
     [](TreeEdit& e) {
       e.typeBefore = e.item->getType();
       e.item->setType(e.type);
     },
     [](const TreeEdit& e) {
       const FunctionItemType expected =
           e.typeBefore == KRO::FIT_GROUP || e.type == KRO::FIT_GROUP ? e.typeBefore : e.type;
       require(e.item->getType() == expected, "setType never makes a group of an item or an item of a group");
     }},
    // setDescription and setFunctionType
    {hasItem, nullptr,
     [](TreeEdit& e) {
       e.item->setDescription(e.name);
       e.item->setFunctionType(e.other);
     },
     [](const TreeEdit& e) {
       require(e.plugin.getItemFunctionType(e.item->getPosition()) == e.other,
               "getItemFunctionType reads the item at a position");
     }},
    // the look-ups by an item id, which edit nothing
    {nullptr, nullptr, [](TreeEdit& e) { e.id = pickItemId(e.plugin, e.in); },
     [](const TreeEdit& e) {
       FunctionItem* byPosition = nullptr;
       FunctionItem* byCommand = nullptr;
       for (FunctionItem* candidate : e.items) {
         if (byPosition == nullptr && candidate->getPosition() == e.id) byPosition = candidate;
         if (byCommand == nullptr && candidate->getPosition() == e.id - 10000u) byCommand = candidate;
       }
       std::string expected = byPosition != nullptr ? byPosition->getName() : std::string();
       if (expected.empty() && byCommand != nullptr) expected = byCommand->getName();
       require(e.plugin.getItemName(e.id) == expected, "getItemName looks up the position, then the command id");
       require(e.plugin.getRootItem()->getItem(e.id) == byPosition,
               "getItem(position) finds the first item in pre-order");
     }},
};

// An edit whose rule predicts an exception is checked against it: the
// number, the source, and that the tree is unchanged. An edit that no rule
// lets throw runs bare, so that whatever it throws is a finding.
void apply(const TreeEditRule& rule, TreeEdit& e) {
  if (rule.throws == nullptr) {
    rule.edit(e);
    if (rule.holds != nullptr) rule.holds(e);
    return;
  }
  const int number = rule.throws(e);
  try {
    rule.edit(e);
    rule.holds(e);
  } catch (const YAV::Exception& thrown) {
    require(number != 0 && thrown.getNumber() == number, "a tree edit throws the number its rule gives",
            std::to_string(thrown.getNumber()));
    require(thrown.getSource() == "FunctionItemGroup::getItem", "tree edits name FunctionItemGroup::getItem");
    require(e.group->size() == e.size && e.plugin.lastPosition() == e.last, "a tree edit that throws changes nothing");
    return;
  }
  require(number == 0, "a tree edit throws where its rule says", std::to_string(number));
}

}  // namespace

void World::opTree(Reader& in) {
  FuzzPlugin& plugin = *pickPlugin(in.byte());
  const std::uint8_t kind = in.byte();
  const std::vector<FunctionItemGroup*> groups = groupsOf(plugin);
  FunctionItemGroup* group = groups[in.byte() % groups.size()];
  const std::string name = kItemNames[in.byte() % countOf(kItemNames)];
  const std::string other = kItemNames[in.byte() % countOf(kItemNames)];
  const std::uint8_t typeCode = in.byte();
  const FunctionItemType type = static_cast<FunctionItemType>(typeCode % 5 == 4 ? -1 : typeCode % 5);
  std::vector<FunctionItem*> items = itemsOf(plugin);
  FunctionItem* item = items.empty() ? nullptr : items[in.byte() % items.size()];
  TreeEdit edit{plugin, in, group, std::move(items), item, name, other, typeCode, type};
  edit.size = group->size();
  edit.last = plugin.lastPosition();
  edit.nameAt = edit.indexOf(name);
  edit.otherAt = edit.indexOf(other);
  const TreeEditRule& rule = kTreeEdits[kind % countOf(kTreeEdits)];
  if (rule.applies == nullptr || rule.applies(edit)) apply(rule, edit);
  checkTree(plugin);
}

}  // namespace KROFuzz
