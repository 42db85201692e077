#include "SubFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "InputBase.h"
#include "InputFactory.h"
#include "KROPlatform.h"
#include "PluginBase.h"
#include "UIBase.h"
#include "ViewRoad.h"
#include "WindowMsgDispatcher.h"
#include "YAVScene.h"
#include "core/GuiThread.h"
#include "core/PluginHoldings.h"
#include "core/ProbeTable.h"
#include "core/State.h"
#include "core/Texts.h"
#include "core/ViewLink.h"
#include "view/ViewScene.h"
#include "view/ViewState.h"
#include "view/WindowRegistry.h"

namespace KRO {

// A sub-frame's list of UI components keeps each component in its slot
// until the list is swept: a component that leaves empties its slot, found
// through this index, so that leaving costs the same however many
// components the view holds, and a walk over the list under way keeps its
// place and asks every component still listed. The list is swept, and the
// moved slots rewritten, only while no walk runs and once the empty slots
// are as many as the components, which keeps each leaving's share of the
// sweeping constant. A walk calls plug-in code under a Watch, so no list is
// swept while any Watch stands.
struct detail::ComponentSlots {
  // Each listed component's slot, by address, so that joining and leaving
  // allocate nothing but the table's growth.
  //
  // While RemoveAllUIBase empties the list, the entries of the components it
  // takes out are left in the table (leave()) and the table is emptied at
  // once at the end (forgetLeft()): an entry whose slot no longer holds its
  // component counts as none, and a component that joins at the address of
  // one left takes its entry over. Every entry either holds its component's
  // slot or is counted as left.
  class Frame {
  public:
    /// The components listed.
    std::size_t size() const noexcept { return m_table.size() - m_left; }
    /// The slot of `ui` in `list`, or null.
    std::size_t* find(const CUIBase* ui, const std::vector<CUIBase*>& list) noexcept {
      Entry* entry = entryOf(ui);
      return entry != nullptr && entry->slot < list.size() && list[entry->slot] == ui ? &entry->slot : nullptr;
    }
    /// Files `ui`, which `list` does not hold, at `slot`; may throw
    /// std::bad_alloc, filing nothing.
    void insert(const CUIBase* ui, std::size_t slot) {
      if (m_left != 0) {
        if (Entry* left = entryOf(ui)) {
          left->slot = slot;
          --m_left;
          return;
        }
      }
      m_table.insert(Entry{ui, slot});
    }
    /// Forgets `ui`, which is listed.
    void erase(const CUIBase* ui) noexcept {
      m_table.erase(hashOf(ui), [ui](const Entry& e) { return e.ui == ui; });
    }
    /// Whether the entries of the `listed` components about to be taken out
    /// may be left in the table until it is emptied: when emptying it costs
    /// no more than forgetting them one by one would.
    bool mayLeave(std::size_t listed) const noexcept { return m_table.capacity() <= 4 * (listed + m_left); }
    /// Leaves the entry of the component just taken out of the list, whose
    /// slot no longer holds it.
    void leave() noexcept { ++m_left; }
    /// Forgets the entries left, once the list is empty.
    void forgetLeft() noexcept {
      if (m_left == 0) return;
      m_table.clear();
      m_left = 0;
    }

    std::size_t vacant = 0;  // the empty slots of the list

  private:
    struct Entry {
      const CUIBase* ui;  // null: free
      std::size_t slot;
    };
    Entry* entryOf(const CUIBase* ui) noexcept {
      if (ui == nullptr) return nullptr;
      return m_table.find(hashOf(ui), [ui](const Entry& e) { return e.ui == ui; });
    }
    // Fibonacci hashing: components allocated one after the other, at
    // addresses a fixed step apart, land in slots far apart.
    static std::size_t hashOf(const CUIBase* ui) noexcept {
      const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(ui));
      return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32);
    }
    // At most half the entries in use.
    struct Traits {
      using Slot = Entry;
      static bool isFree(const Entry& entry) noexcept { return entry.ui == nullptr; }
      static std::size_t hashOf(const Entry& entry) noexcept { return Frame::hashOf(entry.ui); }
      static constexpr std::size_t kMinSlots = 16;
      static constexpr std::size_t kLoadNumerator = 1;
      static constexpr std::size_t kLoadDenominator = 2;
    };

