#include "Journal.h"

#include <gtest/gtest.h>

#include <cstring>

#include "EntryScript.h"

namespace KROTest {
namespace {

// Known bus identifiers, shown by a short name.
std::string shortName(const std::string& id) {
  if (id == "{8B5169BE-1096-4b1b-8521-8F6D3DB375B7}") return "PLUGINS_LOADING";
  if (id == "{5755AA9E-0011-4638-8893-F166D1CFF770}") return "PLUGIN_LOADED";
  if (id == "{E1680B54-F9A6-4bd1-A468-7254C9A7F569}") return "FUNCTION_PLUGIN_ADDED";
  return id;
}

}  // namespace

Journal::Journal() {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().addListener(this);
  m_previousHandler =
      KROPlatform::setMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT type) {
        EXPECT_EQ(type, UINT{MB_OK});
        m_events.push_back("box " + caption + "|" + text);
        return IDOK;
      });
}

Journal::~Journal() {
  KROPlatform::setMessageBoxHandler(m_previousHandler);
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().removeListener(this);
}

long Journal::OnNotifyMessage(const char* msgName, WPARAM wParam, LPARAM lParam) {
  if (msgName != nullptr && std::strcmp(msgName, kEntryMessage) == 0) return 1;  // the plug-ins' own question
  const std::string name = shortName(msgName != nullptr ? msgName : "(null)");
  const std::string parameter = wParam == 0 ? std::string("0") : *reinterpret_cast<const std::string*>(wParam);
  m_events.push_back("post " + name + " " + parameter + " " + std::to_string(lParam));
  return 1;
}

void Journal::messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel level, bool flag) {
  const std::string pluginPrefix = "test-plugin ";
  if (message.rfind(pluginPrefix, 0) == 0) {
    // "test-plugin <tag> <entry>" becomes "<entry> <tag>".
    const std::string rest = message.substr(pluginPrefix.size());
    const std::size_t space = rest.find(' ');
    m_events.push_back(rest.substr(space + 1) + " " + rest.substr(0, space));
  } else if (message.rfind("Loading library ", 0) == 0) {
    m_events.push_back("load " + message.substr(16));
  } else if (message.rfind("Unloading library ", 0) == 0) {
    m_events.push_back("unload " + message.substr(18));
  } else if (level == TOVRAL_KRO_KERNEL::LML_CRITICAL) {
    m_events.push_back((flag ? "log? " : "log ") + message);
  }
}

std::vector<std::string> Journal::eventsStartingWith(const std::string& prefix) const {
  std::vector<std::string> matching;
  for (const std::string& event : m_events)
    if (event.rfind(prefix, 0) == 0) matching.push_back(event);
  return matching;
}

}  // namespace KROTest
