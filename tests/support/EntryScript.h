#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "KROKernel.h"

namespace KROTest {

/// What a test plug-in's entry asks the host on the bus before it returns:
/// it posts kEntryMessage with the address of an EntryCall, and throws what
/// the listeners put into `raise` once the post is done.
struct EntryCall {
  enum Raise { kNothing, kStdException, kInteger };
  const char* tag;
  const char* entry;  // "start", "shutdown" or "stop"
  Raise raise;
};
inline constexpr char kEntryMessage[] = "kro-test-plugin-entry";

/// A bus listener that answers the test plug-ins' entries: for a tag and an
/// entry it runs an action (which may call back into the plugin manager) and
/// tells the entry what to throw afterwards.
class EntryScript : public TOVRAL_KRO_KERNEL::CMessageListenerBase {
public:
  /// When the entry `entry` of the plug-in tagged `tag` runs, `action` runs.
  void on(const std::string& tag, const std::string& entry, std::function<void()> action) {
    m_actions[{tag, entry}] = std::move(action);
  }
  /// The entry `entry` of the plug-in tagged `tag` throws `raise`.
  void raise(const std::string& tag, const std::string& entry, EntryCall::Raise raise) {
    m_raises[{tag, entry}] = raise;
  }

  using TOVRAL_KRO_KERNEL::CMessageListenerBase::OnNotifyMessage;
  long OnNotifyMessage(const char* msgName, WPARAM wParam, LPARAM) override {
    if (msgName == nullptr || std::string(msgName) != kEntryMessage) return 1;
    auto* call = reinterpret_cast<EntryCall*>(wParam);
    const std::pair<std::string, std::string> key{call->tag, call->entry};
    const auto raise = m_raises.find(key);
    if (raise != m_raises.end()) call->raise = raise->second;
    const auto action = m_actions.find(key);
    if (action != m_actions.end()) {
      const std::function<void()> run = action->second;  // the action may change the script
      run();
    }
    return 1;
  }

private:
  std::map<std::pair<std::string, std::string>, std::function<void()>> m_actions;
  std::map<std::pair<std::string, std::string>, EntryCall::Raise> m_raises;
};

}  // namespace KROTest
