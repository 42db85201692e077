// The sample login plug-in, "LoginFace.rpk". The plug-in manager loads this
// file before every other plug-in file, so it is where an application asks
// who is working before any tool appears. It brings one function plugin under
// the login screen's handle, which the registry keeps like any other plugin
// but does not announce on the bus.
#include <KROPluginBase7.h>

#include <string>

namespace {

// The texts a user sees are GBK bytes; the host converts them for display.
constexpr char kLoginHandle[] = "\xCF\xB5\xCD\xB3\xC6\xF4\xB6\xAF\xB5\xC7\xC2\xBC\xBD\xE7\xC3\xE6";  // 系统启动登录界面
constexpr char kLogIn[] = "\xB5\xC7\xC2\xBC";                                                        // 登录
constexpr char kSwitchUser[] = "\xC7\xD0\xBB\xBB\xD3\xC3\xBB\xA7";                                   // 切换用户
constexpr char kLogOut[] = "\xCD\xCB\xB3\xF6";                                                       // 退出

void report(const std::string& text) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("LoginFace: " + text, TOVRAL_KRO_KERNEL::LML_NORMAL);
}

class LoginScreen : public KRO::FunctionPluginBase {
public:
  LoginScreen() {
    setClassName("LoginScreen");
    setHandle(kLoginHandle);
    m_version = "7.0";
  }

  void registerFunctions() override {
    getRootItem()->appendItem(KRO::FIT_ITEM, kLogIn);
    getRootItem()->appendItem(KRO::FIT_ITEM, kSwitchUser);
    getRootItem()->appendItem(KRO::FIT_SEPARATOR, "-");
    getRootItem()->appendItem(KRO::FIT_ITEM, kLogOut);
  }

  void executeFunction(const std::string& name, unsigned, long) override {
    if (name == kLogIn || name == kSwitchUser)
      report(name + " \"demo\"");
    else if (name == kLogOut)
      report(name + ", see you");
  }
};

LoginScreen* loginScreen = nullptr;

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() {
  loginScreen = new LoginScreen;
  if (KRO::FunctionPluginManager* registry = KRO::FunctionPluginManager::getSingletonPtr())
    registry->addFunctionPlugin(loginScreen);
  report("user \"demo\" logged in, before every other plug-in");
}

// The registry only points at the plugin: take it out while the plug-in can
// still be reached, delete it once every plug-in has been shut down.
KRO_PLUGIN_EXPORT void dllShutdownPlugin() {
  if (KRO::FunctionPluginManager* registry = KRO::FunctionPluginManager::getSingletonPtr())
    registry->removeFunctionPlugin(loginScreen);
}

KRO_PLUGIN_EXPORT void dllStopPlugin() {
  delete loginScreen;
  loginScreen = nullptr;
}
