/*
 * Checks how SubDLLThreadManager offers a message to the registered thread objects: in ascending
 * address order, each under the module state registered with it, until one answers exactly 1. The
 * probe objects append their name and the current module state to one shared record, then run a
 * hook, throw or return a preset result. The tests set up the probes, start a walk with
 * onPreTranslateMessage and compare that record and the answer with what they expect.
 */
#include "SubDLLThreadManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "Afx.h"
#include "Journal.h"

namespace {

using KRO::SubDLLThreadManager;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// What the thread objects saw: "<name>" for each call, and the module state
// that was current during it.
struct Calls {
  std::vector<std::string> names;
  // Grows in step with names: entry i is the state seen by the call in names[i]. The states are
  // compared by address.
  std::vector<AFX_MODULE_STATE*> states;
};

class ProbeThread : public CWinThread {
public:
  BOOL PreTranslateMessage(MSG* msg) override {
    // Recorded before the hook and the throws, so that a call that ends in an exception or changes
    // the table still leaves its trace.
    m_calls->names.push_back(m_name);
    m_calls->states.push_back(AfxGetModuleState());
    m_lastMessage = msg;
    if (m_during) m_during();
    // Thrown by pointer, as MFC does, so whoever catches it has to release it; the standard
    // exception below is thrown by value.
    if (m_throwFramework) throw new CException;
    if (m_throwStd) throw std::runtime_error("thread failed");
    return m_result;
  }

  std::string m_name;
  // Has to be set before the object is registered and called: PreTranslateMessage writes through
  // it without a check.
  Calls* m_calls = nullptr;
  BOOL m_result = 0;
  bool m_throwFramework = false;
  bool m_throwStd = false;
  std::function<void()> m_during;
  MSG* m_lastMessage = nullptr;
};

// Two thread objects in one array, so that the first has the lower address,
// each with its own module state.
class SubDLLThreads : public ::testing::Test {
protected:
  void SetUp() override {
    const char* names[] = {"low", "high"};
    for (int i = 0; i < 2; ++i) {
      m_threads[i].m_name = names[i];
      m_threads[i].m_calls = &m_calls;
    }
  }
  // Registers the higher address first, so that a walk in the order "low", "high" can come only
  // from the addresses and not from the order of registration.
  void registerBoth() {
    ASSERT_EQ(m_manager.addSubDLLThreadForMsg(&m_threads[1], &m_states[1]), 1);
    ASSERT_EQ(m_manager.addSubDLLThreadForMsg(&m_threads[0], &m_states[0]), 1);
  }

  SubDLLThreadManager m_manager;
  ProbeThread m_threads[2];
  AFX_MODULE_STATE m_states[2];
  Calls m_calls;
  MSG m_msg{};
};

TEST_F(SubDLLThreads, NothingRegisteredOrANullMessageHandlesNothing) {
  EXPECT_EQ(m_manager.onPreTranslateMessage(&m_msg), 0);
  registerBoth();
  // "low" would answer 1 if it were asked, so the 0 and the empty record show that a null message
  // is dropped before the walk.
  m_threads[0].m_result = 1;
  EXPECT_EQ(m_manager.onPreTranslateMessage(nullptr), 0);
  EXPECT_THAT(m_calls.names, IsEmpty());
}

// 2 and -1 are true as a BOOL and still do not stop the walk: with 2 from "low" the walk goes on
// to "high", which answers 0, and the result is 0.
TEST_F(SubDLLThreads, OnlyExactlyOneFromALowerAddressStopsTheWalk) {
  const struct Case {
    BOOL first;
    int expected;
    std::vector<std::string> called;
  } cases[] = {
      {1, 1, {"low"}},
      {0, 0, {"low", "high"}},
      {2, 0, {"low", "high"}},
      {-1, 0, {"low", "high"}},
  };
  registerBoth();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // The record is shared by the cases, so it starts empty for each one.
    m_calls = {};
    m_threads[0].m_result = c.first;
    EXPECT_EQ(m_manager.onPreTranslateMessage(&m_msg), c.expected);
    EXPECT_EQ(m_calls.names, c.called);
  }
  // The object gets the caller's own MSG, not a copy.
  EXPECT_EQ(m_threads[0].m_lastMessage, &m_msg);
}

TEST_F(SubDLLThreads, EachThreadRunsUnderItsOwnModuleStateAndTheCallersReturns) {
  registerBoth();
  AFX_MODULE_STATE* const caller = AfxGetModuleState();
  m_manager.onPreTranslateMessage(&m_msg);
  EXPECT_THAT(m_calls.states, ElementsAre(&m_states[0], &m_states[1]));
  EXPECT_EQ(AfxGetModuleState(), caller);
}

