/*
 * Holds the table of tests and what is derived from it: lookup by name, selection by patterns and
 * the printed list. Each walks the same table, so its order is also the order of selection and
 * listing. Seeds are computed from a test's name, not its place in the table.
 */
#include "Tests.h"

namespace KROValidate {

const std::vector<TestInfo>& allTests() {
  // Built once and never changed, so the TestInfo pointers that findTest() and selectTests() hand
  // out stay valid.
  static const std::vector<TestInfo> tests = {
      {"file", 1, "the loader's name rule, the build stamp, the architecture, every imported library found", &testFile},
      {"life cycle", 1,
       "start, shutdown and stop in order; load and unload repeated, and reloaded; nothing left after each unload",
       &testLifeCycle},
      {"function plugins", 2,
       "each plugin's tree valid and its menu built; every command runs with no view and in a view, throwing nothing",
       &testFunctionPlugins},
      {"controllers", 2, "every input factory makes its controller by GUID and by class name, of its class name",
       &testControllers},
      {"messages", 3,
       "a seeded storm of input, size, paint, command and activation messages with each controller and plugin active",
       &testMessages},
      {"threads", 2,
       "start, commands, activation and the views' own messages: no call into the library from another thread",
       &testThreads},
      {"resources", 4, "no growth of descriptors, mappings and heap (Windows: handles, GDI and user objects) per cycle",
       &testResources},
  };
  return tests;
}

const TestInfo* findTest(const std::string& name) {
  for (const TestInfo& test : allTests())
    if (name == test.name) return &test;
  return nullptr;
}

// Skip wins over only. No patterns match nothing, so an empty `only` needs its own check, while an
// empty `skip` drops nothing. A malformed pattern throws std::regex_error.
std::vector<const TestInfo*> selectTests(const std::vector<std::string>& only, const std::vector<std::string>& skip) {
  std::vector<const TestInfo*> chosen;
  const auto matches = [](const std::vector<std::string>& patterns, const char* name) {
    for (const std::string& pattern : patterns)
      if (std::regex_search(name, std::regex(pattern))) return true;
    return false;
  };
  for (const TestInfo& test : allTests()) {
    if (!only.empty() && !matches(only, test.name)) continue;
    if (matches(skip, test.name)) continue;
    chosen.push_back(&test);
  }
  return chosen;
}

unsigned long long testSeed(unsigned long long runSeed, const std::string& test, int repetition) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a of the name
  // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
  // change the hash between platforms.
  for (const char ch : test) hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  // Repetitions count from 1, so the first adds 0 and leaves runSeed ^ hash.
  Random mix(runSeed ^ hash ^ (static_cast<std::uint64_t>(repetition - 1) * 0x9E3779B97F4A7C15ull));
  return mix.next();
}

std::string listText() {
  std::string text;
  for (const TestInfo& test : allTests()) {
    std::string name = test.name;
    // Pads to a fixed column; a name over 18 characters would be cut.
    name.resize(18, ' ');
    text += name + "level " + std::to_string(test.level) + "  " + test.summary + "\n";
  }
  return text;
}

}  // namespace KROValidate
