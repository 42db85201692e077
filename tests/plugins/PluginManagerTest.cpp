#include "PluginManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EntryScript.h"
#include "ExpectedTexts.h"
#include "Journal.h"
#include "KROMessages.h"
#include "KROPlatform.h"
#include "LoadEvents.h"
#include "PlatformSide.h"
#include "PluginDirectory.h"

namespace {

using KRO::PluginManager;
using KROTest::append;
using KROTest::builtPlugin;
using KROTest::failedLoad;
using KROTest::Journal;
using KROTest::PluginDirectory;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::StartsWith;

using KROTest::Gbk::kFailed;
using KROTest::Gbk::kInitialise;
using KROTest::Gbk::kLoad;
using KROTest::Gbk::kNotice;

TEST(PluginMessages, IdentifiersAreTheHostsOwn) {
  EXPECT_EQ(KRO::MSG_FUNCTION_PLUGIN_ADDED, "{E1680B54-F9A6-4bd1-A468-7254C9A7F569}");
  EXPECT_EQ(KRO::MSG_PLUGINS_LOADING, "{8B5169BE-1096-4b1b-8521-8F6D3DB375B7}");
  EXPECT_EQ(KRO::MSG_PLUGIN_LOADED, "{5755AA9E-0011-4638-8893-F166D1CFF770}");
}

// One directory with every kind of name: what is accepted, the login plug-in
// first, the posts with their counts, the failures, and the full shutdown.
TEST(PluginManager, LoadsLoginFaceFirstThenEveryAcceptedNameAndShutsDownLastLoadedFirst) {
  PluginDirectory plugins("scan");
  plugins.placePlugin("LoginFace", "LoginFace.rpk");
  plugins.placePlugin("Alpha", "Alpha.rpk");
  plugins.placePlugin("Beta", "Beta.rpk");
  plugins.placePlugin("Alpha", "a.b.rpk");
  plugins.placePlugin("Alpha", "x.RPK");
  plugins.placePlugin("Gamma", ".rpk");
  plugins.placeDirectory("y.rpk");
  plugins.placeGarbage("z.rpk");
  const auto path = [&](const char* name) { return plugins.pathOf(name); };

  Journal journal;
  auto manager = std::make_unique<PluginManager>();
  manager->loadPlugins(plugins.dir());

  std::vector<Matcher<std::string>> expected = {
      "load " + path("LoginFace.rpk"), "start LoginFace", "post PLUGINS_LOADING 0 6",
      "load " + path(".rpk"),          "start Gamma",     "post PLUGIN_LOADED " + path(".rpk") + " 1",
      "load " + path("Alpha.rpk"),     "start Alpha",     "post PLUGIN_LOADED " + path("Alpha.rpk") + " 2",
      "load " + path("Beta.rpk"),      "start Beta",      "post PLUGIN_LOADED " + path("Beta.rpk") + " 3"};
  append(expected, failedLoad(path("y.rpk")));
  expected.push_back("post PLUGIN_LOADED " + path("y.rpk") + " 4");
  append(expected, failedLoad(path("z.rpk")));
  expected.push_back("post PLUGIN_LOADED " + path("z.rpk") + " 5");
  EXPECT_THAT(journal.events(), ElementsAreArray(expected));

  journal.clear();
  manager.reset();
  EXPECT_EQ(
      journal.events(),
      (std::vector<std::string>{"shutdown Beta", "shutdown Alpha", "shutdown Gamma", "shutdown LoginFace", "stop Beta",
                                "unload " + path("Beta.rpk"), "stop Alpha", "unload " + path("Alpha.rpk"), "stop Gamma",
                                "unload " + path(".rpk"), "stop LoginFace", "unload " + path("LoginFace.rpk")}));
}

// On a file system whose names keep letter case apart, "loginface.rpk" is a
// plug-in of its own, loaded after the login plug-in like any other.
TEST(PluginManagerStandIn, ANameThatDiffersFromLoginFaceInLetterCaseOnlyIsAnOrdinaryPlugin) {
  KRO_STAND_IN_ONLY("on Windows loginface.rpk is LoginFace.rpk");
  PluginDirectory plugins("case");
  plugins.placePlugin("LoginFace", "LoginFace.rpk");
  plugins.placePlugin("Beta", "Beta.rpk");
  plugins.placePlugin("NoShutdown", "loginface.rpk");
  const auto path = [&](const char* name) { return plugins.pathOf(name); };

  Journal journal;
  auto manager = std::make_unique<PluginManager>();
  manager->loadPlugins(plugins.dir());
  EXPECT_THAT(journal.events(),
              ElementsAre("load " + path("LoginFace.rpk"), "start LoginFace", "post PLUGINS_LOADING 0 3",
                          "load " + path("Beta.rpk"), "start Beta", "post PLUGIN_LOADED " + path("Beta.rpk") + " 1",
                          "load " + path("loginface.rpk"), "start NoShutdown",
                          "post PLUGIN_LOADED " + path("loginface.rpk") + " 2"));

  journal.clear();
  manager.reset();
  EXPECT_EQ(journal.events(),
            (std::vector<std::string>{"shutdown Beta", "shutdown LoginFace", "stop NoShutdown",
                                      "unload " + path("loginface.rpk"), "stop Beta", "unload " + path("Beta.rpk"),
                                      "stop LoginFace", "unload " + path("LoginFace.rpk")}));
}

TEST(PluginManager, WithoutLoginFaceNothingAnnouncesTheLoadingAndCountsStartAtOne) {
  PluginDirectory plugins("nologin");
  plugins.placePlugin("Alpha", "Alpha.rpk");
  plugins.placePlugin("Beta", "Beta.rpk");
  Journal journal;
  PluginManager manager;
  manager.loadPlugins(plugins.dir());
  EXPECT_THAT(journal.eventsStartingWith("post"),
              ElementsAre("post PLUGIN_LOADED " + plugins.pathOf("Alpha.rpk") + " 1",
                          "post PLUGIN_LOADED " + plugins.pathOf("Beta.rpk") + " 2"));
}

TEST(PluginManager, LoadingIsAnnouncedEvenWhenLoginFaceFailsToLoad) {
  PluginDirectory plugins("badlogin");
  plugins.placeGarbage("LoginFace.rpk");
  plugins.placePlugin("Alpha", "Alpha.rpk");
  Journal journal;
  PluginManager manager;
  manager.loadPlugins(plugins.dir());

  std::vector<Matcher<std::string>> expected = failedLoad(plugins.pathOf("LoginFace.rpk"));
  append(expected, {"post PLUGINS_LOADING 0 2", "load " + plugins.pathOf("Alpha.rpk"), "start Alpha",
                    "post PLUGIN_LOADED " + plugins.pathOf("Alpha.rpk") + " 1"});
  EXPECT_THAT(journal.events(), ElementsAreArray(expected));
}

TEST(PluginManager, DirectoryWithoutPluginFilesIsLoggedAndNothingElseHappens) {
  PluginDirectory empty("empty");
  PluginDirectory foreign("foreign");
  foreign.placePlugin("Alpha", "a.b.rpk");
  foreign.placePlugin("Alpha", "x.RPK");
  foreign.placePlugin("Alpha", "Alpha.dll");
  const struct Case {
    const char* name;
    std::string dir;
  } cases[] = {
      {"empty directory", empty.dir()},
      {"only names that are refused", foreign.dir()},
      {"missing directory", empty.dir() + "missing/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal journal;
    PluginManager manager;
    manager.loadPlugins(c.dir);
    EXPECT_THAT(journal.events(), ElementsAre("log Cannot find any library in Directory" + c.dir));
  }
}

TEST(PluginManager, MissingEntriesAreSkippedAndTheLibraryIsStillUnloaded) {
  const struct Case {
    const char* tag;
    bool start, shutdown, stop;
  } cases[] = {
      {"NoStart", false, true, true},
      {"NoShutdown", true, false, true},
      {"NoStop", true, true, false},
      {"NoEntries", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string path = builtPlugin(c.tag);
    const std::string tag = c.tag;
    std::vector<std::string> expected = {"load " + path};
    expected.push_back(c.start ? "start " + tag : "log " + kInitialise + path + kFailed);
    if (c.shutdown) expected.push_back("shutdown " + tag);
    if (c.stop) expected.push_back("stop " + tag);
    expected.push_back("unload " + path);

    Journal journal;
    {
      PluginManager manager;
      manager.loadPlugin(path);
    }
    EXPECT_EQ(journal.events(), expected);
  }
}

class ThreePlugins : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tag : {"Alpha", "Beta", "Gamma"}) m_manager->loadPlugin(builtPlugin(tag));
    m_journal.clear();
  }

