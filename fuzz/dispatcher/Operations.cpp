// The operations of the dispatcher fuzzer: one input byte picks one, the
// bytes after it its arguments; each checks the promises of what it called.
// The plugins' tree edits are in TreeEdits.cpp.
#include <algorithm>
#include <string>
#include <vector>

#include "World.h"

namespace KROFuzz {

// The order is the meaning of an operation's byte code: the committed
// corpus relies on it.
enum Op : std::uint8_t {
  kAddWnd,
  kRemoveWnd,
  kRemoveAllWnds,
  kNewUI,
  kDeleteUI,
  kRemoveUI,
  kAddUI,
  kRemoveAllUI,
  kAddInput,
  kRemoveInput,
  kRemoveAllInputs,
  kActivateInput,
  kEnableInput,
  kSend,
  kWindowCall,
  kSetFrameState,
  kAddFrameState,
  kDeleteAllStates,
  kBeginEnd,
  kEditStack,
  kSetEditInfo,
  kExecute,
  kSetPlugin,
  kSetActiveWnd,
  kInitilize,
  kTree,
  kMenu,
  kRegistry,
  kFactory,
  kCreateInput,
  kRoute,
  kObserver,
  kRecreateWindow,
  kScript,
  kDispatcher,
  kController,
  kSendAgain,  // the most common operation twice over
  kOpCount
};

void World::runOp(Reader& in) {
  const auto op = static_cast<Op>(in.byte() % kOpCount);
  if (std::FILE* trace = traceFile()) std::fprintf(trace, "op %d at depth %d\n", static_cast<int>(op), m_depth);
  switch (op) {
    case kAddWnd: return opAddWnd(in);
    case kRemoveWnd: return opRemoveWnd(in);
    case kRemoveAllWnds: return opRemoveAllWnds();
    case kNewUI: return opNewUI(in);
    case kDeleteUI: return opDeleteUI(in);
    case kRemoveUI: return opRemoveUI(in);
    case kAddUI: return opAddUI(in);
    case kRemoveAllUI: return opRemoveAllUI(in);
    case kAddInput: return opAddInput(in);
    case kRemoveInput: return opRemoveInput(in);
    case kRemoveAllInputs: return opRemoveAllInputs(in);
    case kActivateInput: return opActivateInput(in);
    case kEnableInput: return opEnableInput(in);
    case kSend:
    case kSendAgain: return opSend(in);
    case kWindowCall: return opWindowCall(in);
    case kSetFrameState: return opSetFrameState(in);
    case kAddFrameState: return opAddFrameState(in);
    case kDeleteAllStates: return opDeleteAllStates(in);
    case kBeginEnd: return opBeginEnd(in);
    case kEditStack: return opEditStack(in);
    case kSetEditInfo: return opSetEditInfo(in);
    case kExecute: return opExecute(in);
    case kSetPlugin: return opSetPlugin(in);
    case kSetActiveWnd: return opSetActiveWnd(in);
    case kInitilize: return opInitilize(in);
    case kTree: return opTree(in);
    case kMenu: return opMenu(in);
    case kRegistry: return opRegistry(in);
    case kFactory: return opFactory(in);
    case kCreateInput: return opCreateInput(in);
    case kRoute: return opRoute(in);
    case kObserver: return opObserver(in);
    case kRecreateWindow: return opRecreateWindow(in);
    case kScript: return opScript(in);
    case kDispatcher: return opDispatcher(in);
    case kController: return opController(in);
    case kOpCount: break;
  }
}

void World::opAddWnd(Reader& in) {
  const std::uint8_t code = in.byte();
  const HWND hWnd = pickWindow(code);
  YAV::Viewport* viewport = pickViewport(pickSlot(code), in.byte());
  if (m_dispatcher == nullptr) return;
  SubFrame* before = frameOf(hWnd);
  const HWND activeBefore = m_dispatcher->getActiveWnd();
  const long result = m_dispatcher->addWnd(hWnd, viewport);
  SubFrame* after = frameOf(hWnd);
  const int slot = slotOf(hWnd);
  if (viewport == nullptr || before != nullptr || slot < 0) {
    require(result == 0, "addWnd refuses a null viewport, a registered window and a handle that is no window");
    require(after == before, "a refused addWnd changes nothing");
    return;
  }
  require(result == 1 && after != nullptr, "addWnd registers a window with a viewport");
  ++m_registrations;
  require(GetWindowLongA(hWnd, GWL_WNDPROC) == libraryProc, "a registered window carries the library's procedure");
  require(after->getFrameViewport() == viewport && after->getParentWnd() == hWnd,
          "the new sub-frame holds the window and its viewport");
  require(after->getFrameState() == KRO::FRAME_STATE_SYSTEM && after->getNumFrameStates() == 3,
          "a new sub-frame is in state 257 with the three built-in states");
  require(after->GetActiveInput() == nullptr && after->getActiveFunctionPlugin() == nullptr &&
              FramePeek::components(*after).empty() && after->isEnable(),
          "a new sub-frame holds nothing and is enabled");
  require(m_dispatcher->getActiveWnd() == activeBefore, "registering does not activate the window");
}

void World::opRemoveWnd(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  if (m_dispatcher == nullptr || pinned(hWnd)) return;
  const unsigned long registrations = m_registrations;
  m_dispatcher->removeWnd(hWnd);
  if (m_dispatcher == nullptr || m_registrations != registrations) return;
  require(frameOf(hWnd) == nullptr, "getSubFrame is null after removeWnd");
  require(m_dispatcher->getActiveWnd() != hWnd || hWnd == nullptr, "a removed window is not the active one");
  const int slot = slotOf(hWnd);
  if (slot >= 0)
    require(GetWindowLongA(hWnd, GWL_WNDPROC) == m_slots[slot].ownProc,
            "removeWnd puts the window's own procedure back");
}

void World::opRemoveAllWnds() {
  if (m_dispatcher == nullptr || !m_pinned.empty()) return;
  const unsigned long registrations = m_registrations;
  ++m_removingAll;
  m_dispatcher->removeAllWnds();
  --m_removingAll;
  // A call from inside another removeAllWnds leaves the rest to that one.
  if (m_dispatcher == nullptr || m_registrations != registrations || m_removingAll > 0) return;
  for (const Slot& slot : m_slots) {
    require(frameOf(slot.hWnd) == nullptr, "getSubFrame is null for every window after removeAllWnds");
    require(GetWindowLongA(slot.hWnd, GWL_WNDPROC) == slot.ownProc, "removeAllWnds puts every own procedure back");
  }
  require(m_dispatcher->getActiveWnd() == nullptr, "removeAllWnds leaves no active window");
}

void World::opNewUI(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const long answer = kUIAnswers[in.byte() % countOf(kUIAnswers)];
  const std::uint8_t filter = in.byte();
  const unsigned answerMessage = filter < countOf(kMessages) ? kMessages[filter] : 0;
  Reaction reaction = readReaction(in);
  if (m_uis.size() >= kMaxComponents) return;
  SubFrame* frame = frameOf(hWnd);
  const std::size_t before = frame != nullptr ? FramePeek::components(*frame).size() : 0;
  auto* ui = new FuzzUI(hWnd, nextId(), answer, answerMessage, std::move(reaction));
  adoptUI(ui);
  if (frame != nullptr) {
    const auto& list = FramePeek::components(*frame);
    require(list.size() == before + 1 && list.back() == ui, "a new component joins the end of its window's list");
  } else {
    require(!listedAnywhere(ui), "a component of a window without sub-frame stays unregistered");
    m_looseUIs.insert(ui->id);
  }
}

void World::opDeleteUI(Reader& in) {
  FuzzUI* ui = pickUI(in.byte());
  if (ui == nullptr) return;
  // A component this program deletes stays in its sub-frame's list until
  // CUIBase's destructor runs: its own destructor must not make the
  // sub-frame delete its components meanwhile (UIBase.h).
  const bool listed = listedAnywhere(ui);
  if (listed) m_pinned.push_back(ui->window());
  delete ui;
  if (listed) m_pinned.pop_back();
  // Its own program may have made a new component at the same address;
  // only a list that still names a component this program does not know
  // breaks the rule.
  for (const Slot& slot : m_slots) {
    if (SubFrame* frame = frameOf(slot.hWnd)) {
      for (const CUIBase* listed : FramePeek::components(*frame)) {
        bool known = std::find(m_dying.begin(), m_dying.end(), listed) != m_dying.end();
        for (const auto& entry : m_uis) known = known || entry.second == listed;
        require(known, "a deleted component leaves its sub-frame's list");
      }
    }
  }
}

void World::opRemoveUI(Reader& in) {
  FuzzUI* ui = pickUI(in.byte());
  const HWND hWnd = pickWindow(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (ui == nullptr || frame == nullptr) return;
  const auto& list = FramePeek::components(*frame);
  const bool listed = std::find(list.begin(), list.end(), ui) != list.end();
  std::vector<CUIBase*> others(list.begin(), list.end());
  others.erase(std::remove(others.begin(), others.end(), ui), others.end());
  const long result = frame->RemoveUIBase(ui);
  require(result == (listed ? 1 : 0), "RemoveUIBase tells whether the component was in the list");
  require(std::find(list.begin(), list.end(), ui) == list.end(), "RemoveUIBase takes the component out");
  require(std::vector<CUIBase*>(list.begin(), list.end()) == others, "RemoveUIBase keeps the others in order");
  if (listed) m_looseUIs.insert(ui->id);
}

void World::opAddUI(Reader& in) {
  FuzzUI* ui = pickUI(in.byte());
  const bool null = (in.byte() & 7) == 0;
  if (ui == nullptr) return;
  SubFrame* frame = frameOf(ui->window());
  if (frame == nullptr) return;
  if (null) {
    require(frame->AddUIBase(nullptr) == 0, "AddUIBase(null) gives 0");
    return;
  }
  const auto& list = FramePeek::components(*frame);
  const auto at = std::find(list.begin(), list.end(), ui);
  const bool listed = at != list.end();
  const long expected = listed ? static_cast<long>(at - list.begin()) + 1 : static_cast<long>(list.size()) + 1;
  const std::size_t sizeBefore = list.size();
  const long result = frame->AddUIBase(ui);
  require(result == expected, "AddUIBase gives the component's 1-based position");
  require(list.size() == sizeBefore + (listed ? 0 : 1), "AddUIBase takes a component at most once");
  m_looseUIs.erase(ui->id);
}

void World::opRemoveAllUI(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr || pinned(hWnd)) return;
  const unsigned long reactions = m_reactions;
  require(frame->RemoveAllUIBase() == 1, "RemoveAllUIBase gives 1");
  if (m_reactions != reactions) return;
  SubFrame* after = frameOf(hWnd);
  require(after == nullptr || FramePeek::components(*after).empty(), "RemoveAllUIBase leaves the list empty");
}

void World::opAddInput(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const std::string className = kClassNames[in.byte() % countOf(kClassNames)];
  const std::uint8_t how = in.byte();
  const long answer = kUIAnswers[in.byte() % countOf(kUIAnswers)];
  Reaction reaction = readReaction(in);
  if (m_inputs.size() >= kMaxControllers || m_dispatcher == nullptr) return;
  auto* input = new FuzzInput(className, nextId(), answer, std::move(reaction));
  const unsigned id = input->id;
  adoptInput(input);
  SubFrame* frame = frameOf(hWnd);
  const long expected = frame != nullptr ? 1 : 0;
  const unsigned long reactions = m_reactions;
  const long result =
      (how & 1) != 0 && frame != nullptr ? frame->AddInputBase(input) : m_dispatcher->AddInputBase(hWnd, input);
  // 0 also when the hook of the controller active so far removed the window.
  require(result == expected || (result == 0 && m_reactions != reactions),
          "AddInputBase gives 1 for a registered window, else 0");
  settleInput(id);
  if ((how & 2) != 0 && m_dispatcher != nullptr)
    require(m_dispatcher->AddInputBase(hWnd, nullptr) == 0, "AddInputBase(null) gives 0");
}

void World::opRemoveInput(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const std::string className = kClassNames[in.byte() % countOf(kClassNames)];
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const auto& controllers = FramePeek::controllers(*frame);
  const bool held = controllers.count(className) != 0;
  CInputBase* active = FramePeek::activeController(*frame);
  const bool wasActive = held && controllers.at(className) == active;
  const unsigned long reactions = m_reactions;
  const long result = m_dispatcher->RemoveInputBase(hWnd, className);
  require(result == (held ? 1 : 0), "RemoveInputBase tells whether the class was held");
  if (m_reactions != reactions || !held) return;
  SubFrame* after = frameOf(hWnd);
  require(after == frame, "RemoveInputBase keeps the sub-frame");
  require(controllers.count(className) == 0, "RemoveInputBase takes the class out");
  CInputBase* now = FramePeek::activeController(*frame);
  if (wasActive || active == nullptr)
    require(now == (controllers.empty() ? nullptr : controllers.begin()->second),
            "removing the active controller (or any, while none is active) activates the smallest class name");
  else
    require(now == active, "removing another controller keeps the active one");
}

void World::opRemoveAllInputs(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const unsigned long reactions = m_reactions;
  require(frame->RemoveAllInputCls() == 1, "RemoveAllInputCls gives 1");
  if (m_reactions != reactions) return;
  require(FramePeek::controllers(*frame).empty() && frame->GetActiveInput() == nullptr,
          "RemoveAllInputCls leaves no controller");
}

void World::opActivateInput(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const std::string className = kClassNames[in.byte() % countOf(kClassNames)];
  if (m_dispatcher == nullptr) return;
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) {
    require(m_dispatcher->ActiveInputCls(hWnd, className) == 0, "ActiveInputCls gives 0 for an unregistered window");
    return;
  }
  const auto& controllers = FramePeek::controllers(*frame);
  const auto held = controllers.find(className);
  if (held != controllers.end()) {
    CInputBase* chosen = held->second;
    const unsigned long reactions = m_reactions;
    require(m_dispatcher->ActiveInputCls(hWnd, className) == 1, "ActiveInputCls of a held class gives 1");
    require(m_reactions == reactions && frame->GetActiveInput() == chosen,
            "ActiveInputCls of a held class activates it without a hook");
    return;
  }
  CInputBase* active = frame->GetActiveInput();
  const std::size_t count = controllers.size();
  const unsigned long reactions = m_reactions;
  const long result = m_dispatcher->ActiveInputCls(hWnd, className);
  if (m_reactions != reactions) return;
  if (result == 0)
    require(frame->GetActiveInput() == active && controllers.size() == count,
            "a failed ActiveInputCls changes nothing");
  else
    require(frame->GetActiveInput() != nullptr, "a successful ActiveInputCls leaves an active controller");
}