    detail::OwnedProbeTable<Traits> m_table;
    std::size_t m_left = 0;  // the entries left by RemoveAllUIBase
  };
  std::unordered_map<const SubFrame*, Frame> frames;
  // The frame looked up last, and its entry (which stays where it is until
  // erased): a view's components mostly come and go one view at a time.
  const SubFrame* lastFrame = nullptr;
  Frame* lastSlots = nullptr;
};

namespace {

using detail::Callee;
using detail::callPlugin;
using detail::Watch;

SubFrame* subFrameOf(HWND hWnd) {
  WindowMsgDispatcher* dispatcher = WindowMsgDispatcher::getSingletonPtr();
  return dispatcher != nullptr ? dispatcher->getSubFrame(hWnd) : nullptr;
}

// Calls `visit(frame)` for each sub-frame whose destructor runs, innermost
// first. While its window is removed a sub-frame is no longer registered,
// yet a component that a destructor deletes meanwhile must still leave its
// list; and while removeAllWnds deletes one that is still registered, a
// removeWnd from a destructor must not delete it again (Watch::ending).
// `skip`, if given, is passed over before its type is asked for.
template <typename Visit>
void forEachDyingFrame(Visit&& visit, const SubFrame* skip = nullptr) noexcept {
  Watch::forEachEnding([&visit, skip](Object& object) {
    if (&object == skip) return;
    if (auto* frame = dynamic_cast<SubFrame*>(&object)) visit(*frame);
  });
}

using Slots = detail::ComponentSlots::Frame;

Slots* slotsOf(const SubFrame& frame) noexcept {
  detail::ComponentSlots* table = detail::viewState().componentSlots;
  if (table == nullptr) return nullptr;
  if (table->lastFrame == &frame) return table->lastSlots;
  const auto found = table->frames.find(&frame);
  if (found == table->frames.end()) return nullptr;
  table->lastFrame = &frame;
  table->lastSlots = &found->second;
  return &found->second;
}

Slots& slotsFor(const SubFrame& frame) {
  if (Slots* slots = slotsOf(frame)) return *slots;
  detail::ComponentSlots*& table = detail::viewState().componentSlots;
  if (table == nullptr) table = new detail::ComponentSlots;
  Slots& slots = table->frames[&frame];
  table->lastFrame = &frame;
  table->lastSlots = &slots;
  return slots;
}

void forgetSlots(const SubFrame& frame) noexcept {
  detail::ComponentSlots*& table = detail::viewState().componentSlots;
  if (table == nullptr) return;
  table->frames.erase(&frame);
  table->lastFrame = nullptr;
  table->lastSlots = nullptr;
  if (table->frames.empty()) {
    delete table;
    table = nullptr;
  }
}

bool sweepDue(const Slots& slots) noexcept { return slots.vacant != 0 && slots.vacant >= slots.size(); }

// Whether each object that a holder is about to delete lies in static
// storage, asked for all of them at one reading of the loaded modules
// (KROPlatform::inModuleImages) instead of a question for each. An answer
// stays true for the object asked about while it lives, and an object still
// held was alive all along: the holder may take the answer of any object it
// held when it asked, as long as nothing joined it since (a newcomer may
// stand at the address of one that left). The holder gives the objects back
// in the order it listed them, less the ones that left meanwhile.
class StaticAnswers {
public:
  StaticAnswers() = default;
  StaticAnswers(const StaticAnswers&) = delete;
  StaticAnswers& operator=(const StaticAnswers&) = delete;

  /// Asks for the objects `addressOf(*it)` from `first` to `last` (`count`
  /// of them, null ones left out), forgetting the answers asked before.
  template <typename Iterator, typename AddressOf>
  void ask(Iterator first, Iterator last, std::size_t count, AddressOf addressOf) noexcept {
    m_count = 0;
    m_next = 0;
    if (!reserve(count)) return;  // out of memory: a question for each
    for (; first != last; ++first)
      if (const void* address = addressOf(*first)) m_addresses[m_count++] = address;
    KROPlatform::inModuleImages(m_addresses, m_count, m_answers);
  }

