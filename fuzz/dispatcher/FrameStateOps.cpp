// The dispatcher fuzzer's operations on a sub-frame's states: the state
// table, entering and leaving states, the saved edit state, the active
// plugin and initilize().
#include <string>

#include "World.h"

namespace KROFuzz {

// Predicts from the frame's present state what setFrameState should do, then calls it and
// compares. Arguments are read before the window is looked up, so the following bytes mean the
// same whether or not the window has a sub-frame. If id 999 is missing from the table, the call
// must give 0.
void World::opSetFrameState(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const unsigned long id = kStateIds[in.byte() % countOf(kStateIds)];
  const int execute = static_cast<int>(in.byte() % 3);
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  // Plug-in code running inside setFrameState may change or empty the table and leave this pointer
  // dangling, so the expected plugin and the exists flag are taken now and the record is not read
  // after the call.
  const _KRO_FRAME_STATE_INFO* info = frame->getFrameStateInfo(id);
  FunctionPluginBase* expected =
      info != nullptr && info->plugin != nullptr ? info->plugin : frame->getActiveFunctionPlugin();
  const unsigned long stateBefore = frame->getFrameState();
  const bool exists = info != nullptr;
  const unsigned long executions = m_executions;
  const unsigned long reactions = m_reactions;
  const int result = frame->setFrameState(id, execute);
  require(result == (exists ? 1 : 0), "setFrameState gives 1 exactly for a state that exists");
  // A changed count means a plug-in program ran inside the call and may have switched states or
  // plugins itself, so the predictions no longer hold. The return value is checked above in either
  // case.
  if (m_reactions != reactions) return;
  require(frame->getFrameState() == (exists ? id : stateBefore),
          "setFrameState enters the state, and only an existing one");
  require(frame->getActiveFunctionPlugin() == expected,
          "entering a state activates its plugin, or keeps the active one");
  const bool runs = exists && execute == 1 && expected != nullptr;
  require(m_executions == executions + (runs ? 1 : 0), "setFrameState runs the function exactly with execute 1");
  if (runs) require(m_lastExec.plugin == expected, "the function runs on the active plugin");
}

// Adds a state from one of three sources. source % 8 chooses: 0 passes null, 1 a record already in
// the table, the rest the record read from input. Source 9 gives 9 % 8 = 1 and 9 % 6 = 3, so the
// record of state 999 is passed, or the input's record if that state is missing.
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
  // The values are copied out before the call, because own points into the table that
  // addFrameState changes. When own is the very entry being replaced, comparing through it
  // afterwards would compare the entry with itself.
  if (source % 8 == 1 && own != nullptr) record = *own;
  _KRO_FRAME_STATE_INFO* given = source % 8 == 1 && own != nullptr ? own : &record;
  require(frame->addFrameState(id, given) == 1, "addFrameState gives 1");
  const _KRO_FRAME_STATE_INFO* stored = frame->getFrameStateInfo(id);
  // record is a local that ends with this function, so a table that kept its address would hold a
  // dangling pointer.
  require(stored != nullptr && stored != &record, "addFrameState stores a copy");
  require(stored->plugin == record.plugin && stored->stateName == record.stateName && stored->itemId == record.itemId &&
              stored->extraText == record.extraText && stored->wParam == record.wParam &&
              stored->lParam == record.lParam,
          "addFrameState copies all six fields");
  require(frame->getNumFrameStates() == count + (exists ? 0 : 1), "addFrameState adds a state or replaces one");
  require(frame->getFrameState() == state, "addFrameState does not change the current state");
}

// Empties the table, then checks the calls that look states up in it. The current state number and
// the active plugin outlive the records, so a frame may report a state that its table no longer
// holds.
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
  // Unlike the three calls above, endUserAction reports 1 even when it had nothing to do, so its
  // result cannot tell whether state 257 exists.
  require(frame->endUserAction() == 1 && m_executions == executions && frame->getFrameState() == state,
          "without state 257 endUserAction gives 1 and does nothing");
}

// Drives the calls that enter states 261, 262 and 257. The return value is checked in each case,
// the resulting state only when no plug-in program ran during the call.
void World::opBeginEnd(Reader& in) {
  const std::uint8_t kind = in.byte();
  const HWND hWnd = pickWindow(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const _KRO_FRAME_STATE_INFO* edit = frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT);
  const bool interact = frame->getFrameStateInfo(KRO::FRAME_STATE_INTERACT) != nullptr;
  // A record alone is not enough for editing: with a null plugin in state 261, beginEdit gives 0
  // and keeps the state. States 262 and 257 need only to exist.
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

// Works the saved copy of state 261 by push, pop or clear. At most one record is held: a push is
// refused while one is saved, and a pop that succeeds leaves none.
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
      // Taken by value, since a successful pop removes the saved record and a pointer to it could
      // not be read afterwards.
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
        // A saved record with a null plugin activates nothing, so the plugin active before the pop
        // stays.
        require(frame->getActiveFunctionPlugin() == (saved.plugin != nullptr ? saved.plugin : active),
                "popEditState makes the saved plugin active again");
      } else {
        // A pop is refused for want of a saved record or of state 261. In the second case the
        // record stays for a later pop, once the state has been added again.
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

// Rewrites the record of state 261 without entering it. The state check has no reaction guard, so
// plug-in code that switched states inside the call would fail it.
void World::opSetEditInfo(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  // One byte value in eight, such as 0, 8 or 16, passes null, and so does an input that has run
  // out.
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

void World::opSetPlugin(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  FunctionPluginBase* plugin = pickPluginOrNull(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  FunctionPluginBase* before = frame->getActiveFunctionPlugin();
  const unsigned long reactions = m_reactions;
  // Cleared so that a viewport noted by an earlier begin() cannot pass for this call's.
  m_lastBegin = 0;
  frame->setActiveFunctionPlugin(plugin);
  if (m_reactions != reactions) return;
  require(frame->getActiveFunctionPlugin() == (plugin != nullptr ? plugin : before),
          "setActiveFunctionPlugin makes the plugin active; null changes nothing");
  // A frame without a viewport has nothing to compare. begin() takes a long, which has 32 bits on
  // Windows, so in a 64-bit build only the pointer's low half is compared.
  if (plugin != nullptr && frame->getFrameViewport() != nullptr)
    require(m_lastBegin == static_cast<long>(reinterpret_cast<LONG_PTR>(frame->getFrameViewport())),
            "begin() gets the sub-frame's viewport");
}

void World::opInitilize(Reader& in) {
  const std::uint8_t code = in.byte();
  const HWND hWnd = pickWindow(code);
  YAV::Viewport* viewport = pickViewport(pickSlot(code), in.byte());
  const std::string name = kItemNames[in.byte() % countOf(kItemNames)];
  const auto type = static_cast<KRO::VIEW_TYPE>(in.byte() % 3);
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  // Read before the call: initilize enters state 257 only where the table already holds it, and
  // otherwise keeps the state the frame had.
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

}  // namespace KROFuzz