void World::opEnableInput(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const bool enable = (in.byte() & 1) != 0;
  if (m_dispatcher == nullptr) return;
  m_dispatcher->setEnabledInputObj(hWnd, enable);
  require(m_dispatcher->isEnabledInputObj(hWnd) == (frameOf(hWnd) != nullptr && enable),
          "the enable flag is the sub-frame's; false for an unregistered window");
}

void World::opSend(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const std::uint8_t pick = in.byte();
  unsigned message = pick < 2 * countOf(kMessages) ? kMessages[pick % countOf(kMessages)] : (in.word() & 0xFFFF);
  if (message == kWindowPosChanged) message = 0x0400;
  WPARAM wParam = in.word();
  if (message == WM_ACTIVATE) wParam = (wParam & 0xFFFF0000u) | (wParam & 3);
  const LPARAM lParam = static_cast<LPARAM>(static_cast<std::int32_t>(in.word()));
  const bool registered = frameOf(hWnd) != nullptr;
  const int slot = slotOf(hWnd);
  const unsigned long ownCalls = m_ownCalls;
  const LRESULT result = SendMessageA(hWnd, message, wParam, lParam);
  if (slot < 0) {
    require(result == 0, "a message for a handle that is no window is answered with 0");
  } else if (!registered) {
    require(result == kOwnAnswer + slot && m_ownCalls > ownCalls,
            "a message for an unregistered window reaches its own procedure");
  } else {
    // kStrangerAnswer: a handler destroyed the window after removing it.
    require(result == 0 || result == kOwnAnswer + slot || result == kStrangerAnswer,
            "a view window answers with its own procedure's answer, or 0 when the message was swallowed");
  }
}

