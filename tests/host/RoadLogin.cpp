// The login plug-in of the end-to-end test: a function plugin under the
// login screen's handle, which the registry does not announce.
#include <KROPluginBase7.h>

namespace {

class LoginScreen : public KRO::FunctionPluginBase {
public:
  LoginScreen() { setHandle("\xCF\xB5\xCD\xB3\xC6\xF4\xB6\xAF\xB5\xC7\xC2\xBC\xBD\xE7\xC3\xE6"); }  // 系统启动登录界面
  void registerFunctions() override {}
  void executeFunction(const std::string&, unsigned, long) override {}
};

LoginScreen* login = nullptr;

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() {
  login = new LoginScreen;
  KRO::FunctionPluginManager::getSingleton().addFunctionPlugin(login);
}

KRO_PLUGIN_EXPORT void dllShutdownPlugin() { KRO::FunctionPluginManager::getSingleton().removeFunctionPlugin(login); }

KRO_PLUGIN_EXPORT void dllStopPlugin() { delete login; }
