// The reason a library failed to load, as the log gives it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "Journal.h"
#include "KROPlatform.h"
#include "PluginDirectory.h"
#include "PluginManager.h"

namespace {

using KRO::PluginManager;
using KROTest::Journal;
using KROTest::PluginDirectory;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The system's text names the file that failed, with no placeholder left
// unfilled ("Bad EXE format for %1." on Windows).
TEST(PluginLoadFailure, TheSystemsReasonNamesTheFileAndLeavesNoPlaceholder) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"not a library", "this is no library"},
      {"a library of the other target", std::string(KROPlatform::kRealWin32 ? "\x7f"
                                                                              "ELF"
                                                                            : "MZ") +
                                            std::string(200, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginDirectory plugins("failure");
    plugins.placeFile("Broken.rpk", c.bytes);
    const std::string path = plugins.pathOf("Broken.rpk");
    Journal journal;
    PluginManager manager;
    manager.loadPlugin(path);
    const std::string prefix = "log Could not load dynamic library " + path + ".  System Error: ";
    const auto reasons = journal.eventsStartingWith(prefix);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_THAT(reasons[0].substr(prefix.size()), AllOf(HasSubstr(path), Not(HasSubstr("%1"))));
  }
}

}  // namespace