void World::opWindowCall(Reader& in) {
  const std::uint8_t kind = in.byte();
  const HWND hWnd = pickWindow(in.byte());
  const int width = in.byte() * 4;
  const int height = in.byte() * 4;
  switch (kind % 4) {
    case 0: SetActiveWindow(hWnd); break;
    case 1: SetFocus(hWnd); break;
    case 2: MoveWindow(hWnd, 0, 0, width, height, TRUE); break;
    default: SetActiveWindow(nullptr); break;
  }
}

void World::opSetFrameState(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const unsigned long id = kStateIds[in.byte() % countOf(kStateIds)];
  const int execute = static_cast<int>(in.byte() % 3);
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const _KRO_FRAME_STATE_INFO* info = frame->getFrameStateInfo(id);
  FunctionPluginBase* expected =
      info != nullptr && info->plugin != nullptr ? info->plugin : frame->getActiveFunctionPlugin();
  const unsigned long stateBefore = frame->getFrameState();
  const bool exists = info != nullptr;
  const unsigned long executions = m_executions;
  const unsigned long reactions = m_reactions;
  const int result = frame->setFrameState(id, execute);
  require(result == (exists ? 1 : 0), "setFrameState gives 1 exactly for a state that exists");
  if (m_reactions != reactions) return;
  require(frame->getFrameState() == (exists ? id : stateBefore),
          "setFrameState enters the state, and only an existing one");
  require(frame->getActiveFunctionPlugin() == expected,
          "entering a state activates its plugin, or keeps the active one");
  const bool runs = exists && execute == 1 && expected != nullptr;
  require(m_executions == executions + (runs ? 1 : 0), "setFrameState runs the function exactly with execute 1");
  if (runs) require(m_lastExec.plugin == expected, "the function runs on the active plugin");
}

