// POSIX backend only: the stand-in for user32's menus and for the menu
// resources of loaded modules.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "KROResources.h"
#include "KROWin32.h"

namespace {

constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK | MF_MENUBARBREAK | MF_HELP;
constexpr UINT kKnownFlags = kStateFlags | MF_POPUP | MF_SEPARATOR;
constexpr UINT kNoItem = static_cast<UINT>(-1);

struct MenuEntry {
  UINT flags;
  UINT_PTR id;  // a popup entry carries its sub-menu's handle value here, as on Windows
  std::string text;
  HMENU subMenu;
};

struct Menu {
  std::vector<MenuEntry> entries;
};

struct TemplateEntry {
  int level;
  UINT flags;
  UINT id;
  std::string text;
};

struct MenuResource {
  std::uintptr_t serial;  // what FindResourceExA hands out: stable, never reused
  std::vector<TemplateEntry> entries;
};

// (module, id, language)
using ResourceKey = std::tuple<HINSTANCE, WORD, WORD>;

// All state of the stand-in menu services. Menus are found by handle value,
// never through a pointer in the handle, so that a stale handle is refused
// instead of followed; handle values count up and are never handed out twice.
struct MenuSystem {
  std::unordered_map<std::uintptr_t, Menu> menus;
  std::uintptr_t lastHandle = 0x10000;
  std::map<ResourceKey, MenuResource> resources;
  std::uintptr_t lastResourceSerial = 0;
};

MenuSystem& menuSystem() {
  static MenuSystem instance;
  return instance;
}

std::uintptr_t value(HMENU menu) { return reinterpret_cast<std::uintptr_t>(menu); }

// The menu of `menu`, or null with ERROR_INVALID_MENU_HANDLE. (Windows
// sets it wherever a call is given a handle that is no menu; wine sets it in
// IsMenu only.)
Menu* find(HMENU menu) {
  auto& menus = menuSystem().menus;
  const auto it = menus.find(value(menu));
  if (it != menus.end()) return &it->second;
  SetLastError(ERROR_INVALID_MENU_HANDLE);
  return nullptr;
}

HMENU newMenu() {
  auto& state = menuSystem();
  const std::uintptr_t handle = ++state.lastHandle;
  state.menus.emplace(handle, Menu{});
  return reinterpret_cast<HMENU>(handle);
}

// True when `candidate` is `root` or lies somewhere below it: appending it to
// `root` would make DestroyMenu and searches by command run in circles.
bool reaches(HMENU root, HMENU candidate) {
  if (root == candidate) return true;
  const Menu* menu = find(root);
  if (menu == nullptr) return false;
  for (const MenuEntry& entry : menu->entries) {
    if ((entry.flags & MF_POPUP) != 0 && reaches(entry.subMenu, candidate)) return true;
  }
  return false;
}

struct Location {
  Menu* menu = nullptr;
  std::size_t index = 0;
};

// Windows' lookup of an item: by position in `handle` itself, or by command
// id, depth first through the live sub-menus.
Location locate(HMENU handle, UINT item, UINT flags) {
  Menu* menu = find(handle);
  if (menu == nullptr) return {};
  if ((flags & MF_BYPOSITION) != 0) {
    if (item >= menu->entries.size()) return {};
    return {menu, item};
  }
  for (std::size_t i = 0; i < menu->entries.size(); ++i) {
    const MenuEntry& entry = menu->entries[i];
    if (static_cast<UINT>(entry.id) == item) return {menu, i};
    if ((entry.flags & MF_POPUP) != 0) {
      const Location below = locate(entry.subMenu, item, flags);
      if (below.menu != nullptr) return below;
    }
  }
  return {};
}

bool validFlags(UINT flags) {
  if ((flags & ~kKnownFlags) != 0) return false;
  return (flags & MF_POPUP) == 0 || (flags & MF_SEPARATOR) == 0;
}

// Null with Windows' reason when the module has no menus at all, none of
// that id, or none in that language.
const MenuResource* findResource(HINSTANCE module, WORD id, WORD language) {
  const auto& resources = menuSystem().resources;
  const auto first = resources.lower_bound(ResourceKey{module, 0, 0});
  if (first == resources.end() || std::get<0>(first->first) != module) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The neutral language asks for the resource in whatever language it has.
  const auto named = resources.lower_bound(ResourceKey{module, id, 0});
  if (named == resources.end() || std::get<0>(named->first) != module || std::get<1>(named->first) != id) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (language == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)) return &named->second;
  const auto it = resources.find(ResourceKey{module, id, language});
  if (it != resources.end()) return &it->second;
  SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
  return nullptr;
}

