// The checks after every operation: each promise of the headers that is
// cheap to check, over every window, sub-frame, registry and plugin tree.
#include "Checks.h"

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "World.h"

namespace KROFuzz {

std::FILE* traceFile() {
  static std::FILE* const file = [] {
    const char* path = std::getenv("KRO_FUZZ_TRACE");
    return path != nullptr && *path != '\0' ? std::fopen(path, "a") : nullptr;
  }();
  return file;
}

[[noreturn]] void broken(const char* promise, const std::string& detail) {
  if (std::FILE* trace = traceFile()) std::fflush(trace);
  std::fprintf(stderr, "broken promise: %s%s%s\n", promise, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

void require(bool holds, const char* promise, const std::string& detail) {
  if (std::FILE* trace = traceFile()) std::fprintf(trace, "check %s\n", promise);
  if (!holds) broken(promise, detail);
}

void World::checkAll() {
  std::map<const CUIBase*, int> components;
  std::map<const CInputBase*, int> controllers;
  for (int i = 0; i < kWindows; ++i) {
    const Slot& slot = m_slots[i];
    SubFrame* frame = frameOf(slot.hWnd);
    const LONG proc = GetWindowLongA(slot.hWnd, GWL_WNDPROC);
    if (frame != nullptr) {
      require(proc == libraryProc, "a registered window carries the library's procedure");
      checkFrame(i, *frame, components, controllers);
    } else {
      require(proc == slot.ownProc, "a window that is not registered carries its own procedure");
    }
  }
  if (m_dispatcher != nullptr) {
    const HWND active = m_dispatcher->getActiveWnd();
    require(active == nullptr || frameOf(active) != nullptr, "the active window is registered or null");
    require(m_dispatcher->getActiveSubFrame() == frameOf(active), "getActiveSubFrame is the active window's sub-frame");
    require(m_dispatcher->getSubFrame(nullptr) == nullptr, "no sub-frame for a null window");
  }
  for (const auto& entry : m_uis) {
    const auto found = components.find(entry.second);
    const int listed = found != components.end() ? found->second : 0;
    require(listed <= 1, "a UI component is in at most one list");
    require((listed == 1) != (m_looseUIs.count(entry.first) != 0),
            "a live UI component is either in its window's list or its owner's", std::to_string(entry.first));
  }
  for (const auto& entry : m_inputs) {
    const auto found = controllers.find(entry.second);
    require(found != controllers.end() && found->second == 1, "a live controller belongs to exactly one sub-frame",
            std::to_string(entry.first) + (entry.second->madeByFactory ? ", made by a factory" : ""));
  }
  // The registries.
  InputCreator& creator = InputCreator::getSingleton();
  std::multiset<std::string> registeredNames;
  for (const auto& entry : creator.getFactoryList()) {
    bool ours = false;
    for (const auto& factory : m_factories) ours = ours || factory.get() == entry.second;
    require(ours, "every registered factory is alive");
    require(entry.first == entry.second->getGuid(), "a factory is registered under its GUID");
    registeredNames.insert(entry.second->getClassName());
  }
  const std::vector<std::string>& names = creator.getClassNameSet();
  require(std::multiset<std::string>(names.begin(), names.end()) == registeredNames,
          "the class-name set holds one name per registered factory");
  unsigned plugins = 0;
  for (auto it = m_registry->getFunctionPluginIterator(); it.hasMore(); it.next()) {
    require(ourPlugin(it.peekNextValue()), "the registry holds only plugins that were added");
    ++plugins;
  }
  require(plugins == m_registry->getNumFunctionPlugins(), "getNumFunctionPlugins counts the entries");
}

void World::checkFrame(int slot, SubFrame& frame, std::map<const CUIBase*, int>& components,
                       std::map<const CInputBase*, int>& controllers) {
  const HWND hWnd = m_slots[slot].hWnd;
  require(frame.getParentWnd() == hWnd, "a sub-frame names its window");
  std::set<const CUIBase*> seen;
  for (const CUIBase* ui : FramePeek::components(frame)) {
    require(seen.insert(ui).second, "a UI component is at most once in the list");
    bool live = false;
    for (const auto& entry : m_uis) {
      if (entry.second == ui) {
        live = true;
        require(entry.second->window() == hWnd, "a UI component is in its own window's list");
      }
    }
    require(live, "the list holds only live UI components");
    ++components[ui];
  }
  const auto& inputs = FramePeek::controllers(frame);
  CInputBase* active = FramePeek::activeController(frame);
  bool activeHeld = active == nullptr;
  for (const auto& entry : inputs) {
    bool live = false;
    for (const auto& mine : m_inputs) live = live || mine.second == entry.second;
    require(live, "the controller map holds only live controllers");
    require(entry.first == entry.second->getClassName(), "a controller is held under its class name");
    activeHeld = activeHeld || entry.second == active;
    ++controllers[entry.second];
  }
  require(activeHeld, "the active controller is one of the map's values");
  require(frame.GetActiveInput() == active && m_dispatcher->GetActiveInputCls(hWnd) == active,
          "GetActiveInput is the active controller");
  for (const char* name : kClassNames)
    require(frame.ExistInputBase(name) == (inputs.count(name) != 0) &&
                m_dispatcher->ExistInputBase(hWnd, name) == (inputs.count(name) != 0),
            "ExistInputBase tells whether the class is held");
  require(frame.isEnable() == m_dispatcher->isEnabledInputObj(hWnd), "isEnabledInputObj is the sub-frame's flag");
  std::vector<unsigned long> ids{42};
  const long length = frame.getAllState(ids);
  require(length == static_cast<long>(ids.size()) && ids.size() == frame.getNumFrameStates() + 1u && ids[0] == 42,
          "getAllState appends one id per state and gives the length");
  for (std::size_t i = 1; i < ids.size(); ++i) {
    require(i == 1 || ids[i - 1] < ids[i], "getAllState gives the ids in ascending order");
    const _KRO_FRAME_STATE_INFO* info = frame.getFrameStateInfo(ids[i]);
    require(info != nullptr && (info->plugin == nullptr || ourPlugin(info->plugin)),
            "a state's plugin is a live plugin");
  }
  const auto& saved = FramePeek::saved(frame);
  require(saved.size() <= 1, "the edit-state stack holds at most one record");
  require(frame.topEditStateInfo() == (saved.empty() ? nullptr : saved.back()), "topEditStateInfo is the saved record");
  if (!saved.empty())
    require(saved.back()->plugin == nullptr || ourPlugin(saved.back()->plugin), "the saved plugin is live");
  FunctionPluginBase* plugin = frame.getActiveFunctionPlugin();
  require(plugin == nullptr || ourPlugin(plugin), "the active function plugin is a live plugin");
  require(m_viewports.count(frame.getFrameViewport()) != 0 || frame.getFrameViewport() == nullptr,
          "a sub-frame shows one of the host's viewports");
}

void World::checkTree(FuzzPlugin& plugin) {
  const std::vector<FunctionItem*> items = itemsOf(plugin);
  std::set<unsigned> positions;
  for (FunctionItemGroup* group : groupsOf(plugin)) {
    require(group->getFunctionItemManager() == &plugin, "every group of a tree has the tree's manager");
    require((*group)[group->size()] == nullptr, "operator[] past the end gives null");
  }
  for (FunctionItem* item : items) {
    require((item->getType() == KRO::FIT_GROUP) == (dynamic_cast<FunctionItemGroup*>(item) != nullptr),
            "FIT_GROUP marks group objects and nothing else");
    const unsigned position = item->getPosition();
    require(positions.insert(position).second, "no two items share a position");
    require(static_cast<int>(position) <= plugin.lastPosition(), "positions come from the manager");
  }
  for (FunctionItem* item : items) {
    const unsigned position = item->getPosition();
    require(plugin.getRootItem()->getItem(position) == item, "getItem(position) finds the item at any depth");
    FunctionItem* firstNamed = nullptr;
    for (FunctionItem* candidate : items)
      if (firstNamed == nullptr && candidate->getName() == item->getName()) firstNamed = candidate;
    require(plugin.getItem(item->getName()) == firstNamed, "getItem(name) finds the first item in pre-order");
    std::string expected = item->getName();
    if (expected.empty()) {
      FunctionItem* byCommand = plugin.getRootItem()->getItem(position - 10000u);
      if (byCommand != nullptr) expected = byCommand->getName();
    }
    require(plugin.getItemName(position) == expected, "getItemName of a position names its item");
    if (position + 10000u > position && plugin.getRootItem()->getItem(position + 10000u) == nullptr)
      require(plugin.getItemName(position + 10000u) == item->getName(), "getItemName of a command id names its item");
    require(plugin.getItemFunctionType(position) == item->getFunctionType(), "getItemFunctionType reads the item");
  }
}

// The menu a manager generated holds one entry per child that has one, in
// the children's order, nested as the groups are.
void World::checkMenu(HMENU menu, FunctionItemGroup* group, int depth) {
  require(depth < 64 && menu != nullptr && IsMenu(menu), "a generated (sub-)menu is a menu");
  int entry = 0;
  for (unsigned i = 0; i < group->size(); ++i) {
    FunctionItem* child = (*group)[i];
    switch (child->getType()) {
      case KRO::FIT_ITEM: {
        if (child->getState()) break;
        require(GetMenuItemID(menu, entry) == child->getPosition() + 10000u,
                "an item's entry carries position + 10000");
        char text[64] = {};
        GetMenuStringA(menu, static_cast<UINT>(entry), text, sizeof text, MF_BYPOSITION);
        require(child->getName() == text, "an item's entry shows its name");
        ++entry;
        break;
      }
      case KRO::FIT_GROUP: {
        require(GetMenuItemID(menu, entry) == static_cast<UINT>(-1), "a group's entry is a popup");
        checkMenu(GetSubMenu(menu, entry), static_cast<FunctionItemGroup*>(child), depth + 1);
        ++entry;
        break;
      }
      case KRO::FIT_SEPARATOR:
        require((GetMenuState(menu, static_cast<UINT>(entry), MF_BYPOSITION) & MF_SEPARATOR) != 0,
                "a separator's entry is a separator");
        ++entry;
        break;
      default: break;
    }
  }
  require(GetMenuItemCount(menu) == entry, "the menu has exactly the children's entries (no placeholder)");
}

}  // namespace KROFuzz