void World::opAddFrameState(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const unsigned long id = kStateIds[in.byte() % countOf(kStateIds)];
  const std::uint8_t source = in.byte();
  _KRO_FRAME_STATE_INFO record = readRecord(in);
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const unsigned count = frame->getNumFrameStates();
  const bool exists = frame->getFrameStateInfo(id) != nullptr;
  const unsigned long state = frame->getFrameState();
  if (source % 8 == 0) {
    require(frame->addFrameState(id, nullptr) == 0 && frame->getNumFrameStates() == count,
            "addFrameState(null) gives 0 and adds nothing");
    return;
  }
  // Also a record of the table itself, which the new one replaces.
  _KRO_FRAME_STATE_INFO* own = frame->getFrameStateInfo(kStateIds[source % countOf(kStateIds)]);
  if (source % 8 == 1 && own != nullptr) record = *own;
  _KRO_FRAME_STATE_INFO* given = source % 8 == 1 && own != nullptr ? own : &record;
  require(frame->addFrameState(id, given) == 1, "addFrameState gives 1");
  const _KRO_FRAME_STATE_INFO* stored = frame->getFrameStateInfo(id);
  require(stored != nullptr && stored != &record, "addFrameState stores a copy");
  require(stored->plugin == record.plugin && stored->stateName == record.stateName && stored->itemId == record.itemId &&
              stored->extraText == record.extraText && stored->wParam == record.wParam &&
              stored->lParam == record.lParam,
          "addFrameState copies all six fields");
  require(frame->getNumFrameStates() == count + (exists ? 0 : 1), "addFrameState adds a state or replaces one");
  require(frame->getFrameState() == state, "addFrameState does not change the current state");
}

