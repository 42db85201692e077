#include "FunctionItem.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "FunctionItemManager.h"
#include "YAVException.h"
#include "core/Texts.h"
#include "function/FunctionItemIndex.h"

namespace KRO {
namespace {

// The file and lines that the item tree's exceptions report are part of
// their published form, not the place of this code.
constexpr char kPublishedFile[] = "src/function/KROFunctionItemManager.cpp";
constexpr long kDuplicateNameLine = 62;
constexpr long kNameNotFoundLine = 148;
constexpr char kSearchSource[] = "FunctionItemGroup::getItem";

constexpr unsigned kUnnumbered = 0xFFFFFFFFu;

[[noreturn]] void throwNotFound(const std::string& name) {
  throw YAV::Exception(YAV::Exception::ERR_ITEM_NOT_FOUND, Text::kItemNotFoundPrefix + name, kSearchSource,
                       kPublishedFile, kNameNotFoundLine);
}

// Through the const accessor, which does not copy the name.
const std::string& nameOf(const FunctionItem* item) { return item->getName(); }

}  // namespace

using detail::FunctionItemIndex;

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

// NOLINTNEXTLINE(bugprone-unhandled-self-assignment): safe as it is, each setter copies its argument first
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

void FunctionItem::setPosition(unsigned position) { FunctionItemIndex::reposition(*this, position); }

unsigned FunctionItem::getPosition() const { return m_position; }

// The searches and the menu generation treat FIT_GROUP as "this object is a
// FunctionItemGroup" and cast accordingly, so the type may never cross that
// line; a type that stays on its side does not change what a search finds.
void FunctionItem::setType(FunctionItemType type) {
  if (m_type == FIT_GROUP || type == FIT_GROUP) return;
  m_type = type;
}

FunctionItemType FunctionItem::getType() { return m_type; }

void FunctionItem::setFunctionType(std::string functionType) { m_functionType = std::move(functionType); }

std::string FunctionItem::getFunctionType() const { return m_functionType; }

FunctionItemGroup::FunctionItemGroup(FunctionItemManager* manager) : m_manager(manager) { m_type = FIT_GROUP; }

FunctionItemGroup::~FunctionItemGroup() {
  clear();
  m_manager = nullptr;
}

void FunctionItemGroup::clear() {
  FunctionItemIndex::settle(*this);
  FunctionItemIndex::releaseAll(*this);
  for (FunctionItem* child : m_children) {
    FunctionItemIndex::orphan(*child);
    child->clear();
    delete child;
  }
  m_children.clear();
}

FunctionItem* FunctionItemGroup::appendItem(FunctionItemType type, const std::string& name) {
  FunctionItemIndex::settle(*this);
  if (FunctionItemIndex::hasChild(*this, name)) {
    throw YAV::Exception(YAV::Exception::ERR_DUPLICATE_ITEM, Text::kItemExistsPrefix + name + Text::kItemExistsSuffix,
                         kSearchSource, kPublishedFile, kDuplicateNameLine);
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
  if (at != m_children.end() - 1) {
    std::rotate(at, m_children.end() - 1, m_children.end());
    FunctionItemIndex::moved(*this, *item);
  }
  return item;
}

FunctionItem* FunctionItemGroup::getItem(const std::string& name) {
  FunctionItemIndex::settle(*this);
  return FunctionItemIndex::findName(*this, name);
}

FunctionItem* FunctionItemGroup::getItem(unsigned position) { return getItem(this, position); }

FunctionItem* FunctionItemGroup::getItem(FunctionItemGroup* group, unsigned position) {
  if (group == nullptr) return nullptr;
  FunctionItemIndex::settle(*group);
  return FunctionItemIndex::findPosition(*group, position);
}

FunctionItem* FunctionItemGroup::operator[](unsigned index) {
  FunctionItemIndex::settle(*this);
  return index < m_children.size() ? m_children[index] : nullptr;
}

unsigned FunctionItemGroup::size() {
  FunctionItemIndex::settle(*this);
  return static_cast<unsigned>(m_children.size());
}

// Does not settle the group first: a run of removals of the first child
// leaves the gap at the front to the next other operation.
void FunctionItemGroup::removeItem(const std::string& name) {
  const std::size_t index = FunctionItemIndex::childIndex(*this, name);
  if (index >= m_children.size()) throwNotFound(name);
  // `name` may be the child's own name: it is not read after this point.
  FunctionItem* child = m_children[index];
  FunctionItemIndex::release(*this, *child);
  FunctionItemIndex::takeOut(*this, index);
  delete child;
}

void FunctionItemGroup::removeItem(FunctionItem* item) {
  if (item == nullptr) return;
  removeItem(item->getName());
}

void FunctionItemGroup::removeRangeItems(const std::string& first, const std::string& last) {
  FunctionItemIndex::settle(*this);
  const unsigned from = getItemIndex(first);
  const unsigned to = getItemIndex(last);
  if (from >= to) return;
  for (unsigned i = from; i < to; ++i) FunctionItemIndex::release(*this, *m_children[i]);
  for (unsigned i = from; i < to; ++i) delete m_children[i];
  m_children.erase(m_children.begin() + from, m_children.begin() + to);
}

YAV::VectorIterator<std::vector<FunctionItem*>> FunctionItemGroup::getFunctionItemIterator() {
  FunctionItemIndex::settle(*this);
  return YAV::VectorIterator<std::vector<FunctionItem*>>(m_children.begin(), m_children.end());
}

FunctionItemManager* FunctionItemGroup::getFunctionItemManager() { return m_manager; }

unsigned FunctionItemGroup::getItemIndex(const std::string& name) {
  FunctionItemIndex::settle(*this);
  const std::size_t index = FunctionItemIndex::childIndex(*this, name);
  if (index >= m_children.size()) throwNotFound(name);
  return static_cast<unsigned>(index);
}

void FunctionItemGroup::genMenu(HMENU menu, FunctionItemGroup* group) {
  if (menu == nullptr || group == nullptr) return;
  FunctionItemIndex::settle(*group);
  for (FunctionItem* child : group->m_children) {
    switch (child->getType()) {
      case FIT_ITEM:
        if (!child->getState()) {
          AppendMenuA(menu, MF_STRING, child->getPosition() + detail::kCommandIdOffset, nameOf(child).c_str());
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
      case FIT_SEPARATOR: AppendMenuA(menu, MF_SEPARATOR, 0, nullptr); break;
      default: break;
    }
  }
}

}  // namespace KRO
