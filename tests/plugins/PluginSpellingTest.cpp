#include "PluginManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "FunctionPluginManager.h"
#include "Journal.h"
#include "KROPlatform.h"
#include "PluginDirectory.h"

namespace {

using KRO::PluginManager;
using KROTest::Journal;
using KROTest::PluginDirectory;
using ::testing::ElementsAre;

std::string upperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// One plug-in file reached under a second path: the module is started once,
// stopped once and really unloaded at the end (its statics go), and the log
// names both paths. The plug-in deletes its tool in its stop entry, as the
// guide has it, so a second start or stop would crash.
TEST(PluginManager, AFileLoadedUnderASecondSpellingIsNotStartedAgain) {
  enum class Spelling { DotDirectory, LetterCase, SymbolicLink };
  struct Case {
    const char* name;
    Spelling spelling;
  };
  // Windows compares names without regard to case; a POSIX file system
  // keeps other letter cases apart, and there a link is the usual second name.
  std::vector<Case> cases = {{"the directory spelt with ./", Spelling::DotDirectory}};
  if (KROPlatform::kRealWin32) {
    cases.push_back({"the directory in upper case", Spelling::LetterCase});
  } else {
    cases.push_back({"a symbolic link to the file", Spelling::SymbolicLink});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginDirectory plugins("spelling");
    plugins.placePlugin("GuideTool", "Tool.rpk");
    PluginDirectory links("spelling_link");
    std::string second;
    switch (c.spelling) {
      case Spelling::DotDirectory:
        second = plugins.dir() + "." + KROPlatform::kPathSeparator;
        break;
      case Spelling::LetterCase:
        second = upperCase(plugins.dir());
        break;
      case Spelling::SymbolicLink:
        ASSERT_TRUE(links.placeSymlink("Tool.rpk", plugins.pathOf("Tool.rpk")));
        second = links.dir();
        break;
    }
    const std::string first = plugins.pathOf("Tool.rpk");
    const std::string again = second + KROPlatform::kPathSeparator + "Tool.rpk";

    KRO::FunctionPluginManager registry;
    Journal journal;
    auto manager = std::make_unique<PluginManager>();
    manager->loadPlugins(plugins.dir());
    manager->loadPlugins(second);
    manager.reset();
    EXPECT_THAT(journal.events(),
                ElementsAre("load " + first, "start GuideTool", "post FUNCTION_PLUGIN_ADDED GuideTool 0",
                            "post PLUGIN_LOADED " + first + " 1", "load " + again,
                            "log Library " + again + " is the module of " + first +
                                ", which is loaded already: not started again",
                            "unload " + again, "post PLUGIN_LOADED " + again + " 1", "shutdown GuideTool",
                            "stop GuideTool", "unload " + first, "unmapped GuideTool"));
  }
}

// The second spelling is refused also through loadPlugin, and the first
// one's library stays the one that is stopped and unloaded by its path.
TEST(PluginManager, UnloadingBySecondSpellingLeavesTheModuleLoaded) {
  PluginDirectory plugins("spelling_unload");
  plugins.placePlugin("GuideTool", "Tool.rpk");
  const std::string first = plugins.pathOf("Tool.rpk");
  const std::string again = plugins.dir() + "." + KROPlatform::kPathSeparator + KROPlatform::kPathSeparator + "Tool.rpk";

  KRO::FunctionPluginManager registry;
  Journal journal;
  PluginManager manager;
  manager.loadPlugin(first);
  manager.loadPlugin(again);
  journal.clear();
  manager.unloadPlugin(again);
  EXPECT_THAT(journal.events(), ElementsAre());
  manager.unloadPlugin(first);
  EXPECT_THAT(journal.events(), ElementsAre("stop GuideTool", "unload " + first, "unmapped GuideTool"));
}

}  // namespace
