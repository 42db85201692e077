#include "KROKernel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "VirtualSlot.h"

namespace {

using TOVRAL_KRO_KERNEL::CMessageListenerBase;
using TOVRAL_KRO_KERNEL::CMessageOper;
using TOVRAL_KRO_KERNEL::LISTENER_BROADCAST;

// Records what reached it into a shared journal, tagged with its own name;
// optionally runs an action when a named message arrives.
class Recorder : public CMessageListenerBase {
public:
  Recorder(std::string tag, std::vector<std::string>& journal) : m_tag(std::move(tag)), m_journal(journal) {}

  long OnNotifyMessage(long msgId, WPARAM, LPARAM) override {
    m_journal.push_back(m_tag + ":" + std::to_string(msgId));
    return 1;
  }
  long OnNotifyMessage(const char* msgName, WPARAM, LPARAM) override {
    m_journal.push_back(m_tag + ":" + (msgName != nullptr ? msgName : "(null)"));
    if (onNamed) onNamed();
    return 1;
  }

  std::function<void()> onNamed;

private:
  std::string m_tag;
  std::vector<std::string>& m_journal;
};

TEST(MessageBus, BroadcastReachesEveryListenerInSubscriptionOrderWithinThePost) {
  std::vector<std::string> journal;
  Recorder first("first", journal);
  Recorder second("second", journal);
  EXPECT_EQ(CMessageOper::PostMessageA(LISTENER_BROADCAST, "hello", 0, 0), 1);
  EXPECT_EQ(CMessageOper::PostMessageA(LISTENER_BROADCAST, 42L, 0, 0), 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"first:hello", "second:hello", "first:42", "second:42"}));
}

TEST(MessageBus, DirectedPostReachesOnlyASubscribedTarget) {
  std::vector<std::string> journal;
  Recorder first("first", journal);
  Recorder second("second", journal);
  EXPECT_EQ(CMessageOper::PostMessageA(&second, "only", 0, 0), 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"second:only"}));

  int notAListener = 0;
  EXPECT_EQ(CMessageOper::PostMessageA(reinterpret_cast<CMessageListenerBase*>(&notAListener), "stray", 0, 0), 0);
  EXPECT_EQ(journal.size(), 1u);
}

TEST(MessageBus, ListenerDestroyedDuringAPostIsNotCalledAfterItsDeath) {
  std::vector<std::string> journal;
  Recorder killer("killer", journal);
  auto victim = std::make_unique<Recorder>("victim", journal);
  killer.onNamed = [&victim] { victim.reset(); };
  CMessageOper::PostMessageA(LISTENER_BROADCAST, "m", 0, 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"killer:m"}));
}

TEST(MessageBus, ListenerSubscribedDuringAPostWaitsForTheNextOne) {
  std::vector<std::string> journal;
  Recorder creator("creator", journal);
  std::unique_ptr<Recorder> late;
  creator.onNamed = [&] {
    if (!late) late = std::make_unique<Recorder>("late", journal);
  };
  CMessageOper::PostMessageA(LISTENER_BROADCAST, "one", 0, 0);
  CMessageOper::PostMessageA(LISTENER_BROADCAST, "two", 0, 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"creator:one", "creator:two", "late:two"}));
}

TEST(MessageBus, AListenerThatThrowsEndsThePostAndLeavesTheBusUsable) {
  std::vector<std::string> journal;
  Recorder thrower("thrower", journal);
  auto victim = std::make_unique<Recorder>("victim", journal);
  thrower.onNamed = [&] {
    victim.reset();  // unsubscribed while the post runs: swept once it ends
    throw std::runtime_error("listener failed");
  };
  EXPECT_THROW(CMessageOper::PostMessageA(LISTENER_BROADCAST, "boom", 0, 0), std::runtime_error);
  thrower.onNamed = nullptr;
  Recorder later("later", journal);
  EXPECT_EQ(CMessageOper::PostMessageA(LISTENER_BROADCAST, "after", 0, 0), 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"thrower:boom", "thrower:after", "later:after"}));
}

TEST(MessageBus, BaseListenerAnswersOneToBoth) {
  CMessageListenerBase listener;
  EXPECT_EQ(listener.OnNotifyMessage(1L, 0, 0), 1);
  EXPECT_EQ(listener.OnNotifyMessage("x", 0, 0), 1);
}

struct LogLine {
  std::string text;
  TOVRAL_KRO_KERNEL::LogMessageLevel level;
  bool flag;
};

class Collector : public TOVRAL_KRO_KERNEL::LogListener {
public:
  void messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel level, bool flag) override {
    lines.push_back({message, level, flag});
    if (onLine) onLine();
  }
  std::vector<LogLine> lines;
  std::function<void()> onLine;
};

TEST(LogManager, ListenersReceiveEveryLineWithLevelAndFlag) {
  auto& log = TOVRAL_KRO_KERNEL::LogManager::getSingleton();
  Collector first;
  Collector second;
  log.addListener(&first);
  log.addListener(&first);
  log.addListener(&second);
  log.logMessage("text", TOVRAL_KRO_KERNEL::LML_CRITICAL, true);
  log.removeListener(&second);
  log.logMessage("after", static_cast<TOVRAL_KRO_KERNEL::LogMessageLevel>(3), false);
  log.removeListener(&first);

  ASSERT_EQ(first.lines.size(), 2u);
  EXPECT_EQ(first.lines[0].text, "text");
  EXPECT_EQ(first.lines[0].level, TOVRAL_KRO_KERNEL::LML_CRITICAL);
  EXPECT_TRUE(first.lines[0].flag);
  EXPECT_EQ(first.lines[1].text, "after");
  EXPECT_FALSE(first.lines[1].flag);
  ASSERT_EQ(second.lines.size(), 1u);
  EXPECT_EQ(&TOVRAL_KRO_KERNEL::LogManager::getSingleton(), &log);
}

TEST(LogManager, ListenerRemovedByAnotherDuringALineIsNotCalled) {
  auto& log = TOVRAL_KRO_KERNEL::LogManager::getSingleton();
  Collector remover;
  Collector removed;
  remover.onLine = [&] { log.removeListener(&removed); };
  log.addListener(&remover);
  log.addListener(&removed);
  log.logMessage("line");
  log.removeListener(&remover);
  EXPECT_EQ(remover.lines.size(), 1u);
  EXPECT_TRUE(removed.lines.empty());
}

}  // namespace