  Journal m_journal;
  std::unique_ptr<PluginManager> m_manager = std::make_unique<PluginManager>();
};

TEST_F(ThreePlugins, UnloadingTheMiddleOneStopsOnlyItAndKeepsTheOthersInOrder) {
  m_manager->unloadPlugin(builtPlugin("Beta"));
  EXPECT_THAT(m_journal.events(), ElementsAre("stop Beta", "unload " + builtPlugin("Beta")));

  m_journal.clear();
  m_manager->unloadPlugins();
  EXPECT_THAT(m_journal.events(), ElementsAre("stop Gamma", "unload " + builtPlugin("Gamma"), "stop Alpha",
                                              "unload " + builtPlugin("Alpha")));

  m_journal.clear();
  m_manager.reset();
  EXPECT_THAT(m_journal.events(), IsEmpty());
}

// A path unloaded and loaded again is listed last, and found there by its
// path.
TEST_F(ThreePlugins, APathLoadedAgainAfterItsUnloadIsListedLast) {
  m_manager->unloadPlugin(builtPlugin("Alpha"));
  m_manager->loadPlugin(builtPlugin("Alpha"));
  m_manager->unloadPlugin(builtPlugin("Gamma"));
  m_journal.clear();
  m_manager->unloadPlugins();
  EXPECT_THAT(m_journal.events(), ElementsAre("stop Alpha", "unload " + builtPlugin("Alpha"), "stop Beta",
                                              "unload " + builtPlugin("Beta")));
}

