// Alone in its program: which thread is the GUI thread, and the limit of the
// reports, are the process's from its first call on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>

#include "FunctionPluginManager.h"
#include "Journal.h"
#include "Worker.h"

namespace {

// The thread that makes the first registry is the GUI thread, even when it
// is not the program's first thread; a storm of threads ends in one line
// that says no more are reported.
TEST(GuiThreadLimit, TheFirstThreadAtWorkIsTheGuiThreadAndAStormOfThreadsEndsInOneLine) {
  KROTest::Journal journal;
  KRO::FunctionPluginManager* registry = nullptr;
  const KROTest::Worker first([&] { registry = new KRO::FunctionPluginManager; });
  const DWORD gui = first.id();
  ASSERT_NE(gui, GetCurrentThreadId());
  registry->getNumFunctionPlugins();  // this thread is not the GUI thread now
  const std::vector<std::string> own = journal.eventsStartingWith("log Warning: ");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0], "log Warning: FunctionPluginManager::getNumFunctionPlugins was called on thread " +
                        std::to_string(GetCurrentThreadId()) + ", not on the GUI thread " + std::to_string(gui) +
                        "; the library's objects belong to the GUI thread");

  std::list<KROTest::Worker> workers;
  for (int i = 0; i < 40; ++i) workers.emplace_back([registry] { registry->getFunctionPlugin("none"); });
  const std::vector<std::string> lines = journal.eventsStartingWith("log Warning: ");
  const std::string closing =
      "log Warning: more calls from threads other than the GUI thread " + std::to_string(gui) + " are not reported";
  ASSERT_EQ(std::count(lines.begin(), lines.end(), closing), 1) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), closing);
  // Each line before it names a thread of its own, in the order they called.
  auto worker = workers.begin();
  for (std::size_t i = 1; i + 1 < lines.size(); ++i, ++worker)
    EXPECT_NE(lines[i].find(" on thread " + std::to_string(worker->id()) + ", "), std::string::npos) << lines[i];
  EXPECT_LT(lines.size(), workers.size());
  delete registry;  // from another thread than its own: reported no more
  EXPECT_EQ(journal.eventsStartingWith("log Warning: "), lines);
}

}  // namespace
