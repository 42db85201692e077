// Plug-in directories as a host meets them in the field: broken, foreign,
// huge, oddly named and changing under the loader's feet. Whatever they hold,
// loadPlugins tries each accepted name once, posts the right counts, reports
// each failure and goes on, and the manager's end unloads every library that
// loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EntryScript.h"
#include "ExpectedTexts.h"
#include "Journal.h"
#include "LoadEvents.h"
#include "PluginDirectory.h"
#include "PluginManager.h"

namespace {

using KRO::PluginManager;
using KROTest::append;
using KROTest::builtPlugin;
using KROTest::contentsOf;
using KROTest::failedLoad;
using KROTest::Journal;
using KROTest::PluginDirectory;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Matcher;
using ::testing::StartsWith;

using KROTest::Gbk::kFailed;
using KROTest::Gbk::kInitialise;
using KROTest::Gbk::kLoad;
using KROTest::Gbk::kNotice;

std::vector<Matcher<std::string>> startedLoad(const std::string& path, const std::string& tag) {
  return {"load " + path, "start " + tag};
}

std::string posted(const std::string& path, int count) {
  return "post PLUGIN_LOADED " + path + " " + std::to_string(count);
}

// The first 64 bytes of an ELF shared object for another machine: a header
// that any loader reads, and turns away, before it looks further.
std::string foreignElf(bool wide, std::uint16_t machine) {
  std::string bytes = {'\x7F', 'E', 'L', 'F', static_cast<char>(wide ? 2 : 1), 1, 1};
  bytes.resize(16, '\0');
  const auto put = [&bytes](std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const int address = wide ? 8 : 4;
  put(3, 2);  // ET_DYN
  put(machine, 2);
  put(1, 4);        // EV_CURRENT
  put(0, address);  // entry
  put(0, address);  // program headers: none
  put(0, address);  // section headers: none
  put(0, 4);        // flags
  put(wide ? 64 : 52, 2);
  put(wide ? 56 : 32, 2);
  put(0, 2);
  put(wide ? 64 : 40, 2);
  put(0, 2);
  put(0, 2);
  bytes.resize(64, '\0');
  return bytes;
}

constexpr std::uint16_t kMachineI386 = 3;
constexpr std::uint16_t kMachineAArch64 = 183;

// Each case puts one hostile entry beside Alpha.rpk, under a name that the
// search returns after Alpha's. Alpha loads first, the entry second.
TEST(HostilePluginDirectory, EachHostileEntryGetsItsReactionAndThePassGoesOn) {
  enum Reaction { kFailedLoad, kNoStartEntry };
  const struct Case {
    const char* what;
    const char* name;
    std::function<void(const PluginDirectory&, const std::string& name)> place;
    Reaction reaction;
  } cases[] = {
      {"a directory named like a plug-in, holding one", "x.rpk",
       [](const PluginDirectory& d, const std::string& name) {
         d.placeDirectory(name);
         d.placePlugin("Beta", name + "/Beta.rpk");
       },
       kFailedLoad},
      {"an empty file", "empty.rpk", [](const PluginDirectory& d, const std::string& name) { d.placeFile(name, ""); },
       kFailedLoad},
      {"a library for AArch64", "arm64.rpk",
       [](const PluginDirectory& d, const std::string& name) {
         d.placeFile(name, foreignElf(/*wide=*/true, kMachineAArch64));
       },
       kFailedLoad},
      {"a library for 32-bit x86", "i386.rpk",
       [](const PluginDirectory& d, const std::string& name) {
         d.placeFile(name, foreignElf(/*wide=*/false, kMachineI386));
       },
       kFailedLoad},
      {"a plug-in cut short by an interrupted copy", "cut.rpk",
       [](const PluginDirectory& d, const std::string& name) {
         d.placeFile(name, contentsOf(builtPlugin("Beta")).substr(0, 4096));
       },
       kFailedLoad},
      {"a plug-in whose entries are variables", "vars.rpk",
       [](const PluginDirectory& d, const std::string& name) { d.placePlugin("DataEntries", name); }, kNoStartEntry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PluginDirectory plugins("hostile");
    plugins.placePlugin("Alpha", "Alpha.rpk");
    c.place(plugins, c.name);
    const std::string alpha = plugins.pathOf("Alpha.rpk");
    const std::string hostile = plugins.pathOf(c.name);

    Journal journal;
    auto manager = std::make_unique<PluginManager>();
    manager->loadPlugins(plugins.dir());
    std::vector<Matcher<std::string>> expected = startedLoad(alpha, "Alpha");
    expected.push_back(posted(alpha, 1));
    if (c.reaction == kFailedLoad) {
      append(expected, failedLoad(hostile));
    } else {
      append(expected, {"load " + hostile, "log " + kInitialise + hostile + kFailed});
    }
    expected.push_back(posted(hostile, 2));
    EXPECT_THAT(journal.events(), ElementsAreArray(expected));

    journal.clear();
    manager.reset();
    if (c.reaction == kFailedLoad) {
      EXPECT_THAT(journal.events(), ElementsAre("shutdown Alpha", "stop Alpha", "unload " + alpha));
    } else {
      EXPECT_THAT(journal.events(),
                  ElementsAre("shutdown Alpha", "unload " + hostile, "stop Alpha", "unload " + alpha));
    }
  }
}

TEST(HostilePluginDirectory, LinksThatLeadNowhereFailToLoadAndALinkToAPluginLoadsIt) {
  PluginDirectory plugins("links");
  const bool linked = plugins.placeSymlink("loop.rpk", "loop.rpk") && plugins.placeSymlink("ping.rpk", "pong.rpk") &&
                      plugins.placeSymlink("pong.rpk", "ping.rpk") && plugins.placeSymlink("gone.rpk", "missing") &&
                      plugins.placeSymlink("here.rpk", ".") && plugins.placeSymlink("link.rpk", builtPlugin("Beta"));
  if (!linked) GTEST_SKIP() << "this file system, or this user, may not create symbolic links";
  const auto path = [&](const char* name) { return plugins.pathOf(name); };

  Journal journal;
  auto manager = std::make_unique<PluginManager>();
  manager->loadPlugins(plugins.dir());
  std::vector<Matcher<std::string>> expected;
  int count = 0;
  for (const char* name : {"gone.rpk", "here.rpk", "link.rpk", "loop.rpk", "ping.rpk", "pong.rpk"}) {
    append(expected, std::string(name) == "link.rpk" ? startedLoad(path(name), "Beta") : failedLoad(path(name)));
    expected.push_back(posted(path(name), ++count));
  }
  EXPECT_THAT(journal.events(), ElementsAreArray(expected));

  journal.clear();
  manager.reset();
  EXPECT_THAT(journal.events(), ElementsAre("shutdown Beta", "stop Beta", "unload " + path("link.rpk")));
}

// 10,000 entries: 9,000 whose names the search or the name test refuses,
// 995 accepted names of files that are no libraries, and five plug-ins, one
// of them LoginFace.rpk.
TEST(HostilePluginDirectory, TenThousandFilesGiveOneAttemptPerAcceptedNameAndExactCounts) {
  PluginDirectory plugins("crowd");
  const char* const refused[] = {"%04d.txt", "%04d.dll",  "%04d.rpk.bak", "%04d.b.rpk", "%04d.RPK",
                                 "%04d",     "%04d.rpkx", "%04d.Rpk",     "%04d.rp"};
  int placed = 0;
  for (int i = 0; i < 1000; ++i) {
    for (const char* pattern : refused) {
      char name[32];
      std::snprintf(name, sizeof name, pattern, i);
      plugins.placeFile(name, "not a library");
      ++placed;
    }
  }
  std::set<std::string> junk;
  for (int i = 0; i < 995; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "junk%04d.rpk", i);
    plugins.placeFile(name, "not a library either");
    junk.insert(plugins.pathOf(name));
    ++placed;
  }
  const std::vector<std::string> tags = {"LoginFace", "Alpha", "Beta", "Gamma", "Delta"};
  for (const std::string& tag : tags) plugins.placePlugin(tag, tag + ".rpk");
  placed += static_cast<int>(tags.size());
  ASSERT_EQ(placed, 10000);

  Journal journal;
  auto manager = std::make_unique<PluginManager>();
  manager->loadPlugins(plugins.dir());

  // LoginFace first, then one post per further accepted name with a running
  // count; each junk file failed with its box, each plug-in started.
  const std::vector<std::string>& events = journal.events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], "load " + plugins.pathOf("LoginFace.rpk"));
  EXPECT_EQ(events[1], "start LoginFace");
  EXPECT_EQ(events[2], "post PLUGINS_LOADING 0 1000");
  std::set<std::string> postedPaths;
  std::set<std::string> boxedPaths;
  int count = 0;
  for (std::size_t i = 3; i < events.size(); ++i) {
    const std::string& event = events[i];
    if (event.rfind("post ", 0) == 0) {
      const std::string prefix = "post PLUGIN_LOADED ";
      ASSERT_EQ(event.rfind(prefix, 0), 0u) << event;
      const std::size_t space = event.rfind(' ');
      EXPECT_EQ(event.substr(space + 1), std::to_string(++count)) << event;
      EXPECT_TRUE(postedPaths.insert(event.substr(prefix.size(), space - prefix.size())).second) << event;
    } else if (event.rfind("box ", 0) == 0) {
      const std::string prefix = "box " + kNotice + "|" + kLoad;
      ASSERT_EQ(event.rfind(prefix, 0), 0u) << event;
      boxedPaths.insert(event.substr(prefix.size(), event.size() - prefix.size() - kFailed.size()));
    }
  }
  EXPECT_EQ(count, 999);
  std::set<std::string> accepted = junk;
  for (std::size_t i = 1; i < tags.size(); ++i) accepted.insert(plugins.pathOf(tags[i] + ".rpk"));
  EXPECT_EQ(postedPaths, accepted);
  EXPECT_EQ(boxedPaths, junk);
  std::vector<std::string> started;
  for (const std::string& tag : tags) started.push_back("start " + tag);
  EXPECT_THAT(journal.eventsStartingWith("start "), ::testing::UnorderedElementsAreArray(started));
  EXPECT_EQ(journal.eventsStartingWith("load ").size(), 1000u);

