#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "Afx.h"
#include "FunctionItemManager.h"
#include "KROPluginBasePrj.h"
#include "KROTexts.h"
#include "YAVException.h"

namespace KRO {
namespace {

// The lines that the exceptions report are part of their published form, not
// the lines of this file.
constexpr long kDuplicateNameLine = 62;
constexpr long kNameNotFoundLine = 148;
constexpr char kSearchSource[] = "FunctionItemGroup::getItem";

constexpr unsigned kCommandIdOffset = 10000;
constexpr unsigned kUnnumbered = 0xFFFFFFFFu;
constexpr unsigned kTemplateMenuId = 1000;

// Through the const accessor, which does not copy the name.
const std::string& nameOf(const FunctionItem* item) { return item->getName(); }

// Destroys a popup that has not reached its manager yet.
struct PendingMenu {
  void operator()(std::remove_pointer_t<HMENU>* menu) const { DestroyMenu(menu); }
};

}  // namespace

// ---- The look-up tables of a tree
//
// Each group keeps its children by name, so that the duplicate check of
// appendItem and the name look-ups of the edits take constant time instead of
// a scan of all siblings (which made building a flat tree of 10,000 items
// cost 250 times a plain tree of nodes). Groups of fewer than 16 children go
// without: a scan of so few names is as fast, and tables in groups of ten
// made rebuilding such a tree cost 1.7 times a plain tree instead of 1.2.
// The keys view the children's own names; every write of a name goes through
// rename(), which moves the entry, and every child leaves the table before it
// is deleted.
//
// A group that is searched keeps the first match in pre-order of each name and
// each position of its subtree. These tables are valid for one value of
// treeEdits, which every edit of any tree counts up: a name, a position or a
// type set, an assignment, an item added, moved or removed. One counter for
// all trees costs an edit a single increment, and trees live on the GUI thread
// only. The first two searches after an edit walk the tree as before, the
// third builds the table, so that a host that edits between single look-ups
// pays no more than a walk per look-up.
namespace detail {
namespace {

std::uint64_t treeEdits = 1;

constexpr std::size_t kIndexedChildren = 16;
constexpr unsigned kWalksBeforeTable = 2;

}  // namespace

class FunctionItemIndex {
public:
  using Names = std::unordered_multimap<std::string_view, FunctionItem*>;

  static void edited() { ++treeEdits; }

  // True when a direct child of `group` is named `name`.
  static bool hasChild(FunctionItemGroup& group, const std::string& name) {
    if (const Names* names = childNames(group)) return names->count(name) != 0;
    for (const FunctionItem* child : group.m_children)
      if (child->m_name == name) return true;
    return false;
  }

