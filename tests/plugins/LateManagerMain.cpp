// A host that keeps its plugin manager in a static, as hosts commonly do:
// the manager is destroyed while the program exits, after main() and after
// the statics that were built later, and the plug-ins' stop entries log
// then. The program checks, after the manager is gone, that every stop
// entry's line reached the log, and exits with 1 if one did not.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "KROKernel.h"
#include "PluginManager.h"

namespace {

// Never destroyed, like everything that must outlive the manager.
std::vector<std::string>& lines() {
  static auto* const instance = new std::vector<std::string>;
  return *instance;
}

class Recorder : public TOVRAL_KRO_KERNEL::LogListener {
public:
  void messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel, bool) override {
    lines().push_back(message);
  }
};

bool logged(const std::string& line) {
  for (const std::string& seen : lines())
    if (seen == line) return true;
  return false;
}

// Registered before the manager is built, so it runs after the manager's
// destructor.
void checkAfterTheManager() {
  for (const char* tag : {"Alpha", "Beta"}) {
    if (logged(std::string("test-plugin ") + tag + " stop")) continue;
    std::fprintf(stderr, "the stop entry of %s did not reach the log\n", tag);
    std::_Exit(1);
  }
}

const int registered = std::atexit(checkAfterTheManager);

KRO::PluginManager manager;

}  // namespace

int main() {
  if (registered != 0) return 1;
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().addListener(new Recorder);
  manager.loadPlugin(KRO_TEST_PLUGIN_DIR "/tp_Alpha.rpk");
  manager.loadPlugin(KRO_TEST_PLUGIN_DIR "/tp_Beta.rpk");
  return 0;
}
