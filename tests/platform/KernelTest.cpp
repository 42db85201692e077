/*
 * Checks the two publishers of the kernel, the message bus behind CMessageOper and the LogManager,
 * through listeners that note what reaches them, mostly in a shared journal whose order is then
 * compared. Bus listeners join by being constructed and leave by being destroyed, while log
 * listeners are registered by call. Hooks in the listeners destroy, remove, add, post or throw in
 * the middle of a delivery, when the list of receivers is being walked. The same rules are
 * expected of both: order of joining, nothing for those who left, and newcomers wait for the next
 * delivery. Both publishers outlast a single test, so a listener left behind would disturb later
 * ones.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "KROKernel.h"
#include "VirtualSlot.h"

namespace {

using TOVRAL_KRO_KERNEL::CMessageListenerBase;
using TOVRAL_KRO_KERNEL::CMessageOper;
using TOVRAL_KRO_KERNEL::LISTENER_BROADCAST;

// Records what reached it into a shared journal, tagged with its own name;
// optionally runs an action when a named message arrives.
class Recorder : public CMessageListenerBase {
public:
  // The journal is held by reference and must outlive the recorder, which is why the tests declare
  // it first. Subscribing needs no further call, as the base class does it.
  Recorder(std::string tag, std::vector<std::string>& journal) : m_tag(std::move(tag)), m_journal(journal) {}

  long OnNotifyMessage(long msgId, WPARAM, LPARAM) override {
    m_journal.push_back(m_tag + ":" + std::to_string(msgId));
    return 1;
  }
  long OnNotifyMessage(const char* msgName, WPARAM, LPARAM) override {
    // Building a string from a null pointer is undefined, so a null name is written as a visible
    // marker.
    m_journal.push_back(m_tag + ":" + (msgName != nullptr ? msgName : "(null)"));
    // Runs after the entry is made, so the message that triggers an action stands before its
    // effects. The action may destroy this recorder; no member is used after it.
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
  // A numeric id arrives through the other overload and is written as text, so both kinds of post
  // can be compared in one journal. Reading it right after the posts shows that delivery does not
  // wait for a message loop.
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
  // The address belongs to an int, so the bus may only compare it with its subscribers; a virtual
  // call through it would be undefined. The answer 0 says that nobody was reached.
  EXPECT_EQ(CMessageOper::PostMessageA(reinterpret_cast<CMessageListenerBase*>(&notAListener), "stray", 0, 0), 0);
  EXPECT_EQ(journal.size(), 1u);
}

TEST(MessageBus, ListenerDestroyedDuringAPostIsNotCalledAfterItsDeath) {
  std::vector<std::string> journal;
  Recorder killer("killer", journal);
  auto victim = std::make_unique<Recorder>("victim", journal);
  // The victim subscribed second, so its turn is still to come when the killer destroys it. A bus
  // walking a plain copy of its list would call a dead object here.
  killer.onNamed = [&victim] { victim.reset(); };
  CMessageOper::PostMessageA(LISTENER_BROADCAST, "m", 0, 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"killer:m"}));
}

TEST(MessageBus, ListenerSubscribedDuringAPostWaitsForTheNextOne) {
  std::vector<std::string> journal;
  Recorder creator("creator", journal);
  std::unique_ptr<Recorder> late;
  creator.onNamed = [&] {
    // The hook runs for both posts, and the check keeps the second from replacing the listener
    // that the first one made. Subscribed during "one", it gets "two" as its first message.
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
  // Without this the hook would throw again at the next post, which is meant to show that the bus
  // still delivers and accepts new listeners.
  thrower.onNamed = nullptr;
  Recorder later("later", journal);
  EXPECT_EQ(CMessageOper::PostMessageA(LISTENER_BROADCAST, "after", 0, 0), 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"thrower:boom", "thrower:after", "later:after"}));
}

TEST(MessageBus, OrderAndTargetsHoldAfterManyListenersLeaveInAnyOrder) {
  std::vector<std::string> journal;
  std::vector<std::unique_ptr<Recorder>> listeners;
  for (int i = 0; i < 12; ++i) listeners.push_back(std::make_unique<Recorder>(std::to_string(i), journal));
  // More than half leave, from the middle, the front and the back, so that
  // the bus compacts what is left.
  for (const int gone : {5, 0, 11, 2, 7, 8, 3}) listeners[static_cast<std::size_t>(gone)].reset();
  // Seven of the twelve have left, so 1, 4, 6, 9 and 10 remain. The newcomer must come after them,
  // not in a place that became free.
  listeners.push_back(std::make_unique<Recorder>("12", journal));
  CMessageOper::PostMessageA(LISTENER_BROADCAST, "m", 0, 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"1:m", "4:m", "6:m", "9:m", "10:m", "12:m"}));

  journal.clear();
  // Posts to one target at a time, since compacting moves entries and a target must still be found
  // by its address. The slots reset above are null and are passed over.
  for (const auto& listener : listeners) {
    if (listener) {
      EXPECT_EQ(CMessageOper::PostMessageA(listener.get(), "one", 0, 0), 1);
    }
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"1:one", "4:one", "6:one", "9:one", "10:one", "12:one"}));
}

TEST(MessageBus, ListenersDestroyedAroundTheCurrentOneDuringAPostAreSkippedAndTheRestKeepOrder) {
  std::vector<std::string> journal;
  auto before = std::make_unique<Recorder>("before", journal);
  Recorder killer("killer", journal);
  auto after = std::make_unique<Recorder>("after", journal);
  Recorder last("last", journal);
  // One victim was called already and the other is still due, so entries vanish on both sides of
  // the current position. A walk that lost its place would skip "last" or call someone twice.
  killer.onNamed = [&] {
    before.reset();
    after.reset();
  };
  CMessageOper::PostMessageA(LISTENER_BROADCAST, "m", 0, 0);
  killer.onNamed = nullptr;
  CMessageOper::PostMessageA(LISTENER_BROADCAST, "n", 0, 0);
  EXPECT_EQ(CMessageOper::PostMessageA(&last, "to", 0, 0), 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"before:m", "killer:m", "last:m", "killer:n", "last:n", "last:to"}));
}

TEST(MessageBus, APostFromAListenerIsDeliveredWholeBeforeTheOuterPostGoesOn) {
  std::vector<std::string> journal;
  Recorder first("first", journal);
  Recorder second("second", journal);
  std::unique_ptr<Recorder> late;
  first.onNamed = [&] {
    // The inner post calls this hook again. The listener is created before that post, so the check
    // stops the second call; otherwise the posts would nest without end.
    if (late) return;
    late = std::make_unique<Recorder>("late", journal);
    CMessageOper::PostMessageA(LISTENER_BROADCAST, "inner", 0, 0);
  };
  CMessageOper::PostMessageA(LISTENER_BROADCAST, "outer", 0, 0);
  // The inner post, made after "late" subscribed, reaches it; the outer one,
  // begun before, does not.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"first:outer", "first:inner", "second:inner", "late:inner", "second:outer"}));
}

TEST(MessageBus, AListenerMayDestroyItselfWhileItIsCalled) {
  std::vector<std::string> journal;
  Recorder stays("stays", journal);
  auto leaver = std::make_unique<Recorder>("leaver", journal);
  leaver->onNamed = [&] { leaver.reset(); };
  // Kept apart because the owner is empty once the listener has destroyed itself. The second post
  // uses it as a mere address to compare and must answer 0.
  Recorder* const address = leaver.get();
  EXPECT_EQ(CMessageOper::PostMessageA(address, "direct", 0, 0), 1);
  EXPECT_EQ(CMessageOper::PostMessageA(address, "again", 0, 0), 0);
  EXPECT_EQ(CMessageOper::PostMessageA(LISTENER_BROADCAST, "all", 0, 0), 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"leaver:direct", "stays:all"}));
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
    // Stored before the hook runs, so a line counts as received even if the hook changes who is
    // registered.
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
  // Registering twice must not double the delivery: the list below holds two lines, "text" and
  // "after", not four.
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
  // The remover was registered first, so it acts while the other is still waiting for the same
  // line.
  remover.onLine = [&] { log.removeListener(&removed); };
  log.addListener(&remover);
  log.addListener(&removed);
  log.logMessage("line");
  log.removeListener(&remover);
  EXPECT_EQ(remover.lines.size(), 1u);
  EXPECT_TRUE(removed.lines.empty());
}

// Writes "tag:line" into a shared journal; optionally runs an action on each
// line.
class Journal : public TOVRAL_KRO_KERNEL::LogListener {
public:
  Journal(std::string tag, std::vector<std::string>& journal) : m_tag(std::move(tag)), m_journal(journal) {}
  void messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel, bool) override {
    m_journal.push_back(m_tag + ":" + message);
    if (onLine) onLine();
  }
  std::function<void()> onLine;

private:
  std::string m_tag;
  std::vector<std::string>& m_journal;
};

// Registers listeners tagged 0..n-1 in order and removes them all at the end
// of the test, whichever are left.
class LogListeners : public ::testing::Test {
protected:
  void make(int count) {
    // Tags start at 0 on each call, so they match the indexes that at() takes as long as a test
    // calls this once.
    for (int i = 0; i < count; ++i) {
      listeners.push_back(std::make_unique<Journal>(std::to_string(i), journal));
      log.addListener(listeners.back().get());
    }
  }
  void TearDown() override {
    // Some listeners may be out already, and a slot that a test has reset passes null; removing
    // must accept both.
    for (const auto& listener : listeners) log.removeListener(listener.get());
  }
  Journal& at(int i) { return *listeners[static_cast<std::size_t>(i)]; }

  TOVRAL_KRO_KERNEL::LogManager& log = TOVRAL_KRO_KERNEL::LogManager::getSingleton();
  std::vector<std::string> journal;
  // Declared after the journal, so the listeners are destroyed before the strings they refer to.
  std::vector<std::unique_ptr<Journal>> listeners;
};

TEST_F(LogListeners, RemovalsInAnyOrderAndReturnsKeepRegistrationOrder) {
  make(10);
  // Six of ten leave, out of order, and 1, 3, 5 and 8 remain in the order of their registration.
  for (const int gone : {4, 0, 9, 6, 2, 7}) log.removeListener(&at(gone));
  log.removeListener(&at(4));  // removed already: nothing
  log.logMessage("a");
  EXPECT_EQ(journal, (std::vector<std::string>{"1:a", "3:a", "5:a", "8:a"}));

  journal.clear();
  log.addListener(&at(0));  // back at the end of the order
  log.addListener(&at(3));  // registered already: nothing
  log.addListener(nullptr);
  log.logMessage("b");
  EXPECT_EQ(journal, (std::vector<std::string>{"1:b", "3:b", "5:b", "8:b", "0:b"}));
}

TEST_F(LogListeners, ListenersRemovedDuringALineAreNotCalledAndAddedOnesWaitForTheNext) {
  make(4);
  at(1).onLine = [&] {
    at(1).onLine = nullptr;
    log.removeListener(&at(0));  // called already
    log.removeListener(&at(2));  // not yet: skipped
    log.removeListener(&at(3));
    log.addListener(&at(3));  // again, after its removal: from the next line on
  };
  log.logMessage("first");
  // During "first", 0 and 1 are called, 2 is gone, and 3 counts as new because it was taken out
  // and added again. So "second" finds 1 and 3.
  log.logMessage("second");
  EXPECT_EQ(journal, (std::vector<std::string>{"0:first", "1:first", "1:second", "3:second"}));
}

TEST_F(LogListeners, ALineLoggedByAListenerReachesEveryoneBeforeTheOuterLineGoesOn) {
  make(3);
  at(0).onLine = [&] {
    at(0).onLine = nullptr;
    log.logMessage("inner");
  };
  // Listener 0 logs "inner" from within its own call, so 1 and 2 see "inner" first and "outer"
  // only when the walk resumes.
  log.logMessage("outer");
  EXPECT_EQ(journal, (std::vector<std::string>{"0:outer", "0:inner", "1:inner", "2:inner", "1:outer", "2:outer"}));
}

TEST_F(LogListeners, AListenerThatThrowsEndsTheLineAndLeavesTheLogUsable) {
  make(3);
  at(0).onLine = [&] {
    // The removal and the exception fall into one call, so the log has to finish the removal
    // although the line is cut off. Listener 2 misses "boom" but gets "after".
    log.removeListener(&at(1));
    throw std::runtime_error("listener failed");
  };
  EXPECT_THROW(log.logMessage("boom"), std::runtime_error);
  at(0).onLine = nullptr;
  log.logMessage("after");
  EXPECT_EQ(journal, (std::vector<std::string>{"0:boom", "0:after", "2:after"}));
}

TEST_F(LogListeners, LinesGoToStandardErrorOnceEveryListenerIsRemoved) {
  make(3);
  // The fallback needs a log without a single listener, so one left registered by an earlier test
  // would make this fail.
  for (int i = 0; i < 3; ++i) log.removeListener(&at(i));
  ::testing::internal::CaptureStderr();
  log.logMessage("to stderr");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
  EXPECT_TRUE(journal.empty());
}

}  // namespace

namespace {

// A listener destroyed while registered, as a static of a plug-in is when
// its library unloads: no later line reaches it.
TEST_F(LogListeners, AListenerDestroyedWhileRegisteredLeavesTheLog) {
  make(3);
  // Nothing calls removeListener first, so the destruction itself has to take the listener out;
  // otherwise the next line would be sent to freed memory.
  listeners[1].reset();
  log.logMessage("line");
  EXPECT_EQ(journal, (std::vector<std::string>{"0:line", "2:line"}));
}

TEST_F(LogListeners, ListenersThatTheFilterChoosesAreTakenOutUncalledAndTheRestKeepOrder) {
  make(5);
  std::vector<const TOVRAL_KRO_KERNEL::LogListener*> asked;
  // The filter captures nothing and gets its state through the void pointer, so everything it
  // reads or writes is gathered here.
  struct Context {
    std::vector<const TOVRAL_KRO_KERNEL::LogListener*>& asked;
    const TOVRAL_KRO_KERNEL::LogListener* leaving[2];
  } context{asked, {&at(1), &at(3)}};
  log.removeListeners(
      [](const TOVRAL_KRO_KERNEL::LogListener* listener, void* data) {
        auto& c = *static_cast<Context*>(data);
        c.asked.push_back(listener);
        return listener == c.leaving[0] || listener == c.leaving[1];
      },
      &context);
  // Five listeners, five questions: those that stay are asked as well, and none is asked twice.
  EXPECT_EQ(asked.size(), 5u);
  EXPECT_TRUE(journal.empty());
  log.logMessage("line");
  EXPECT_EQ(journal, (std::vector<std::string>{"0:line", "2:line", "4:line"}));
}

TEST(MessageBus, ListenersThatTheFilterChoosesAreUnsubscribedUncalledAndTheRestKeepOrder) {
  std::vector<std::string> journal;
  Recorder first("first", journal);
  Recorder second("second", journal);
  Recorder third("third", journal);
  int asked = 0;
  struct Context {
    int& asked;
    const CMessageListenerBase* leaving;
  } context{asked, &second};
  CMessageOper::unsubscribeListeners(
      [](const CMessageListenerBase* listener, void* data) {
        // The cast has to name the very type whose address is passed below, since a void pointer
        // carries no type to check.
        auto& c = *static_cast<Context*>(data);
        ++c.asked;
        return listener == c.leaving;
      },
      &context);
  EXPECT_GE(asked, 3);  // the others of the process too
  // Asking the filter and unsubscribing must send nothing to the listeners.
  EXPECT_TRUE(journal.empty());
  CMessageOper::PostMessageA(LISTENER_BROADCAST, "m", 0, 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"first:m", "third:m"}));
  // The second listener is still alive but no longer subscribed, so a post aimed at it finds no
  // target.
  EXPECT_EQ(CMessageOper::PostMessageA(&second, "direct", 0, 0), 0);
}

}  // namespace