TEST_F(ThreePlugins, UnloadingAPathThatIsNotListedDoesNothing) {
  m_manager->unloadPlugin(builtPlugin("LoginFace"));
  m_manager->unloadPlugin(builtPlugin("Beta") + " ");
  EXPECT_THAT(m_journal.events(), IsEmpty());
}

TEST_F(ThreePlugins, ShutdownLeavesTheLibrariesListedAndLoaded) {
  m_manager->shutdownPlugins();
  EXPECT_THAT(m_journal.events(), ElementsAre("shutdown Gamma", "shutdown Beta", "shutdown Alpha"));
  m_journal.clear();
  m_manager->unloadPlugins();
  EXPECT_THAT(m_journal.eventsStartingWith("stop"), ElementsAre("stop Gamma", "stop Beta", "stop Alpha"));
}

TEST(PluginManager, APathLoadedTwiceIsStartedStoppedAndUnloadedOnce) {
  const std::string path = builtPlugin("Alpha");
  Journal journal;
  {
    PluginManager manager;
    manager.loadPlugin(path);
    manager.loadPlugin(path);
  }
  EXPECT_THAT(journal.events(),
              ElementsAre("load " + path, "start Alpha", "shutdown Alpha", "stop Alpha", "unload " + path));
}

// The engine's reason reaches the log only through the manager's catch of the
// YAV::Exception that DynLib::load throws: on Windows that exception crosses
// from KROPlatform.dll into KROPluginBase7.dll, which a runtime linked
// statically into each DLL could not unwind (the process would end here).
TEST(PluginManager, AFailedLoadLeavesNothingBehind) {
  PluginDirectory plugins("garbage");
  plugins.placeGarbage("z.rpk");
  const std::string path = plugins.pathOf("z.rpk");
  Journal journal;
  PluginManager manager;
  manager.loadPlugin(path);
  manager.unloadPlugins();
  manager.loadPlugin(path);  // attempted afresh: the registry kept nothing

  std::vector<Matcher<std::string>> expected = failedLoad(path);
  append(expected, failedLoad(path));
  EXPECT_THAT(journal.events(), ElementsAreArray(expected));
}

