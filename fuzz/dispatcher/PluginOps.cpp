// The dispatcher fuzzer's operations on the function plugins: running their
// functions, their menus, their registration, and the programs the plugins
// and listeners run when called back. The plugins' tree edits are in
// TreeEdits.cpp.
#include <string>
#include <vector>

#include "World.h"

namespace KROFuzz {

void World::opExecute(Reader& in) {
  const std::uint8_t form = in.byte();
  FuzzPlugin* plugin = pickPlugin(in.byte());
  const std::string handle = kHandles[in.byte() % countOf(kHandles)];
  const unsigned itemId = pickItemId(*plugin, in);
  const unsigned wParam = in.word();
  const long lParam = static_cast<long>(static_cast<std::int32_t>(in.word()));
  const std::string key = (form & 1) != 0 ? plugin->getHandle() : handle;
  FunctionPluginBase* runs = m_registry->getFunctionPlugin(key);
  SubFrame* frame = m_dispatcher != nullptr ? m_dispatcher->getActiveSubFrame() : nullptr;
  const bool editState = frame != nullptr && frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT) != nullptr;
  const std::string name = runs != nullptr ? runs->getItemName(itemId) : std::string();
  const unsigned long executions = m_executions;
  const unsigned long reactions = m_reactions;
  long result = 0;
  try {
    result = (form & 2) != 0 && (form & 1) != 0 ? m_registry->executePluginFunc(plugin, itemId, wParam, lParam)
             : (form & 1) != 0 ? m_registry->executePluginFunc(plugin->getHandle(), itemId, wParam, lParam)
                               : m_registry->executePluginFunc(handle, itemId, wParam, lParam);
  } catch (const FuzzError&) {
    require(runs != nullptr, "only a function that runs throws");
    throw;
  }
  require(result == (runs != nullptr ? 1 : 0), "executePluginFunc gives 1 exactly for a registered handle");
  if (runs == nullptr) {
    require(m_executions == executions, "executePluginFunc of an unregistered handle runs nothing");
    return;
  }
  if (m_reactions != reactions) return;
  const bool ran = frame == nullptr || editState;
  require(m_executions == executions + (ran ? 1 : 0),
          "executePluginFunc runs the function once, through the view if one is active");
  if (ran)
    require(m_lastExec.plugin == runs && m_lastExec.name == name && m_lastExec.wParam == wParam &&
                m_lastExec.lParam == lParam,
            "executeFunction gets the item's name and the two numbers");
  if (frame != nullptr && editState) {
    const _KRO_FRAME_STATE_INFO* edit = frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT);
    require(edit->plugin == runs && edit->itemId == itemId && edit->wParam == wParam && edit->lParam == lParam &&
                edit->stateName.empty() && edit->extraText.empty(),
            "the user edit state names the plugin, the item and the numbers");
    require(frame->getFrameState() == KRO::FRAME_STATE_EDIT && frame->getActiveFunctionPlugin() == runs,
            "executePluginFunc enters state 261 with the plugin active");
  }
}

void World::opMenu(Reader& in) {
  FuzzPlugin& plugin = *pickPlugin(in.byte());
  const std::uint8_t kind = in.byte();
  const HMENU before = plugin.menuField();
  switch (kind % 2) {
    case 0: {
      const HMENU menu = plugin.getHMenu();
      if (before != nullptr) {
        require(menu == before, "getHMenu gives the same menu until it is rebuilt");
      } else {
        require(menu != nullptr && menu == plugin.menuField(), "getHMenu generates the menu on first use");
        checkMenu(menu, plugin.getRootItem(), 0);
      }
      require(plugin.getHMenu() == menu, "a second getHMenu gives the same handle");
      break;
    }
    default:
      plugin.regenerate();
      if (before != nullptr) require(!IsMenu(before), "regenerating destroys the old menu");
      require(plugin.menuField() != nullptr, "the menu is generated from the template");
      checkMenu(plugin.menuField(), plugin.getRootItem(), 0);
      break;
  }
}

void World::opRegistry(Reader& in) {
  const std::uint8_t kind = in.byte();
  FuzzPlugin& plugin = *pickPlugin(in.byte());
  const std::string handle = kHandles[in.byte() % countOf(kHandles)];
  switch (kind % 4) {
    case 0: {
      const std::string key = plugin.getHandle();
      FunctionPluginBase* before = m_registry->getFunctionPlugin(key);
      const unsigned long adds = m_pluginAdds;
      const unsigned long reactions = m_reactions;
      m_addingHandles.push_back(key);
      struct Pop {
        std::vector<std::string>& handles;
        ~Pop() { handles.pop_back(); }
      } pop{m_addingHandles};
      bool threw = true;
      try {
        require(m_registry->addFunctionPlugin(&plugin) == 1, "addFunctionPlugin gives 1");
        threw = false;
      } catch (const YAV::Exception& e) {
        require(e.getNumber() == YAV::Exception::ERR_DUPLICATE_ITEM, "a second registration's duplicate throws 6");
      } catch (const FuzzError&) {
        // registerFunctions' own error passes to the caller.
      }
      checkTree(plugin);
      if (m_reactions != reactions) break;
      require(m_pluginAdds == adds + (key == kLoginHandle ? 0 : 1),
              "addFunctionPlugin posts MSG_FUNCTION_PLUGIN_ADDED, except for the login plugin");
      require(m_registry->getFunctionPlugin(plugin.getHandle()) == (threw ? before : &plugin),
              "a plugin is stored under its handle, unless registerFunctions threw");
      break;
    }
    case 1:
      if ((kind & 4) != 0)
        m_registry->removeFunctionPlugin(&plugin);
      else
        m_registry->removeFunctionPlugin(plugin.getHandle());
      require(m_registry->getFunctionPlugin(plugin.getHandle()) == nullptr, "removeFunctionPlugin forgets the handle");
      break;
    case 2: plugin.setHandle(handle); break;
    default:
      m_registry->removeFunctionPlugin(static_cast<FunctionPluginBase*>(nullptr));
      require(m_registry->addFunctionPlugin(nullptr) == 0, "addFunctionPlugin(null) gives 0");
      require(m_registry->executePluginFunc(static_cast<FunctionPluginBase*>(nullptr), 0, 0, 0) == 0,
              "executePluginFunc(null) gives 0");
      break;
  }
}

void World::opScript(Reader& in) {
  const std::uint8_t target = in.byte();
  const std::uint8_t answer = in.byte();
  const std::uint8_t filter = in.byte();
  const std::uint8_t build = in.byte();
  Reaction reaction = readReaction(in);
  switch (target % 6) {
    case 0:
    case 1:
    case 2: {
      FuzzPlugin& plugin = *m_plugins[target % 6];
      plugin.reaction = std::move(reaction);
      plugin.answer = kPluginAnswers[answer % countOf(kPluginAnswers)];
      plugin.answerMessage = filter < countOf(kMessages) ? kMessages[filter] : 0;
      plugin.buildMode = build % 3;
      break;
    }
    case 3: m_listenerReaction = std::move(reaction); break;
    case 4: m_boxReaction = std::move(reaction); break;
    default: m_observerReaction = std::move(reaction); break;
  }
}

}  // namespace KROFuzz
