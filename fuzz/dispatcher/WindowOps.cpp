// The dispatcher fuzzer's operations on the view windows themselves: their
// registration, the messages and Win32 calls that reach them, the work
// context and the road, the road's observer, the windows' re-creation and
// the dispatcher's own life.
#include <memory>
#include <vector>

#include "World.h"

namespace KROFuzz {

// The viewport comes from the scene of the window's own slot unless its byte asks for the next
// one, so mismatched pairs are tried too. Both bytes are read before the check for a missing
// dispatcher, which keeps the input position the same whether or not one exists.
void World::opAddWnd(Reader& in) {
  const std::uint8_t code = in.byte();
  const HWND hWnd = pickWindow(code);
  YAV::Viewport* viewport = pickViewport(pickSlot(code), in.byte());
  if (m_dispatcher == nullptr) return;
  // The state before the call is kept so that a refusal can be shown to have changed nothing and a
  // success to have left the active window alone.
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
  // The removal operations compare this counter before and after their call to notice that a
  // window was registered meanwhile.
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
  // Removal can run plug-in programs, and one of those may register the window again. The checks
  // below hold only if no registration happened, so a changed counter ends the operation without
  // them.
  const unsigned long registrations = m_registrations;
  m_dispatcher->removeWnd(hWnd);
  if (m_dispatcher == nullptr || m_registrations != registrations) return;
  require(frameOf(hWnd) == nullptr, "getSubFrame is null after removeWnd");
  // The picked handle may be null, and getActiveWnd is null as well when nothing is active, so
  // equality is an error only for a non-null handle.
  require(m_dispatcher->getActiveWnd() != hWnd || hWnd == nullptr, "a removed window is not the active one");
  const int slot = slotOf(hWnd);
  // Null, made-up and stale handles belong to no slot, so no own procedure is known to compare
  // with.
  if (slot >= 0)
    require(GetWindowLongA(hWnd, GWL_WNDPROC) == m_slots[slot].ownProc,
            "removeWnd puts the window's own procedure back");
}

void World::opRemoveAllWnds() {
  if (m_dispatcher == nullptr || !m_pinned.empty()) return;
  const unsigned long registrations = m_registrations;
  // This is a count because calls nest: an inner call takes it from 2 back to 1 and skips its
  // checks, the outer one takes it to 0 and makes them for all slots.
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

void World::opSend(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const std::uint8_t pick = in.byte();
  // Picks below twice the table's length reach each entry by two values; the others take a free
  // 16-bit number from the input. With a table of 20, picks 5 and 25 both give entry 5, while 40
  // reads a word.
  unsigned message = pick < 2 * countOf(kMessages) ? kMessages[pick % countOf(kMessages)] : (in.word() & 0xFFFF);
  // In Win32 the lParam of WM_WINDOWPOSCHANGED is a pointer, which an input word cannot supply, so
  // 0x0400 (WM_USER) is sent instead.
  if (message == kWindowPosChanged) message = 0x0400;
  WPARAM wParam = in.word();
  // The low word, the activation state, is cut to 0 to 3 and the high word stays as read:
  // 0x00010007 becomes 0x00010003.
  if (message == WM_ACTIVATE) wParam = (wParam & 0xFFFF0000u) | (wParam & 3);
  const LPARAM lParam = static_cast<LPARAM>(static_cast<std::int32_t>(in.word()));
  // Registration, slot and call count are taken before sending, because a handler may remove or
  // destroy the window while the message is on its way.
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

// Nothing is required here directly. The calls make the system send activation, focus and size
// messages, whose roads onStep checks when the observer is on. Sizes run from 0 to 255 * 4 = 1020,
// so an empty client area is tried too.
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

void World::opSetActiveWnd(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  if (m_dispatcher == nullptr) return;
  // For an unregistered window the expected active window is this earlier one, not null: a refused
  // call must not clear the activation.
  const HWND before = m_dispatcher->getActiveWnd();
  const bool registered = frameOf(hWnd) != nullptr;
  require(m_dispatcher->setActiveWnd(hWnd) == (registered ? 1 : 0),
          "setActiveWnd gives 1 exactly for a registered window");
  require(m_dispatcher->getActiveWnd() == (registered ? hWnd : before),
          "setActiveWnd activates only a registered window");
}

void World::opRoute(Reader& in) {
  const std::uint8_t kind = in.byte();
  const HWND hWnd = pickWindow(in.byte());
  const unsigned message = kMessages[in.byte() % countOf(kMessages)];
  const unsigned wParam = in.word();
  if (m_dispatcher == nullptr) return;
  if ((kind & 1) != 0) {
    // The record starts with distinct marker values that are compared but never dereferenced here,
    // so a refused call that wrote to one of the checked fields would show. A successful call must
    // replace them, even with null, and set reserved from 6 to 0.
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
    // A target that renders into another window does not count for this one. For a scene's foreign
    // viewport the expected renderTarget is therefore null, while its camera and scene manager are
    // still expected.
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
  // A plug-in program run by this route may route again with a record of its own, so the outer
  // record's address is kept and put back. While it is set, noteContext accepts this record beside
  // the static one.
  KRO_WORK_CONTEXT* const outer = m_routeContext;
  m_routeContext = &context;
  const long result = m_dispatcher->_routeMessage(context, message, wParam, 0);
  m_routeContext = outer;
  if (!enabled) require(result == 0 && m_reactions == reactions, "a disabled _routeMessage gives 0 and calls nothing");
}

void World::opObserver(Reader& in) {
  m_observing = (in.byte() & 1) != 0;
  // The last step is dropped so that the first step after switching is not judged as the successor
  // of one told before.
  m_lastStep = Step{};
  KRO::setViewRoadObserver(m_observing ? &roadObserver : nullptr, nullptr);
}

void World::opRecreateWindow(Reader& in) {
  const int slot = pickSlot(in.byte());
  const bool hostSubclass = (in.byte() & 1) != 0;
  if (frameOf(m_slots[slot].hWnd) != nullptr) return;  // a view window is removed before it is destroyed
  // A component that is not loose sits in a sub-frame's list and may name this window even though
  // the window itself is unregistered. The window is then kept, so the component is not left with
  // a dead handle.
  for (auto& entry : m_uis)
    if (entry.second->window() == m_slots[slot].hWnd && !m_looseUIs.count(entry.first)) return;
  // Plug-in code runs while the window is destroyed (its last messages, the
  // other views' activation): until DestroyWindow returns the window is
  // still a window, and still the slot's, so the slot is not recreated again
  // meanwhile.
  if (m_destroying[slot]) return;
  // The old handle is noted as stale before the destruction starts, so later operations can pick
  // it as a handle that is no window and knownWindow still accepts it once the slot has moved on.
  m_staleWindows.push_back(m_slots[slot].hWnd);
  m_destroying[slot] = true;
  DestroyWindow(m_slots[slot].hWnd);
  m_destroying[slot] = false;
  // The scene has to leave the slot before newWindow runs, since that assigns a new scene and
  // would destroy the old one in place.
  std::unique_ptr<Scene> old = std::move(m_slots[slot].scene);
  // Scenes are kept until the end: registered windows' viewports and the
  // records of plugins may still name them.
  m_retired.push_back(std::move(old));
  newWindow(slot, hostSubclass);
}

// Kind 0 toggles the dispatcher, 1 replaces it, 2 deletes it and leaves none, and 3 creates one if
// none exists. After kind 2 the other operations meet a null m_dispatcher until kind 3 comes up,
// which is why they test for it.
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
        // Deletion counts as a removal of all windows: plug-in code run by the destructor may call
        // opRemoveAllWnds, which then leaves its checks to this operation. m_dispatcher stays set
        // until the destructor has returned.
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

}  // namespace KROFuzz
