#include <cstddef>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "KROKernel.h"
#include "KROPlatform.h"

namespace TOVRAL_KRO_KERNEL {
namespace {

// Listeners in the order of their registration, each with its position, so
// that finding, adding and removing one cost the same however many there
// are. A removed listener leaves a null slot: the positions of a delivery
// that is running stay valid and skip it. The slots are swept, and the moved
// positions rewritten, only when no delivery runs and the nulls are as many
// as the listeners, which keeps a removal's share of the sweeping constant.
template <typename Listener>
class OrderedListeners {
public:
  explicit OrderedListeners(std::vector<Listener*>& slots) : m_slots(slots) {}
  OrderedListeners(const OrderedListeners&) = delete;  // holds positions into its slots
  OrderedListeners& operator=(const OrderedListeners&) = delete;

  // Nothing for a listener that is registered already. Out of memory, it
  // is not registered and leaves no position behind.
  void add(Listener* listener) {
    const auto filed = m_positions.emplace(listener, m_slots.size());
    if (!filed.second) return;
    try {
      m_slots.push_back(listener);
    } catch (...) {
      m_positions.erase(filed.first);
      throw;
    }
  }

  void remove(const Listener* listener) {
    const auto it = m_positions.find(listener);
    if (it == m_positions.end()) return;
    m_slots[it->second] = nullptr;
    m_positions.erase(it);
    ++m_vacant;
    sweepIfDue();
  }

  // Asks `leaves` about every listener first, then takes out those it
  // chose: a removal may sweep the slots.
  template <typename Leaves>
  void removeIf(Leaves leaves) {
    std::vector<Listener*> leaving;
    for (Listener* listener : m_slots)
      if (listener != nullptr && leaves(listener)) leaving.push_back(listener);
    for (Listener* listener : leaving) remove(listener);
  }

  bool contains(const Listener* listener) const { return m_positions.count(listener) != 0; }
  bool empty() const { return m_positions.empty(); }

  // Calls `call` with each listener registered when the delivery began, in
  // order, but not with one removed meanwhile. A listener added meanwhile
  // waits for the next delivery. An exception from `call` ends the delivery
  // and leaves the listeners as they are.
  template <typename Call>
  void deliver(Call call) {
    Delivery delivery(*this);
    const std::size_t count = m_slots.size();  // nothing sweeps while a delivery runs
    for (std::size_t i = 0; i < count; ++i) {
      if (Listener* listener = m_slots[i]) call(listener);
    }
  }

private:
  // Counts a delivery in progress for its lifetime, also one that ends by an
  // exception, so that the slots are swept only when none runs.
  class Delivery {
  public:
    explicit Delivery(OrderedListeners& listeners) : m_listeners(listeners) { ++m_listeners.m_deliveries; }
    ~Delivery() {
      --m_listeners.m_deliveries;
      m_listeners.sweepIfDue();
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

  private:
    OrderedListeners& m_listeners;
  };

  void sweepIfDue() {
    if (m_deliveries > 0 || m_vacant == 0 || m_vacant < m_positions.size()) return;
    std::size_t kept = 0;
    for (Listener* listener : m_slots) {
      if (listener == nullptr) continue;
      m_positions[listener] = kept;
      m_slots[kept++] = listener;
    }
    m_slots.resize(kept);
    m_vacant = 0;
  }

  std::vector<Listener*>& m_slots;
  std::unordered_map<const Listener*, std::size_t> m_positions;
  std::size_t m_vacant = 0;  // null slots
  int m_deliveries = 0;
};

// The bus's subscribers, in subscription order.
struct Bus {
  std::vector<CMessageListenerBase*> slots;
  OrderedListeners<CMessageListenerBase> listeners{slots};
};

// Never destroyed: listeners that are statics of the host or of a plug-in
// unsubscribe during the program's exit, in an order nobody controls.
OrderedListeners<CMessageListenerBase>& subscribers() {
  static Bus* const instance = new Bus;
  return instance->listeners;
}

// A bus listener whose OnNotifyMessage runs, for the length of the call: the
// marks form a stack through the deliveries' frames. Each keeps the
// listener's virtual table as it was called, which names the code that runs
// even once the listener has destroyed itself.
class Notifying {
public:
  // The message is kept as the delivery's caller passed it, for a crash
  // report (innermostListenerNotified): a name valid for the call, or an id.
  Notifying(const CMessageListenerBase* listener, const char* name) noexcept
      : m_outer(innermost), m_name(name), m_id(0) {
    std::memcpy(&m_code, static_cast<const void*>(listener), sizeof m_code);
    innermost = this;
  }
  Notifying(const CMessageListenerBase* listener, long id) noexcept : m_outer(innermost), m_name(nullptr), m_id(id) {
    std::memcpy(&m_code, static_cast<const void*>(listener), sizeof m_code);
    innermost = this;
  }
  ~Notifying() {
    innermost = m_outer;
    if (returned != nullptr) returned();
  }
  Notifying(const Notifying&) = delete;
  Notifying& operator=(const Notifying&) = delete;

