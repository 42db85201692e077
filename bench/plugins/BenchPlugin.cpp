// The plug-in that the loading benchmarks copy under many names: three
// entries that do next to nothing, so that what is measured is the loading.
// Built with KRO_BENCH_PLUGIN_HOLDS, it registers a function plugin from its
// start entry until its stop entry, so that the library holds one object of
// each loaded copy's code.
#include <KROExport.h>

#ifdef KRO_BENCH_PLUGIN_HOLDS
#include <FunctionPluginManager.h>
#include <PluginBase.h>

#include <string>
#endif

namespace {

volatile int entryCalls = 0;

#ifdef KRO_BENCH_PLUGIN_HOLDS
class HeldTool : public KRO::FunctionPluginBase {
public:
  HeldTool() { setHandle("bench-" + std::to_string(reinterpret_cast<unsigned long long>(this))); }
  void registerFunctions() override {}
  void executeFunction(const std::string&, unsigned, long) override {}
};

HeldTool* tool = nullptr;
#endif

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() {
  entryCalls = entryCalls + 1;
#ifdef KRO_BENCH_PLUGIN_HOLDS
  tool = new HeldTool;
  KRO::FunctionPluginManager::getSingleton().addFunctionPlugin(tool);
#endif
}
KRO_PLUGIN_EXPORT void dllShutdownPlugin() { entryCalls = entryCalls + 1; }
KRO_PLUGIN_EXPORT void dllStopPlugin() {
  entryCalls = entryCalls + 1;
#ifdef KRO_BENCH_PLUGIN_HOLDS
  KRO::FunctionPluginManager::getSingleton().removeFunctionPlugin(tool);
  delete tool;
  tool = nullptr;
#endif
}