  /// Whether `object` lies in static storage. The holder held it when it
  /// asked, gives the objects in their order, and nothing joined it since.
  bool isStatic(const void* object) noexcept {
    while (m_next < m_count)
      if (m_addresses[m_next++] == object) return m_answers[m_next - 1];
    return KROPlatform::inModuleImage(object);
  }

private:
  bool reserve(std::size_t count) noexcept {
    if (count <= kInline) {
      m_addresses = m_inlineAddresses;
      m_answers = m_inlineAnswers;
      return true;
    }
    if (count > m_heapCapacity) {
      m_heapAddresses.reset(new (std::nothrow) const void*[count]);
      m_heapAnswers.reset(new (std::nothrow) bool[count]);
      m_heapCapacity = m_heapAddresses != nullptr && m_heapAnswers != nullptr ? count : 0;
      if (m_heapCapacity == 0) return false;
    }
    m_addresses = m_heapAddresses.get();
    m_answers = m_heapAnswers.get();
    return true;
  }

  // A view holds a few objects, mostly: those are asked for without an
  // allocation.
  static constexpr std::size_t kInline = 32;
  const void* m_inlineAddresses[kInline];
  bool m_inlineAnswers[kInline];
  std::unique_ptr<const void*[]> m_heapAddresses;
  std::unique_ptr<bool[]> m_heapAnswers;
  std::size_t m_heapCapacity = 0;
  const void** m_addresses = m_inlineAddresses;
  bool* m_answers = m_inlineAnswers;
  std::size_t m_count = 0;  // the objects asked for
  std::size_t m_next = 0;   // where the next object given back is looked for
};

}  // namespace

void detail::ViewRoad::sweepSlots(SubFrame& frame) noexcept {
  Slots* slots = slotsOf(frame);
  if (slots == nullptr) return;
  // A walk under way keeps its place: the sweep waits for the next component
  // that joins or leaves outside any call into plug-in code.
  if (state().innermostWatch != nullptr || !sweepDue(*slots)) return;
  std::vector<CUIBase*>& list = frame.m_uiList;
  std::size_t kept = 0;
  for (CUIBase* ui : list) {
    if (ui == nullptr) continue;
    *slots->find(ui, list) = kept;
    list[kept++] = ui;
  }
  list.resize(kept);
  slots->vacant = 0;
}

SubFrame::SubFrame(YAV::Viewport* viewport, HWND hWnd)
    : Object(),
      m_viewType(VIEW_TYPE_NONE),
      m_viewport(viewport),
      m_frameStates(),
      m_activeFunctionPlugin(nullptr),
      m_frameState(FRAME_STATE_SYSTEM),
      m_editStateStack(),
      m_hParentWnd(hWnd),
      m_uiList(),
      m_activeInput(nullptr),
      m_inputMap(),
      m_enable(true) {
  _KRO_FRAME_STATE_INFO builtIn;
  builtIn.itemId = FRAME_STATE_NO_ITEM;
  builtIn.stateName = Text::kFrameStateSystem;
  addFrameState(FRAME_STATE_SYSTEM, &builtIn);
  builtIn.stateName = Text::kFrameStateEdit;
  addFrameState(FRAME_STATE_EDIT, &builtIn);
  builtIn.stateName = Text::kFrameStateInteract;
  addFrameState(FRAME_STATE_INTERACT, &builtIn);
  m_frameState = FRAME_STATE_SYSTEM;
}

SubFrame::~SubFrame() {
  // Operations that run on this sub-frame further up the stack (the plug-in
  // code they called removed the window) touch it no more from now on, not
  // only once ~Object runs.
  Watch::gone(this);
  Watch::changed(&m_activeFunctionPlugin);
  const Watch dying(*this, Watch::Role::Ending);
  // The destructors of components and controllers may add new ones to this
  // very sub-frame (while removeAllWnds deletes it, it is still registered):
  // none is left behind undeleted.
  while (!m_uiList.empty() || !m_inputMap.empty()) {
    RemoveAllUIBase();
    RemoveAllInputCls();
  }
  deleteAllStates();
  clearStateStack();
  forgetSlots(*this);
}

void detail::componentCreated(CUIBase& ui, HWND hWnd) {
  if (SubFrame* frame = subFrameOf(hWnd)) frame->AddUIBase(&ui);
}

