#pragma once

#include <string>
#include <vector>

#include "KROKernel.h"
#include "KROPlatform.h"

namespace KROTest {

/// One timeline of what the library did that a host can see, each event as
/// a line of text:
///   "start|shutdown|stop <tag>"   an entry of a test plug-in ran
///   "load <path>" / "unload <path>" the engine loaded or unloaded a library
///   "log <text>"                  a line at level 3, flag false
///   "log? <text>"                 a line at level 3 with flag true (never wanted)
///   "box <caption>|<text>"        a message box with an OK button only
///   "post <name> <wParam> <lParam>" a named bus message; wParam shown as the
///                                 string it points at, or as a number for 0
/// Message boxes are answered at once while the journal lives.
class Journal : public TOVRAL_KRO_KERNEL::CMessageListenerBase, public TOVRAL_KRO_KERNEL::LogListener {
public:
  Journal();
  ~Journal() override;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  using TOVRAL_KRO_KERNEL::CMessageListenerBase::OnNotifyMessage;
  long OnNotifyMessage(const char* msgName, WPARAM wParam, LPARAM lParam) override;
  void messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel level, bool flag) override;

  /// The events, oldest first.
  const std::vector<std::string>& events() const { return m_events; }
  /// The events that start with `prefix`.
  std::vector<std::string> eventsStartingWith(const std::string& prefix) const;
  void clear() { m_events.clear(); }

private:
  std::vector<std::string> m_events;
  KROPlatform::MessageBoxHandler m_previousHandler;
};

}  // namespace KROTest
