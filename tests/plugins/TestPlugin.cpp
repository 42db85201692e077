// A plug-in that reports each entry call to the host log as
// "test-plugin <tag> <entry>", then asks the host on the bus what else to do
// (see EntryScript.h). Built once per tag; a tag may leave out any of the
// entries, export variables under their names instead, or need a library of
// its own (TestDependency.cpp) that the loader must find beside it.
#include <KROPluginBase7.h>

#include <stdexcept>
#include <string>

#include "EntryScript.h"

#ifdef KRO_TEST_PLUGIN_NEEDS_DEPENDENCY
extern "C" int kroTestDependency();
#endif

namespace {

[[maybe_unused]] void run(const char* entry) {
#ifdef KRO_TEST_PLUGIN_NEEDS_DEPENDENCY
  if (kroTestDependency() != 7) throw std::runtime_error("the dependency answered wrongly");
#endif
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage(
      std::string("test-plugin ") + KRO_TEST_PLUGIN_TAG + " " + entry, TOVRAL_KRO_KERNEL::LML_NORMAL);
  KROTest::EntryCall call{KRO_TEST_PLUGIN_TAG, entry, KROTest::EntryCall::kNothing};
  TOVRAL_KRO_KERNEL::CMessageOper::PostMessageA(TOVRAL_KRO_KERNEL::LISTENER_BROADCAST, KROTest::kEntryMessage,
                                                reinterpret_cast<WPARAM>(&call), 0);
  if (call.raise == KROTest::EntryCall::kStdException)
    throw std::runtime_error(std::string(KRO_TEST_PLUGIN_TAG) + " refuses to " + entry);
  if (call.raise == KROTest::EntryCall::kInteger) throw 42;
}

}  // namespace

#ifdef KRO_TEST_PLUGIN_DATA_ENTRIES
// Variables under the entries' names (built with KRO_TEST_PLUGIN_NO_* for
// all three), in writable memory, where running them as code faults.
// Declared, then defined: the export macro says "extern", which a
// definition with an initialiser may not.
KRO_PLUGIN_EXPORT unsigned char dllStartPlugin[16];
KRO_PLUGIN_EXPORT unsigned char dllShutdownPlugin[16];
KRO_PLUGIN_EXPORT unsigned char dllStopPlugin[16];
unsigned char dllStartPlugin[16] = {0xFF, 0xFF};
unsigned char dllShutdownPlugin[16] = {0xFF, 0xFF};
unsigned char dllStopPlugin[16] = {0xFF, 0xFF};
#endif

#ifndef KRO_TEST_PLUGIN_NO_START
KRO_PLUGIN_EXPORT void dllStartPlugin() { run("start"); }
#endif

#ifndef KRO_TEST_PLUGIN_NO_SHUTDOWN
KRO_PLUGIN_EXPORT void dllShutdownPlugin() { run("shutdown"); }
#endif

#ifndef KRO_TEST_PLUGIN_NO_STOP
KRO_PLUGIN_EXPORT void dllStopPlugin() { run("stop"); }
#endif
