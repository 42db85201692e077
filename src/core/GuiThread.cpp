#include "core/GuiThread.h"

#include <string>

#include "core/Report.h"
#include "core/Texts.h"

namespace KRO::detail {
namespace {

// Holds the table while one report is written down; reports are rare, and
// a thread that finds it held waits for the other's few stores.
class Held {
public:
  explicit Held(std::atomic_flag& flag) noexcept : m_flag(flag) {
    while (m_flag.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Held() { m_flag.clear(std::memory_order_release); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

private:
  std::atomic_flag& m_flag;
};

enum class Verdict { Known, New, Last, Silent };

// Writes the thread down if it is new and there is room.
Verdict note(OffThreadCalls& calls, DWORD caller) noexcept {
  const Held held(calls.busy);
  for (unsigned i = 0; i < calls.count; ++i)
    if (calls.threads[i] == caller) return Verdict::Known;
  if (calls.count < kOffThreadReports) {
    calls.threads[calls.count] = caller;
    ++calls.count;
    return Verdict::New;
  }
  if (calls.closed) return Verdict::Silent;
  calls.closed = true;
  return Verdict::Last;
}

}  // namespace

void reportOffGuiThread(const char* call, DWORD guiThread, DWORD caller) noexcept {
  const Verdict verdict = note(threadState().offThreadCalls, caller);
  if (verdict == Verdict::Known || verdict == Verdict::Silent) return;
  try {
    // Written on the calling thread: the call itself races the GUI thread
    // already, and a line held back for the GUI thread could be lost with
    // the process.
    const std::string gui = std::to_string(guiThread);
    if (verdict == Verdict::New)
      Report::log(Text::kWarningPrefix + std::string(call) + " was called on thread " + std::to_string(caller) +
                  ", not on the GUI thread " + gui + "; the library's objects belong to the GUI thread");
    else
      Report::log(Text::kWarningPrefix + std::string("more calls from threads other than the GUI thread ") + gui +
                  " are not reported");
  } catch (...) {
    // A report that fails (no memory, a log listener that throws) is lost.
  }
}

}  // namespace KRO::detail
