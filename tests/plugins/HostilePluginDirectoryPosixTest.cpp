// A plug-in that needs a library of its own, which the loader finds beside
// the plug-in through its run path ($ORIGIN). Only the POSIX build makes that
// plug-in, so only it compiles this file.
#include "PluginManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ExpectedTexts.h"
#include "Journal.h"
#include "PlatformSide.h"
#include "PluginDirectory.h"

namespace {

using KRO::PluginManager;
using KROTest::Journal;
using KROTest::PluginDirectory;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using KROTest::Gbk::kFailed;
using KROTest::Gbk::kLoad;
using KROTest::Gbk::kNotice;

// Runs the same plug-in with and without its library; the files differ in nothing else, so the
// library alone decides the outcome.
TEST(HostilePluginDirectoryStandIn, APluginWhoseLibraryIsMissingFailsToLoadNamingTheLibrary) {
  KRO_STAND_IN_ONLY("Windows finds a DLL's own DLLs by its search order, not by a run path");
  // The bare file name serves to place the copy, to remove it, and to recognize it in the loader's
  // error text.
  const std::string dependency = std::filesystem::path(KRO_TEST_DEPENDENCY).filename().string();
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "the library beside the plug-in" : "the library removed");
    PluginDirectory plugins("dependency");
    plugins.placePlugin("Dependent", "Dependent.rpk");
    plugins.placeCopy(KRO_TEST_DEPENDENCY, dependency);
    if (!present) plugins.remove(dependency);
    const std::string path = plugins.pathOf("Dependent.rpk");

    // Declared before the manager, so it outlives it and can record the events of its destruction.
    Journal journal;
    auto manager = std::make_unique<PluginManager>();
    manager->loadPlugins(plugins.dir());
    if (present) {
      EXPECT_THAT(journal.events(),
                  ElementsAre("load " + path, "start Dependent", "post PLUGIN_LOADED " + path + " 1"));
    } else {
      // The failure is logged with the loader's text and shown in a box, yet PLUGIN_LOADED is
      // still posted with the same 1.
      EXPECT_THAT(journal.events(),
                  ElementsAre("load " + path,
                              AllOf(StartsWith("log Could not load dynamic library " + path), HasSubstr(dependency)),
                              "box " + kNotice + "|" + kLoad + path + kFailed, "post PLUGIN_LOADED " + path + " 1"));
    }
    // Drops the loading events, so that the next check sees only what destroying the manager
    // causes.
    journal.clear();
    manager.reset();
    if (present) {
      EXPECT_THAT(journal.events(), ElementsAre("shutdown Dependent", "stop Dependent", "unload " + path));
    } else {
      // A plug-in that failed to load was not started, so there is nothing to shut down, stop or
      // unload.
      EXPECT_THAT(journal.events(), ElementsAre());
    }
  }
}

}  // namespace
