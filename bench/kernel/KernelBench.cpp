// The host kernel's log and bus as they grow, against the plain loops and
// hash sets that do the same work.
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "KROKernel.h"
#include "Paired.h"

namespace {

using TOVRAL_KRO_KERNEL::CMessageListenerBase;
using TOVRAL_KRO_KERNEL::CMessageOper;
using TOVRAL_KRO_KERNEL::LogListener;
using TOVRAL_KRO_KERNEL::LogManager;
using TOVRAL_KRO_KERNEL::LogMessageLevel;

const std::vector<int> kSizes = {1, 10, 100, 1000, 10000};

class CountingLogListener : public LogListener {
public:
  void messageLogged(const std::string&, LogMessageLevel, bool) override { ++m_lines; }
  long lines() const { return m_lines; }

private:
  long m_lines = 0;
};

class CountingBusListener : public CMessageListenerBase {
public:
  long OnNotifyMessage(long, WPARAM, LPARAM) override { return ++m_messages; }
  long messages() const { return m_messages; }

private:
  long m_messages = 0;
};

// `count` listeners registered with the log for the life of the object.
class LogListeners {
public:
  explicit LogListeners(int count) : m_listeners(static_cast<std::size_t>(count)) {
    for (CountingLogListener& listener : m_listeners) LogManager::getSingleton().addListener(&listener);
  }
  ~LogListeners() {
    for (CountingLogListener& listener : m_listeners) LogManager::getSingleton().removeListener(&listener);
  }
  LogListeners(const LogListeners&) = delete;  // registered by address
  LogListeners& operator=(const LogListeners&) = delete;

  std::vector<CountingLogListener>& all() { return m_listeners; }

private:
  std::vector<CountingLogListener> m_listeners;
};

void checkReached(benchmark::State& state, bool reached) {
  if (!reached) state.SkipWithError("a listener was not reached");
}

void logMessage(benchmark::State& state, int listeners) {
  LogListeners registered(listeners);
  const std::string line = "a line of the log";
  for (auto _ : state) LogManager::getSingleton().logMessage(line, TOVRAL_KRO_KERNEL::LML_CRITICAL, false);
  checkReached(state, registered.all().back().lines() == static_cast<long>(state.iterations()));
}

// The same virtual call on each listener, from a plain array.
void listenerLoop(benchmark::State& state, int listeners) {
  std::vector<CountingLogListener> all(static_cast<std::size_t>(listeners));
  std::vector<LogListener*> pointers;
  for (CountingLogListener& listener : all) pointers.push_back(&listener);
  const std::string line = "a line of the log";
  for (auto _ : state) {
    for (LogListener* listener : pointers) listener->messageLogged(line, TOVRAL_KRO_KERNEL::LML_CRITICAL, false);
    benchmark::ClobberMemory();
  }
  checkReached(state, all.back().lines() == static_cast<long>(state.iterations()));
}

// The oldest listener leaves and comes back as the newest, so that each
// iteration removes the one that was registered first.
void addRemoveListener(benchmark::State& state, int listeners) {
  LogListeners registered(listeners);
  std::deque<LogListener*> order;
  for (CountingLogListener& listener : registered.all()) order.push_back(&listener);
  LogManager& log = LogManager::getSingleton();
  for (auto _ : state) {
    LogListener* oldest = order.front();
    order.pop_front();
    log.removeListener(oldest);
    log.addListener(oldest);
    order.push_back(oldest);
  }
}

void hashEraseInsert(benchmark::State& state, int listeners) {
  std::vector<CountingLogListener> all(static_cast<std::size_t>(listeners));
  std::unordered_set<const void*> set;
  std::deque<const void*> order;
  for (CountingLogListener& listener : all) {
    set.insert(&listener);
    order.push_back(&listener);
  }
  for (auto _ : state) {
    const void* oldest = order.front();
    order.pop_front();
    set.erase(oldest);
    set.insert(oldest);
    order.push_back(oldest);
  }
}

// The newest of `listeners` subscribed ones, which a walk in subscription
// order reaches last.
void postToOne(benchmark::State& state, int listeners) {
  std::vector<std::unique_ptr<CountingBusListener>> all;
  for (int i = 0; i < listeners; ++i) all.push_back(std::make_unique<CountingBusListener>());
  CountingBusListener* target = all.back().get();
  for (auto _ : state) benchmark::DoNotOptimize(CMessageOper::PostMessageA(target, 42L, 0, 0));
  checkReached(state, target->messages() == static_cast<long>(state.iterations()));
}

void virtualNotify(benchmark::State& state, int listeners) {
  std::vector<std::unique_ptr<CountingBusListener>> all;
  for (int i = 0; i < listeners; ++i) all.push_back(std::make_unique<CountingBusListener>());
  CMessageListenerBase* target = all.back().get();
  for (auto _ : state) {
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(target->OnNotifyMessage(42L, 0, 0));
  }
}

// The oldest listener is destroyed and a new one subscribed, so that each
// iteration unsubscribes the one that was subscribed first.
void unsubscribe(benchmark::State& state, int listeners) {
  std::deque<std::unique_ptr<CountingBusListener>> all;
  for (int i = 0; i < listeners; ++i) all.push_back(std::make_unique<CountingBusListener>());
  for (auto _ : state) {
    all.pop_front();
    all.push_back(std::make_unique<CountingBusListener>());
  }
}

// The same allocation, and a hash set in place of the bus.
void hashUnsubscribe(benchmark::State& state, int listeners) {
  std::unordered_set<const void*> set;
  std::deque<std::unique_ptr<CountingLogListener>> all;
  for (int i = 0; i < listeners; ++i) {
    all.push_back(std::make_unique<CountingLogListener>());
    set.insert(all.back().get());
  }
  for (auto _ : state) {
    set.erase(all.front().get());
    all.pop_front();
    all.push_back(std::make_unique<CountingLogListener>());
    set.insert(all.back().get());
  }
}

const int kRegistered = [] {
  using KROBench::GrowthRow;
  KROBench::growth(
      GrowthRow("BM_LogManager_LogMessage", logMessage, "BM_Bare_ListenerLoop", listenerLoop, "listeners", kSizes)
          .operationsPerIteration([](int listeners) { return listeners; }));
  KROBench::growth(GrowthRow("BM_LogManager_RemoveAddListener", addRemoveListener, "BM_Hash_EraseInsert",
                             hashEraseInsert, "listeners", kSizes));
  KROBench::growth(GrowthRow("BM_CMessageOper_PostMessageA/to:newest", postToOne, "BM_Bare_VirtualNotify",
                             virtualNotify, "listeners", kSizes));
  KROBench::growth(GrowthRow("BM_CMessageListenerBase_Unsubscribe/oldest", unsubscribe, "BM_Hash_EraseNewInsert",
                             hashUnsubscribe, "listeners", kSizes));
  return 0;
}();

}  // namespace
