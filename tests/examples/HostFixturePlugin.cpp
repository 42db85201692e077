// The plug-in of kro-host's own tests, "Fixture.rpk": a function plugin
// whose commands make the mistakes and the crash a check tool must report:
// "Forget" leaves a UI component in the active view that the plug-in never
// takes back.
// Built with KRO_FIXTURE_THROWING_START, its start entry throws instead;
// built with KRO_FIXTURE_SHIPS_LIBRARY, it needs a library of its own
// (FixtureLibrary.cpp), which must be shipped beside it.
#include <KROPluginBase7.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#ifdef KRO_FIXTURE_SHIPS_LIBRARY
extern "C" int kroFixtureLibraryAnswer();
#endif

namespace {

void report(const std::string& text) { TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage(text); }

class ForgottenUI : public KRO::CUIBase {
public:
  explicit ForgottenUI(HWND hWnd) : CUIBase(hWnd) { setClassName("ForgottenUI"); }
};

class Fixture : public KRO::FunctionPluginBase {
public:
  Fixture() {
    setClassName("Fixture");
    setHandle("Fixture");
  }

  void registerFunctions() override {
    getRootItem()->appendItem(KRO::FIT_ITEM, "Abort");
    getRootItem()->appendItem(KRO::FIT_ITEM, "Warn");
    getRootItem()->appendItem(KRO::FIT_ITEM, "Forget");
  }

  void executeFunction(const std::string& name, unsigned, long) override {
    if (name == "Abort") std::abort();  // a crash: nothing after it runs, no buffer is flushed at exit
    if (name == "Warn") report("Warning: Fixture: a mistake the library would point out");
    if (name == "Forget") new ForgottenUI(KRO::WindowMsgDispatcher::getSingleton().getActiveWnd());
  }
};

Fixture* fixture = nullptr;

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() {
#ifdef KRO_FIXTURE_THROWING_START
  throw std::runtime_error("the fixture's start entry throws");
#else
  fixture = new Fixture;
  KRO::FunctionPluginManager::getSingleton().addFunctionPlugin(fixture);
  report("Fixture: started");
#endif
#ifdef KRO_FIXTURE_SHIPS_LIBRARY
  report("Fixture: its own library answers " + std::to_string(kroFixtureLibraryAnswer()));
#endif
}

KRO_PLUGIN_EXPORT void dllShutdownPlugin() {
  if (fixture != nullptr) KRO::FunctionPluginManager::getSingleton().removeFunctionPlugin(fixture);
}

KRO_PLUGIN_EXPORT void dllStopPlugin() {
  delete fixture;
  fixture = nullptr;
}
