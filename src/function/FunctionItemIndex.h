#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "FunctionItem.h"
#include "core/State.h"

namespace KRO::detail {

/// The command id of an item in a generated menu: its position plus this.
inline constexpr unsigned kCommandIdOffset = 10000;

/// The look-up tables of a function item tree.
///
/// Each group of 16 or more children keeps them by name, so that the
/// duplicate check of appendItem and the name look-ups of the edits take
/// constant time instead of a scan of all siblings; a smaller group goes
/// without, since a scan of so few names is as fast and the table would
/// slow down rebuilding. The keys view the children's own names: every write
/// of a name goes through rename(), which moves the entry, and every child
/// leaves the table before it is deleted.
///
/// A group that is searched keeps the first match in pre-order of each name
/// and each position of its subtree. These tables are valid for one value of
/// the tree edit count (State::treeEdits), which every edit of any tree
/// counts up: a name, a position or a type set, an assignment, an item
/// added, moved or removed. One counter for all trees costs an edit a single
/// increment, and trees live on the GUI thread only. The first two searches
/// after an edit walk the tree, the third builds the table, so that a host
/// that edits between single look-ups pays no more than a walk per look-up.
class FunctionItemIndex {
public:
  using Names = std::unordered_multimap<std::string_view, FunctionItem*>;

  /// Counts an edit of some tree: every search table is stale from now on.
  static void edited() noexcept { ++state().treeEdits; }

  /// True when a direct child of `group` is named `name`.
  static bool hasChild(FunctionItemGroup& group, const std::string& name);
  /// The index of the first direct child named `name`, or size() if none.
  static std::size_t childIndex(FunctionItemGroup& group, const std::string& name);

  /// `child` has just been appended to `group`'s children.
  static void adopt(FunctionItemGroup& group, FunctionItem& child);
  /// `child` is about to leave `group`'s children and be deleted.
  static void release(FunctionItemGroup& group, FunctionItem& child);
  /// Every child of `group` is about to be deleted; each is let go with
  /// orphan() before its deletion.
  static void releaseAll(FunctionItemGroup& group);
  static void orphan(FunctionItem& child) noexcept { child.m_parent = nullptr; }
  /// Sets the name of `item` (which may be its own name), moving its entry.
  static void rename(FunctionItem& item, const std::string& name);
  /// `item` is being deleted while its group still lists it: only a
  /// subclass of the group that deletes a child itself does that.
  static void forget(FunctionItem& item);

  /// The first item in pre-order of `group`'s subtree named `name`, or null.
  static FunctionItem* findName(FunctionItemGroup& group, const std::string& name);
  /// The first item in pre-order of `group`'s subtree at `position`, or null.
  static FunctionItem* findPosition(FunctionItemGroup& group, unsigned position);

private:
  template <typename Key>
  struct SubtreeTable {
    std::unordered_map<Key, FunctionItem*> first;
    std::uint64_t builtAt = 0;  // the edit count the table was built at; 0: never
    std::uint64_t walkedAt = 0;
    unsigned walks = 0;  // searches at walkedAt that walked the tree
  };

  static FunctionItemIndex& table(FunctionItemGroup& group);
  static Names* indexedNames(FunctionItemGroup& group);
  static const Names* childNames(FunctionItemGroup& group);
  static void erase(Names& names, const FunctionItem& item);
  template <typename Key, typename Walk, typename Fill>
  static FunctionItem* find(SubtreeTable<Key>& table, const Key& key, Walk walk, Fill fill);
  static FunctionItem* walkName(const FunctionItemGroup& group, const std::string& name);
  static FunctionItem* walkPosition(const FunctionItemGroup& group, unsigned position);
  static void fillNames(const FunctionItemGroup& group, std::unordered_map<std::string_view, FunctionItem*>& first);
  static void fillPositions(const FunctionItemGroup& group, std::unordered_map<unsigned, FunctionItem*>& first);

  Names m_names;
  bool m_namesIndexed = false;
  SubtreeTable<std::string_view> m_byName;
  SubtreeTable<unsigned> m_byPosition;
};

}  // namespace KRO::detail
