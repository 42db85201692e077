#pragma once

#include <cstddef>

#include "KROPlatformExport.h"
#include "KROWin32.h"

/// How a module's menu resources become visible to LoadMenuA and
/// FindResourceExA. On Windows the resource compiler links them into the
/// module and nothing here is needed; the POSIX build turns each MENU block of
/// a module's resource script into a source file that registers it through
/// these functions when the module is loaded and unregisters it when the
/// module is unloaded (see cmake/KROResources.cmake).
namespace KROPlatform {

/// One entry of a menu template, in the order of the resource script: a
/// popup entry (MF_POPUP) is followed by its own entries, one level deeper.
/// Entries of level 0 are the entries of the menu bar.
struct MenuTemplateItem {
  int level;         ///< nesting depth: 0, or at most one more than the entry before
  UINT flags;        ///< MF_STRING, MF_POPUP or MF_SEPARATOR, plus MF_GRAYED, MF_DISABLED, MF_CHECKED,
                     ///< MF_MENUBREAK, MF_MENUBARBREAK, MF_HELP
  UINT id;           ///< command id of a string entry; ignored for popups and separators
  const char* text;  ///< entry text (bytes kept as they are); may be null only for a separator
};

/// Registers the menu resource `id` in `language` (a MAKELANGID value) of
/// `module`, copying `count` entries from `items`. Fails (false, nothing
/// registered) for a null module, for entries whose levels do not nest as
/// described at MenuTemplateItem, for unknown or contradictory flags, for a
/// null text of a non-separator, and when `module` already has that id in that
/// language. Windows: always false, modules carry their resources themselves.
KROPLATFORM_API bool registerMenuResource(HINSTANCE module, WORD id, WORD language, const MenuTemplateItem* items,
                                          std::size_t count);

/// Removes what registerMenuResource registered under the same three keys;
/// false if there was nothing. Menus already loaded from it stay valid.
/// Windows: always false.
KROPLATFORM_API bool unregisterMenuResource(HINSTANCE module, WORD id, WORD language);

}  // namespace KROPlatform
