// MyTool.rpk: a function plugin with one command in its own sub-menu, the
// skeleton of a new plug-in. Rename the class, the handle and the file, then
// grow it from docs/plugin-guide.md of the SDK's sources.
#include <KROPluginBase7.h>

#include <string>

namespace {

void report(const std::string& text) { TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("MyTool: " + text); }

class MyTool : public KRO::FunctionPluginBase {
public:
  MyTool() {
    setClassName("MyTool");
    setHandle("MyTool");  // the key of the registry and of executePluginFunc
    m_version = "0.1";
  }

  // Builds the item tree; the library turns it into the popup menu.
  void registerFunctions() override {
    auto* group = static_cast<KRO::FunctionItemGroup*>(getRootItem()->appendItem(KRO::FIT_GROUP, "My tool"));
    group->appendItem(KRO::FIT_ITEM, "Say hello");
  }

  // A command of the menu, by its item's name; the empty name when the view
  // goes back to the system state (SubFrame::endUserAction).
  void executeFunction(const std::string& name, unsigned, long) override {
    if (name == "Say hello") report("hello from the active view");
  }

  // While it is the active plugin of a view: 1 lets a message go on to the
  // view's window procedure, anything else ends it here.
  long onLButtonDown(KRO::KRO_WORK_CONTEXT*, unsigned int, long lParam) override {
    report("click at (" + std::to_string(LOWORD(lParam)) + ", " + std::to_string(HIWORD(lParam)) + ")");
    return 1;
  }
};

MyTool* tool = nullptr;

}  // namespace

// After the library is loaded: create the objects and hand them to the library.
KRO_PLUGIN_EXPORT void dllStartPlugin() {
  tool = new MyTool;
  KRO::FunctionPluginManager::getSingleton().addFunctionPlugin(tool);
}

// Before any plug-in is stopped: take back what the library still uses.
KRO_PLUGIN_EXPORT void dllShutdownPlugin() { KRO::FunctionPluginManager::getSingleton().removeFunctionPlugin(tool); }

// Just before the library is unloaded: delete the plug-in's own objects.
KRO_PLUGIN_EXPORT void dllStopPlugin() {
  delete tool;
  tool = nullptr;
}
