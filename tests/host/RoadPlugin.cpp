// The plug-in of the end-to-end test: on start it registers a function
// plugin with an item tree ("Tools" > "measure", a separator, "clear") and
// an input factory for the controller class "RoadNavigator". Everything it
// sees is written to the host log as "road <who> <what>", so that the test
// reads one timeline. On shutdown it takes back what it handed to the
// library (its controllers, its function plugin); on stop it deletes its
// objects, before the library is unloaded.
#include <KROPluginBase7.h>

#include <set>
#include <string>

namespace {

void say(const std::string& what) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("road " + what, TOVRAL_KRO_KERNEL::LML_NORMAL);
}

std::string messageName(unsigned message) {
  switch (message) {
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    default: return std::to_string(message);
  }
}

constexpr char kControllerClass[] = "RoadNavigator";

class RoadNavigator;
std::set<RoadNavigator*> liveControllers;  // made by the factory, owned by the views

class RoadNavigator : public KRO::CInputBase {
public:
  RoadNavigator() : CInputBase(kControllerClass) { liveControllers.insert(this); }
  ~RoadNavigator() override {
    liveControllers.erase(this);
    say("controller deleted");
  }
  void onActive() override { say("controller active"); }
  long _OnMessage(unsigned int message, unsigned int wParam, long lParam) override {
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONUP) say("controller " + messageName(message));
    return CInputBase::_OnMessage(message, wParam, lParam);
  }
};

class RoadNavigatorFactory : public KRO::InputFactory {
public:
  RoadNavigatorFactory() : InputFactory("navigation", "{road-navigator}", kControllerClass) {}
  KRO::CInputBase* createObject(const std::string&) override { return new RoadNavigator; }
  void destroyObject(KRO::CInputBase* object) override { delete object; }
};

class RoadTool : public KRO::FunctionPluginBase {
public:
  RoadTool() { setHandle("road-tool"); }
  void registerFunctions() override {
    auto* tools = static_cast<KRO::FunctionItemGroup*>(getRootItem()->appendItem(KRO::FIT_GROUP, "Tools"));
    tools->appendItem(KRO::FIT_ITEM, "measure");
    tools->appendItem(KRO::FIT_SEPARATOR, "-");
    tools->appendItem(KRO::FIT_ITEM, "clear");
    say("tool registered");
  }
  void executeFunction(const std::string& name, unsigned, long) override { say("tool execute " + name); }
  int begin(long viewport) override {
    say(std::string("tool begin ") + (viewport != 0 ? "with viewport" : "without viewport"));
    return 1;
  }
  long onLButtonDown(KRO::KRO_WORK_CONTEXT* context, unsigned int, long) override {
    say(std::string("tool WM_LBUTTONDOWN ") + (context->camera != nullptr ? "with camera" : "without camera"));
    return 1;  // on to the window's own procedure
  }
  long onRButtonUp(KRO::KRO_WORK_CONTEXT*, unsigned int, long) override {
    say("tool WM_RBUTTONUP");
    return 0;  // finished here
  }
};

RoadTool* tool = nullptr;
RoadNavigatorFactory* factory = nullptr;

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() {
  tool = new RoadTool;
  KRO::FunctionPluginManager::getSingleton().addFunctionPlugin(tool);
  factory = new RoadNavigatorFactory;
}

// The library deletes a view's controllers through their virtual destructor,
// which lives in this library: they must be gone before it is unloaded.
KRO_PLUGIN_EXPORT void dllShutdownPlugin() {
  while (!liveControllers.empty()) {
    RoadNavigator* controller = *liveControllers.begin();
    KRO::WindowMsgDispatcher::getSingleton().RemoveInputBase(controller->getTargetWindowHandle(), kControllerClass);
  }
  KRO::FunctionPluginManager::getSingleton().removeFunctionPlugin(tool);
}

KRO_PLUGIN_EXPORT void dllStopPlugin() {
  delete factory;
  delete tool;
  say("stopped");
}