  // The index of the first direct child named `name`, or size() if none.
  static std::size_t childIndex(FunctionItemGroup& group, const std::string& name) {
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

  // `child` has just been appended to `group`'s children.
  static void adopt(FunctionItemGroup& group, FunctionItem& child) {
    child.m_parent = &group;
    if (Names* names = indexedNames(group)) names->emplace(child.m_name, &child);
    edited();
  }

  // `child` is about to leave `group`'s children and be deleted.
  static void release(FunctionItemGroup& group, FunctionItem& child) {
    if (Names* names = indexedNames(group)) erase(*names, child);
    child.m_parent = nullptr;
    edited();
  }

  // Every child of `group` is about to be deleted; each is let go with
  // orphan() before its deletion.
  static void releaseAll(FunctionItemGroup& group) {
    if (Names* names = indexedNames(group)) names->clear();
    edited();
  }

  static void orphan(FunctionItem& child) { child.m_parent = nullptr; }

  static void rename(FunctionItem& item, const std::string& name) {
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

  // `item` is being deleted while its group still lists it: only a subclass
  // of the group that deletes a child itself does that.
  static void forget(FunctionItem& item) {
    if (Names* names = indexedNames(*item.m_parent)) erase(*names, item);
    item.m_parent = nullptr;
    edited();
  }

  static FunctionItem* findName(FunctionItemGroup& group, const std::string& name) {
    return find(table(group).m_byName, std::string_view(name),
                [&group, &name] { return walkName(group, name); }, [&group](auto& first) { fillNames(group, first); });
  }

  static FunctionItem* findPosition(FunctionItemGroup& group, unsigned position) {
    return find(table(group).m_byPosition, position, [&group, position] { return walkPosition(group, position); },
                [&group](auto& first) { fillPositions(group, first); });
  }

private:
  template <typename Key>
  struct SubtreeTable {
    std::unordered_map<Key, FunctionItem*> first;
    std::uint64_t builtAt = 0;  // the edit count the table was built at; 0: never
    std::uint64_t walkedAt = 0;
    unsigned walks = 0;  // searches at walkedAt that walked the tree
  };

  static FunctionItemIndex& table(FunctionItemGroup& group) {
    if (!group.m_index) group.m_index = std::make_unique<FunctionItemIndex>();
    return *group.m_index;
  }

  // The table of `group`'s children if it keeps one, without repairing it.
  static Names* indexedNames(FunctionItemGroup& group) {
    return group.m_index && group.m_index->m_namesIndexed ? &group.m_index->m_names : nullptr;
  }

  // The table of `group`'s children, made or repaired when it is due; null
  // for a small group that goes without.
  static const Names* childNames(FunctionItemGroup& group) {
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

  static void erase(Names& names, const FunctionItem& item) {
    const auto range = names.equal_range(item.m_name);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == &item) {
        names.erase(it);
        return;
      }
    }
  }

  template <typename Key, typename Walk, typename Fill>
  static FunctionItem* find(SubtreeTable<Key>& table, const Key& key, Walk walk, Fill fill) {
    if (table.builtAt != treeEdits) {
      if (table.walkedAt != treeEdits) {
        table.walkedAt = treeEdits;
        table.walks = 0;
      }
      if (table.walks < kWalksBeforeTable) {
        ++table.walks;
        return walk();
      }
      table.builtAt = 0;
      table.first.clear();
      fill(table.first);
      table.builtAt = treeEdits;
    }
    const auto it = table.first.find(key);
    return it != table.first.end() ? it->second : nullptr;
  }

  // Pre-order: a child is compared before its own subtree is searched.
  static FunctionItem* walkName(const FunctionItemGroup& group, const std::string& name) {
    for (FunctionItem* child : group.m_children) {
      if (child->m_name == name) return child;
      if (child->m_type == FIT_GROUP) {
        if (FunctionItem* found = walkName(*static_cast<FunctionItemGroup*>(child), name)) return found;
      }
    }
    return nullptr;
  }

  static FunctionItem* walkPosition(const FunctionItemGroup& group, unsigned position) {
    for (FunctionItem* child : group.m_children) {
      if (child->m_position == position) return child;
      if (child->m_type == FIT_GROUP) {
        if (FunctionItem* found = walkPosition(*static_cast<FunctionItemGroup*>(child), position)) return found;
      }
    }
    return nullptr;
  }

  // In pre-order, keeping the first item of each key.
  static void fillNames(const FunctionItemGroup& group, std::unordered_map<std::string_view, FunctionItem*>& first) {
    for (FunctionItem* child : group.m_children) {
      first.emplace(child->m_name, child);
      if (child->m_type == FIT_GROUP) fillNames(*static_cast<FunctionItemGroup*>(child), first);
    }
  }

  static void fillPositions(const FunctionItemGroup& group, std::unordered_map<unsigned, FunctionItem*>& first) {
    for (FunctionItem* child : group.m_children) {
      first.emplace(child->m_position, child);
      if (child->m_type == FIT_GROUP) fillPositions(*static_cast<FunctionItemGroup*>(child), first);
    }
  }

  Names m_names;
  bool m_namesIndexed = false;
  SubtreeTable<std::string_view> m_byName;
  SubtreeTable<unsigned> m_byPosition;
};

}  // namespace detail

using detail::FunctionItemIndex;

// ---- FunctionItem

FunctionItem::FunctionItem()
    : m_type(FIT_ITEM),
      m_name(Text::kItemUnset),
      m_state(false),
      m_position(kUnnumbered),
      m_description(Text::kItemUnset),
      m_functionType(Text::kItemUnset),
      m_parent(nullptr) {}

FunctionItem::FunctionItem(const FunctionItem& other)
    : m_type(other.m_type == FIT_GROUP ? FIT_ITEM : other.m_type),
      m_name(other.m_name),
      m_state(other.m_state),
      m_position(other.m_position),
      m_description(other.m_description),
      m_functionType(other.m_functionType),
      m_parent(nullptr) {}

FunctionItem& FunctionItem::operator=(const FunctionItem& other) {
  setType(other.m_type);
  setName(other.m_name);
  m_state = other.m_state;
  setPosition(other.m_position);
  m_description = other.m_description;
  m_functionType = other.m_functionType;
  return *this;
}

FunctionItem::~FunctionItem() {
  if (m_parent != nullptr) FunctionItemIndex::forget(*this);
}

void FunctionItem::clear() {}

void FunctionItem::setName(const std::string& name) { FunctionItemIndex::rename(*this, name); }

const std::string& FunctionItem::getName() const { return m_name; }

std::string FunctionItem::getName() { return m_name; }

void FunctionItem::setDescription(const std::string& description) { m_description = description; }

const std::string& FunctionItem::getDescription() const { return m_description; }

std::string FunctionItem::getDescription() { return m_description; }

void FunctionItem::setState(bool state) { m_state = state; }

bool FunctionItem::getState() const { return m_state; }

void FunctionItem::switchState() { m_state = !m_state; }

void FunctionItem::setPosition(unsigned position) {
  m_position = position;
  FunctionItemIndex::edited();
}

unsigned FunctionItem::getPosition() const { return m_position; }

// The searches and the menu generation treat FIT_GROUP as "this object is a
// FunctionItemGroup" and cast accordingly, so the type may never cross that
// line; a type that stays on its side does not change what a search finds,
// but counts as an edit all the same.
void FunctionItem::setType(FunctionItemType type) {
  if (m_type == FIT_GROUP || type == FIT_GROUP) return;
  m_type = type;
  FunctionItemIndex::edited();
}

FunctionItemType FunctionItem::getType() { return m_type; }

void FunctionItem::setFunctionType(std::string functionType) { m_functionType = std::move(functionType); }

std::string FunctionItem::getFunctionType() const { return m_functionType; }

// ---- FunctionItemGroup

FunctionItemGroup::FunctionItemGroup(FunctionItemManager* manager) : m_manager(manager) { m_type = FIT_GROUP; }

FunctionItemGroup::~FunctionItemGroup() {
  clear();
  m_manager = nullptr;
}

void FunctionItemGroup::clear() {
  FunctionItemIndex::releaseAll(*this);
  for (FunctionItem* child : m_children) {
    FunctionItemIndex::orphan(*child);
    child->clear();
    delete child;
  }
  m_children.clear();
}

FunctionItem* FunctionItemGroup::appendItem(FunctionItemType type, const std::string& name) {
  if (FunctionItemIndex::hasChild(*this, name)) {
    throw YAV::Exception(YAV::Exception::ERR_DUPLICATE_ITEM, Text::kItemExistsPrefix + name + Text::kItemExistsSuffix,
                         kSearchSource, __FILE__, kDuplicateNameLine);
  }
  std::unique_ptr<FunctionItem> item;
  if (type == FIT_GROUP) {
    item = std::make_unique<FunctionItemGroup>(m_manager);
  } else {
    item = std::make_unique<FunctionItem>();
    item->setType(type);
  }
  item->setName(name);
  if (m_manager != nullptr) item->setPosition(m_manager->_getNextMenuUINT());
  m_children.push_back(item.get());
  try {
    FunctionItemIndex::adopt(*this, *item);
  } catch (...) {
    m_children.pop_back();
    throw;
  }
  return item.release();
}

// The sibling is found again after appendItem: the manager's numbering may
// have edited this group meanwhile.
FunctionItem* FunctionItemGroup::insertItem(const std::string& sibling, FunctionItemType type,
                                            const std::string& name) {
  FunctionItem* before = m_children[getItemIndex(sibling)];
  FunctionItem* item = appendItem(type, name);
  const auto at = std::find(m_children.begin(), m_children.end() - 1, before);
  // appendItem has counted the edit; nothing looks the tree up in between.
  if (at != m_children.end() - 1) std::rotate(at, m_children.end() - 1, m_children.end());
  return item;
}

FunctionItem* FunctionItemGroup::getItem(const std::string& name) { return FunctionItemIndex::findName(*this, name); }

FunctionItem* FunctionItemGroup::getItem(unsigned position) { return getItem(this, position); }

FunctionItem* FunctionItemGroup::getItem(FunctionItemGroup* group, unsigned position) {
  return group != nullptr ? FunctionItemIndex::findPosition(*group, position) : nullptr;
}

FunctionItem* FunctionItemGroup::operator[](unsigned index) {
  return index < m_children.size() ? m_children[index] : nullptr;
}

unsigned FunctionItemGroup::size() { return static_cast<unsigned>(m_children.size()); }

void FunctionItemGroup::removeItem(const std::string& name) {
  const unsigned index = getItemIndex(name);
  // `name` may be the child's own name: it is not read after this point.
  FunctionItem* child = m_children[index];
  FunctionItemIndex::release(*this, *child);
  m_children.erase(m_children.begin() + index);
  delete child;
}

void FunctionItemGroup::removeItem(FunctionItem* item) {
  if (item == nullptr) return;
  removeItem(item->getName());
}

void FunctionItemGroup::removeRangeItems(const std::string& first, const std::string& last) {
  const unsigned from = getItemIndex(first);
  const unsigned to = getItemIndex(last);
  if (from >= to) return;
  for (unsigned i = from; i < to; ++i) FunctionItemIndex::release(*this, *m_children[i]);
  for (unsigned i = from; i < to; ++i) delete m_children[i];
  m_children.erase(m_children.begin() + from, m_children.begin() + to);
}

YAV::VectorIterator<std::vector<FunctionItem*>> FunctionItemGroup::getFunctionItemIterator() {
  return YAV::VectorIterator<std::vector<FunctionItem*>>(m_children.begin(), m_children.end());
}

FunctionItemManager* FunctionItemGroup::getFunctionItemManager() { return m_manager; }

unsigned FunctionItemGroup::getItemIndex(const std::string& name) {
  const std::size_t index = FunctionItemIndex::childIndex(*this, name);
  if (index < m_children.size()) return static_cast<unsigned>(index);
  throw YAV::Exception(YAV::Exception::ERR_ITEM_NOT_FOUND, Text::kItemNotFoundPrefix + name, kSearchSource, __FILE__,
                       kNameNotFoundLine);
}

void FunctionItemGroup::genMenu(HMENU menu, FunctionItemGroup* group) {
  if (menu == nullptr || group == nullptr) return;
  for (FunctionItem* child : group->m_children) {
    switch (child->getType()) {
      case FIT_ITEM:
        if (!child->getState()) {
          AppendMenuA(menu, MF_STRING, child->getPosition() + kCommandIdOffset, nameOf(child).c_str());
        }
        break;
      case FIT_GROUP: {
        const HMENU popup = CreatePopupMenu();
        genMenu(popup, static_cast<FunctionItemGroup*>(child));
        if (!AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), nameOf(child).c_str())) {
          DestroyMenu(popup);
        }
        break;
      }
      case FIT_SEPARATOR:
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        break;
      default:
        break;
    }
  }
}

