// The sample login plug-in. A host loads "LoginFace.rpk" before every other
// plug-in, so this is where a real application would ask for the user's
// credentials; the sample only reports its entry calls to the host log.
#include <KROPluginBase7.h>

namespace {

void report(const std::string& text) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("LoginFace: " + text, TOVRAL_KRO_KERNEL::LML_NORMAL);
}

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() { report("started, before every other plug-in"); }

KRO_PLUGIN_EXPORT void dllShutdownPlugin() { report("shutting down"); }

KRO_PLUGIN_EXPORT void dllStopPlugin() { report("stopped"); }
