// The load trace that KRO_LOAD_TRACE switches on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Journal.h"
#include "KROPlatform.h"
#include "PluginDirectory.h"
#include "PluginManager.h"

namespace {

using KRO::PluginManager;
using KROTest::Journal;
using KROTest::PluginDirectory;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::Matcher;
using ::testing::StartsWith;

// Sets KRO_LOAD_TRACE for the object's life; the texts are literals, which
// putenv may keep.
class TraceSwitch {
public:
  explicit TraceSwitch(bool on) { putenv(const_cast<char*>(on ? "KRO_LOAD_TRACE=1" : "KRO_LOAD_TRACE=")); }
  ~TraceSwitch() { putenv(const_cast<char*>("KRO_LOAD_TRACE=")); }
  TraceSwitch(const TraceSwitch&) = delete;
  TraceSwitch& operator=(const TraceSwitch&) = delete;
};

// Every name of the directory with the reason it was taken or skipped, what
// each file taken is, the entries found and missing and the times; nothing
// of it while the variable is unset or "0".
TEST(LoadTrace, TellsWhyEachFileWasTakenOrSkippedAndSaysNothingWhenOff) {
  PluginDirectory plugins("trace");
  plugins.placePlugin("Alpha", "Alpha.rpk");
  plugins.placePlugin("NoStart", "NoStart.rpk");
  plugins.placePlugin("Alpha", "a.b.rpk");
  plugins.placePlugin("Alpha", "x.RPK");
  plugins.placeDirectory("y.rpk");
  plugins.placeGarbage("z.rpk");
  // A library of the other target: the format of the one, read by the other.
  plugins.placeFile("other.rpk", std::string(KROPlatform::kRealWin32 ? "\x7f"
                                                                       "ELF"
                                                                     : "MZ") +
                                     std::string(200, '\0'));
  const auto line = [&](const std::string& name, const std::string& text) -> Matcher<std::string> {
    return "log Load trace: " + plugins.pathOf(name) + ": " + text;
  };
  const auto timed = [&](const std::string& name, const std::string& what) -> Matcher<std::string> {
    return AllOf(StartsWith("log Load trace: " + plugins.pathOf(name) + ": " + what + " in "), EndsWith(" us"));
  };
  const std::string stamp = std::string("sdk=") + KRO_TEST_SDK_VERSION + " abi=" + KRO_TEST_BINARY_INTERFACE;

  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    TraceSwitch trace(on);
    Journal journal;
    auto manager = std::make_unique<PluginManager>();
    manager->loadPlugins(plugins.dir());
    manager.reset();
    const std::vector<std::string> traced = journal.eventsStartingWith("log Load trace: ");
    if (!on) {
      EXPECT_THAT(traced, IsEmpty());
      continue;
    }
    EXPECT_THAT(traced, IsSupersetOf({
                            line("a.b.rpk", "skipped: its base name holds a dot"),
                            line("x.RPK", "skipped: its extension is not \"rpk\" in lower case"),
                            line("Alpha.rpk", "taken"),
                            line("Alpha.rpk", "a library of this system, build stamp \"" + stamp + "\""),
                            timed("Alpha.rpk", "loaded"),
                            line("Alpha.rpk", "dllStartPlugin found"),
                            timed("Alpha.rpk", "started"),
                            line("Alpha.rpk", "dllShutdownPlugin found"),
                            line("Alpha.rpk", "dllStopPlugin found"),
                            line("NoStart.rpk", "dllStartPlugin missing"),
                            line("y.rpk", "taken"),
                            line("y.rpk", "a directory, not a library, no build stamp"),
                            line("z.rpk", "not a library, no build stamp"),
                            line("other.rpk", "a library of another system or processor, no build stamp"),
                        }));
  }
}

}  // namespace
