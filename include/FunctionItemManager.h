#pragma once

/// \file
/// FunctionItemManager: a plugin's command tree and the popup menu made from
/// it.

#include <string>

#include "FunctionItem.h"
#include "KROExport.h"
#include "KROWin32.h"

namespace KRO {

/// The commands of a plugin: a tree of function items under a root group, the
/// positions of its items, and the popup menu generated from it. An item's
/// menu command id is its position + 10000; getItemName() and
/// getItemDescription() accept either. The tree edits of FunctionItemGroup pass
/// their exceptions through unchanged; nothing else here throws.
class KRO_EXPORT FunctionItemManager {
public:
  /// An empty root group managed by this manager, last position -1, no menu.
  FunctionItemManager();
  /// Deletes the tree and destroys the menu.
  virtual ~FunctionItemManager();

  FunctionItemManager(const FunctionItemManager&) = delete;  // owns its tree and its menu
  FunctionItemManager& operator=(const FunctionItemManager&) = delete;

  /// Runs the item named `name`; the two numbers come from the caller.
  virtual void executeFunction(const std::string& name, unsigned wParam, long lParam) = 0;
  /// Builds the item tree under getRootItem().
  virtual void registerFunctions() = 0;
  /// Deletes every item and destroys the menu. Positions go on from where they
  /// were: items created afterwards are numbered after the earlier ones.
  virtual void unRegisterFunctions();
  /// The popup menu, generated on the first call (getMenu()); the same handle
  /// until unRegisterFunctions() or genMenu() replaces it. Owned by the
  /// manager: callers must not destroy it. Null while the template cannot be
  /// loaded; the next call tries again.
  virtual HMENU getHMenu();
  /// Hands out the next position: the last one plus 1, starting at 0, never
  /// reset and never reused. Every item of the tree is numbered through this
  /// call, so a subclass may override it to number items its own way.
  virtual unsigned _getNextMenuUINT();

protected:
  /// Rebuilds the menu under the library's module state, whichever caller's
  /// state was current, and restores that state on every exit: destroys the
  /// old menu, loads template 1000 (a bar whose first popup holds the
  /// placeholder "Dummy") from the current module state's resource module,
  /// fills the popup from the tree and removes the placeholder. The bar itself
  /// is destroyed once the popup is detached from it. Without the template or
  /// its popup the menu stays null.
  virtual void genMenu();
  /// The menu; while it is null, first calls the virtual genMenu() under the
  /// library's module state. May still return null.
  HMENU getMenu();

public:
  /// The root group of the tree, owned by the manager; never null.
  FunctionItemGroup* getRootItem();
  /// The root group's name search: the whole tree, pre-order, null if absent.
  FunctionItem* getItem(const std::string& name);
  /// The value shared by all managers (mNumMaxItems).
  static unsigned getNumMaxItems();
  /// Sets the value shared by all managers. Kept for users: the library applies
  /// no limit anywhere.
  void setNumMaxItems(unsigned count);
  /// The name of the item whose position is `id`, else (if that gives an empty
  /// name) of the item whose position is `id` - 10000 (unsigned 32-bit
  /// arithmetic), else "".
  std::string getItemName(unsigned id);
  /// As getItemName(), for the description.
  std::string getItemDescription(unsigned id);
  /// The function type of the item at position `position` (not a command
  /// id), or "".
  std::string getItemFunctionType(unsigned position);
  /// Inverts the state flag of the item at position `position` (not a command
  /// id), if there is one. The menu shows it when it is next generated.
  void switchItemState(unsigned position);

  /// Shared by all managers; initially 100.
  static unsigned mNumMaxItems;

protected:
  FunctionItemGroup* m_rootItem;  ///< getRootItem()
  int m_lastPosition;             ///< the last position handed out, -1 before the first
  HMENU m_menu;                   ///< the menu of getHMenu(), null until generated
};

}  // namespace KRO
