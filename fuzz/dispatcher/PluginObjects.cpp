#include "PluginObjects.h"

#include "Checks.h"
#include "World.h"

namespace KROFuzz {

World* currentWorld = nullptr;
LONG libraryProc = 0;

[[noreturn]] void throwKind(std::uint8_t kind) {
  switch (kind % 4) {
    case 0: throw FuzzError();
    case 1: throw YAV::Exception(YAV::Exception::ERR_INTERNAL_ERROR, "fuzz", "fuzz", __FILE__, __LINE__);
    case 2: throw 13;
    default: throw new CException();
  }
}

// ---- UI components

FuzzUI::~FuzzUI() {
  World& world = *currentWorld;
  world.forgetUI(id);
  world.m_dying.push_back(this);  // still listed until CUIBase's destructor
  try {
    world.react(m_reaction, kAtDestroy, 0, Self{});
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
    // A destructor lets nothing out.
  }
  world.m_dying.pop_back();
}

long FuzzUI::_OnMessage(unsigned int message, unsigned int wParam, long lParam) {
  m_handled = kNoHandler;
  const long answer = CUIBase::_OnMessage(message, wParam, lParam);
  require((uiHandles(message) ? m_handled == message : m_handled == kNoHandler),
          "CUIBase::_OnMessage calls exactly the handler of its table", std::to_string(message));
  require(uiHandles(message) || answer == 0, "CUIBase::_OnMessage gives 0 for a message outside its table");
  World& world = *currentWorld;
  const CUIBase* self = this;
  const std::uint8_t thrown = m_reaction.throwKind;
  int fire = 0;
  try {
    fire = world.react(m_reaction, kAtMessage, message, Self{Self::UI, id});
  } catch (...) {
    world.noteUIAnswer(self, message, 0);  // what the sub-frame takes for a component that throws
    throw;
  }
  // The component may be gone now: nothing of it is read any more.
  world.noteUIAnswer(self, message, fire < 0 ? 0 : answer);
  if (fire < 0) throwKind(thrown);
  return answer;
}

long FuzzUI::handled(unsigned message) {
  m_handled = message;
  return m_answerMessage == 0 || m_answerMessage == message ? m_answer : 0;
}

// ---- input controllers

FuzzInput::~FuzzInput() {
  currentWorld->forgetInput(id);
  try {
    currentWorld->react(m_reaction, kAtDestroy, 0, Self{});
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
    // A destructor lets nothing out.
  }
}

void FuzzInput::onSize(unsigned int wParam, long lParam) {
  CInputBase::onSize(wParam, lParam);
  handled(WM_SIZE);
  require(m_width == static_cast<int>(static_cast<unsigned long>(lParam) & 0xFFFF) &&
              m_height == static_cast<int>((static_cast<unsigned long>(lParam) >> 16) & 0xFFFF),
          "onSize takes the client size from lParam's words, unsigned");
}

void FuzzInput::setParam(HWND hWnd, YAV::SceneManager* sceneManager, YAV::Camera* camera) {
  require(currentWorld->knownWindow(hWnd), "setParam names one of the view windows");
  require(camera == nullptr ? sceneManager == nullptr : sceneManager == camera->getSceneManager(),
          "setParam's scene manager is the camera's");
  CInputBase::setParam(hWnd, sceneManager, camera);
  require(getTargetWindowHandle() == hWnd && getSceneManager() == sceneManager && getCamera() == camera,
          "setParam stores the window, scene manager and camera");
  hook(kAtSetParam);
}

long FuzzInput::_OnMessage(unsigned int message, unsigned int wParam, long lParam) {
  m_handled = kNoHandler;
  require(CInputBase::_OnMessage(message, wParam, lParam) == 0, "CInputBase::_OnMessage always gives 0");
  require((inputHandles(message) ? m_handled == message : m_handled == kNoHandler),
          "CInputBase::_OnMessage calls exactly the handler of its table", std::to_string(message));
  World& world = *currentWorld;
  const CInputBase* self = this;
  const std::uint8_t thrown = m_reaction.throwKind;
  const long answer = m_answer;
  int fire = 0;
  try {
    fire = world.react(m_reaction, kAtMessage, message, Self{Self::Input, id});
  } catch (...) {
    world.noteInputAnswer(self, 0);
    throw;
  }
  world.noteInputAnswer(self, fire < 0 ? 0 : answer);
  if (fire < 0) throwKind(thrown);
  return answer;
}

void FuzzInput::hook(std::uint8_t site) {
  const std::uint8_t thrown = m_reaction.throwKind;
  if (currentWorld->react(m_reaction, site, 0, Self{Self::Input, id}) < 0) throwKind(thrown);
}

// ---- input factories

CInputBase* FuzzFactory::createObject(const std::string& name) {
  World& world = *currentWorld;
  world.m_namesGiven.insert(name);
  // The reaction may delete this very factory (as a plug-in may): then
  // nothing of it is touched again, and it has made nothing.
  const std::weak_ptr<const int> alive = m_life;
  const std::uint8_t thrown = m_reaction.throwKind;
  const int reacted = world.react(m_reaction, kAtCreate, 0, Self{Self::Factory, id});
  if (reacted < 0) throwKind(thrown);
  if (alive.expired()) return nullptr;
  if (m_makes == 0 || world.liveControllers() >= kMaxControllers) return nullptr;
  const std::string className = m_makes == 1 ? getClassName() : m_otherClass;
  // Only the first few products act: a product whose destructor makes the
  // next one would otherwise go on for ever.
  auto* input = new FuzzInput(className, world.nextId(), 0, m_actingProducts > 0 ? m_productReaction : Reaction{});
  if (m_actingProducts > 0) --m_actingProducts;
  input->madeByFactory = true;
  world.adoptInput(input);
  return input;
}

// ---- function plugins

void FuzzPlugin::registerFunctions() {
  // Its exceptions pass to addFunctionPlugin's caller, like executeFunction's.
  World& world = *currentWorld;
  if (world.react(reaction, kAtRegister, 0, Self{Self::Plugin, static_cast<unsigned>(index)}) < 0) throw FuzzError();
  if (buildMode == 1) return;
  if (buildMode == 2) unRegisterFunctions();
  FunctionItemGroup* root = getRootItem();
  root->appendItem(KRO::FIT_ITEM, "Measure");
  root->appendItem(KRO::FIT_SEPARATOR, "X");
  FunctionItem* more = root->appendItem(KRO::FIT_GROUP, "More");
  static_cast<FunctionItemGroup*>(more)->appendItem(KRO::FIT_ITEM, "Deep");
  root->appendItem(KRO::FIT_ITEM, "Export");
}

void FuzzPlugin::executeFunction(const std::string& name, unsigned wParam, long lParam) {
  World& world = *currentWorld;
  require(name.empty() || getItem(name) != nullptr, "executeFunction gets the name of one of the plugin's items", name);
  world.noteExecute(this, name, wParam, lParam);
  // executeFunction's exceptions reach the host: only this program's own
  // kind, which the top level expects. The other kinds are tried on hooks.
  if (world.react(reaction, kAtExecute, 0, Self{Self::Plugin, static_cast<unsigned>(index)}) < 0) throw FuzzError();
}

int FuzzPlugin::defaultWndProc(KRO_WORK_CONTEXT* c, unsigned int message, unsigned int, long) {
  require(!pluginHandles(message), "defaultWndProc gets only the messages without a handler of their own",
          std::to_string(message));
  return static_cast<int>(handle(c, message));
}

int FuzzPlugin::begin(long viewport) {
  currentWorld->noteBegin(viewport);
  hook(kAtBegin);
  return 1;
}

int FuzzPlugin::end(long reason) {
  require(reason == 1, "end() gets 1");
  hook(kAtEnd);
  return 1;
}

long FuzzPlugin::handle(KRO_WORK_CONTEXT* context, unsigned message) {
  World& world = *currentWorld;
  world.noteContext(context);
  const long result = answerMessage == 0 || answerMessage == message ? answer : 1;
  const std::uint8_t thrown = reaction.throwKind;
  int fire = 0;
  try {
    fire = world.react(reaction, kAtMessage, message, Self{Self::Plugin, static_cast<unsigned>(index)});
  } catch (...) {
    world.notePluginAnswer(this, message, 1);  // a handler that throws counts as the default answer
    throw;
  }
  world.notePluginAnswer(this, message, fire < 0 ? 1 : result);
  if (fire < 0) throwKind(thrown);
  return result;
}

void FuzzPlugin::hook(std::uint8_t site) {
  const std::uint8_t thrown = reaction.throwKind;
  if (currentWorld->react(reaction, site, 0, Self{Self::Plugin, static_cast<unsigned>(index)}) < 0) throwKind(thrown);
}

// ---- the host's listeners

long FuzzListener::OnNotifyMessage(long msgId, WPARAM wParam, LPARAM lParam) {
  if (currentWorld != nullptr && msgId == KRO::MSG_VIEW_ACTIVATED) currentWorld->onViewActivated(wParam, lParam);
  return 1;
}

long FuzzListener::OnNotifyMessage(const char* msgName, WPARAM wParam, LPARAM lParam) {
  if (currentWorld != nullptr && msgName != nullptr && KRO::MSG_FUNCTION_PLUGIN_ADDED == msgName)
    currentWorld->onPluginAdded(wParam, lParam);
  return 1;
}

void FuzzLog::messageLogged(const std::string&, TOVRAL_KRO_KERNEL::LogMessageLevel level, bool flag) {
  if (currentWorld != nullptr) currentWorld->onLog(level, flag);
}

// ---- window procedures

LRESULT CALLBACK ownProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT answer = currentWorld != nullptr ? currentWorld->ownAnswer(hWnd) : kStrangerAnswer;
  if (currentWorld != nullptr) currentWorld->noteOwnCall(hWnd, message, wParam, lParam, answer);
  return answer;
}

LRESULT CALLBACK hostProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(&ownProc, hWnd, message, wParam, lParam);
}

void roadObserver(const KRO::ViewRoadStep& step, void*) {
  if (currentWorld != nullptr) currentWorld->onStep(step);
}

}  // namespace KROFuzz