// ---- FunctionItemManager

unsigned FunctionItemManager::mNumMaxItems = 100;

FunctionItemManager::FunctionItemManager()
    : m_rootItem(new FunctionItemGroup(this)), m_lastPosition(-1), m_menu(nullptr) {}

FunctionItemManager::~FunctionItemManager() {
  delete m_rootItem;
  if (m_menu != nullptr) DestroyMenu(m_menu);
}

void FunctionItemManager::unRegisterFunctions() {
  m_rootItem->clear();
  if (m_menu != nullptr) DestroyMenu(m_menu);
  m_menu = nullptr;
}

HMENU FunctionItemManager::getHMenu() { return getMenu(); }

unsigned FunctionItemManager::_getNextMenuUINT() {
  // Counted in unsigned arithmetic: past 2^31 - 1 the position goes on
  // upwards instead of overflowing the signed field.
  const unsigned next = static_cast<unsigned>(m_lastPosition) + 1u;
  m_lastPosition = static_cast<int>(next);
  return next;
}

void FunctionItemManager::genMenu() {
  AFX_MANAGE_STATE(detail::libraryModuleState());
  if (m_menu != nullptr) {
    DestroyMenu(m_menu);
    m_menu = nullptr;
  }
  const HMENU bar = LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kTemplateMenuId));
  if (bar == nullptr) return;
  const HMENU popup = GetSubMenu(bar, 0);
  // Detached first, so that destroying the bar leaves the popup alone.
  if (popup != nullptr) RemoveMenu(bar, 0, MF_BYPOSITION);
  DestroyMenu(bar);
  if (popup == nullptr) return;
  // Owned by this call until the tree is in it.
  std::unique_ptr<std::remove_pointer_t<HMENU>, PendingMenu> pending(popup);
  m_rootItem->genMenu(popup, m_rootItem);
  RemoveMenu(popup, 0, MF_BYPOSITION);
  m_menu = pending.release();
}