// A second registration of the same object answers 0 and changes nothing: the walk makes one call,
// under m_states[0], not m_states[1].
TEST_F(SubDLLThreads, RegistrationRefusesNullsAndKeepsTheFirstModuleState) {
  EXPECT_EQ(m_manager.addSubDLLThreadForMsg(nullptr, &m_states[0]), 0);
  EXPECT_EQ(m_manager.addSubDLLThreadForMsg(&m_threads[0], nullptr), 0);
  EXPECT_EQ(m_manager.addSubDLLThreadForMsg(&m_threads[0], &m_states[0]), 1);
  EXPECT_EQ(m_manager.addSubDLLThreadForMsg(&m_threads[0], &m_states[1]), 0);
  m_manager.onPreTranslateMessage(&m_msg);
  EXPECT_THAT(m_calls.states, ElementsAre(&m_states[0]));
}

TEST_F(SubDLLThreads, RemovalAnswersWhetherARecordWentAway) {
  registerBoth();
  ProbeThread stranger;
  EXPECT_EQ(m_manager.removeSubDLLThreadForMsg(nullptr), 0);
  EXPECT_EQ(m_manager.removeSubDLLThreadForMsg(&stranger), 0);
  EXPECT_EQ(m_manager.removeSubDLLThreadForMsg(&m_threads[0]), 1);
  EXPECT_EQ(m_manager.removeSubDLLThreadForMsg(&m_threads[0]), 0);
  m_manager.onPreTranslateMessage(&m_msg);
  EXPECT_THAT(m_calls.names, ElementsAre("high"));

  m_manager.deleteAllSubDLLMaps();
  m_calls = {};
  EXPECT_EQ(m_manager.onPreTranslateMessage(&m_msg), 0);
  EXPECT_THAT(m_calls.names, IsEmpty());
  // Answers 1 again, so emptying the table forgot the object and left the manager usable.
  EXPECT_EQ(m_manager.addSubDLLThreadForMsg(&m_threads[0], &m_states[0]), 1);
}

TEST_F(SubDLLThreads, AFrameworkExceptionIsReleasedAndCountsAsNotHandled) {
  registerBoth();
  m_threads[0].m_throwFramework = true;
  // The final 1 can come only from "high", so the walk went on after "low" threw.
  m_threads[1].m_result = 1;
  AFX_MODULE_STATE* const caller = AfxGetModuleState();
  EXPECT_EQ(m_manager.onPreTranslateMessage(&m_msg), 1);  // the exception object is freed: no leak
  EXPECT_THAT(m_calls.names, ElementsAre("low", "high"));
  EXPECT_EQ(AfxGetModuleState(), caller);
}

TEST_F(SubDLLThreads, AFrameworkExceptionIsLoggedWithTheThreadObjectThatThrewIt) {
  KROTest::Journal journal;
  registerBoth();
  m_threads[1].m_throwFramework = true;
  EXPECT_EQ(m_manager.onPreTranslateMessage(&m_msg), 0);
  EXPECT_THAT(journal.eventsStartingWith("log "),
              ElementsAre(MatchesRegex("log PreTranslateMessage of thread object .+ threw a framework exception")));
}

TEST_F(SubDLLThreads, AnyOtherExceptionReachesTheCallerWithItsModuleStateRestored) {
  registerBoth();
  // Unlike a framework exception, this one ends the walk: "high" is not called.
  m_threads[0].m_throwStd = true;
  AFX_MODULE_STATE* const caller = AfxGetModuleState();
  EXPECT_THROW(m_manager.onPreTranslateMessage(&m_msg), std::runtime_error);
  EXPECT_EQ(AfxGetModuleState(), caller);
  EXPECT_THAT(m_calls.names, ElementsAre("low"));
}

TEST_F(SubDLLThreads, AThreadThatChangesTheTableWhileCalledIsFollowedByTheNextAddress) {
  ProbeThread threads[3];
  const char* names[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    threads[i].m_name = names[i];
    threads[i].m_calls = &m_calls;
    m_manager.addSubDLLThreadForMsg(&threads[i], &m_states[0]);
  }
  const struct Case {
    const char* name;
    std::function<void()> during;  // run by "a"
    std::vector<std::string> called;
  } cases[] = {
      {"removes itself", [&] { m_manager.removeSubDLLThreadForMsg(&threads[0]); }, {"a", "b", "c"}},
      {"removes the next", [&] { m_manager.removeSubDLLThreadForMsg(&threads[1]); }, {"a", "c"}},
      {"empties the table", [&] { m_manager.deleteAllSubDLLMaps(); }, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back what the previous case removed; for objects still in the table the call answers 0,
    // which is ignored here.
    for (ProbeThread& thread : threads) m_manager.addSubDLLThreadForMsg(&thread, &m_states[0]);
    m_calls = {};
    // Runs inside the call of "a", while the walk is under way. If "a" removes itself, the walk
    // still finds "b" as the next higher address; if it removes "b", the next is "c".
    threads[0].m_during = c.during;
    EXPECT_EQ(m_manager.onPreTranslateMessage(&m_msg), 0);
    EXPECT_EQ(m_calls.names, c.called);
  }
}

}  // namespace
