// The dispatcher fuzzer's operations on what a sub-frame holds: its
// components (CUIBase) and its controllers (CInputBase), and the factories
// and creator that make controllers.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "World.h"

namespace KROFuzz {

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
  const auto after = FramePeek::components(*frame);
  require(std::find(after.begin(), after.end(), ui) == after.end(), "RemoveUIBase takes the component out");
  require(after == others, "RemoveUIBase keeps the others in order");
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
  require(FramePeek::components(*frame).size() == sizeBefore + (listed ? 0 : 1),
          "AddUIBase takes a component at most once");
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