TEST(PluginManager, NamedNotificationAnswersZeroOnlyForANullName) {
  PluginManager manager;
  EXPECT_EQ(manager.OnNotifyMessage(static_cast<const char*>(nullptr), 0, 0), 0);
  EXPECT_EQ(manager.OnNotifyMessage("{8B5169BE-1096-4b1b-8521-8F6D3DB375B7}", 1, 2), 1);
  EXPECT_EQ(manager.OnNotifyMessage("", 0, 0), 1);
  EXPECT_EQ(manager.OnNotifyMessage(5L, 0, 0), 1);
}

}  // namespace

namespace {

using KROTest::EntryCall;
using KROTest::EntryScript;

std::string loaded(const std::string& tag) { return "load " + builtPlugin(tag); }
std::string unloaded(const std::string& tag) { return "unload " + builtPlugin(tag); }

// Plug-ins whose entries call back into the manager through the bus. The
// script answers before the manager exists and goes after it, so that it
// serves the entries that the manager's destruction runs.
class ReentrantEntries : public ::testing::Test {
protected:
  void loadThree() {
    for (const char* tag : {"Alpha", "Beta", "Gamma"}) m_manager->loadPlugin(builtPlugin(tag));
  }
  std::vector<std::string> eventsUntilTheManagerIsGone() {
    m_manager.reset();
    return m_journal.events();
  }

