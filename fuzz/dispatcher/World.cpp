#include "World.h"

#include <algorithm>

namespace KROFuzz {

// ---- World: plug-in reports

int World::react(Reaction& reaction, std::uint8_t site, unsigned message, Self self) {
  if (m_quiet || m_depth >= kMaxDepth || reaction.budget <= 0) return 0;
  if ((reaction.sites & site) == 0 && (reaction.throws & site) == 0) return 0;
  if (reaction.message != 0 && message != 0 && reaction.message != message) return 0;
  --reaction.budget;
  ++m_reactions;
  const bool throws = (reaction.throws & site) != 0;
  if ((reaction.sites & site) != 0) {
    // A copy: the object may be deleted by its own program.
    const std::vector<std::uint8_t> program = reaction.program;
    const Self outer = m_self;
    ++m_depth;
    m_self = self;
    struct Restore {
      World& world;
      Self outer;
      ~Restore() {
        --world.m_depth;
        world.m_self = outer;
      }
    } restore{*this, outer};
    Reader in(program.data(), program.size());
    while (!in.empty()) runOp(in);
  }
  return throws ? -1 : 1;
}

void World::forgetUI(unsigned id) {
  m_uis.erase(id);
  m_looseUIs.erase(id);
  if (m_self.kind == Self::UI && m_self.id == id) m_self = Self{};
}

void World::forgetInput(unsigned id) {
  m_inputs.erase(id);
  if (m_self.kind == Self::Input && m_self.id == id) m_self = Self{};
}

void World::adoptInput(FuzzInput* input) { m_inputs[input->id] = input; }

void World::adoptUI(FuzzUI* ui) { m_uis[ui->id] = ui; }

void World::noteContext(KRO_WORK_CONTEXT* context) {
  require(context != nullptr && context->reserved == 0, "a plugin handler gets a work context whose reserved is 0");
  if (context == m_routeContext) return;
  static KRO_WORK_CONTEXT* const first = context;
  require(context == first, "a plugin handler gets the one static work context, or _routeMessage's caller's");
}

void World::noteBegin(long viewport) {
  m_lastBegin = viewport;
  const auto* given = reinterpret_cast<const YAV::Viewport*>(static_cast<LONG_PTR>(viewport));
  require(m_viewports.count(given) != 0, "begin() gets the viewport of the view");
}

LRESULT World::ownAnswer(HWND hWnd) const {
  const int slot = slotOf(hWnd);
  return slot >= 0 ? kOwnAnswer + slot : kStrangerAnswer;
}

bool World::knownWindow(HWND hWnd) const {
  return slotOf(hWnd) >= 0 || std::find(m_staleWindows.begin(), m_staleWindows.end(), hWnd) != m_staleWindows.end();
}

bool World::ourPlugin(const FunctionPluginBase* plugin) const {
  for (const auto& ours : m_plugins)
    if (ours.get() == plugin) return true;
  return false;
}

int World::slotOf(HWND hWnd) const {
  for (int i = 0; i < kWindows; ++i)
    if (hWnd != nullptr && m_slots[i].hWnd == hWnd) return i;
  return -1;
}

// The observer's view of each road: every stage that answered is told with
// that answer, a consumed or swallowed message goes no further, and the
// previous procedure that gets a message is the window's own, with the
// message unchanged.
void World::onStep(const KRO::ViewRoadStep& step) {
  using Stage = KRO::ViewRoadStage;
  require(knownWindow(step.hWnd), "a road is told for a view window");
  const Step last = m_lastStep;
  switch (step.stage) {
    case Stage::UIComponent:
      require(step.position >= 1, "a UI component's position is 1-based");
      require(step.handler == m_lastUI && step.message == m_lastUIMessage && step.result == m_lastUIAnswer,
              "the UI component step tells the component asked and its answer");
      break;
    case Stage::InputController:
      require(step.handler == m_lastInput && step.result == m_lastInputAnswer,
              "the controller step tells the active controller and its answer");
      break;
    case Stage::FunctionPlugin:
      require(step.handler == m_lastPlugin && step.message == m_lastPluginMessage && step.result == m_lastPluginAnswer,
              "the plugin step tells the plugin asked and its answer");
      break;
    case Stage::WindowProcedure:
      require(m_own.hWnd == step.hWnd && m_own.message == step.message && m_own.wParam == step.wParam &&
                  m_own.lParam == step.lParam,
              "the previous procedure is the window's own and gets the message unchanged");
      require(step.result == m_own.result, "the window procedure step tells the previous procedure's answer");
      break;
    case Stage::Swallowed: require(step.result == 0, "a swallowed message is answered with 0"); break;
  }
  if (last.valid && last.step.hWnd == step.hWnd && last.step.message == step.message) {
    if (last.step.stage == Stage::FunctionPlugin)
      require(step.stage == (last.step.result == 1 ? Stage::WindowProcedure : Stage::Swallowed),
              "a plugin's 1 lets the message on to the previous procedure, anything else swallows it");
    if (last.step.stage == Stage::UIComponent && last.step.result > 0)
      require(step.stage == Stage::WindowProcedure, "a consumed message goes straight to the previous procedure");
  }
  if (step.stage == Stage::Swallowed && last.valid)
    require(last.step.stage == Stage::FunctionPlugin && last.step.result != 1 && last.step.hWnd == step.hWnd,
            "only a plugin's answer other than 1 swallows a message");
  // Roads that the observer's own program runs are others: their steps do
  // not follow this one.
  m_lastStep = Step{};
  const unsigned long before = m_reactions;
  try {
    react(m_observerReaction, kAtNotify, step.message, Self{});
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
    // The observer lets nothing out.
  }
  m_lastStep = m_reactions == before ? Step{true, step} : Step{};
}

void World::onBox(const std::string& text, const std::string& caption, UINT type) {
  require(caption == "\xCC\xE1\xCA\xBE", "a notice has the caption 提示");
  require((type & 0xF) == MB_OK, "a notice has only an OK button");
  ++m_boxes;
  m_lastBoxText = text;
  // A modal box pumps messages: plug-in code may run meanwhile.
  try {
    react(m_boxReaction, kAtNotify, 0, Self{});
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
    // The box lets nothing out.
  }
}

void World::onViewActivated(WPARAM wParam, LPARAM lParam) {
  require(wParam == 0 && lParam == 0, "MSG_VIEW_ACTIVATED carries 0 and 0");
  ++m_activations;
  const std::uint8_t thrown = m_listenerReaction.throwKind;
  if (react(m_listenerReaction, kAtNotify, 0, Self{}) < 0) throwKind(thrown);
}

void World::onPluginAdded(WPARAM wParam, LPARAM lParam) {
  require(lParam == 0, "MSG_FUNCTION_PLUGIN_ADDED carries 0 as lParam");
  require(!m_addingHandles.empty(), "MSG_FUNCTION_PLUGIN_ADDED is posted only by addFunctionPlugin");
  const auto* handle = reinterpret_cast<const std::string*>(wParam);
  require(handle != nullptr && *handle == m_addingHandles.back(),
          "MSG_FUNCTION_PLUGIN_ADDED carries the address of the plugin's handle");
  require(*handle != kLoginHandle, "the login plugin is added without MSG_FUNCTION_PLUGIN_ADDED");
  ++m_pluginAdds;
  const std::uint8_t thrown = m_listenerReaction.throwKind;
  if (react(m_listenerReaction, kAtNotify, 0, Self{}) < 0) throwKind(thrown);
}

// ---- World: life

World::World(Reader& input) : m_input(input) {
  currentWorld = this;
  m_registry = std::make_unique<FunctionPluginManager>();
  m_dispatcher = new WindowMsgDispatcher();
  m_listener = std::make_unique<FuzzListener>();
  for (int i = 0; i < kWindows; ++i) newWindow(i, /*hostSubclass=*/(input.byte() & 1) != 0);
  for (int i = 0; i < kPlugins; ++i) {
    m_plugins[i] = std::make_unique<FuzzPlugin>(i);
    m_addingHandles.push_back(m_plugins[i]->getHandle());
    require(m_registry->addFunctionPlugin(m_plugins[i].get()) == 1, "addFunctionPlugin takes a plugin");
    m_addingHandles.pop_back();
  }
  m_observing = (input.byte() & 1) == 0;
  KRO::setViewRoadObserver(m_observing ? &roadObserver : nullptr, nullptr);
  m_quiet = false;
}

void World::newWindow(int slot, bool hostSubclass) {
  Slot& s = m_slots[slot];
  s.hWnd = CreateWindowExA(0, kWindowClass, "view", WS_OVERLAPPEDWINDOW, 0, 0, 320 + 16 * slot, 240, nullptr, nullptr,
                           nullptr, nullptr);
  require(s.hWnd != nullptr, "a stand-in window is created");
  if (hostSubclass) SetWindowLongA(s.hWnd, GWL_WNDPROC, asLong(&hostProc));
  s.ownProc = GetWindowLongA(s.hWnd, GWL_WNDPROC);
  const HWND other = m_slots[(slot + 1) % kWindows].hWnd;
  s.scene = std::make_unique<Scene>(s.hWnd, other != nullptr ? other : reinterpret_cast<HWND>(0x7777));
  m_viewports.insert(&s.scene->full);
  m_viewports.insert(&s.scene->cameraOnly);
  m_viewports.insert(&s.scene->targetOnly);
  m_viewports.insert(&s.scene->foreign);
}

World::~World() {
  m_quiet = true;
  KRO::setViewRoadObserver(nullptr, nullptr);
  if (m_dispatcher != nullptr) {
    m_dispatcher->removeAllWnds();
    for (const Slot& slot : m_slots)
      require(m_dispatcher->getSubFrame(slot.hWnd) == nullptr, "removeAllWnds leaves no window registered");
    delete m_dispatcher;
    m_dispatcher = nullptr;
  }
  for (const Slot& slot : m_slots)
    require(GetWindowLongA(slot.hWnd, GWL_WNDPROC) == slot.ownProc, "a removed window has its own procedure back");
  while (!m_looseUIs.empty()) delete m_uis.at(*m_looseUIs.begin());
  require(m_uis.empty(), "every UI component is deleted by its sub-frame or its owner");
  require(m_inputs.empty(), "every input controller is deleted by its sub-frame or its owner");
  for (auto& factory : m_factories) factory.reset();
  require(
      InputCreator::getSingleton().getFactoryList().empty() && InputCreator::getSingleton().getClassNameSet().empty(),
      "deleted factories leave no registration");
  for (auto& plugin : m_plugins) m_registry->removeFunctionPlugin(plugin->getHandle());
  m_registry.reset();
  for (auto& plugin : m_plugins) plugin.reset();
  m_listener.reset();
  for (Slot& slot : m_slots) {
    DestroyWindow(slot.hWnd);
    slot.scene.reset();
  }
  currentWorld = nullptr;
}

void World::run() {
  for (int ops = 0; ops < kMaxOps && !m_input.empty(); ++ops) {
    try {
      runOp(m_input);
    } catch (const FuzzError&) {
      // A plugin function's own error, passed to the host as documented.
    }
    // Deleting one may hand on others (its destructor's program).
    while (!m_pendingInputs.empty()) {
      const unsigned id = *m_pendingInputs.begin();
      m_pendingInputs.erase(m_pendingInputs.begin());
      settleInput(id);
    }
    checkAll();
  }
}

// ---- World: picking

HWND World::pickWindow(std::uint8_t code) {
  if (code < 0xF0) return m_slots[code % kWindows].hWnd;
  switch (code) {
    case 0xF0: return nullptr;
    case 0xF1: return reinterpret_cast<HWND>(0x7777);
    default: return m_staleWindows.empty() ? nullptr : m_staleWindows[code % m_staleWindows.size()];
  }
}

YAV::Viewport* World::pickViewport(int slot, std::uint8_t code) {
  Scene& scene = *m_slots[(code & 0x10) != 0 ? (slot + 1) % kWindows : slot].scene;
  switch (code % 6) {
    case 0:
    case 1: return &scene.full;
    case 2: return &scene.cameraOnly;
    case 3: return &scene.targetOnly;
    case 4: return &scene.foreign;
    default: return nullptr;
  }
}

FuzzUI* World::pickUI(std::uint8_t code) {
  if (code == 0xFF) {
    if (m_self.kind == Self::UI) {
      const auto found = m_uis.find(m_self.id);
      if (found != m_uis.end()) return found->second;
    }
    return nullptr;
  }
  if (m_uis.empty()) return nullptr;
  auto it = m_uis.begin();
  std::advance(it, code % m_uis.size());
  return it->second;
}

FuzzPlugin* World::pickPlugin(std::uint8_t code) {
  if (code == 0xFF && m_self.kind == Self::Plugin) return m_plugins[m_self.id].get();
  return m_plugins[code % kPlugins].get();
}

FunctionPluginBase* World::pickPluginOrNull(std::uint8_t code) {
  return code % (kPlugins + 1) == kPlugins ? nullptr : pickPlugin(code);
}

std::vector<FunctionItem*> itemsOf(FuzzPlugin& plugin) {
  std::vector<FunctionItem*> items;
  std::vector<FunctionItemGroup*> pending{plugin.getRootItem()};
  // Pre-order: a child, then its subtree, then its next sibling.
  struct Walk {
    static void run(FunctionItemGroup* group, std::vector<FunctionItem*>& out) {
      for (unsigned i = 0; i < group->size(); ++i) {
        FunctionItem* child = (*group)[i];
        out.push_back(child);
        if (child->getType() == KRO::FIT_GROUP) run(static_cast<FunctionItemGroup*>(child), out);
      }
    }
  };
  Walk::run(plugin.getRootItem(), items);
  return items;
}

std::vector<FunctionItemGroup*> groupsOf(FuzzPlugin& plugin) {
  std::vector<FunctionItemGroup*> groups{plugin.getRootItem()};
  for (FunctionItem* item : itemsOf(plugin))
    if (item->getType() == KRO::FIT_GROUP) groups.push_back(static_cast<FunctionItemGroup*>(item));
  return groups;
}

unsigned pickItemId(FuzzPlugin& plugin, Reader& in) {
  const std::uint8_t mode = in.byte();
  const std::vector<FunctionItem*> items = itemsOf(plugin);
  switch (mode % 5) {
    case 0:
    case 1:
      if (!items.empty()) return items[in.byte() % items.size()]->getPosition() + ((mode % 5) == 1 ? 10000u : 0u);
      return in.byte();
    case 2: return in.word();
    case 3: return KRO::FRAME_STATE_NO_ITEM;
    default: return 10000u + in.byte() % 8;
  }
}

_KRO_FRAME_STATE_INFO World::readRecord(Reader& in) {
  _KRO_FRAME_STATE_INFO record;
  record.plugin = pickPluginOrNull(in.byte());
  record.stateName = kItemNames[in.byte() % countOf(kItemNames)];
  record.itemId = pickItemId(*m_plugins[in.byte() % kPlugins], in);
  record.extraText = kItemNames[in.byte() % countOf(kItemNames)];
  record.wParam = in.word();
  record.lParam = static_cast<long>(static_cast<std::int32_t>(in.word()));
  return record;
}

bool World::storedAnywhere(const CInputBase* input) {
  for (const Slot& slot : m_slots) {
    if (SubFrame* frame = frameOf(slot.hWnd)) {
      for (const auto& entry : FramePeek::controllers(*frame))
        if (entry.second == input) return true;
    }
  }
  return false;
}

bool World::listedAnywhere(const CUIBase* ui) {
  for (const Slot& slot : m_slots) {
    if (SubFrame* frame = frameOf(slot.hWnd)) {
      const auto& list = FramePeek::components(*frame);
      if (std::find(list.begin(), list.end(), ui) != list.end()) return true;
    }
  }
  return false;
}

// A controller this program made and handed on is the sub-frame's if the
// sub-frame kept it, else still this program's, which deletes it. Inside
// plug-in code a sub-frame may be on its way out, no longer registered, and
// hold the controller until its destructor deletes it: the question waits
// until the top level, where no sub-frame is being deleted.
void World::settleInput(unsigned id) {
  if (m_depth > 0) {
    m_pendingInputs.insert(id);
    return;
  }
  const auto found = m_inputs.find(id);
  if (found == m_inputs.end()) return;
  if (!storedAnywhere(found->second)) delete found->second;
}

}  // namespace KROFuzz
