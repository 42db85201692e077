#pragma once

/// \file
/// The items of a function plugin's command tree: FunctionItem and
/// FunctionItemGroup.

#include <memory>
#include <string>
#include <vector>

#include "KROExport.h"
#include "KROWin32.h"
#include "YAVIterator.h"

namespace KRO {

class FunctionItemGroup;
class FunctionItemManager;

namespace detail {
class FunctionItemIndex;
}

/// Kind of a function item. Any other value is stored, copied and searched
/// like FIT_ITEM but yields no menu entry.
enum FunctionItemType : int {
  FIT_ITEM = 0,       ///< a command: a string entry carrying the item's command id
  FIT_GROUP = 1,      ///< a FunctionItemGroup: a popup entry; marks group objects and nothing else
  FIT_SEPARATOR = 2,  ///< a separator entry
};

/// A command, separator or group of a function plugin's item tree. Items of a
/// tree are created and owned by their group (FunctionItemGroup); a stand-alone
/// item is a plain value.
class KRO_EXPORT FunctionItem {
  friend class detail::FunctionItemIndex;

public:
  /// Type FIT_ITEM, name, description and function type "NONE", state false,
  /// position 0xFFFFFFFF.
  FunctionItem();
  /// Copies all six fields. The type follows the rule of setType(): a copy of
  /// a group is a plain item of type FIT_ITEM, and an assignment never changes
  /// whether the target is a group. A copy belongs to no tree; an item of a
  /// tree that is assigned to stays where it is, with the new name and
  /// position.
  FunctionItem(const FunctionItem& other);
  /// As the copy constructor; returns this item.
  FunctionItem& operator=(const FunctionItem& other);
  /// Takes the item out of its group's look-up tables. The items of a tree
  /// are deleted by their group (removeItem(), clear()), not by callers.
  virtual ~FunctionItem();

  /// Nothing for a plain item; a group deletes its children.
  virtual void clear();

  /// Sets the name without checking that it is unique among its siblings.
  void setName(const std::string& name);
  /// The name; valid until the next setName() or assignment.
  const std::string& getName() const;
  /// A copy of the name.
  std::string getName();
  /// Sets the text that describes the item (a status line or tool tip).
  void setDescription(const std::string& description);
  /// The description; valid until the next setDescription() or assignment.
  const std::string& getDescription() const;
  /// A copy of the description.
  std::string getDescription();
  /// True leaves a plain item out of the next generated menu.
  void setState(bool state);
  /// The state flag: true for an item left out of the menu.
  bool getState() const;
  /// Inverts the state flag.
  void switchState();
  /// The command number; its menu command id is position + 10000.
  void setPosition(unsigned position);
  /// The command number; 0xFFFFFFFF for an item that was never numbered.
  unsigned getPosition() const;
  /// Sets the type, except where it would break "FIT_GROUP marks group
  /// objects": a plain item ignores FIT_GROUP, and a group ignores every call
  /// (its type stays FIT_GROUP).
  void setType(FunctionItemType type);
  /// The type: FIT_GROUP exactly for a FunctionItemGroup.
  FunctionItemType getType();
  /// Sets a free text the plugin keeps with the item (its kind of command);
  /// the library only stores and copies it.
  void setFunctionType(std::string functionType);
  /// The text of setFunctionType(); "NONE" until it is set.
  std::string getFunctionType() const;

protected:
  FunctionItemType m_type;     ///< getType()
  std::string m_name;          ///< getName()
  bool m_state;                ///< getState()
  unsigned m_position;         ///< getPosition()
  std::string m_description;   ///< getDescription()
  std::string m_functionType;  ///< getFunctionType()

private:
  // The group that holds this item and keeps it in its look-up tables; null
  // for an item outside any tree. After the six fields, which keep their
  // places.
  FunctionItemGroup* m_parent;
};

/// A group of function items: a sub-menu. It owns its children, keeps them in
/// order and keeps their names unique among themselves (exact byte
/// comparison). Every item it creates draws its position from the group's
/// manager. The tree edits throw YAV::Exception by value and leave the tree
/// unchanged when they do:
///  - number 6 (ERR_DUPLICATE_ITEM), "FunctionItem named<name> exists", when a
///    direct child already has the name (line 62);
///  - number 7 (ERR_ITEM_NOT_FOUND), "Cannot find an FunctionItem<name>",
///    when no direct child has the name (line 148);
/// both with the source "FunctionItemGroup::getItem" and the file
/// KROFunctionItemManager.cpp. Searches never throw.
///
/// Costs: appendItem and the name look-ups of the edits take constant time
/// (a group keeps its children by name), so that building a tree of n items
/// costs O(n), also when each name is searched before it is appended. A
/// searched group keeps a table of its subtree and answers from the third
/// search on in constant time; the edits of its subtree keep that table up to
/// date, and the edits of other trees do not touch it. Only an edit that
/// leaves the first of several matches unknown (a name held more than once in
/// the subtree) has the next two searches walk the subtree again. Every
/// setter, assignment and edit is seen by the next search.
class KRO_EXPORT FunctionItemGroup : public FunctionItem {
  friend class FunctionItemManager;
  friend class detail::FunctionItemIndex;

public:
  /// An empty group of type FIT_GROUP whose items take their positions from
  /// `manager` (not owned; may be null, see appendItem).
  explicit FunctionItemGroup(FunctionItemManager* manager);
  /// Deletes the whole subtree.
  ~FunctionItemGroup() override;