  Journal m_journal;
  EntryScript m_script;
  std::unique_ptr<PluginManager> m_manager = std::make_unique<PluginManager>();
};

TEST_F(ReentrantEntries, EveryListedLibraryGetsEachRemainingEntryOnceWhateverTheEntriesDo) {
  const struct Case {
    const char* name;
    std::function<void(PluginManager&, EntryScript&)> arrange;
    std::vector<std::string> expected;  // from loading Alpha, Beta, Gamma until the manager is gone
  } cases[] = {
      {"a stop entry unloads another",
       [](PluginManager& m, EntryScript& s) { s.on("Gamma", "stop", [&m] { m.unloadPlugin(builtPlugin("Alpha")); }); },
       {"shutdown Gamma", "shutdown Beta", "shutdown Alpha", "stop Gamma", "stop Alpha", unloaded("Alpha"),
        unloaded("Gamma"), "stop Beta", unloaded("Beta")}},
      {"a stop entry unloads every library",
       [](PluginManager& m, EntryScript& s) { s.on("Gamma", "stop", [&m] { m.unloadPlugins(); }); },
       {"shutdown Gamma", "shutdown Beta", "shutdown Alpha", "stop Gamma", "stop Beta", unloaded("Beta"), "stop Alpha",
        unloaded("Alpha"), unloaded("Gamma")}},
      {"a stop entry unloads its own library",
       [](PluginManager& m, EntryScript& s) { s.on("Beta", "stop", [&m] { m.unloadPlugin(builtPlugin("Beta")); }); },
       {"shutdown Gamma", "shutdown Beta", "shutdown Alpha", "stop Gamma", unloaded("Gamma"), "stop Beta",
        unloaded("Beta"), "stop Alpha", unloaded("Alpha")}},
      {"a stop entry loads another",
       [](PluginManager& m, EntryScript& s) { s.on("Gamma", "stop", [&m] { m.loadPlugin(builtPlugin("Delta")); }); },
       {"shutdown Gamma", "shutdown Beta", "shutdown Alpha", "stop Gamma", loaded("Delta"), "start Delta",
        unloaded("Gamma"), "shutdown Delta", "stop Delta", unloaded("Delta"), "stop Beta", unloaded("Beta"),
        "stop Alpha", unloaded("Alpha")}},
      {"a shutdown entry unloads another",
       [](PluginManager& m, EntryScript& s) {
         s.on("Gamma", "shutdown", [&m] { m.unloadPlugin(builtPlugin("Beta")); });
       },
       {"shutdown Gamma", "stop Beta", unloaded("Beta"), "shutdown Alpha", "stop Gamma", unloaded("Gamma"),
        "stop Alpha", unloaded("Alpha")}},
      {"a shutdown entry loads two more",
       [](PluginManager& m, EntryScript& s) {
         s.on("Gamma", "shutdown", [&m] {
           m.loadPlugin(builtPlugin("Delta"));
           m.loadPlugin(builtPlugin("Epsilon"));
         });
       },
       {"shutdown Gamma", loaded("Delta"), "start Delta", loaded("Epsilon"), "start Epsilon", "shutdown Epsilon",
        "shutdown Delta", "shutdown Beta", "shutdown Alpha", "stop Epsilon", unloaded("Epsilon"), "stop Delta",
        unloaded("Delta"), "stop Gamma", unloaded("Gamma"), "stop Beta", unloaded("Beta"), "stop Alpha",
        unloaded("Alpha")}},
      {"a shutdown entry unloads a library shut down before it and loads another",
       [](PluginManager& m, EntryScript& s) {
         s.on("Beta", "shutdown", [&m] {
           m.unloadPlugin(builtPlugin("Gamma"));
           m.loadPlugin(builtPlugin("Delta"));
         });
       },
       {"shutdown Gamma", "shutdown Beta", "stop Gamma", unloaded("Gamma"), loaded("Delta"), "start Delta",
        "shutdown Delta", "shutdown Alpha", "stop Delta", unloaded("Delta"), "stop Beta", unloaded("Beta"),
        "stop Alpha", unloaded("Alpha")}},
      {"a shutdown entry runs the shutdown pass again",
       [](PluginManager& m, EntryScript& s) { s.on("Beta", "shutdown", [&m] { m.shutdownPlugins(); }); },
       {"shutdown Gamma", "shutdown Beta", "shutdown Alpha", "stop Gamma", unloaded("Gamma"), "stop Beta",
        unloaded("Beta"), "stop Alpha", unloaded("Alpha")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal journal;
    {
      EntryScript script;
      auto manager = std::make_unique<PluginManager>();
      for (const char* tag : {"Alpha", "Beta", "Gamma"}) manager->loadPlugin(builtPlugin(tag));
      c.arrange(*manager, script);
      journal.clear();
      manager.reset();
    }
    EXPECT_EQ(journal.events(), c.expected);
  }
}

TEST_F(ReentrantEntries, AStartEntryThatUnloadsAnEarlierLibraryLeavesTheOthersListed) {
  m_script.on("Gamma", "start", [this] { m_manager->unloadPlugin(builtPlugin("Alpha")); });
  loadThree();
  EXPECT_THAT(eventsUntilTheManagerIsGone(),
              ElementsAre(loaded("Alpha"), "start Alpha", loaded("Beta"), "start Beta", loaded("Gamma"), "start Gamma",
                          "stop Alpha", unloaded("Alpha"), "shutdown Gamma", "shutdown Beta", "stop Gamma",
                          unloaded("Gamma"), "stop Beta", unloaded("Beta")));
}

TEST_F(ReentrantEntries, AStartEntryThatUnloadsItsOwnLibraryIsUnloadedOnceItReturns) {
  m_script.on("Gamma", "start", [this] { m_manager->unloadPlugin(builtPlugin("Gamma")); });
  loadThree();
  EXPECT_THAT(eventsUntilTheManagerIsGone(),
              ElementsAre(loaded("Alpha"), "start Alpha", loaded("Beta"), "start Beta", loaded("Gamma"), "start Gamma",
                          "stop Gamma", unloaded("Gamma"), "shutdown Beta", "shutdown Alpha", "stop Beta",
                          unloaded("Beta"), "stop Alpha", unloaded("Alpha")));
}

TEST_F(ReentrantEntries, AStartEntryThatLoadsTheDirectoryAgainStartsEachLibraryOnce) {
  PluginDirectory plugins("again");
  for (const char* tag : {"Alpha", "Beta", "Gamma"}) plugins.placePlugin(tag, std::string(tag) + ".rpk");
  const auto path = [&](const char* tag) { return plugins.pathOf(std::string(tag) + ".rpk"); };
  m_script.on("Beta", "start", [&] { m_manager->loadPlugins(plugins.dir()); });
  m_manager->loadPlugins(plugins.dir());
  EXPECT_THAT(eventsUntilTheManagerIsGone(),
              ElementsAre("load " + path("Alpha"), "start Alpha", "post PLUGIN_LOADED " + path("Alpha") + " 1",
                          "load " + path("Beta"), "start Beta",
                          // the second pass: Alpha and Beta are listed already
                          "post PLUGIN_LOADED " + path("Alpha") + " 1", "post PLUGIN_LOADED " + path("Beta") + " 2",
                          "load " + path("Gamma"), "start Gamma", "post PLUGIN_LOADED " + path("Gamma") + " 3",
                          // back in the first pass
                          "post PLUGIN_LOADED " + path("Beta") + " 2", "post PLUGIN_LOADED " + path("Gamma") + " 3",
                          "shutdown Gamma", "shutdown Beta", "shutdown Alpha", "stop Gamma", "unload " + path("Gamma"),
                          "stop Beta", "unload " + path("Beta"), "stop Alpha", "unload " + path("Alpha")));
}

TEST_F(ReentrantEntries, AnExplicitShutdownIsNotRepeatedByTheDestructor) {
  loadThree();
  m_manager->shutdownPlugins();
  m_journal.clear();
  EXPECT_THAT(eventsUntilTheManagerIsGone(), ElementsAre("stop Gamma", unloaded("Gamma"), "stop Beta", unloaded("Beta"),
                                                         "stop Alpha", unloaded("Alpha")));
}

// Two plug-in files of one name in two directories are two libraries: an
// entry that unloads one of them by its path reaches that one alone, whether
// it runs in the shutdown pass or in the stop pass.
TEST(PluginManager, UnloadingByPathDuringAPassTellsApartFilesOfOneNameInTwoDirectories) {
  PluginDirectory first("samename1");
  PluginDirectory second("samename2");
  first.placePlugin("Alpha", "Same.rpk");
  second.placePlugin("Beta", "Same.rpk");
  const std::string alpha = first.pathOf("Same.rpk");
  const std::string beta = second.pathOf("Same.rpk");
  const struct Case {
    const char* name;
    const char* verb;                   // the entry of Gamma that unloads
    std::string path;                   // what it unloads
    std::vector<std::string> expected;  // from the manager's destruction on
  } cases[] = {
      {"the first directory's, from a shutdown entry",
       "shutdown",
       alpha,
       {"shutdown Gamma", "stop Alpha", "unload " + alpha, "shutdown Beta", "stop Gamma", unloaded("Gamma"),
        "stop Beta", "unload " + beta}},
      {"the second directory's, from a shutdown entry",
       "shutdown",
       beta,
       {"shutdown Gamma", "stop Beta", "unload " + beta, "shutdown Alpha", "stop Gamma", unloaded("Gamma"),
        "stop Alpha", "unload " + alpha}},
      {"the first directory's, from a stop entry",
       "stop",
       alpha,
       {"shutdown Gamma", "shutdown Beta", "shutdown Alpha", "stop Gamma", "stop Alpha", "unload " + alpha,
        unloaded("Gamma"), "stop Beta", "unload " + beta}},
      {"the second directory's, from a stop entry",
       "stop",
       beta,
       {"shutdown Gamma", "shutdown Beta", "shutdown Alpha", "stop Gamma", "stop Beta", "unload " + beta,
        unloaded("Gamma"), "stop Alpha", "unload " + alpha}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal journal;
    {
      EntryScript script;
      auto manager = std::make_unique<PluginManager>();
      for (const std::string& path : {alpha, beta, builtPlugin("Gamma")}) manager->loadPlugin(path);
      const std::string path = c.path;
      PluginManager* unloading = manager.get();
      script.on("Gamma", c.verb, [unloading, path] {
        unloading->unloadPlugin(path);
        unloading->unloadPlugin(path);  // listed no more: nothing happens
      });
      journal.clear();
      manager.reset();
    }
    EXPECT_EQ(journal.events(), c.expected);
  }
}

// The exception's report: the entry, the library's path, and its text where
// it has one.
std::string thrown(const char* entry, const std::string& tag, EntryCall::Raise raise, const char* verb) {
  const std::string context = std::string("log ") + entry + " of " + builtPlugin(tag);
  return raise == EntryCall::kStdException ? context + " threw: " + tag + " refuses to " + verb
                                           : context + " threw an exception of unknown type";
}

TEST(PluginManager, AnExceptionLeavingAnEntryIsLoggedAndThePassGoesOn) {
  const struct Case {
    const char* verb;
    const char* entry;
    EntryCall::Raise raise;
  } cases[] = {
      {"start", "dllStartPlugin", EntryCall::kStdException},
      {"start", "dllStartPlugin", EntryCall::kInteger},
      {"shutdown", "dllShutdownPlugin", EntryCall::kStdException},
      {"shutdown", "dllShutdownPlugin", EntryCall::kInteger},
      {"stop", "dllStopPlugin", EntryCall::kStdException},
      {"stop", "dllStopPlugin", EntryCall::kInteger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + (c.raise == EntryCall::kInteger ? " throws an int" : " throws"));
    std::vector<std::string> expected = {loaded("Alpha"), "start Alpha",    loaded("Beta"), "start Beta",
                                         "shutdown Beta", "shutdown Alpha", "stop Beta",    unloaded("Beta"),
                                         "stop Alpha",    unloaded("Alpha")};
    const auto failing = std::find(expected.begin(), expected.end(), std::string(c.verb) + " Beta");
    expected.insert(failing + 1, thrown(c.entry, "Beta", c.raise, c.verb));

    Journal journal;
    {
      EntryScript script;
      script.raise("Beta", c.verb, c.raise);
      PluginManager manager;
      manager.loadPlugin(builtPlugin("Alpha"));
      manager.loadPlugin(builtPlugin("Beta"));
    }
    EXPECT_EQ(journal.events(), expected);
  }
}

TEST(PluginManager, AStartEntryThatThrowsDoesNotAbandonTheDirectory) {
  PluginDirectory plugins("throwing");
  plugins.placePlugin("Alpha", "Alpha.rpk");
  plugins.placePlugin("Beta", "Beta.rpk");
  Journal journal;
  EntryScript script;
  script.raise("Alpha", "start", EntryCall::kInteger);
  PluginManager manager;
  manager.loadPlugins(plugins.dir());
  const std::string alpha = plugins.pathOf("Alpha.rpk");
  const std::string beta = plugins.pathOf("Beta.rpk");
  EXPECT_THAT(journal.events(), ElementsAre("load " + alpha, "start Alpha",
                                            "log dllStartPlugin of " + alpha + " threw an exception of unknown type",
                                            "post PLUGIN_LOADED " + alpha + " 1", "load " + beta, "start Beta",
                                            "post PLUGIN_LOADED " + beta + " 2"));
}

}  // namespace

namespace {

// A host listener that fails on every post of a plug-in file.
class FailingListener : public TOVRAL_KRO_KERNEL::CMessageListenerBase {
public:
  using TOVRAL_KRO_KERNEL::CMessageListenerBase::OnNotifyMessage;
  long OnNotifyMessage(const char* msgName, WPARAM, LPARAM) override {
    if (msgName != nullptr && KRO::MSG_PLUGIN_LOADED == msgName) throw std::runtime_error("listener failed");
    return 1;
  }
};

TEST(PluginManager, AListenerThatThrowsIsLoggedAndTheDirectoryIsStillLoaded) {
  PluginDirectory plugins("listener");
  plugins.placePlugin("Alpha", "Alpha.rpk");
  plugins.placePlugin("Beta", "Beta.rpk");
  FailingListener failing;
  Journal journal;
  PluginManager manager;
  manager.loadPlugins(plugins.dir());
  const std::string failed = "log a listener of " + KRO::MSG_PLUGIN_LOADED + " threw: listener failed";
  EXPECT_THAT(journal.events(), ElementsAre("load " + plugins.pathOf("Alpha.rpk"), "start Alpha", failed,
                                            "load " + plugins.pathOf("Beta.rpk"), "start Beta", failed));
}

}  // namespace
