#include "KROKernel.h"

#include <algorithm>
#include <cstdio>

#include "KROPlatform.h"

namespace TOVRAL_KRO_KERNEL {
namespace {

// Subscribers in subscription order. An unsubscribed listener's slot is set
// to null while a delivery is running, so that the delivery's indices stay
// valid and the dead listener is skipped; the slots are swept once the
// outermost delivery is done.
struct Bus {
  std::vector<CMessageListenerBase*> listeners;
  int deliveries = 0;
  bool needsSweep = false;
};

// Never destroyed: listeners that are statics of the host or of a plug-in
// unsubscribe during the program's exit, in an order nobody controls.
Bus& bus() {
  static Bus* const instance = new Bus;
  return *instance;
}

void subscribe(CMessageListenerBase* listener) { bus().listeners.push_back(listener); }

void unsubscribe(CMessageListenerBase* listener) {
  Bus& b = bus();
  auto it = std::find(b.listeners.begin(), b.listeners.end(), listener);
  if (it == b.listeners.end()) return;
  if (b.deliveries > 0) {
    *it = nullptr;
    b.needsSweep = true;
  } else {
    b.listeners.erase(it);
  }
}

// Counts a delivery in progress for its lifetime, so that a listener that
// throws leaves the bus as it found it: the exception goes on to the poster.
class Delivery {
public:
  explicit Delivery(Bus& bus) : m_bus(bus) { ++m_bus.deliveries; }
  ~Delivery() {
    if (--m_bus.deliveries == 0 && m_bus.needsSweep) {
      m_bus.listeners.erase(std::remove(m_bus.listeners.begin(), m_bus.listeners.end(), nullptr),
                            m_bus.listeners.end());
      m_bus.needsSweep = false;
    }
  }
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

private:
  Bus& m_bus;
};

template <typename Message>
long deliver(CMessageListenerBase* target, Message message, WPARAM wParam, LPARAM lParam) {
  Bus& b = bus();
  const bool broadcast = target == LISTENER_BROADCAST;
  const std::size_t count = b.listeners.size();  // later subscribers wait for the next post
  long reached = 0;
  Delivery delivery(b);
  for (std::size_t i = 0; i < count; ++i) {
    CMessageListenerBase* listener = b.listeners[i];
    if (listener == nullptr || (!broadcast && listener != target)) continue;
    reached = 1;
    listener->OnNotifyMessage(message, wParam, lParam);
    if (!broadcast) break;
  }
  return reached;
}

}  // namespace

CMessageListenerBase::CMessageListenerBase() { subscribe(this); }

CMessageListenerBase::CMessageListenerBase(const CMessageListenerBase&) { subscribe(this); }

CMessageListenerBase& CMessageListenerBase::operator=(const CMessageListenerBase&) { return *this; }

CMessageListenerBase::~CMessageListenerBase() { unsubscribe(this); }

long CMessageListenerBase::OnNotifyMessage(long, WPARAM, LPARAM) { return 1; }

long CMessageListenerBase::OnNotifyMessage(const char*, WPARAM, LPARAM) { return 1; }

long CMessageOper::PostMessageA(CMessageListenerBase* listener, long msgId, WPARAM wParam, LPARAM lParam) {
  return deliver(listener, msgId, wParam, lParam);
}

long CMessageOper::PostMessageA(CMessageListenerBase* listener, const char* msgName, WPARAM wParam,
                                LPARAM lParam) {
  return deliver(listener, msgName, wParam, lParam);
}

LogListener::~LogListener() = default;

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
  if (m_listeners.empty()) {
    std::fprintf(stderr, "%s\n", KROPlatform::toUtf8(message).c_str());
    return;
  }
  // A listener may remove itself (or another) while it is being called.
  const std::vector<LogListener*> snapshot = m_listeners;
  for (LogListener* listener : snapshot) {
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
      listener->messageLogged(message, level, flag);
  }
}

void LogManager::addListener(LogListener* listener) {
  if (listener == nullptr) return;
  if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
    m_listeners.push_back(listener);
}

void LogManager::removeListener(LogListener* listener) {
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

}  // namespace TOVRAL_KRO_KERNEL
