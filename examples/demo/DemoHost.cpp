// A headless host: loads the plug-ins of a directory through the framework
// and prints what reached the host's message bus, its log and its message
// boxes, then shuts the plug-ins down again.
#include <KROPluginBase7.h>

#include <cstdio>
#include <string>

namespace {

std::string describe(const char* msgName) {
  const std::string name = msgName != nullptr ? msgName : "";
  if (name == KRO::MSG_PLUGINS_LOADING) return "MSG_PLUGINS_LOADING";
  if (name == KRO::MSG_PLUGIN_LOADED) return "MSG_PLUGIN_LOADED";
  if (name == KRO::MSG_FUNCTION_PLUGIN_ADDED) return "MSG_FUNCTION_PLUGIN_ADDED";
  return name;
}

class ConsoleHost : public TOVRAL_KRO_KERNEL::CMessageListenerBase, public TOVRAL_KRO_KERNEL::LogListener {
public:
  using TOVRAL_KRO_KERNEL::CMessageListenerBase::OnNotifyMessage;

  long OnNotifyMessage(const char* msgName, WPARAM wParam, LPARAM lParam) override {
    const std::string name = describe(msgName);
    if (name == "MSG_PLUGIN_LOADED" || name == "MSG_FUNCTION_PLUGIN_ADDED")
      std::printf("[bus] %s \"%s\" %ld\n", name.c_str(),
                  KROPlatform::toUtf8(*reinterpret_cast<const std::string*>(wParam)).c_str(),
                  static_cast<long>(lParam));
    else
      std::printf("[bus] %s %lu %ld\n", name.c_str(), static_cast<unsigned long>(wParam), static_cast<long>(lParam));
    return 1;
  }

  void messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel level, bool) override {
    std::printf("[log %d] %s\n", static_cast<int>(level), KROPlatform::toUtf8(message).c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PLUGIN_DIRECTORY/\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  if (dir.empty() || dir.back() != KROPlatform::kPathSeparator) dir += KROPlatform::kPathSeparator;

  ConsoleHost host;
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().addListener(&host);
  KROPlatform::setMessageBoxHandler([](HWND, const std::string& text, const std::string& caption, UINT) {
    std::printf("[box] %s: %s\n", KROPlatform::toUtf8(caption).c_str(), KROPlatform::toUtf8(text).c_str());
    return IDOK;
  });

  std::printf("== loading the plug-ins of %s\n", dir.c_str());
  auto* manager = new KRO::PluginManager;
  manager->loadPlugins(dir);
  std::printf("== shutting down\n");
  delete manager;

  KROPlatform::setMessageBoxHandler(nullptr);
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().removeListener(&host);
  return 0;
}
