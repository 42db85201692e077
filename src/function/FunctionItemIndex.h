#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FunctionItem.h"
#include "core/ProbeTable.h"

namespace KRO::detail {

/// The command id of an item in a generated menu: its position plus this.
inline constexpr unsigned kCommandIdOffset = 10000;

/// The direct children of a group by name, as (hash, child) slots probed in
/// turn from the name's hash: a check and an insertion allocate nothing per
/// child and touch one run of adjacent slots. Several children may share a
/// name (setName does not check).
class ChildNames {
public:
  std::size_t size() const noexcept { return m_table.size(); }
  /// Forgets every child; keeps the slots.
  void clear() noexcept { m_table.clear(); }
  /// Room for `count` children without growing; may throw std::bad_alloc.
  void reserve(std::size_t count) { m_table.reserve(count); }
  bool contains(std::string_view name) const noexcept;
  /// The child named `name` if exactly one is; null otherwise, `several`
  /// telling which.
  FunctionItem* only(std::string_view name, bool& several) const noexcept;
  /// Adds `child` under its name; may throw std::bad_alloc, adding nothing.
  void insert(FunctionItem& child);
  /// Removes `child`, filed under its current name; nothing if it is not.
  void erase(const FunctionItem& child) noexcept;

private:
  struct Slot {
    std::size_t hash;
    FunctionItem* child;  // null: free
  };
  // At most three quarters of the slots in use, so that runs stay short.
  struct Traits {
    using Slot = ChildNames::Slot;
    static bool isFree(const Slot& slot) noexcept { return slot.child == nullptr; }
    static std::size_t hashOf(const Slot& slot) noexcept { return slot.hash; }
    static constexpr std::size_t kMinSlots = 32;
    static constexpr std::size_t kLoadNumerator = 3;
    static constexpr std::size_t kLoadDenominator = 4;
  };
  static std::size_t hashOf(std::string_view name) noexcept { return std::hash<std::string_view>{}(name); }

  OwnedProbeTable<Traits> m_table;
};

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
/// A group that is searched keeps, for each name and each position of its
/// subtree, the first match in pre-order and the number of matches. The
/// tables belong to the group alone: an edit updates those of the edited
/// group and of its ancestors, and no other tree's. An item appended, an item
/// removed, a name or position set keep a table valid wherever the first
/// match stays known: the appended item is last in pre-order, or the only
/// one of its name; the removed or renamed item was not the first match, or
/// the only one. Otherwise (a name shared within the subtree, an insertion
/// before a sibling of an item whose name is shared) the table goes stale;
/// the next two searches walk the subtree and the third builds the table
/// again, so that a host that edits so between single look-ups pays no more
/// than a walk per look-up.
class FunctionItemIndex {
public:
  using Names = ChildNames;

  /// True when a direct child of `group` is named `name`.
  static bool hasChild(FunctionItemGroup& group, const std::string& name);
  /// The index of the first direct child named `name`, or size() if none.
  static std::size_t childIndex(FunctionItemGroup& group, const std::string& name);

  /// `child` has just been appended to `group`'s children.
  static void adopt(FunctionItemGroup& group, FunctionItem& child);
  /// `child`, the last of `group`'s children, has just been moved before a
  /// sibling.
  static void moved(FunctionItemGroup& group, FunctionItem& child);
  /// `child` is about to leave `group`'s children and be deleted.
  static void release(FunctionItemGroup& group, FunctionItem& child);
  /// Every child of `group` is about to be deleted; each is let go with
  /// orphan() before its deletion.
  static void releaseAll(FunctionItemGroup& group);
  static void orphan(FunctionItem& child) noexcept { child.m_parent = nullptr; }
  /// Sets the name of `item` (which may be its own name), moving its entries.
  static void rename(FunctionItem& item, const std::string& name);
  /// Sets the position of `item`, moving its entries.
  static void reposition(FunctionItem& item, unsigned position);
  /// Takes the child at `index` of `group`'s children out of the sequence,
  /// after release(). Taking out the first child of a group whose children
  /// only the library reads (a group of exactly this class: a subclass's
  /// code reads its own) leaves its slot null at the front until settle().
  static void takeOut(FunctionItemGroup& group, std::size_t index);
  /// Closes the gap that takeOut() left at the front of `group`'s children.
  /// Every operation of a group but removeItem settles it first, so that the
  /// gap lasts only over a run of removals of the first child; the walks over
  /// the children of a group's groups step over it.
  static void settle(FunctionItemGroup& group) noexcept;
  /// `item` is being deleted while its group still lists it: a plug-in that
  /// deletes an item of the tree, or a subclass of the group that deletes a
  /// child itself. It leaves the tables, and the children of a group of
  /// exactly this class (a subclass's own code keeps its children).
  static void forget(FunctionItem& item);

  /// The first item in pre-order of `group`'s subtree named `name`, or null.
  static FunctionItem* findName(FunctionItemGroup& group, const std::string& name);
  /// The first item in pre-order of `group`'s subtree at `position`, or null.
  static FunctionItem* findPosition(FunctionItemGroup& group, unsigned position);

private:
  template <typename Key>
  struct SubtreeTable {
    struct Matches {
      FunctionItem* first;
      std::size_t count;
    };
    std::unordered_map<Key, Matches> matches;
    bool valid = false;
    unsigned walks = 0;  // searches that walked the subtree since the table went stale

    void stale() noexcept {
      valid = false;
      walks = 0;
    }
    void add(const Key& key, FunctionItem& item, bool last);
    void remove(const Key& key, const FunctionItem& item);
    void moved(const Key& key);
  };

  static FunctionItemIndex& table(FunctionItemGroup& group);
  static std::size_t removedFront(const FunctionItemGroup& group) noexcept;
  static Names* indexedNames(FunctionItemGroup& group);
  static const Names* childNames(FunctionItemGroup& group);
  template <typename Visit>
  static void upwards(FunctionItemGroup* group, Visit visit);
  template <typename Key, typename Walk, typename Fill>
  static FunctionItem* find(SubtreeTable<Key>& table, const Key& key, Walk walk, Fill fill);
  static FunctionItem* walkName(const FunctionItemGroup& group, const std::string& name);
  static FunctionItem* walkPosition(const FunctionItemGroup& group, unsigned position);
  template <typename Key, typename KeyOf>
  static void fill(const FunctionItemGroup& group, SubtreeTable<Key>& table, KeyOf keyOf);
  template <typename Key, typename KeyOf>
  static void removeSubtree(SubtreeTable<Key>& table, FunctionItem& item, KeyOf keyOf);

  Names m_names;
  bool m_namesIndexed = false;
  std::size_t m_removedFront = 0;  // leading null slots of the group's children
  SubtreeTable<std::string_view> m_byName;
  SubtreeTable<unsigned> m_byPosition;
};

}  // namespace KRO::detail
