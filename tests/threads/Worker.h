#pragma once

#include <functional>
#include <future>
#include <thread>

#include "KROWin32.h"

namespace KROTest {

/// A thread that makes one call and then waits until it is destroyed, so
/// that its id stays its own for as long as the test keeps it (Windows gives
/// the id of an ended thread to the next one). Constructed once the call has
/// returned.
class Worker {
public:
  explicit Worker(std::function<void()> call)
      : m_thread([this, call = std::move(call)] {
          m_id = GetCurrentThreadId();
          call();
          m_called.set_value();
          m_released.get_future().wait();
        }) {
    m_called.get_future().wait();
  }
  ~Worker() {
    m_released.set_value();
    m_thread.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  DWORD id() const { return m_id; }

private:
  std::promise<void> m_called;
  std::promise<void> m_released;
  DWORD m_id = 0;
  std::thread m_thread;  // last: it starts once the rest is built
};

}  // namespace KROTest