void detail::componentGone(CUIBase& ui, HWND hWnd) noexcept {
  // The component that RemoveAllUIBase is deleting has left that sub-frame's
  // list already: unless a component joined a list since (it may have been
  // put back), that list is not searched for it again.
  const ViewState::ComponentGoing& going = viewState().componentGoing;
  const SubFrame* const left = going.ui == &ui && going.joined == viewState().componentsJoined ? going.frame : nullptr;
  // Nor is the registry asked for the window's sub-frame when no other one
  // is registered for it (a window that died meanwhile is noticed at the
  // next use of its handle).
  const WindowRecord* const record = left != nullptr ? findRecord(hWnd) : nullptr;
  const bool elsewhere = left == nullptr || (record != nullptr && record->subFrame != left);
  SubFrame* const frame = elsewhere ? subFrameOf(hWnd) : nullptr;
  if (frame != nullptr && frame != left) frame->RemoveUIBase(&ui);
  forEachDyingFrame(
      [&ui, hWnd](SubFrame& dying) {
        if (dying.getParentWnd() == hWnd) dying.RemoveUIBase(&ui);
      },
      left);
}

void detail::ViewRoad::dropController(SubFrame& frame, const CInputBase& input) noexcept {
  auto& held = frame.m_inputMap;
  // Under its class name, unless that changed since the frame took it (or a
  // subclass's getClassName() gave another one).
  auto found = held.find(input.Object::getClassName());
  if (found == held.end() || found->second != &input) {
    found = held.begin();
    while (found != held.end() && found->second != &input) ++found;
    if (found == held.end()) return;
  }
  held.erase(found);
  if (frame.m_activeInput == &input) frame.m_activeInput = held.empty() ? nullptr : held.begin()->second;
}

void detail::controllerGone(const CInputBase& input) noexcept {
  // The one that a sub-frame deletes has left its map already.
  if (viewState().controllerGoing == &input) return;
  // Views are registered only while a dispatcher exists; a controller that
  // a static of some module holds may die after the library's registry.
  if (WindowMsgDispatcher::getSingletonPtr() != nullptr)
    for (auto& entry : windowRegistry()) ViewRoad::dropController(*entry.second.subFrame, input);
  forEachDyingFrame([&input](SubFrame& dying) { ViewRoad::dropController(dying, input); });
}

namespace {

// Marks the controller that a sub-frame deletes, out of its map already, so
// that its destructor does not search the views for it; the mark of a
// deletion further up the stack is put back afterwards. A controller in
// static storage (`isStatic`) is not the sub-frame's to delete: it leaves by
// its own destructor.
void deleteController(CInputBase* input, bool isStatic) {
  if (isStatic) return;
  const CInputBase*& going = detail::viewState().controllerGoing;
  const CInputBase* const outer = going;
  going = input;
  delete input;
  going = outer;
}

void deleteController(CInputBase* input) { deleteController(input, KROPlatform::inModuleImage(input)); }

}  // namespace

bool detail::executeInActiveView(FunctionPluginBase& plugin, unsigned itemId, unsigned wParam, long lParam) {
  WindowMsgDispatcher* dispatcher = WindowMsgDispatcher::getSingletonPtr();
  SubFrame* frame = dispatcher != nullptr ? dispatcher->getActiveSubFrame() : nullptr;
  if (frame == nullptr) return false;
  _KRO_FRAME_STATE_INFO info;
  info.plugin = &plugin;
  info.itemId = itemId;
  info.wParam = wParam;
  info.lParam = lParam;
  frame->setEditStatePluginInfo(&info);
  frame->setFrameState(FRAME_STATE_EDIT, /*execute=*/1);
  return true;
}

long SubFrame::initilize(YAV::Viewport* viewport, const std::string& name, const std::string& description,
                         VIEW_TYPE viewType) {
  m_viewport = viewport;
  setName(name);
  setDescription(description);
  m_viewType = viewType;
  setFrameState(FRAME_STATE_SYSTEM, /*execute=*/1);
  return 1;
}

YAV::Viewport* SubFrame::getFrameViewport() { return m_viewport; }

HWND SubFrame::getParentWnd() { return m_hParentWnd; }

