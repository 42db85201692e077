// The plug-in of kro-host's own tests, "Fixture.rpk": a function plugin
// whose commands make the mistakes and the crash a check tool must report:
// "Forget" leaves a UI component in the active view that the plug-in never
// takes back; "Hud" puts one there whose key handler throws; "Throw" throws
// out of the command; "Keep" makes the shutdown entry leave the plugin
// registered; "Where" logs the directory it was loaded from and whether the
// data file "data.txt" lies there. The start-up line names the build
// ("Fixture build 0"), a text of the file's own bytes that the tests rewrite
// to make a new build.
// Built with KRO_FIXTURE_THROWING_START, its start entry throws instead;
// built with KRO_FIXTURE_SHIPS_LIBRARY, it needs a library of its own
// (FixtureLibrary.cpp), which must be shipped beside it.
#include <KROPluginBase7.h>

#include <cstdlib>
#include <fstream>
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

class HudPanel : public KRO::CUIBase {
public:
  explicit HudPanel(HWND hWnd) : CUIBase(hWnd) { setClassName("HudPanel"); }
  long onKeyDown(unsigned int, long) override { throw std::runtime_error("the panel cannot take keys"); }
};

volatile const char kBuild[] = "Fixture build 0";

// The directory of this plug-in's file, with "/" for every separator.
std::string ownDirectory() {
  static const char anchor = 0;
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          &anchor, &self))
    return "";
  char path[1024];
  const DWORD length = GetModuleFileNameA(self, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "";
  std::string directory(path, length);
  directory.erase(directory.find_last_of("\\/") + 1);
  for (char& c : directory)
    if (c == '\\') c = '/';
  return directory;
}
bool keep = false;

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
    getRootItem()->appendItem(KRO::FIT_ITEM, "Hud");
    getRootItem()->appendItem(KRO::FIT_ITEM, "Throw");
    getRootItem()->appendItem(KRO::FIT_ITEM, "Keep");
    getRootItem()->appendItem(KRO::FIT_ITEM, "Where");
  }

  void executeFunction(const std::string& name, unsigned, long) override {
    if (name == "Abort") std::abort();  // a crash: nothing after it runs, no buffer is flushed at exit
    if (name == "Warn") report("Warning: Fixture: a mistake the library would point out");
    if (name == "Forget") new ForgottenUI(KRO::WindowMsgDispatcher::getSingleton().getActiveWnd());
    if (name == "Hud") new HudPanel(KRO::WindowMsgDispatcher::getSingleton().getActiveWnd());
    if (name == "Throw") throw std::runtime_error("the command fails");
    if (name == "Keep") keep = true;
    if (name == "Where") {
      const std::string directory = ownDirectory();
      report("Fixture: loaded from " + directory);
      report(std::string("Fixture: data.txt ") + (std::ifstream(directory + "data.txt") ? "found" : "missing"));
    }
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
  std::string build;
  for (const volatile char* c = kBuild; *c != '\0'; ++c) build += *c;
  report("Fixture: started, " + build);
#endif
#ifdef KRO_FIXTURE_SHIPS_LIBRARY
  report("Fixture: its own library answers " + std::to_string(kroFixtureLibraryAnswer()));
#endif
}

KRO_PLUGIN_EXPORT void dllShutdownPlugin() {
  if (fixture != nullptr && !keep) KRO::FunctionPluginManager::getSingleton().removeFunctionPlugin(fixture);
}

KRO_PLUGIN_EXPORT void dllStopPlugin() {
  delete fixture;
  fixture = nullptr;
}
