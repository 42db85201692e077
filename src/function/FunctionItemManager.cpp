/*
 * Owns a tree of function items and the popup menu built from it, and passes look-ups on to the
 * root group. The first getMenu() builds the menu and later calls return the same one, so changes
 * to the tree or to an item's state do not reach it until genMenu() runs again or
 * unRegisterFunctions() drops it. Positions come from _getNextMenuUINT(), and a menu command id is
 * a position plus kCommandIdOffset.
 */
#include "FunctionItemManager.h"

#include <memory>
#include <type_traits>

#include "Afx.h"
#include "FunctionItem.h"
#include "core/State.h"
#include "function/FunctionItemIndex.h"

namespace KRO {
namespace {

constexpr unsigned kTemplateMenuId = 1000;

// Destroys a popup that has not reached its manager yet.
struct PendingMenu {
  void operator()(std::remove_pointer_t<HMENU>* menu) const { DestroyMenu(menu); }
};

}  // namespace

FunctionItemManager::FunctionItemManager()
    : m_rootItem(new FunctionItemGroup(this)), m_lastPosition(-1), m_menu(nullptr) {}

FunctionItemManager::~FunctionItemManager() {
  delete m_rootItem;
  if (m_menu != nullptr) DestroyMenu(m_menu);
}

// The numbering is not reset: items added afterwards continue from m_lastPosition. With m_menu
// null, the next getMenu() builds a menu from the tree as it is then.
void FunctionItemManager::unRegisterFunctions() {
  m_rootItem->clear();
  if (m_menu != nullptr) DestroyMenu(m_menu);
  m_menu = nullptr;
}

HMENU FunctionItemManager::getHMenu() { return getMenu(); }

// m_lastPosition starts at -1, which is 0xFFFFFFFF as unsigned, so the first position handed out
// is 0.
unsigned FunctionItemManager::_getNextMenuUINT() {
  // Counted in unsigned arithmetic: past 2^31 - 1 the position goes on
  // upwards instead of overflowing the signed field.
  const unsigned next = static_cast<unsigned>(m_lastPosition) + 1u;
  m_lastPosition = static_cast<int>(next);
  return next;
}

// The old menu is destroyed first, so an early return leaves m_menu null and the next getMenu()
// tries again.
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
  // The tree was appended behind the template's own first entry, which is dropped only now.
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

// Takes a position or a command id: 10003 is looked up as position 10003 first and, if that gives
// no name, as position 3.
std::string FunctionItemManager::getItemName(unsigned id) {
  std::string name;
  if (FunctionItem* item = m_rootItem->getItem(id)) name = item->getName();
  if (name.empty()) {
    if (FunctionItem* item = m_rootItem->getItem(id - detail::kCommandIdOffset)) name = item->getName();
  }
  return name;
}

std::string FunctionItemManager::getItemDescription(unsigned id) {
  std::string description;
  if (FunctionItem* item = m_rootItem->getItem(id)) description = item->getDescription();
  if (description.empty()) {
    if (FunctionItem* item = m_rootItem->getItem(id - detail::kCommandIdOffset)) description = item->getDescription();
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
