#include "PluginHoldings.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "FunctionPluginManager.h"
#include "InputBase.h"
#include "InputFactory.h"
#include "KROReport.h"
#include "PluginBase.h"
#include "SubDLLThreadManager.h"
#include "SubFrame.h"
#include "UIBase.h"
#include "YAVDynLib.h"
#include "object/ObjectWatch.h"
#include "view/WindowRegistry.h"

namespace KRO::detail {
namespace {

constexpr char kUIComponent[] = "UI component";
constexpr char kController[] = "input controller";
constexpr char kPlugin[] = "function plugin";
constexpr char kThread[] = "thread object";
constexpr char kFactory[] = "input factory";

// The objects that sweeps took out, kept where leak checkers find them: the
// library leaks them on purpose, since their code goes with their library
// and nothing may run their destructors any more. Allocated by the first
// sweep that finds one and never freed, so that it outlives the library's
// own static objects.
std::vector<const void*>* abandoned = nullptr;

std::string addressText(const void* address) {
  char text[2 + 2 * sizeof(void*) + 1];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  return text;
}

// The class name, read without the virtual call (a plug-in may override
// getClassName()); the handle when there is none.
std::string nameOf(const Object& object) {
  const std::string& className = object.Object::getClassName();
  if (!className.empty()) return className;
  if (!object.getHandle().empty()) return object.getHandle();
  return "at " + addressText(&object);
}

// One object of the library being unloaded, with every place that held it.
struct Leftover {
  const void* object;
  const Object* asObject;  // null for thread objects and factories
  const char* kind;
  std::string name;
  std::vector<std::string> places;
};

}  // namespace

class Sweep {
public:
  explicit Sweep(const YAV::DynLib& library) : m_library(library) {}

  // Whether the code of the polymorphic object at `object` is the library's:
  // on the C++ ABI of both targets its first word points into the virtual
  // table of its class, which the module of the class's code holds.
  bool codeIn(const void* object) const {
    const void* table = nullptr;
    std::memcpy(&table, object, sizeof table);
    return m_library.contains(table);
  }
  // Whether `object` is static data of the library, destroyed by its unload.
  bool staticOf(const void* object) const { return m_library.contains(object); }
  // An object of the library's code that nothing will take out: one that is
  // the library's static data leaves by its own destructor as the library
  // unloads, when its class's destructor unregisters it.
  bool leftBehind(const void* object) const { return codeIn(object) && !staticOf(object); }

  void note(const void* object, const Object* asObject, const char* kind, std::string name, std::string place) {
    for (Leftover& known : m_found) {
      if (known.object == object) {
        known.places.push_back(std::move(place));
        return;
      }
    }
    m_found.push_back(Leftover{object, asObject, kind, std::move(name), {std::move(place)}});
  }
  void note(const Object& object, const char* kind, std::string place) {
    note(&object, &object, kind, nameOf(object), std::move(place));
  }

  // Keeps the objects reachable and tells the callers further up the stack
  // that watch one of them that it is gone: its code will be.
  void abandon() {
    if (m_found.empty()) return;
    if (abandoned == nullptr) abandoned = new std::vector<const void*>;
    for (const Leftover& leftover : m_found) {
      abandoned->push_back(leftover.object);
      if (leftover.asObject != nullptr) ObjectWatch::objectGone(leftover.asObject);
    }
  }

