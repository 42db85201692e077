#include "function/FunctionItemIndex.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace KRO::detail {
namespace {

constexpr std::size_t kIndexedChildren = 16;
constexpr unsigned kWalksBeforeTable = 2;

}  // namespace

bool FunctionItemIndex::hasChild(FunctionItemGroup& group, const std::string& name) {
  if (const Names* names = childNames(group)) return names->count(name) != 0;
  for (const FunctionItem* child : group.m_children)
    if (child->m_name == name) return true;
  return false;
}

std::size_t FunctionItemIndex::childIndex(FunctionItemGroup& group, const std::string& name) {
  const std::vector<FunctionItem*>& children = group.m_children;
  if (const Names* names = childNames(group)) {
    const auto range = names->equal_range(name);
    if (range.first == range.second) return children.size();
    // One child of that name (the rule, which setName alone can break):
    // found by its address, without comparing names.
    if (std::next(range.first) == range.second)
      return static_cast<std::size_t>(std::find(children.begin(), children.end(), range.first->second) -
                                      children.begin());
  }
  for (std::size_t i = 0; i < children.size(); ++i)
    if (children[i]->m_name == name) return i;
  return children.size();
}

void FunctionItemIndex::adopt(FunctionItemGroup& group, FunctionItem& child) {
  child.m_parent = &group;
  if (Names* names = indexedNames(group)) names->emplace(child.m_name, &child);
  edited();
}

void FunctionItemIndex::release(FunctionItemGroup& group, FunctionItem& child) {
  if (Names* names = indexedNames(group)) erase(*names, child);
  child.m_parent = nullptr;
  edited();
}

void FunctionItemIndex::releaseAll(FunctionItemGroup& group) {
  if (Names* names = indexedNames(group)) names->clear();
  edited();
}

void FunctionItemIndex::rename(FunctionItem& item, const std::string& name) {
  edited();
  Names* names = item.m_parent != nullptr ? indexedNames(*item.m_parent) : nullptr;
  if (names == nullptr) {
    item.m_name = name;
    return;
  }
  std::string renamed(name);  // `name` may be the item's own name
  erase(*names, item);
  item.m_name.swap(renamed);
  // Should this run out of memory, the table is one entry short; its next
  // use sees that and builds it again.
  names->emplace(item.m_name, &item);
}

void FunctionItemIndex::forget(FunctionItem& item) {
  if (Names* names = indexedNames(*item.m_parent)) erase(*names, item);
  item.m_parent = nullptr;
  edited();
}

template <typename Key, typename Walk, typename Fill>
FunctionItem* FunctionItemIndex::find(SubtreeTable<Key>& table, const Key& key, Walk walk, Fill fill) {
  if (table.builtAt != state().treeEdits) {
    if (table.walkedAt != state().treeEdits) {
      table.walkedAt = state().treeEdits;
      table.walks = 0;
    }
    if (table.walks < kWalksBeforeTable) {
      ++table.walks;
      return walk();
    }
    table.builtAt = 0;
    table.first.clear();
    fill(table.first);
    table.builtAt = state().treeEdits;
  }
  const auto it = table.first.find(key);
  return it != table.first.end() ? it->second : nullptr;
}

FunctionItem* FunctionItemIndex::findName(FunctionItemGroup& group, const std::string& name) {
  return find(table(group).m_byName, std::string_view(name),
              [&group, &name] { return walkName(group, name); }, [&group](auto& first) { fillNames(group, first); });
}

FunctionItem* FunctionItemIndex::findPosition(FunctionItemGroup& group, unsigned position) {
  return find(table(group).m_byPosition, position, [&group, position] { return walkPosition(group, position); },
              [&group](auto& first) { fillPositions(group, first); });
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
  Names* names = indexedNames(group);
  if (names == nullptr && children.size() < kIndexedChildren) return nullptr;
  if (names != nullptr && names->size() == children.size()) return names;
  FunctionItemIndex& index = table(group);
  index.m_namesIndexed = false;
  index.m_names.clear();
  index.m_names.reserve(children.size());
  for (FunctionItem* child : children) index.m_names.emplace(child->m_name, child);
  index.m_namesIndexed = true;
  return &index.m_names;
}

void FunctionItemIndex::erase(Names& names, const FunctionItem& item) {
  const auto range = names.equal_range(item.m_name);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == &item) {
      names.erase(it);
      return;
    }
  }
}

FunctionItem* FunctionItemIndex::walkName(const FunctionItemGroup& group, const std::string& name) {
  for (FunctionItem* child : group.m_children) {
    if (child->m_name == name) return child;
    if (child->m_type == FIT_GROUP) {
      if (FunctionItem* found = walkName(*static_cast<FunctionItemGroup*>(child), name)) return found;
    }
  }
  return nullptr;
}

FunctionItem* FunctionItemIndex::walkPosition(const FunctionItemGroup& group, unsigned position) {
  for (FunctionItem* child : group.m_children) {
    if (child->m_position == position) return child;
    if (child->m_type == FIT_GROUP) {
      if (FunctionItem* found = walkPosition(*static_cast<FunctionItemGroup*>(child), position)) return found;
    }
  }
  return nullptr;
}

void FunctionItemIndex::fillNames(const FunctionItemGroup& group, std::unordered_map<std::string_view, FunctionItem*>& first) {
  for (FunctionItem* child : group.m_children) {
    first.emplace(child->m_name, child);
    if (child->m_type == FIT_GROUP) fillNames(*static_cast<FunctionItemGroup*>(child), first);
  }
}

void FunctionItemIndex::fillPositions(const FunctionItemGroup& group, std::unordered_map<unsigned, FunctionItem*>& first) {
  for (FunctionItem* child : group.m_children) {
    first.emplace(child->m_position, child);
    if (child->m_type == FIT_GROUP) fillPositions(*static_cast<FunctionItemGroup*>(child), first);
  }
}

}  // namespace KRO::detail