void World::opDeleteAllStates(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const unsigned long state = frame->getFrameState();
  FunctionPluginBase* active = frame->getActiveFunctionPlugin();
  frame->deleteAllStates();
  require(
      frame->getNumFrameStates() == 0 && frame->getFrameState() == state && frame->getActiveFunctionPlugin() == active,
      "deleteAllStates empties the table and keeps the current state and plugin");
  const unsigned long executions = m_executions;
  require(frame->beginEdit() == 0 && frame->beginInteract() == 0, "without states beginEdit and beginInteract give 0");
  require(frame->pushEditState() == 0, "without state 261 nothing is pushed");
  require(frame->endUserAction() == 1 && m_executions == executions && frame->getFrameState() == state,
          "without state 257 endUserAction gives 1 and does nothing");
}

void World::opBeginEnd(Reader& in) {
  const std::uint8_t kind = in.byte();
  const HWND hWnd = pickWindow(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const _KRO_FRAME_STATE_INFO* edit = frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT);
  const bool interact = frame->getFrameStateInfo(KRO::FRAME_STATE_INTERACT) != nullptr;
  const bool editable = edit != nullptr && edit->plugin != nullptr;
  const bool system = frame->getFrameStateInfo(KRO::FRAME_STATE_SYSTEM) != nullptr;
  const unsigned long state = frame->getFrameState();
  const unsigned long reactions = m_reactions;
  switch (kind % 3) {
    case 0:
      require(frame->beginEdit() == (editable ? 1 : 0), "beginEdit gives 1 exactly when state 261 has a plugin");
      if (m_reactions == reactions)
        require(frame->getFrameState() == (editable ? KRO::FRAME_STATE_EDIT : state), "beginEdit enters state 261");
      break;
    case 1:
      require(frame->beginInteract() == (interact ? 1 : 0), "beginInteract gives 1 exactly when state 262 exists");
      if (m_reactions == reactions)
        require(frame->getFrameState() == (interact ? KRO::FRAME_STATE_INTERACT : state),
                "beginInteract enters state 262");
      break;
    default:
      require(frame->endUserAction() == 1, "endUserAction gives 1");
      if (m_reactions == reactions)
        require(frame->getFrameState() == (system ? KRO::FRAME_STATE_SYSTEM : state), "endUserAction enters state 257");
      break;
  }
}

void World::opEditStack(Reader& in) {
  const std::uint8_t kind = in.byte();
  const HWND hWnd = pickWindow(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const _KRO_FRAME_STATE_INFO* edit = frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT);
  const bool savedBefore = frame->topEditStateInfo() != nullptr;
  switch (kind % 3) {
    case 0: {
      const int result = frame->pushEditState();
      require(result == (!savedBefore && edit != nullptr ? 1 : 0),
              "pushEditState saves exactly when nothing is saved and state 261 exists");
      if (result == 1) {
        const _KRO_FRAME_STATE_INFO* top = frame->topEditStateInfo();
        require(top != nullptr && top != edit && top->plugin == edit->plugin && top->itemId == edit->itemId &&
                    top->stateName == edit->stateName && top->extraText == edit->extraText &&
                    top->wParam == edit->wParam && top->lParam == edit->lParam,
                "pushEditState saves a copy of state 261");
      }
      break;
    }
    case 1: {
      const _KRO_FRAME_STATE_INFO saved = savedBefore ? *frame->topEditStateInfo() : _KRO_FRAME_STATE_INFO{};
      FunctionPluginBase* active = frame->getActiveFunctionPlugin();
      const unsigned long executions = m_executions;
      const unsigned long reactions = m_reactions;
      const int result = frame->popEditState();
      require(result == (savedBefore && edit != nullptr ? 1 : 0),
              "popEditState gives 1 exactly when a record is saved and state 261 exists");
      // end() and begin() are plug-in code that may run functions itself.
      require(m_reactions != reactions || m_executions == executions, "popEditState runs no function");
      if (m_reactions != reactions) break;
      if (result == 1) {
        const _KRO_FRAME_STATE_INFO* restored = frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT);
        require(frame->topEditStateInfo() == nullptr, "popEditState empties the stack");
        require(restored != nullptr && restored->plugin == saved.plugin && restored->itemId == saved.itemId &&
                    restored->stateName == saved.stateName && restored->wParam == saved.wParam &&
                    restored->lParam == saved.lParam && restored->extraText == saved.extraText,
                "popEditState puts the saved record back into state 261");
        require(frame->getFrameState() == KRO::FRAME_STATE_EDIT, "popEditState enters state 261");
        require(frame->getActiveFunctionPlugin() == (saved.plugin != nullptr ? saved.plugin : active),
                "popEditState makes the saved plugin active again");
      } else {
        require((frame->topEditStateInfo() != nullptr) == savedBefore, "a refused popEditState keeps what is saved");
      }
      break;
    }
    default:
      frame->clearStateStack();
      require(frame->topEditStateInfo() == nullptr, "clearStateStack empties the stack");
      require(frame->popEditState() == 0, "popEditState on an empty stack gives 0");
      break;
  }
}