HMENU FunctionItemManager::getMenu() {
  if (m_menu == nullptr) {
    AFX_MANAGE_STATE(detail::libraryModuleState());
    genMenu();
  }
  return m_menu;
}

FunctionItemGroup* FunctionItemManager::getRootItem() { return m_rootItem; }

FunctionItem* FunctionItemManager::getItem(const std::string& name) { return m_rootItem->getItem(name); }

unsigned FunctionItemManager::getNumMaxItems() { return mNumMaxItems; }

void FunctionItemManager::setNumMaxItems(unsigned count) { mNumMaxItems = count; }

std::string FunctionItemManager::getItemName(unsigned id) {
  std::string name;
  if (FunctionItem* item = m_rootItem->getItem(id)) name = item->getName();
  if (name.empty()) {
    if (FunctionItem* item = m_rootItem->getItem(id - kCommandIdOffset)) name = item->getName();
  }
  return name;
}

std::string FunctionItemManager::getItemDescription(unsigned id) {
  std::string description;
  if (FunctionItem* item = m_rootItem->getItem(id)) description = item->getDescription();
  if (description.empty()) {
    if (FunctionItem* item = m_rootItem->getItem(id - kCommandIdOffset)) description = item->getDescription();
  }
  return description;
}

std::string FunctionItemManager::getItemFunctionType(unsigned position) {
  FunctionItem* item = m_rootItem->getItem(position);
  return item != nullptr ? item->getFunctionType() : std::string();
}

void FunctionItemManager::switchItemState(unsigned position) {
  if (FunctionItem* item = m_rootItem->getItem(position)) item->switchState();
}

}  // namespace KRO