  void report() const {
    for (const Leftover& leftover : m_found) {
      std::string places;
      for (const std::string& place : leftover.places) places += (places.empty() ? "" : ", ") + place;
      try {
        Report::log(std::string("Warning: ") + leftover.kind + " " + leftover.name + " of library " +
                    m_library.libraryName() + " is still held by " + places +
                    "; it is taken out without being called as the library is unloaded, and left undeleted");
      } catch (...) {
        // A log listener that throws loses this line, not the next ones.
      }
    }
  }

private:
  const YAV::DynLib& m_library;
  std::vector<Leftover> m_found;
};

void PluginHoldings::withdrawFromViews(const FunctionPluginBase* plugin) noexcept {
  if (plugin == nullptr) return;
  for (auto& entry : windowRegistry()) clearPlugin(*entry.second.subFrame, plugin);
}

void PluginHoldings::forget(const FunctionPluginBase& plugin) noexcept {
  if (FunctionPluginManager* registry = FunctionPluginManager::getSingletonPtr()) {
    auto& plugins = registry->m_pluginMap;
    for (auto it = plugins.begin(); it != plugins.end();) it = it->second == &plugin ? plugins.erase(it) : std::next(it);
  }
  withdrawFromViews(&plugin);
}

void PluginHoldings::clearPlugin(SubFrame& frame, const FunctionPluginBase* plugin) noexcept {
  if (frame.m_activeFunctionPlugin == plugin) frame.m_activeFunctionPlugin = nullptr;
  for (auto& state : frame.m_frameStates)
    if (state.second->plugin == plugin) state.second->plugin = nullptr;
  for (_KRO_FRAME_STATE_INFO* saved : frame.m_editStateStack)
    if (saved != nullptr && saved->plugin == plugin) saved->plugin = nullptr;
}

void PluginHoldings::releaseLeftovers(const YAV::DynLib& library) noexcept {
  // Everything is taken out first, with no call out of the library; only
  // then are the lines logged, since log listeners are host and plug-in code
  // that may change what is held.
  try {
    Sweep sweep(library);
    for (auto& entry : windowRegistry()) sweepView(*entry.second.subFrame, sweep);
    if (FunctionPluginManager* registry = FunctionPluginManager::getSingletonPtr()) sweepRegistry(*registry, sweep);
    if (SubDLLThreadManager* threads = SubDLLThreadManager::getSingletonPtr()) sweepThreads(*threads, sweep);
    // The template's accessor: a sweep creates no registry.
    if (InputCreator* creator = YAV::Singleton<InputCreator>::getSingletonPtr()) {
      std::vector<std::string> guids;
      for (const auto& entry : creator->getFactoryList()) {
        if (!sweep.leftBehind(entry.second)) continue;
        guids.push_back(entry.first);
        sweep.note(entry.second, nullptr, kFactory, entry.second->getClassName(),
                   "the input creator's factories (GUID " + entry.first + ")");
      }
      for (const std::string& guid : guids) creator->removeFactory(guid);
    }
    sweep.abandon();
    sweep.report();
  } catch (...) {
    // Out of memory: what was taken out stays out, and the library is
    // unloaded all the same.
  }
}

void PluginHoldings::sweepView(SubFrame& frame, Sweep& sweep) {
  std::string view;  // named once something is found
  const auto of = [&frame, &view](const std::string& what) {
    if (view.empty()) view = "view " + addressText(frame.m_hParentWnd) + " (sub-frame \"" + frame.getName() + "\")";
    return what + " of " + view;
  };
  auto& components = frame.m_uiList;
  for (std::size_t i = 0; i < components.size();) {
    CUIBase* ui = components[i];
    if (!sweep.leftBehind(ui)) {
      ++i;
      continue;
    }
    sweep.note(*ui, kUIComponent, of("the UI components"));
    components.erase(components.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // A static controller goes too: the sub-frame would delete it.
  bool activeTaken = false;
  for (auto it = frame.m_inputMap.begin(); it != frame.m_inputMap.end();) {
    CInputBase* input = it->second;
    if (!sweep.codeIn(input)) {
      ++it;
      continue;
    }
    const bool active = input == frame.m_activeInput;
    sweep.note(*input, kController, of(active ? "the input controllers (the active one)" : "the input controllers"));
    activeTaken = activeTaken || active;
    it = frame.m_inputMap.erase(it);
  }
  // As RemoveInputBase leaves it, without a call.
  if (activeTaken) frame.m_activeInput = frame.m_inputMap.empty() ? nullptr : frame.m_inputMap.begin()->second;

  if (FunctionPluginBase* plugin = frame.m_activeFunctionPlugin; plugin != nullptr && sweep.leftBehind(plugin)) {
    sweep.note(*plugin, kPlugin, of("the active function plugin"));
    frame.m_activeFunctionPlugin = nullptr;
  }
  for (auto& state : frame.m_frameStates) {
    FunctionPluginBase* plugin = state.second->plugin;
    if (plugin == nullptr || !sweep.leftBehind(plugin)) continue;
    sweep.note(*plugin, kPlugin, of("frame state " + std::to_string(state.first)));
    state.second->plugin = nullptr;
  }
  for (_KRO_FRAME_STATE_INFO* saved : frame.m_editStateStack) {
    if (saved == nullptr || saved->plugin == nullptr || !sweep.leftBehind(saved->plugin)) continue;
    sweep.note(*saved->plugin, kPlugin, of("the saved edit state"));
    saved->plugin = nullptr;
  }
}

void PluginHoldings::sweepRegistry(FunctionPluginManager& registry, Sweep& sweep) {
  auto& plugins = registry.m_pluginMap;
  for (auto it = plugins.begin(); it != plugins.end();) {
    if (!sweep.leftBehind(it->second)) {
      ++it;
      continue;
    }
    sweep.note(*it->second, kPlugin, "the function plugin registry (handle \"" + it->first + "\")");
    it = plugins.erase(it);
  }
}

// A thread object goes with its module state too: it would be called under
// a state that its library's unload destroys. The addresses are compared
// first, so that the thread object itself is read only when they tell
// nothing.
void PluginHoldings::sweepThreads(SubDLLThreadManager& threads, Sweep& sweep) {
  auto& table = threads.m_threadMap;
  for (auto it = table.begin(); it != table.end();) {
    const SubDLLThreadManager::ThreadRecord record = it->second;
    if (!sweep.staticOf(record.moduleState) && !sweep.staticOf(record.thread) && !sweep.codeIn(record.thread)) {
      ++it;
      continue;
    }
    sweep.note(record.thread, nullptr, kThread, "at " + addressText(record.thread),
               "the thread manager (module state " + addressText(record.moduleState) + ")");
    it = table.erase(it);
  }
}

}  // namespace KRO::detail