  journal.clear();
  manager.reset();
  EXPECT_EQ(journal.eventsStartingWith("shutdown ").size(), tags.size());
  EXPECT_EQ(journal.eventsStartingWith("stop ").size(), tags.size());
  EXPECT_EQ(journal.eventsStartingWith("unload ").size(), tags.size());
}

// Bytes beyond ASCII are GBK and UTF-8 text; every name is one the Windows
// file system accepts too.
TEST(HostilePluginDirectory, NamesWithSpacesPunctuationAndBytesBeyondAsciiLoadUnderTheirExactBytes) {
  const struct Named {
    const char* name;
    const char* tag;
  } named[] = {
      // in the order of the search
      {" leading space.rpk", "Alpha"}, {"caf\xC3\xA9.rpk", "Beta"},         {"it's & semi;colon.rpk", "Gamma"},
      {"two  words.rpk", "Delta"},     {"\xD6\xD0\xCE\xC4.rpk", "Epsilon"},  // GBK for 中文
  };
  PluginDirectory plugins("names");
  for (const Named& n : named) plugins.placePlugin(n.tag, n.name);

  Journal journal;
  auto manager = std::make_unique<PluginManager>();
  manager->loadPlugins(plugins.dir());
  std::vector<Matcher<std::string>> expected;
  int count = 0;
  for (const Named& n : named) {
    append(expected, startedLoad(plugins.pathOf(n.name), n.tag));
    expected.push_back(posted(plugins.pathOf(n.name), ++count));
  }
  EXPECT_THAT(journal.events(), ElementsAreArray(expected));

  journal.clear();
  manager.reset();
  EXPECT_EQ(journal.eventsStartingWith("unload ").size(), std::size(named));
  EXPECT_EQ(journal.eventsStartingWith("unload ").front(), "unload " + plugins.pathOf(named[4].name));
}

