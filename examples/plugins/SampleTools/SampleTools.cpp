// A sample tool plug-in: reports its entry calls to the host log.
#include <KROPluginBase7.h>

namespace {

void report(const std::string& text) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("SampleTools: " + text, TOVRAL_KRO_KERNEL::LML_NORMAL);
}

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() { report("started"); }

KRO_PLUGIN_EXPORT void dllShutdownPlugin() { report("shutting down"); }

KRO_PLUGIN_EXPORT void dllStopPlugin() { report("stopped"); }