VIEW_TYPE SubFrame::getViewType() { return m_viewType; }

bool SubFrame::isEnable() const { return m_enable; }

void SubFrame::setEnable(bool enable) { m_enable = enable; }

// The hooks are plug-in code: each may take controllers out (itself
// included) or remove the window, so every step reads the state afresh.
long SubFrame::AddInputBase(CInputBase* input) {
  detail::onGuiThread("SubFrame::AddInputBase");
  if (input == nullptr) return 0;
  const detail::Running running(nullptr);  // the controllers' hooks run under their watches
  const Watch guard(*this);
  if (CInputBase* active = m_activeInput) {
    const Watch called(*active);
    callPlugin(detail::ObjectCallee("onDisActive", detail::kInputController, *active, called),
               [active] { active->onDisActive(); });
  }
  if (!guard.alive()) return 0;  // `input` was not taken: it is still the caller's

  CInputBase* chosen = input;
  const auto held = m_inputMap.find(input->getClassName());
  if (held != m_inputMap.end()) {
    chosen = held->second;
  } else {
    m_inputMap.emplace(input->getClassName(), input);
    ++detail::viewState().controllersJoined;
    const detail::ViewScene scene = detail::sceneOf(m_viewport);
    YAV::Camera* const camera = scene.camera;
    YAV::SceneManager* const sceneManager = scene.sceneManager;
    const HWND window = m_hParentWnd;
    const Watch taken(*input);
    callPlugin(detail::ObjectCallee("setParam", detail::kInputController, *input, taken),
               [input, window, sceneManager, camera] { input->setParam(window, sceneManager, camera); });
    // Taken out again, and deleted, by its own setParam (or the sub-frame
    // with it): nothing is left to activate.
    if (!guard.alive() || !taken.alive()) return 1;
  }
  m_activeInput = chosen;
  const Watch called(*chosen);
  callPlugin(detail::ObjectCallee("onActive", detail::kInputController, *chosen, called),
             [chosen] { chosen->onActive(); });
  return 1;
}

long SubFrame::RemoveInputBase(const std::string& className) {
  detail::onGuiThread("SubFrame::RemoveInputBase");
  const auto held = m_inputMap.find(className);
  if (held == m_inputMap.end()) return 0;
  CInputBase* input = held->second;
  if (input == m_activeInput) m_activeInput = nullptr;
  // Out of the map before its destructor runs, which may use the sub-frame;
  // `className` may be the key or the controller's own name, so it is not
  // read after this.
  m_inputMap.erase(held);
  const Watch guard(*this);
  deleteController(input);
  if (!guard.alive()) return 1;  // its destructor removed the window
  if (m_activeInput == nullptr && !m_inputMap.empty()) m_activeInput = m_inputMap.begin()->second;
  return 1;
}

long SubFrame::RemoveAllInputCls() {
  detail::onGuiThread("SubFrame::RemoveAllInputCls");
  const Watch guard(*this);
  m_activeInput = nullptr;
  // One at a time, each out of the map before its destructor runs, in the
  // map's order, which destructors that take others out keep. Whether each
  // is static is asked for all at once, and again for those left once a
  // destructor has added a controller to any sub-frame.
  StaticAnswers answers;
  while (!m_inputMap.empty()) {
    const std::size_t joined = detail::viewState().controllersJoined;
    answers.ask(m_inputMap.begin(), m_inputMap.end(), m_inputMap.size(),
                [](const auto& entry) -> const void* { return entry.second; });
    while (!m_inputMap.empty() && detail::viewState().controllersJoined == joined) {
      const auto first = m_inputMap.begin();
      CInputBase* input = first->second;
      m_inputMap.erase(first);
      // A destructor may have added a controller meanwhile, which became the
      // active one; it goes too, and must not stay active once deleted.
      if (input == m_activeInput) m_activeInput = nullptr;
      deleteController(input, answers.isStatic(input));
      if (!guard.alive()) return 1;  // a destructor removed the window
    }
  }
  m_activeInput = nullptr;
  return 1;
}

