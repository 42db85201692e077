#include <algorithm>
#include <memory>
#include <type_traits>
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

// ---- FunctionItem

FunctionItem::FunctionItem()
    : m_type(FIT_ITEM),
      m_name(Text::kItemUnset),
      m_state(false),
      m_position(kUnnumbered),
      m_description(Text::kItemUnset),
      m_functionType(Text::kItemUnset) {}

FunctionItem::FunctionItem(const FunctionItem& other)
    : m_type(other.m_type == FIT_GROUP ? FIT_ITEM : other.m_type),
      m_name(other.m_name),
      m_state(other.m_state),
      m_position(other.m_position),
      m_description(other.m_description),
      m_functionType(other.m_functionType) {}

FunctionItem& FunctionItem::operator=(const FunctionItem& other) {
  setType(other.m_type);
  m_name = other.m_name;
  m_state = other.m_state;
  m_position = other.m_position;
  m_description = other.m_description;
  m_functionType = other.m_functionType;
  return *this;
}

FunctionItem::~FunctionItem() = default;

void FunctionItem::clear() {}

void FunctionItem::setName(const std::string& name) { m_name = name; }

const std::string& FunctionItem::getName() const { return m_name; }

std::string FunctionItem::getName() { return m_name; }

void FunctionItem::setDescription(const std::string& description) { m_description = description; }

const std::string& FunctionItem::getDescription() const { return m_description; }

std::string FunctionItem::getDescription() { return m_description; }

void FunctionItem::setState(bool state) { m_state = state; }

bool FunctionItem::getState() const { return m_state; }

void FunctionItem::switchState() { m_state = !m_state; }

void FunctionItem::setPosition(unsigned position) { m_position = position; }

unsigned FunctionItem::getPosition() const { return m_position; }

// The searches and the menu generation treat FIT_GROUP as "this object is a
// FunctionItemGroup" and cast accordingly, so the type may never cross that line.
void FunctionItem::setType(FunctionItemType type) {
  if (m_type == FIT_GROUP || type == FIT_GROUP) return;
  m_type = type;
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
  for (FunctionItem* child : m_children) {
    child->clear();
    delete child;
  }
  m_children.clear();
}

FunctionItem* FunctionItemGroup::appendItem(FunctionItemType type, const std::string& name) {
  for (const FunctionItem* child : m_children) {
    if (nameOf(child) == name) {
      throw YAV::Exception(YAV::Exception::ERR_DUPLICATE_ITEM, Text::kItemExistsPrefix + name + Text::kItemExistsSuffix,
                           kSearchSource, __FILE__, kDuplicateNameLine);
    }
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
  return item.release();
}

FunctionItem* FunctionItemGroup::insertItem(const std::string& sibling, FunctionItemType type,
                                            const std::string& name) {
  const unsigned index = getItemIndex(sibling);
  FunctionItem* item = appendItem(type, name);
  std::rotate(m_children.begin() + index, m_children.end() - 1, m_children.end());
  return item;
}

FunctionItem* FunctionItemGroup::getItem(const std::string& name) {
  for (FunctionItem* child : m_children) {
    if (nameOf(child) == name) return child;
    if (child->getType() == FIT_GROUP) {
      if (FunctionItem* found = static_cast<FunctionItemGroup*>(child)->getItem(name)) return found;
    }
  }
  return nullptr;
}

FunctionItem* FunctionItemGroup::getItem(unsigned position) { return getItem(this, position); }

FunctionItem* FunctionItemGroup::getItem(FunctionItemGroup* group, unsigned position) {
  if (group == nullptr) return nullptr;
  for (FunctionItem* child : group->m_children) {
    if (child->getPosition() == position) return child;
    if (child->getType() == FIT_GROUP) {
      if (FunctionItem* found = getItem(static_cast<FunctionItemGroup*>(child), position)) return found;
    }
  }
  return nullptr;
}

FunctionItem* FunctionItemGroup::operator[](unsigned index) {
  return index < m_children.size() ? m_children[index] : nullptr;
}

unsigned FunctionItemGroup::size() { return static_cast<unsigned>(m_children.size()); }

void FunctionItemGroup::removeItem(const std::string& name) {
  const unsigned index = getItemIndex(name);
  // `name` may be the child's own name: it is not read after this point.
  FunctionItem* child = m_children[index];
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
  for (unsigned i = from; i < to; ++i) delete m_children[i];
  m_children.erase(m_children.begin() + from, m_children.begin() + to);
}

YAV::VectorIterator<std::vector<FunctionItem*>> FunctionItemGroup::getFunctionItemIterator() {
  return YAV::VectorIterator<std::vector<FunctionItem*>>(m_children.begin(), m_children.end());
}

FunctionItemManager* FunctionItemGroup::getFunctionItemManager() { return m_manager; }

unsigned FunctionItemGroup::getItemIndex(const std::string& name) {
  for (std::size_t i = 0; i < m_children.size(); ++i) {
    if (nameOf(m_children[i]) == name) return static_cast<unsigned>(i);
  }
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