  FunctionItemGroup(const FunctionItemGroup&) = delete;  // owns its subtree
  FunctionItemGroup& operator=(const FunctionItemGroup&) = delete;

  /// Front to back, clears and deletes every child. Positions are not given back.
  void clear() override;

  /// Creates a child at the end: a FunctionItemGroup with this group's manager
  /// for FIT_GROUP, a plain FunctionItem with default fields for any other
  /// type value; then names it, types it and gives it the manager's next
  /// position (_getNextMenuUINT()). Returns it, owned by this group. Throws
  /// number 6 if a direct child has `name`, before anything is created or
  /// numbered. In a group without a manager the new item keeps the position
  /// 0xFFFFFFFF: it is never part of a menu, as such a tree belongs to no
  /// manager.
  FunctionItem* appendItem(FunctionItemType type, const std::string& name);
  /// appendItem(type, name), then moves the new item immediately before the
  /// direct child `sibling`. Throws number 7 if there is no such child (checked
  /// first: nothing is created or numbered), else as appendItem.
  FunctionItem* insertItem(const std::string& sibling, FunctionItemType type, const std::string& name);
  /// Depth-first pre-order search of the subtree below this group (the group
  /// itself is not compared): a child is compared before its own subtree. The
  /// first match, or null.
  FunctionItem* getItem(const std::string& name);
  /// As getItem(name), comparing positions.
  FunctionItem* getItem(unsigned position);
  /// As getItem(position), below `group`; null for a null group.
  FunctionItem* getItem(FunctionItemGroup* group, unsigned position);
  /// The direct child at `index`, or null when `index` is not below size().
  FunctionItem* operator[](unsigned index);
  /// Number of direct children.
  unsigned size();
  /// Deletes the direct child named `name` (with its subtree); the later
  /// children move up. Throws number 7 if there is none.
  void removeItem(const std::string& name);
  /// removeItem(item->getName()): removes the direct child bearing that name,
  /// which need not be `item` itself. A null item does nothing.
  void removeItem(FunctionItem* item);
  /// Deletes the direct children from `first` up to, not including, `last`.
  /// Throws number 7 if either name has no direct child (nothing removed).
  /// Nothing happens when `first` stands after `last` or equals it.
  void removeRangeItems(const std::string& first, const std::string& last);
  /// The direct children, front to back; valid while the group is not edited.
  YAV::VectorIterator<std::vector<FunctionItem*>> getFunctionItemIterator();
  /// The manager the group was made with, which numbers its items; may be null.
  FunctionItemManager* getFunctionItemManager();

protected:
  /// Index of the direct child named `name`; throws number 7 if there is none.
  unsigned getItemIndex(const std::string& name);
  /// Appends an entry to `menu` for each child of `group`, front to back: a
  /// string entry with id position + 10000 for a FIT_ITEM whose state is false,
  /// a popup filled the same way for a FIT_GROUP, a separator for
  /// FIT_SEPARATOR, nothing otherwise. Nothing for a null menu or group.
  void genMenu(HMENU menu, FunctionItemGroup* group);

  std::vector<FunctionItem*> m_children;  ///< the direct children, front to back, owned
  FunctionItemManager* m_manager;         ///< getFunctionItemManager()

private:
  // The children by name and the results of the searches of the subtree,
  // created when first needed. After the two fields above, which keep their
  // places.
  std::unique_ptr<detail::FunctionItemIndex> m_index;
};

}  // namespace KRO