  static const Notifying* innermost;
  static void (*returned)() noexcept;
  const void* m_code;
  const Notifying* m_outer;
  const char* m_name;
  long m_id;
};

const Notifying* Notifying::innermost = nullptr;
void (*Notifying::returned)() noexcept = nullptr;

template <typename Message>
long deliver(CMessageListenerBase* target, Message message, WPARAM wParam, LPARAM lParam) {
  OrderedListeners<CMessageListenerBase>& listeners = subscribers();
  if (target != LISTENER_BROADCAST) {
    if (!listeners.contains(target)) return 0;
    const Notifying notifying(target, message);
    target->OnNotifyMessage(message, wParam, lParam);
    return 1;
  }
  long reached = 0;
  listeners.deliver([&](CMessageListenerBase* listener) {
    reached = 1;
    const Notifying notifying(listener, message);
    listener->OnNotifyMessage(message, wParam, lParam);
  });
  return reached;
}

// The index over the list of the one log manager: the list stays the plain
// member that the class's layout has always had. Never destroyed, as the
// log manager is not.
OrderedListeners<LogListener>& logListeners(std::vector<LogListener*>& slots) {
  static OrderedListeners<LogListener>* const instance = new OrderedListeners<LogListener>(slots);
  return *instance;
}

}  // namespace

CMessageListenerBase::CMessageListenerBase() { subscribers().add(this); }

CMessageListenerBase::CMessageListenerBase(const CMessageListenerBase&) { subscribers().add(this); }

CMessageListenerBase& CMessageListenerBase::operator=(const CMessageListenerBase&) { return *this; }

CMessageListenerBase::~CMessageListenerBase() { subscribers().remove(this); }

long CMessageListenerBase::OnNotifyMessage(long, WPARAM, LPARAM) { return 1; }

long CMessageListenerBase::OnNotifyMessage(const char*, WPARAM, LPARAM) { return 1; }

long CMessageOper::PostMessageA(CMessageListenerBase* listener, long msgId, WPARAM wParam, LPARAM lParam) {
  return deliver(listener, msgId, wParam, lParam);
}

long CMessageOper::PostMessageA(CMessageListenerBase* listener, const char* msgName, WPARAM wParam, LPARAM lParam) {
  return deliver(listener, msgName, wParam, lParam);
}

void CMessageOper::unsubscribeListeners(bool (*leaves)(const CMessageListenerBase*, void*), void* context) {
  subscribers().removeIf([&](const CMessageListenerBase* listener) { return leaves(listener, context); });
}

// The log manager is never destroyed, so a static listener of a plug-in or
// of the host may leave it during the program's exit too.
LogListener::~LogListener() { LogManager::getSingleton().removeListener(this); }

bool anyListenerNotified(bool (*test)(const void* code, const void* context), const void* context) noexcept {
  for (const Notifying* mark = Notifying::innermost; mark != nullptr; mark = mark->m_outer)
    if (test(mark->m_code, context)) return true;
  return false;
}

bool innermostListenerNotified(NotifiedListener& listener) noexcept {
  const Notifying* mark = Notifying::innermost;
  if (mark == nullptr) return false;
  listener.mark = mark;
  listener.code = mark->m_code;
  listener.name = mark->m_name;
  listener.id = mark->m_id;
  return true;
}

void whenListenerReturns(void (*hook)() noexcept) noexcept { Notifying::returned = hook; }

LogManager::LogManager() = default;

LogManager::~LogManager() = default;

// Never destroyed, so that it serves until the last static of the program
// is gone: hosts keep their plug-in manager in a static or in their
// application object, and the plug-ins' stop entries and the loader log
// while it is destroyed.
LogManager& LogManager::getSingleton() {
  static LogManager* const instance = new LogManager;
  return *instance;
}

LogManager* LogManager::getSingletonPtr() { return &getSingleton(); }

void LogManager::logMessage(const std::string& message, LogMessageLevel level, bool flag) {
  OrderedListeners<LogListener>& listeners = logListeners(m_listeners);
  if (listeners.empty()) {
    std::fprintf(stderr, "%s\n", KROPlatform::toUtf8(message).c_str());
    return;
  }
  listeners.deliver([&](LogListener* listener) { listener->messageLogged(message, level, flag); });
}

void LogManager::addListener(LogListener* listener) {
  if (listener != nullptr) logListeners(m_listeners).add(listener);
}

void LogManager::removeListener(LogListener* listener) { logListeners(m_listeners).remove(listener); }

void LogManager::removeListeners(bool (*leaves)(const LogListener*, void*), void* context) {
  logListeners(m_listeners).removeIf([&](const LogListener* listener) { return leaves(listener, context); });
}

}  // namespace TOVRAL_KRO_KERNEL
