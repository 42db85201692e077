// The plug-in that the loading benchmarks copy under many names: three
// entries that do next to nothing, so that what is measured is the loading.
#include <KROExport.h>

namespace {

volatile int entryCalls = 0;

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() { entryCalls = entryCalls + 1; }
KRO_PLUGIN_EXPORT void dllShutdownPlugin() { entryCalls = entryCalls + 1; }
KRO_PLUGIN_EXPORT void dllStopPlugin() { entryCalls = entryCalls + 1; }