bool moduleHasResources(HINSTANCE module) {
  const auto& resources = menuSystem().resources;
  const auto first = resources.lower_bound(ResourceKey{module, 0, 0});
  return first != resources.end() && std::get<0>(first->first) == module;
}

}  // namespace

extern "C" {

HMENU CreateMenu(void) { return newMenu(); }

HMENU CreatePopupMenu(void) { return newMenu(); }

BOOL IsMenu(HMENU menu) { return find(menu) != nullptr ? TRUE : FALSE; }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR newItem) {
  // MF_BYPOSITION means nothing to an append; Windows ignores it too.
  flags &= ~static_cast<UINT>(MF_BYPOSITION);
  Menu* target = find(menu);
  if (target == nullptr || !validFlags(flags)) return FALSE;
  MenuEntry entry{flags, idNewItem, "", nullptr};
  if ((flags & MF_POPUP) != 0) {
    entry.subMenu = reinterpret_cast<HMENU>(idNewItem);
    if (find(entry.subMenu) == nullptr || reaches(entry.subMenu, menu)) return FALSE;
  }
  if ((flags & MF_SEPARATOR) == 0 && newItem != nullptr) entry.text = newItem;
  target->entries.push_back(std::move(entry));
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  const Location at = locate(menu, position, flags);
  if (at.menu == nullptr) return FALSE;
  at.menu->entries.erase(at.menu->entries.begin() + static_cast<std::ptrdiff_t>(at.index));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  const Location at = locate(menu, position, flags);
  if (at.menu == nullptr) return FALSE;
  const MenuEntry entry = at.menu->entries[at.index];
  at.menu->entries.erase(at.menu->entries.begin() + static_cast<std::ptrdiff_t>(at.index));
  if ((entry.flags & MF_POPUP) != 0) DestroyMenu(entry.subMenu);
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  auto& menus = menuSystem().menus;
  const auto it = menus.find(value(menu));
  if (it == menus.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // Taken out before the sub-menus go, so that a sub-menu reached twice is
  // simply refused the second time.
  const std::vector<MenuEntry> entries = std::move(it->second.entries);
  menus.erase(it);
  for (const MenuEntry& entry : entries) {
    if ((entry.flags & MF_POPUP) != 0) DestroyMenu(entry.subMenu);
  }
  return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
  const Menu* source = find(menu);
  if (source == nullptr || position < 0 || static_cast<std::size_t>(position) >= source->entries.size()) return nullptr;
  const MenuEntry& entry = source->entries[static_cast<std::size_t>(position)];
  if ((entry.flags & MF_POPUP) == 0 || find(entry.subMenu) == nullptr) return nullptr;
  return entry.subMenu;
}

int GetMenuItemCount(HMENU menu) {
  const Menu* source = find(menu);
  return source != nullptr ? static_cast<int>(source->entries.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  const Menu* source = find(menu);
  if (source == nullptr || position < 0 || static_cast<std::size_t>(position) >= source->entries.size()) return kNoItem;
  const MenuEntry& entry = source->entries[static_cast<std::size_t>(position)];
  if ((entry.flags & MF_POPUP) != 0) return kNoItem;
  return static_cast<UINT>(entry.id);
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int maxCount, UINT flags) {
  const Location at = locate(menu, item, flags);
  if (at.menu == nullptr) return 0;
  const std::string& text = at.menu->entries[at.index].text;
  if (buffer == nullptr || maxCount <= 0) return static_cast<int>(text.size());
  const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(maxCount) - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return static_cast<int>(copied);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  const Location at = locate(menu, item, flags);
  if (at.menu == nullptr) return kNoItem;
  const MenuEntry& entry = at.menu->entries[at.index];
  if ((entry.flags & MF_POPUP) == 0) return entry.flags;
  // Windows: the item's flags in the low byte, the sub-menu's item count
  // above, not cut to a byte (a count above 255 reaches the higher bits).
  const Menu* sub = find(entry.subMenu);
  const UINT count = sub != nullptr ? static_cast<UINT>(sub->entries.size()) : 0;
  return (count << 8) | (entry.flags & 0xFF);
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR menuName) {
  // Only numeric resource names: the generated registrations know no others.
  if (instance == nullptr || !IS_INTRESOURCE(menuName)) {
    SetLastError(instance == nullptr || !moduleHasResources(instance) ? ERROR_RESOURCE_DATA_NOT_FOUND
                                                                      : ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const MenuResource* resource = findResource(instance, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(menuName)),
                                              MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  if (resource == nullptr) return nullptr;
  const HMENU bar = newMenu();
  // open[n] is the menu that takes the entries of level n.
  std::vector<HMENU> open{bar};
  for (const TemplateEntry& entry : resource->entries) {
    open.resize(static_cast<std::size_t>(entry.level) + 1);
    if ((entry.flags & MF_POPUP) != 0) {
      const HMENU popup = newMenu();
      AppendMenuA(open.back(), entry.flags, reinterpret_cast<UINT_PTR>(popup), entry.text.c_str());
      open.push_back(popup);
    } else {
      AppendMenuA(open.back(), entry.flags, entry.id, entry.text.c_str());
    }
  }
  return bar;
}

HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
  if (module == nullptr || !moduleHasResources(module)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  if (type != RT_MENU) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const MenuResource* resource = findResource(module, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)), language);
  return resource != nullptr ? reinterpret_cast<HRSRC>(resource->serial) : nullptr;
}

// Counts the live menus only, unlike Windows, which counts windows too: the
// figure serves to find leaked menus, and windows come and go with the tests.
DWORD GetGuiResources(HANDLE process, DWORD flags) {
  if (process != GetCurrentProcess() || flags != GR_USEROBJECTS) return 0;
  return static_cast<DWORD>(menuSystem().menus.size());
}

}  // extern "C"

namespace KROPlatform {

bool registerMenuResource(HINSTANCE module, WORD id, WORD language, const MenuTemplateItem* items, std::size_t count) {
  if (module == nullptr || (items == nullptr && count > 0)) return false;
  MenuResource resource;
  resource.entries.reserve(count);
  int previousLevel = -1;
  bool previousIsPopup = true;  // level 0 may open the template
  for (std::size_t i = 0; i < count; ++i) {
    const MenuTemplateItem& item = items[i];
    const bool deeper = item.level > previousLevel;
    if (item.level < 0 || item.level > previousLevel + 1 || (deeper && !previousIsPopup)) return false;
    if (!validFlags(item.flags)) return false;
    const bool separator = (item.flags & MF_SEPARATOR) != 0;
    if (item.text == nullptr && !separator) return false;
    resource.entries.push_back({item.level, item.flags, separator || (item.flags & MF_POPUP) != 0 ? 0U : item.id,
                                item.text != nullptr && !separator ? item.text : ""});
    previousLevel = item.level;
    previousIsPopup = (item.flags & MF_POPUP) != 0;
  }
  auto& state = menuSystem();
  resource.serial = ++state.lastResourceSerial;
  return state.resources.emplace(ResourceKey{module, id, language}, std::move(resource)).second;
}

bool unregisterMenuResource(HINSTANCE module, WORD id, WORD language) {
  return menuSystem().resources.erase(ResourceKey{module, id, language}) > 0;
}

}  // namespace KROPlatform