void World::opSetEditInfo(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const bool null = (in.byte() & 7) == 0;
  _KRO_FRAME_STATE_INFO record = readRecord(in);
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const bool exists = frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT) != nullptr;
  const unsigned long state = frame->getFrameState();
  const int result = frame->setEditStatePluginInfo(null ? nullptr : &record);
  require(result == (exists && !null ? 1 : 0), "setEditStatePluginInfo gives 1 exactly with a record and state 261");
  require(frame->getFrameState() == state, "setEditStatePluginInfo switches nothing");
  if (result == 1) {
    const _KRO_FRAME_STATE_INFO* edit = frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT);
    require(edit->plugin == record.plugin && edit->stateName == record.stateName && edit->itemId == record.itemId &&
                edit->extraText == record.extraText && edit->wParam == record.wParam && edit->lParam == record.lParam,
            "setEditStatePluginInfo copies all six fields");
  }
}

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

void World::opSetPlugin(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  FunctionPluginBase* plugin = pickPluginOrNull(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  FunctionPluginBase* before = frame->getActiveFunctionPlugin();
  const unsigned long reactions = m_reactions;
  m_lastBegin = 0;
  frame->setActiveFunctionPlugin(plugin);
  if (m_reactions != reactions) return;
  require(frame->getActiveFunctionPlugin() == (plugin != nullptr ? plugin : before),
          "setActiveFunctionPlugin makes the plugin active; null changes nothing");
  if (plugin != nullptr && frame->getFrameViewport() != nullptr)
    require(m_lastBegin == static_cast<long>(reinterpret_cast<LONG_PTR>(frame->getFrameViewport())),
            "begin() gets the sub-frame's viewport");
}

void World::opSetActiveWnd(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  if (m_dispatcher == nullptr) return;
  const HWND before = m_dispatcher->getActiveWnd();
  const bool registered = frameOf(hWnd) != nullptr;
  require(m_dispatcher->setActiveWnd(hWnd) == (registered ? 1 : 0),
          "setActiveWnd gives 1 exactly for a registered window");
  require(m_dispatcher->getActiveWnd() == (registered ? hWnd : before),
          "setActiveWnd activates only a registered window");
}

void World::opInitilize(Reader& in) {
  const std::uint8_t code = in.byte();
  const HWND hWnd = pickWindow(code);
  YAV::Viewport* viewport = pickViewport(pickSlot(code), in.byte());
  const std::string name = kItemNames[in.byte() % countOf(kItemNames)];
  const auto type = static_cast<KRO::VIEW_TYPE>(in.byte() % 3);
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const bool system = frame->getFrameStateInfo(KRO::FRAME_STATE_SYSTEM) != nullptr;
  const unsigned long state = frame->getFrameState();
  const unsigned long reactions = m_reactions;
  require(frame->initilize(viewport, name, "fuzz", type) == 1, "initilize gives 1");
  if (m_reactions != reactions) return;
  require(frame->getFrameViewport() == viewport && frame->getName() == name && frame->getHandle() == name &&
              frame->getViewType() == type && frame->getDescription() == "fuzz",
          "initilize sets the viewport, the name, the description and the view type");
  require(frame->getFrameState() == (system ? KRO::FRAME_STATE_SYSTEM : state), "initilize enters state 257");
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

void World::opFactory(Reader& in) {
  const std::uint8_t kind = in.byte();
  const std::uint8_t which = in.byte();
  const std::string guid = kGuids[in.byte() % 4];
  const std::string className = kClassNames[in.byte() % countOf(kClassNames)];
  const std::string otherClass = kClassNames[in.byte() % countOf(kClassNames)];
  const std::uint8_t makes = in.byte();
  std::unique_ptr<FuzzFactory>& slot = m_factories[which % kFactories];
  InputCreator& creator = InputCreator::getSingleton();
  switch (kind % 3) {
    case 0: {
      Reaction reaction = readReaction(in);
      Reaction product = readReaction(in);
      if (slot != nullptr) break;
      InputFactory* earlier = creator.getFactory(guid);
      const unsigned long lines = m_logLines;
      slot = std::make_unique<FuzzFactory>(guid, className, nextId(), makes, otherClass, std::move(reaction),
                                           std::move(product));
      require(creator.getFactory(guid) == (earlier != nullptr ? earlier : slot.get()),
              "a factory registers under its GUID unless that GUID is taken");
      require(m_logLines == lines + (earlier != nullptr ? 1 : 0), "a taken GUID is logged once");
      break;
    }
    case 1:
      if (slot == nullptr) break;
      slot.reset();
      break;
    default: {
      if (slot == nullptr) break;
      InputFactory* earlier = creator.getFactory(slot->getGuid());
      const std::size_t count = creator.getFactoryList().size();
      try {
        creator.addFactory(slot.get());
        require(earlier == nullptr && creator.getFactory(slot->getGuid()) == slot.get(),
                "addFactory registers under a free GUID");
      } catch (const YAV::Exception& e) {
        require(earlier != nullptr && e.getNumber() == YAV::Exception::ERR_ITEM_NOT_FOUND &&
                    creator.getFactoryList().size() == count && creator.getFactory(slot->getGuid()) == earlier,
                "addFactory of a taken GUID throws 7 and changes nothing");
      }
      creator.addFactory(nullptr);
      creator.addFactory(nullptr, "G0");
      break;
    }
  }
}

void World::opCreateInput(Reader& in) {
  const std::uint8_t kind = in.byte();
  const std::uint8_t code = in.byte();
  const std::string guid = kGuids[code % countOf(kGuids)];
  const std::string className = kClassNames[code % countOf(kClassNames)];
  const HWND hWnd = pickWindow(in.byte());
  InputCreator& creator = InputCreator::getSingleton();
  InputFactory* factory = creator.getFactory(guid);
  const unsigned long boxes = m_boxes;
  const unsigned long reactions = m_reactions;
  m_namesGiven.clear();
  CInputBase* made = nullptr;
  switch (kind % 3) {
    case 0:
      made = creator.create(guid);
      if (factory == nullptr && m_reactions == reactions)
        require(m_boxes == boxes + 1 &&
                    m_lastBoxText == std::string("Cannot find an Input factory to deal with Container") + guid,
                "an unknown GUID shows one notice naming it");
      if (factory != nullptr && m_reactions == reactions)
        require(m_namesGiven.size() == 1 && m_namesGiven.begin()->rfind("Inputer::::", 0) == 0,
                "a generated name starts with Inputer::::");
      break;
    case 1:
      made = creator.create("named", guid);
      if (factory != nullptr && m_reactions == reactions)
        require(m_namesGiven.size() == 1 && *m_namesGiven.begin() == "named", "create(name, guid) passes the name on");
      break;
    default:
      made = creator.createByClassName(className);
      if (m_reactions == reactions) require(m_boxes == boxes, "createByClassName shows no notice");
      break;
  }
  if (made == nullptr) return;
  auto* input = dynamic_cast<FuzzInput*>(made);
  require(input != nullptr, "a created controller is the factory's product");
  const unsigned id = input->id;
  if (m_dispatcher != nullptr && (kind & 4) != 0) m_dispatcher->AddInputBase(hWnd, input);
  settleInput(id);
}

void World::opRoute(Reader& in) {
  const std::uint8_t kind = in.byte();
  const HWND hWnd = pickWindow(in.byte());
  const unsigned message = kMessages[in.byte() % countOf(kMessages)];
  const unsigned wParam = in.word();
  if (m_dispatcher == nullptr) return;
  if ((kind & 1) != 0) {
    KRO_WORK_CONTEXT context;
    context.viewport = reinterpret_cast<YAV::Viewport*>(0x1);
    context.hWnd = reinterpret_cast<HWND>(0x2);
    context.sceneManager = reinterpret_cast<YAV::SceneManager*>(0x3);
    context.camera = reinterpret_cast<YAV::Camera*>(0x4);
    context.renderTarget = reinterpret_cast<YAV::RenderTarget*>(0x5);
    context.reserved = 6;
    SubFrame* frame = frameOf(hWnd);
    const long result = m_dispatcher->GetKROWorkContext(hWnd, context);
    if (frame == nullptr) {
      require(result == 0 && context.viewport == reinterpret_cast<YAV::Viewport*>(0x1) &&
                  context.hWnd == reinterpret_cast<HWND>(0x2) && context.reserved == 6,
              "GetKROWorkContext of an unregistered window gives 0 and leaves the record alone");
      return;
    }
    YAV::Viewport* viewport = frame->getFrameViewport();
    YAV::Camera* camera = viewport != nullptr ? viewport->getCamera() : nullptr;
    YAV::RenderTarget* target = viewport != nullptr ? viewport->getTarget() : nullptr;
    if (target != nullptr && target->nativeWindow() != hWnd) target = nullptr;
    require(result == 1 && context.viewport == viewport && context.hWnd == hWnd && context.camera == camera &&
                context.sceneManager == (camera != nullptr ? camera->getSceneManager() : nullptr) &&
                context.renderTarget == target && context.reserved == 0,
            "GetKROWorkContext fills the record from the window's viewport");
    return;
  }
  KRO_WORK_CONTEXT context;
  const bool enabled = m_dispatcher->isEnabled();
  const unsigned long reactions = m_reactions;
  KRO_WORK_CONTEXT* const outer = m_routeContext;
  m_routeContext = &context;
  const long result = m_dispatcher->_routeMessage(context, message, wParam, 0);
  m_routeContext = outer;
  if (!enabled) require(result == 0 && m_reactions == reactions, "a disabled _routeMessage gives 0 and calls nothing");
}

void World::opObserver(Reader& in) {
  m_observing = (in.byte() & 1) != 0;
  m_lastStep = Step{};
  KRO::setViewRoadObserver(m_observing ? &roadObserver : nullptr, nullptr);
}

void World::opRecreateWindow(Reader& in) {
  const int slot = pickSlot(in.byte());
  const bool hostSubclass = (in.byte() & 1) != 0;
  if (frameOf(m_slots[slot].hWnd) != nullptr) return;  // a view window is removed before it is destroyed
  for (auto& entry : m_uis)
    if (entry.second->window() == m_slots[slot].hWnd && !m_looseUIs.count(entry.first)) return;
  // Plug-in code runs while the window is destroyed (its last messages, the
  // other views' activation): until DestroyWindow returns the window is
  // still a window, and still the slot's, so the slot is not recreated again
  // meanwhile.
  if (m_destroying[slot]) return;
  m_staleWindows.push_back(m_slots[slot].hWnd);
  m_destroying[slot] = true;
  DestroyWindow(m_slots[slot].hWnd);
  m_destroying[slot] = false;
  std::unique_ptr<Scene> old = std::move(m_slots[slot].scene);
  // Scenes are kept until the end: registered windows' viewports and the
  // records of plugins may still name them.
  m_retired.push_back(std::move(old));
  newWindow(slot, hostSubclass);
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

void World::opDispatcher(Reader& in) {
  const std::uint8_t kind = in.byte();
  switch (kind % 4) {
    case 0:
      if (m_dispatcher != nullptr) m_dispatcher->setEnabled(!m_dispatcher->isEnabled());
      break;
    case 1:
    case 2:
      // Only the host deletes the dispatcher, never a plug-in.
      if (m_depth > 0 || m_dispatcher == nullptr) break;
      {
        WindowMsgDispatcher* dispatcher = m_dispatcher;
        ++m_removingAll;
        delete dispatcher;
        --m_removingAll;
        m_dispatcher = nullptr;
        require(WindowMsgDispatcher::getSingletonPtr() == nullptr, "a deleted dispatcher leaves no instance");
        for (const Slot& slot : m_slots)
          require(GetWindowLongA(slot.hWnd, GWL_WNDPROC) == slot.ownProc,
                  "deleting the dispatcher removes every window");
        if (kind % 4 == 1) m_dispatcher = new WindowMsgDispatcher();
      }
      break;
    default:
      if (m_depth == 0 && m_dispatcher == nullptr) m_dispatcher = new WindowMsgDispatcher();
      break;
  }
}

void World::opController(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const std::uint8_t kind = in.byte();
  if (m_dispatcher == nullptr) return;
  CInputBase* input = m_dispatcher->GetActiveInputCls(hWnd);
  if (input == nullptr) return;
  switch (kind % 3) {
    case 0: input->updateTargetWindow(); break;
    case 1: {
      const YAV::AxisAlignedBox box(YAV::Vector3(0, 0, 0), YAV::Vector3(1, 1, 1));
      input->setBoundingBox(box);
      break;
    }
    default:
      require(input->getAzimuth().valueRadians() == 0.0f && input->getElevation().valueRadians() == 0.0f,
              "the base controller's azimuth and elevation are 0");
      break;
  }
}

}  // namespace KROFuzz