long SubFrame::ActiveInputCls(const std::string& className) {
  detail::onGuiThread("SubFrame::ActiveInputCls");
  const auto held = m_inputMap.find(className);
  if (held != m_inputMap.end()) {
    m_activeInput = held->second;
    return 1;
  }
  const Watch guard(*this);
  // Null also when it threw: the factory's own exceptions stop in the
  // creator already, this one came from looking the factory up.
  CInputBase* const created =
      callPlugin(Callee("createByClassName", className), static_cast<CInputBase*>(nullptr),
                 [&className] { return InputCreator::getSingletonPtr()->createByClassName(className); });
  if (created == nullptr) return 0;
  if (!guard.alive()) {
    // The factory removed the window: nobody is there to take the new one.
    deleteController(created);
    return 0;
  }
  const Watch watch(*created);
  AddInputBase(created);
  // A hook deleted it again, or it went with the sub-frame.
  if (!watch.alive()) return 1;
  // Not taken: the window went first, or the factory makes another class
  // than it says and that class is held already (AddInputBase then keeps the
  // held one). Nobody else would ever delete it.
  bool stored = false;
  if (guard.alive()) {
    for (const auto& entry : m_inputMap) stored = stored || entry.second == created;
  }
  if (!stored) deleteController(created);
  return 1;
}

bool SubFrame::ExistInputBase(const std::string& className) { return m_inputMap.count(className) != 0; }

CInputBase* SubFrame::GetActiveInput() { return m_activeInput; }

long SubFrame::AddUIBase(CUIBase* ui) {
  detail::onGuiThread("SubFrame::AddUIBase");
  if (ui == nullptr) return 0;
  Slots& slots = slotsFor(*this);
  if (const std::size_t* found = slots.find(ui, m_uiList)) {
    // Its position among the components listed, not its slot.
    long position = 1;
    for (std::size_t i = 0; i < *found; ++i) position += m_uiList[i] != nullptr ? 1 : 0;
    return position;
  }
  detail::ViewRoad::sweepSlots(*this);
  m_uiList.push_back(ui);
  try {
    slots.insert(ui, m_uiList.size() - 1);
  } catch (...) {
    m_uiList.pop_back();  // out of memory: listed nowhere, as before the call
    throw;
  }
  ++detail::viewState().componentsJoined;
  const long count = static_cast<long>(slots.size());
  // A sub-frame whose destructor runs may still list `ui` (a destructor
  // registered the window again and handed its component on): it is this
  // sub-frame's now, and the other one must not delete it as well.
  forEachDyingFrame([this, ui](SubFrame& frame) {
    if (&frame != this) frame.RemoveUIBase(ui);
  });
  return count;
}

long SubFrame::RemoveUIBase(CUIBase* ui) {
  detail::onGuiThread("SubFrame::RemoveUIBase");
  Slots* slots = slotsOf(*this);
  if (slots == nullptr) return 0;
  const std::size_t* found = slots->find(ui, m_uiList);
  if (found == nullptr) return 0;
  m_uiList[*found] = nullptr;
  slots->erase(ui);
  ++slots->vacant;
  // Empty slots at the end go at once: no walk under way stands beyond them.
  while (!m_uiList.empty() && m_uiList.back() == nullptr) {
    m_uiList.pop_back();
    --slots->vacant;
  }
  detail::ViewRoad::sweepSlots(*this);
  return 1;
}

// Last first, each out of the list before its destructor runs: that
// destructor may take out, delete or add other components, or even remove
// the window, and a component it deletes leaves the list by itself (also
// while the window is being removed, see componentGone). The length is read
// afresh at every step, and components that destructors add meanwhile are
// deleted as well, so the list ends empty with each deleted exactly once.
// A component in static storage (of the program or of any library loaded)
// is not the library's to delete: it is taken out of the list only, and
// leaves by its own destructor. Whether each is static is asked for the
// whole list at once (the list keeps its order while destructors take
// components out), and again for those left once one has joined it.
long SubFrame::RemoveAllUIBase() {
  const Watch guard(*this);
  detail::ViewState& view = detail::viewState();
  // A call from a destructor deletes its own components meanwhile: the one
  // that this walk is deleting is marked again once that call returns.
  const detail::ViewState::ComponentGoing outer = view.componentGoing;
  StaticAnswers answers;
  while (!m_uiList.empty()) {
    const std::size_t joined = view.componentsJoined;
    answers.ask(m_uiList.rbegin(), m_uiList.rend(), m_uiList.size(),
                [](const CUIBase* ui) -> const void* { return ui; });
    const Slots* const asked = slotsOf(*this);
    const bool leave = asked != nullptr && asked->mayLeave(m_uiList.size());
    while (!m_uiList.empty() && view.componentsJoined == joined) {
      CUIBase* ui = m_uiList.back();
      m_uiList.pop_back();
      Slots* slots = slotsOf(*this);
      if (ui == nullptr) {
        if (slots != nullptr) --slots->vacant;
        continue;
      }
      if (slots != nullptr) {
        if (leave) {
          slots->leave();
        } else {
          slots->erase(ui);
        }
      }
      if (!answers.isStatic(ui)) {
        view.componentGoing = detail::ViewState::ComponentGoing{ui, this, joined};
        delete ui;
        view.componentGoing = outer;
      }
      if (!guard.alive()) return 1;  // a destructor removed the window
    }
  }
  if (Slots* slots = slotsOf(*this)) slots->forgetLeft();
  return 1;
}