// The search runs to its end before the first load, so LoginFace's start
// entry, the first plug-in code to run, changes the directory between the
// two: each name is loaded as what it is at its load, and the counts are
// those of the search.
TEST(HostilePluginDirectory, AFileReplacedAfterTheSearchIsLoadedAsItIsThen) {
  PluginDirectory plugins("replaced");
  plugins.placePlugin("LoginFace", "LoginFace.rpk");
  plugins.placePlugin("Alpha", "Alpha.rpk");    // becomes junk
  plugins.placeGarbage("Beta.rpk");             // becomes a plug-in
  plugins.placePlugin("Gamma", "Gamma.rpk");    // goes
  plugins.placePlugin("Alpha", "Delta.rpk");    // becomes another plug-in
  plugins.placePlugin("Alpha", "Epsilon.rpk");  // becomes a directory
  const auto path = [&](const char* name) { return plugins.pathOf(name); };

  Journal journal;
  KROTest::EntryScript script;
  script.on("LoginFace", "start", [&] {
    plugins.replace("Alpha.rpk", "not a library any more");
    plugins.replace("Beta.rpk", contentsOf(builtPlugin("Beta")));
    plugins.remove("Gamma.rpk");
    plugins.replace("Delta.rpk", contentsOf(builtPlugin("Delta")));
    plugins.remove("Epsilon.rpk");
    plugins.placeDirectory("Epsilon.rpk");
    plugins.placePlugin("Gamma", "Zeta.rpk");  // too late to be found
  });
  auto manager = std::make_unique<PluginManager>();
  manager->loadPlugins(plugins.dir());

  std::vector<Matcher<std::string>> expected = startedLoad(path("LoginFace.rpk"), "LoginFace");
  expected.push_back("post PLUGINS_LOADING 0 6");
  append(expected, failedLoad(path("Alpha.rpk")));
  expected.push_back(posted(path("Alpha.rpk"), 1));
  append(expected, startedLoad(path("Beta.rpk"), "Beta"));
  expected.push_back(posted(path("Beta.rpk"), 2));
  append(expected, startedLoad(path("Delta.rpk"), "Delta"));
  expected.push_back(posted(path("Delta.rpk"), 3));
  append(expected, failedLoad(path("Epsilon.rpk")));
  expected.push_back(posted(path("Epsilon.rpk"), 4));
  append(expected, failedLoad(path("Gamma.rpk")));
  expected.push_back(posted(path("Gamma.rpk"), 5));
  EXPECT_THAT(journal.events(), ElementsAreArray(expected));

  journal.clear();
  manager.reset();
  EXPECT_THAT(journal.events(), ElementsAre("shutdown Delta", "shutdown Beta", "shutdown LoginFace", "stop Delta",
                                            "unload " + path("Delta.rpk"), "stop Beta", "unload " + path("Beta.rpk"),
                                            "stop LoginFace", "unload " + path("LoginFace.rpk")));
}

}  // namespace
