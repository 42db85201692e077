#include "function/FunctionItemIndex.h"

#include <algorithm>
#include <memory>
#include <typeinfo>

namespace KRO::detail {
namespace {

constexpr std::size_t kIndexedChildren = 16;
constexpr unsigned kWalksBeforeTable = 2;

}  // namespace

bool ChildNames::contains(std::string_view name) const noexcept {
  bool several = false;
  return only(name, several) != nullptr || several;
}

FunctionItem* ChildNames::only(std::string_view name, bool& several) const noexcept {
  several = false;
  const std::size_t hash = hashOf(name);
  FunctionItem* found = nullptr;
  m_table.find(hash, [&](const Slot& slot) {
    if (slot.hash != hash || slot.child->getName() != name) return false;
    if (found != nullptr) {
      several = true;
      found = nullptr;
      return true;
    }
    found = slot.child;
    return false;
  });
  return found;
}

void ChildNames::insert(FunctionItem& child) { m_table.insert(Slot{hashOf(child.getName()), &child}); }

void ChildNames::erase(const FunctionItem& child) noexcept {
  m_table.erase(hashOf(child.getName()), [&child](const Slot& slot) { return slot.child == &child; });
}

bool FunctionItemIndex::hasChild(FunctionItemGroup& group, const std::string& name) {
  if (const Names* names = childNames(group)) return names->contains(name);
  for (const FunctionItem* child : group.m_children)
    if (child != nullptr && child->m_name == name) return true;
  return false;
}

std::size_t FunctionItemIndex::childIndex(FunctionItemGroup& group, const std::string& name) {
  const std::vector<FunctionItem*>& children = group.m_children;
  const std::size_t front = removedFront(group);
  if (const Names* names = childNames(group)) {
    bool several = false;
    const FunctionItem* only = names->only(name, several);
    if (only == nullptr && !several) return children.size();
    // One child of that name (the rule, which setName alone can break):
    // found by its address, without comparing names.
    if (only != nullptr) {
      const auto live = children.begin() + static_cast<std::ptrdiff_t>(front);
      return static_cast<std::size_t>(std::find(live, children.end(), only) - children.begin());
    }
  }
  for (std::size_t i = front; i < children.size(); ++i)
    if (children[i]->m_name == name) return i;
  return children.size();
}

void FunctionItemIndex::takeOut(FunctionItemGroup& group, std::size_t index) {
  std::vector<FunctionItem*>& children = group.m_children;
  FunctionItemIndex* own = group.m_index.get();
  // Closing the gap at the front moves every later child: a run of such
  // removals would cost the square of the group's size.
  if (own != nullptr && index == own->m_removedFront && typeid(group) == typeid(FunctionItemGroup)) {
    children[index] = nullptr;
    if (++own->m_removedFront == children.size()) settle(group);
    return;
  }
  children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
  settle(group);
}

void FunctionItemIndex::settle(FunctionItemGroup& group) noexcept {
  FunctionItemIndex* own = group.m_index.get();
  if (own == nullptr || own->m_removedFront == 0) return;
  std::vector<FunctionItem*>& children = group.m_children;
  children.erase(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(own->m_removedFront));
  own->m_removedFront = 0;
}

std::size_t FunctionItemIndex::removedFront(const FunctionItemGroup& group) noexcept {
  return group.m_index ? group.m_index->m_removedFront : 0;
}

namespace {

std::string_view nameKey(const FunctionItem& item) { return item.getName(); }
unsigned positionKey(const FunctionItem& item) { return item.getPosition(); }

}  // namespace

// Each update keeps the table exact or marks it stale; none throws, so that
// an edit that has changed the tree never leaves a table behind it.
template <typename Key>
void FunctionItemIndex::SubtreeTable<Key>::add(const Key& key, FunctionItem& item, bool last) {
  if (!valid) return;
  try {
    const auto entry = matches.try_emplace(key, Matches{&item, 1});
    if (entry.second) return;
    ++entry.first->second.count;
    // Behind the first match only when nothing follows it in pre-order.
    if (!last) stale();
  } catch (...) {
    stale();
  }
}

template <typename Key>
void FunctionItemIndex::SubtreeTable<Key>::remove(const Key& key, const FunctionItem& item) {
  if (!valid) return;
  const auto entry = matches.find(key);
  if (entry == matches.end()) return stale();
  Matches& found = entry->second;
  if (found.first != &item) {
    if (found.count < 2) return stale();
    --found.count;
  } else if (found.count == 1) {
    matches.erase(entry);
  } else {
    stale();  // the next match is not known
  }
}

template <typename Key>
void FunctionItemIndex::SubtreeTable<Key>::moved(const Key& key) {
  if (!valid) return;
  const auto entry = matches.find(key);
  if (entry == matches.end() || entry->second.count != 1) stale();
}

// Calls visit(index, last) for `group` and each of its ancestors that keeps
// a valid search table; `last` tells whether the last child of `group` is
// last in pre-order of that ancestor's subtree too.
template <typename Visit>
void FunctionItemIndex::upwards(FunctionItemGroup* group, Visit visit) {
  bool last = true;
  for (FunctionItemGroup* at = group; at != nullptr; at = at->m_parent) {
    FunctionItemIndex* index = at->m_index.get();
    if (index != nullptr && (index->m_byName.valid || index->m_byPosition.valid)) visit(*index, last);
    const FunctionItemGroup* parent = at->m_parent;
    last = last && parent != nullptr && !parent->m_children.empty() && parent->m_children.back() == at;
  }
}

void FunctionItemIndex::adopt(FunctionItemGroup& group, FunctionItem& child) {
  child.m_parent = &group;
  if (Names* names = indexedNames(group)) names->insert(child);
  upwards(&group, [&child](FunctionItemIndex& index, bool last) {
    index.m_byName.add(nameKey(child), child, last);
    index.m_byPosition.add(positionKey(child), child, last);
  });
}

void FunctionItemIndex::moved(FunctionItemGroup& group, FunctionItem& child) {
  upwards(&group, [&child](FunctionItemIndex& index, bool) {
    index.m_byName.moved(nameKey(child));
    index.m_byPosition.moved(positionKey(child));
  });
}

template <typename Key, typename KeyOf>
void FunctionItemIndex::removeSubtree(SubtreeTable<Key>& table, FunctionItem& item, KeyOf keyOf) {
  if (!table.valid) return;
  table.remove(keyOf(item), item);
  if (item.m_type != FIT_GROUP) return;
  for (FunctionItem* child : static_cast<FunctionItemGroup&>(item).m_children)
    if (child != nullptr) removeSubtree(table, *child, keyOf);
}

void FunctionItemIndex::release(FunctionItemGroup& group, FunctionItem& child) {
  if (Names* names = indexedNames(group)) names->erase(child);
  upwards(&group, [&child](FunctionItemIndex& index, bool) {
    removeSubtree(index.m_byName, child, nameKey);
    removeSubtree(index.m_byPosition, child, positionKey);
  });
  child.m_parent = nullptr;
}

void FunctionItemIndex::releaseAll(FunctionItemGroup& group) {
  if (Names* names = indexedNames(group)) names->clear();
  if (FunctionItemIndex* own = group.m_index.get()) {
    own->m_byName.matches.clear();
    own->m_byName.stale();
    own->m_byPosition.matches.clear();
    own->m_byPosition.stale();
  }
  upwards(group.m_parent, [](FunctionItemIndex& index, bool) {
    index.m_byName.stale();
    index.m_byPosition.stale();
  });
}

void FunctionItemIndex::rename(FunctionItem& item, const std::string& name) {
  FunctionItemGroup* parent = item.m_parent;
  if (parent == nullptr) {
    item.m_name = name;
    return;
  }
  std::string renamed(name);  // `name` may be the item's own name
  Names* names = indexedNames(*parent);
  if (names != nullptr) names->erase(item);
  upwards(parent, [&item](FunctionItemIndex& index, bool) { index.m_byName.remove(nameKey(item), item); });
  item.m_name.swap(renamed);
  upwards(parent, [&item](FunctionItemIndex& index, bool) { index.m_byName.add(nameKey(item), item, /*last=*/false); });
  if (names == nullptr) return;
  // Should this run out of memory, the table is one entry short; its next
  // use sees that and builds it again.
  names->insert(item);
}

void FunctionItemIndex::reposition(FunctionItem& item, unsigned position) {
  FunctionItemGroup* parent = item.m_parent;
  upwards(parent, [&item](FunctionItemIndex& index, bool) { index.m_byPosition.remove(positionKey(item), item); });
  item.m_position = position;
  upwards(parent,
          [&item](FunctionItemIndex& index, bool) { index.m_byPosition.add(positionKey(item), item, /*last=*/false); });
}

void FunctionItemIndex::forget(FunctionItem& item) {
  FunctionItemGroup& group = *item.m_parent;
  if (Names* names = indexedNames(group)) names->erase(item);
  upwards(&group, [](FunctionItemIndex& index, bool) {
    index.m_byName.stale();
    index.m_byPosition.stale();
  });
  item.m_parent = nullptr;
  // An item that its plug-in deletes leaves its group, so that no walk of the
  // tree (a menu, a search) reads it afterwards. A subclass of the group
  // that deletes a child itself takes it out of its children itself.
  if (typeid(group) != typeid(FunctionItemGroup)) return;
  std::vector<FunctionItem*>& children = group.m_children;
  const auto at = std::find(children.begin() + static_cast<std::ptrdiff_t>(removedFront(group)), children.end(), &item);
  if (at != children.end()) children.erase(at);
}

template <typename Key, typename Walk, typename Fill>
FunctionItem* FunctionItemIndex::find(SubtreeTable<Key>& table, const Key& key, Walk walk, Fill fill) {
  if (!table.valid) {
    if (table.walks < kWalksBeforeTable) {
      ++table.walks;
      return walk();
    }
    table.matches.clear();
    try {
      fill(table);
    } catch (...) {
      table.matches.clear();  // out of memory: searches go on walking
      return walk();
    }
    table.valid = true;
  }
  const auto it = table.matches.find(key);
  return it != table.matches.end() ? it->second.first : nullptr;
}

FunctionItem* FunctionItemIndex::findName(FunctionItemGroup& group, const std::string& name) {
  return find(
      table(group).m_byName, std::string_view(name), [&group, &name] { return walkName(group, name); },
      [&group](auto& table) { fill(group, table, nameKey); });
}

FunctionItem* FunctionItemIndex::findPosition(FunctionItemGroup& group, unsigned position) {
  return find(
      table(group).m_byPosition, position, [&group, position] { return walkPosition(group, position); },
      [&group](auto& table) { fill(group, table, positionKey); });
}

FunctionItemIndex& FunctionItemIndex::table(FunctionItemGroup& group) {
  if (!group.m_index) group.m_index = std::make_unique<FunctionItemIndex>();
  return *group.m_index;
}

FunctionItemIndex::Names* FunctionItemIndex::indexedNames(FunctionItemGroup& group) {
  return group.m_index && group.m_index->m_namesIndexed ? &group.m_index->m_names : nullptr;
}

const FunctionItemIndex::Names* FunctionItemIndex::childNames(FunctionItemGroup& group) {
  const std::vector<FunctionItem*>& children = group.m_children;
  const std::size_t live = children.size() - removedFront(group);
  Names* names = indexedNames(group);
  if (names == nullptr && live < kIndexedChildren) return nullptr;
  if (names != nullptr && names->size() == live) return names;
  FunctionItemIndex& index = table(group);
  index.m_namesIndexed = false;
  index.m_names.clear();
  index.m_names.reserve(live);
  for (FunctionItem* child : children)
    if (child != nullptr) index.m_names.insert(*child);
  index.m_namesIndexed = true;
  return &index.m_names;
}

FunctionItem* FunctionItemIndex::walkName(const FunctionItemGroup& group, const std::string& name) {
  for (FunctionItem* child : group.m_children) {
    if (child == nullptr) continue;
    if (child->m_name == name) return child;
    if (child->m_type == FIT_GROUP) {
      if (FunctionItem* found = walkName(*static_cast<FunctionItemGroup*>(child), name)) return found;
    }
  }
  return nullptr;
}

FunctionItem* FunctionItemIndex::walkPosition(const FunctionItemGroup& group, unsigned position) {
  for (FunctionItem* child : group.m_children) {
    if (child == nullptr) continue;
    if (child->m_position == position) return child;
    if (child->m_type == FIT_GROUP) {
      if (FunctionItem* found = walkPosition(*static_cast<FunctionItemGroup*>(child), position)) return found;
    }
  }
  return nullptr;
}

template <typename Key, typename KeyOf>
void FunctionItemIndex::fill(const FunctionItemGroup& group, SubtreeTable<Key>& table, KeyOf keyOf) {
  for (FunctionItem* child : group.m_children) {
    if (child == nullptr) continue;
    ++table.matches.try_emplace(keyOf(*child), typename SubtreeTable<Key>::Matches{child, 0}).first->second.count;
    if (child->m_type == FIT_GROUP) fill(*static_cast<FunctionItemGroup*>(child), table, keyOf);
  }
}

}  // namespace KRO::detail