namespace {

// Tells the activation observer, if there is one, of the hook about to run.
// Host code: whatever it throws stops here.
void observeActivation(SubFrame& frame, FunctionPluginBase& plugin, PluginActivationCall call, long argument) {
  const detail::ViewState& view = detail::viewState();
  if (view.activationObserver == nullptr) return;
  const PluginActivationStep step{&frame, frame.getParentWnd(), &plugin, call, argument};
  try {
    view.activationObserver(step, view.activationContext);
  } catch (...) {
    // The observer must not throw; one that does loses its step, and the
    // plugin is called as it would be without an observer.
  }
}

}  // namespace

void setPluginActivationObserver(PluginActivationObserver observer, void* context) {
  detail::ViewState& view = detail::viewState();
  view.activationObserver = observer;
  view.activationContext = context;
}

void SubFrame::setActiveFunctionPlugin(FunctionPluginBase* plugin) {
  detail::onGuiThread("SubFrame::setActiveFunctionPlugin");
  if (plugin == nullptr) return;
  const detail::Running running(nullptr);  // end() and begin() run under their watches
  const Watch guard(*this);
  const Watch next(*plugin);
  FunctionPluginBase* const previous = m_activeFunctionPlugin;
  if (previous != nullptr) {
    observeActivation(*this, *previous, PluginActivationCall::End, 1);
    const Watch called(*previous);
    callPlugin(detail::ObjectCallee("end", detail::kFunctionPlugin, *previous, called),
               [previous] { previous->end(1); });
  }
  if (!guard.alive()) return;  // end() removed the window
  // The road of a message under way took its plugin from this place: that
  // plugin has ended, and is not asked for the message any more.
  if (previous != nullptr) Watch::changed(&m_activeFunctionPlugin);
  if (!next.alive()) {
    // It went with the previous plugin's end() (or with its own, set again):
    // nothing is left to begin, and the one that ended is not active either.
    m_activeFunctionPlugin = nullptr;
    return;
  }
  m_activeFunctionPlugin = plugin;
  if (YAV::Viewport* viewport = m_viewport) {
    // The viewport travels as the long of the plugin interface, which holds a
    // pointer on every target of the library.
    const long argument = static_cast<long>(reinterpret_cast<LONG_PTR>(viewport));
    observeActivation(*this, *plugin, PluginActivationCall::Begin, argument);
    const Watch called(*plugin);
    callPlugin(detail::ObjectCallee("begin", detail::kFunctionPlugin, *plugin, called),
               [plugin, argument] { plugin->begin(argument); });
    // A plugin that deleted itself in begin() left every registered view as
    // it died; a sub-frame that is not registered forgets it here.
    if (!called.alive() && guard.alive()) detail::PluginHoldings::clearPlugin(*this, plugin);
  }
}

FunctionPluginBase* SubFrame::getActiveFunctionPlugin() { return m_activeFunctionPlugin; }

long SubFrame::MsgProc(unsigned int message, unsigned int wParam, long lParam) {
  const detail::Running running(nullptr);  // the handlers run under their watches
  return detail::ViewRoad::offerSilently(*this, message, wParam, lParam).result;
}

}  // namespace KRO
