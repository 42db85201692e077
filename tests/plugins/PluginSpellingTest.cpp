#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "EntryScript.h"
#include "FunctionPluginManager.h"
#include "Journal.h"
#include "KROPlatform.h"
#include "PlatformSide.h"
#include "PluginDirectory.h"
#include "PluginManager.h"

namespace {

using KRO::PluginManager;
using KROTest::Journal;
using KROTest::PluginDirectory;
using ::testing::ElementsAre;

std::string upperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Loads the plug-in file of `plugins` and then the directory `second`, which
// reaches the same file as `again`: the module is started once, stopped once
// and really unloaded at the end (its statics go), and the log names both
// paths. The plug-in deletes its tool in its stop entry, as the guide has it,
// so a second start or stop would crash.
void expectStartedOnce(const PluginDirectory& plugins, const std::string& second) {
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

TEST(PluginManager, AFileLoadedThroughItsDirectorySpeltWithADotIsNotStartedAgain) {
  PluginDirectory plugins("spelling");
  plugins.placePlugin("GuideTool", "Tool.rpk");
  expectStartedOnce(plugins, plugins.dir() + "." + KROPlatform::kPathSeparator);
}

TEST(PluginSpellingWin32, AFileLoadedThroughItsDirectoryInUpperCaseIsNotStartedAgain) {
  KRO_WIN32_ONLY("Windows compares file names without regard to case; a POSIX file system keeps them apart");
  PluginDirectory plugins("spelling_case");
  plugins.placePlugin("GuideTool", "Tool.rpk");
  expectStartedOnce(plugins, upperCase(plugins.dir()));
}

TEST(PluginSpellingStandIn, AFileLoadedThroughASymbolicLinkIsNotStartedAgain) {
  KRO_STAND_IN_ONLY("a symbolic link is the usual second name of a file on POSIX");
  PluginDirectory plugins("spelling_link_target");
  plugins.placePlugin("GuideTool", "Tool.rpk");
  PluginDirectory links("spelling_link");
  ASSERT_TRUE(links.placeSymlink("Tool.rpk", plugins.pathOf("Tool.rpk")));
  expectStartedOnce(plugins, links.dir());
}

// The second spelling is refused also through loadPlugin, and the first
// one's library stays the one that is stopped and unloaded by its path.
TEST(PluginManager, UnloadingBySecondSpellingLeavesTheModuleLoaded) {
  PluginDirectory plugins("spelling_unload");
  plugins.placePlugin("GuideTool", "Tool.rpk");
  const std::string first = plugins.pathOf("Tool.rpk");
  const std::string again =
      plugins.dir() + "." + KROPlatform::kPathSeparator + KROPlatform::kPathSeparator + "Tool.rpk";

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

// A library that has left the list but waits for its running entry before
// its unload still holds its module: a second spelling is refused then too.
TEST(PluginManager, ASecondSpellingIsRefusedWhileTheFirstWaitsForItsRunningEntry) {
  PluginDirectory plugins("spelling_waiting");
  plugins.placePlugin("Alpha", "Alpha.rpk");
  const std::string first = plugins.pathOf("Alpha.rpk");
  const std::string again = plugins.dir() + "." + KROPlatform::kPathSeparator + "Alpha.rpk";

  Journal journal;
  KROTest::EntryScript script;
  PluginManager manager;
  script.on("Alpha", "start", [&] {
    manager.unloadPlugin(first);
    manager.loadPlugin(again);
  });
  manager.loadPlugin(first);
  // The library's stop entry, like its unload, waits for its start entry.
  EXPECT_THAT(journal.events(), ElementsAre("load " + first, "start Alpha", "load " + again,
                                            "log Library " + again + " is the module of " + first +
                                                ", which is loaded already: not started again",
                                            "unload " + again, "stop Alpha", "unload " + first));
}

}  // namespace
