// A plug-in written as the guide writes one: its function plugin lives on the
// heap behind a static pointer, made by the start entry and deleted by the
// stop entry, so that a second start or stop in one module is a leak or a
// double delete. Each entry and the module's own end (its statics destroyed
// when the system really drops it) are logged as "test-plugin GuideTool
// <what>".
#include <KROPluginBase7.h>

#include <string>

namespace {

void report(const char* what) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage(std::string("test-plugin GuideTool ") + what,
                                                           TOVRAL_KRO_KERNEL::LML_NORMAL);
}

class GuideTool : public KRO::FunctionPluginBase {
public:
  GuideTool() {
    setClassName("GuideTool");
    setHandle("GuideTool");
  }
  void registerFunctions() override {}
  void executeFunction(const std::string&, unsigned, long) override {}
};

GuideTool* tool = nullptr;

struct Module {
  ~Module() { report("unmapped"); }
} module;

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() {
  report("start");
  tool = new GuideTool;
  KRO::FunctionPluginManager::getSingleton().addFunctionPlugin(tool);
}
KRO_PLUGIN_EXPORT void dllShutdownPlugin() {
  report("shutdown");
  KRO::FunctionPluginManager::getSingleton().removeFunctionPlugin(tool);
}
KRO_PLUGIN_EXPORT void dllStopPlugin() {
  report("stop");
  delete tool;
}
