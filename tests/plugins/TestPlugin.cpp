// A plug-in that reports each entry call to the host log as
// "test-plugin <tag> <entry>". Built once per tag; a tag may leave out any
// of the entries.
#include <KROPluginBase7.h>

#include <string>

namespace {

[[maybe_unused]] void report(const char* entry) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage(
      std::string("test-plugin ") + KRO_TEST_PLUGIN_TAG + " " + entry, TOVRAL_KRO_KERNEL::LML_NORMAL);
}

}  // namespace

#ifndef KRO_TEST_PLUGIN_NO_START
KRO_PLUGIN_EXPORT void dllStartPlugin() { report("start"); }
#endif

#ifndef KRO_TEST_PLUGIN_NO_SHUTDOWN
KRO_PLUGIN_EXPORT void dllShutdownPlugin() { report("shutdown"); }
#endif

#ifndef KRO_TEST_PLUGIN_NO_STOP
KRO_PLUGIN_EXPORT void dllStopPlugin() { report("stop"); }
#endif
