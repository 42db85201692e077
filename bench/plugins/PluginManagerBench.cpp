// Loading and unloading a directory of plug-ins, against a bare loop of the
// system loader over the same files.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FunctionPluginManager.h"
#include "KROKernel.h"
#include "KROPlatform.h"
#include "Paired.h"
#include "PluginManager.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using EntryPoint = void (*)();

// Copies (not links: the loader would take two links of one file for one
// library) of the bench plug-in, made once per count and removed at exit.
class PluginSet {
public:
  PluginSet(int count, const char* plugin, const char* tag) {
    m_root = fs::temp_directory_path() /
             ("kro_bench_plugins_" + std::to_string(::getpid()) + "_" + tag + std::to_string(count));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Plugin%04d.rpk", i);
      fs::copy_file(plugin, m_root / name);
      // The path exactly as loadPlugins builds it, in the order it loads.
      m_paths.push_back(dir() + KROPlatform::kPathSeparator + name);
    }
  }
  ~PluginSet() {
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }
  PluginSet(const PluginSet&) = delete;
  PluginSet& operator=(const PluginSet&) = delete;

  // Ends in a separator, and the constructor adds another before the file name, so the stored
  // paths hold two in a row. unloadPluginByPath hands those strings to the manager, so tidying
  // them here would change what it is asked to unload.
  std::string dir() const { return m_root.string() + KROPlatform::kPathSeparator; }
  const std::vector<std::string>& paths() const { return m_paths; }

  static const PluginSet& of(int count) { return of(count, KRO_BENCH_PLUGIN, ""); }
  // Copies of the plug-in that holds a function plugin while it is loaded.
  static const PluginSet& holding(int count) { return of(count, KRO_BENCH_HOLDING_PLUGIN, "holding_"); }

  static const PluginSet& of(int count, const char* plugin, const char* tag) {
    static std::map<std::pair<int, std::string>, std::unique_ptr<PluginSet>> sets;
    std::unique_ptr<PluginSet>& set = sets[{count, tag}];
    if (!set) set = std::make_unique<PluginSet>(count, plugin, tag);
    return *set;
  }

private:
  fs::path m_root;
  std::vector<std::string> m_paths;
};

// Where the log lines go while a benchmark runs.
enum class Log { kDiscarded, kDefault };

class DiscardingListener : public TOVRAL_KRO_KERNEL::LogListener {
public:
  void messageLogged(const std::string&, TOVRAL_KRO_KERNEL::LogMessageLevel, bool) override {}
};

// "discarded": a listener that drops every line. "default": no listener, so
// the lines take the log's own way to stderr, which points at /dev/null
// meanwhile (the write is still made).
class LogDestination {
public:
  // The benchmarks declare this before their loops, so it outlives the managers made inside and
  // also receives what they log while unloading.
  explicit LogDestination(Log log) : m_log(log) {
    if (m_log == Log::kDiscarded) {
      TOVRAL_KRO_KERNEL::LogManager::getSingleton().addListener(&m_listener);
      return;
    }
    // Text still buffered belongs to the real stderr and has to leave before the descriptor
    // changes.
    std::fflush(stderr);
    m_savedStderr = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  ~LogDestination() {
    if (m_log == Log::kDiscarded) {
      TOVRAL_KRO_KERNEL::LogManager::getSingleton().removeListener(&m_listener);
      return;
    }
    // Flushed before the descriptor is restored, so that text buffered meanwhile still ends in
    // /dev/null.
    std::fflush(stderr);
    ::dup2(m_savedStderr, STDERR_FILENO);
    ::close(m_savedStderr);
  }
  LogDestination(const LogDestination&) = delete;
  LogDestination& operator=(const LogDestination&) = delete;

private:
  Log m_log;
  DiscardingListener m_listener;
  // Stays -1 with a listener, where the destructor returns before it would use it.
  int m_savedStderr = -1;
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void callEntry(void* handle, const char* name) {
  // A library without the entry gives null here and is passed over.
  if (auto entry = reinterpret_cast<EntryPoint>(::dlsym(handle, name))) entry();
}

// What the plug-in manager asks of the system loader, and nothing else: load
// each file and call its start entry; later, last loaded first, each
// shutdown entry, then each stop entry followed by the unload.
std::vector<void*> bareLoad(const std::vector<std::string>& paths) {
  std::vector<void*> handles;
  // Reserving first keeps regrowth of the vector out of the loop over the libraries, since
  // bareLoadLoop times this whole function.
  handles.reserve(paths.size());
  for (const std::string& path : paths) {
    // RTLD_NOW resolves the symbols during the load, so that cost falls inside the timed stretch
    // and not on a later call. RTLD_LOCAL keeps the equal entry names of the copies out of the
    // lookup for libraries loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A failed load only leaves the list shorter; checkLoaded finds it by comparing the sizes.
    if (handle == nullptr) continue;
    handles.push_back(handle);
    callEntry(handle, "dllStartPlugin");
  }
  return handles;
}

void bareUnload(const std::vector<void*>& handles) {
  // Two passes, so that the shutdown entries have all run before the first library goes. For
  // handles A, B, C: shutdown C, B, A, then stop and close C, B, A.
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) callEntry(*it, "dllShutdownPlugin");
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
    callEntry(*it, "dllStopPlugin");
    ::dlclose(*it);
  }
}

void checkLoaded(benchmark::State& state, std::size_t loaded, std::size_t expected) {
  // SkipWithError marks the run as failed but does not leave the calling function, so the callers
  // still go on to unload what did load.
  if (loaded != expected) state.SkipWithError("not every plug-in was loaded");
}

void loadPlugins(benchmark::State& state, int count, Log log) {
  const PluginSet& set = PluginSet::of(count);
  LogDestination destination(log);
  for (auto _ : state) {
    auto manager = std::make_unique<KRO::PluginManager>();
    // The clock starts after the manager is built, so only the loadPlugins call is measured.
    const Clock::time_point start = Clock::now();
    manager->loadPlugins(set.dir());
    state.SetIterationTime(secondsSince(start));
    // Destroyed after the time is reported, so unloading stays out of the figure.
    manager.reset();
  }
}

void bareLoadLoop(benchmark::State& state, int count, Log log) {
  const PluginSet& set = PluginSet::of(count);
  LogDestination destination(log);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const std::vector<void*> handles = bareLoad(set.paths());
    state.SetIterationTime(secondsSince(start));
    checkLoaded(state, handles.size(), set.paths().size());
    // Untimed, but needed: a library left open would make the next dlopen of its path return the
    // loaded one instead of loading it.
    bareUnload(handles);
  }
}

void destroyPluginManager(benchmark::State& state, int count, Log log) {
  const PluginSet& set = PluginSet::of(count);
  LogDestination destination(log);
  for (auto _ : state) {
    auto manager = std::make_unique<KRO::PluginManager>();
    manager->loadPlugins(set.dir());
    // The reverse of loadPlugins above: building and loading are set-up, and the destruction alone
    // is timed.
    const Clock::time_point start = Clock::now();
    manager.reset();
    state.SetIterationTime(secondsSince(start));
  }
}

void bareUnloadLoop(benchmark::State& state, int count, Log log) {
  const PluginSet& set = PluginSet::of(count);
  LogDestination destination(log);
  for (auto _ : state) {
    const std::vector<void*> handles = bareLoad(set.paths());
    checkLoaded(state, handles.size(), set.paths().size());
    const Clock::time_point start = Clock::now();
    bareUnload(handles);
    state.SetIterationTime(secondsSince(start));
  }
}

// Unloads every plug-in by its path, first loaded first.
void unloadPluginByPath(benchmark::State& state, int count) {
  const PluginSet& set = PluginSet::of(count);
  LogDestination destination(Log::kDiscarded);
  for (auto _ : state) {
    auto manager = std::make_unique<KRO::PluginManager>();
    manager->loadPlugins(set.dir());
    // Done before the clock starts, as the baseline also runs its shutdown entries untimed.
    manager->shutdownPlugins();
    const Clock::time_point start = Clock::now();
    for (const std::string& path : set.paths()) manager->unloadPlugin(path);
    state.SetIterationTime(secondsSince(start));
  }
}

void bareStopDlcloseLoop(benchmark::State& state, int count) {
  const PluginSet& set = PluginSet::of(count);
  LogDestination destination(Log::kDiscarded);
  for (auto _ : state) {
    const std::vector<void*> handles = bareLoad(set.paths());
    checkLoaded(state, handles.size(), set.paths().size());
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) callEntry(*it, "dllShutdownPlugin");
    const Clock::time_point start = Clock::now();
    // Goes forward, first loaded first, to match the order of unloadPluginByPath; bareUnload goes
    // backward.
    for (void* handle : handles) {
      callEntry(handle, "dllStopPlugin");
      ::dlclose(handle);
    }
    state.SetIterationTime(secondsSince(start));
  }
}

// Unloading one plug-in while `count` are loaded, each of which has a
// function plugin in the registry, so that the library holds `count` objects
// of plug-in code when it unloads one library: the last one loaded is
// unloaded and loaded again, untimed, kUnloadsPerMeasurement times.
constexpr int kUnloadsPerMeasurement = 20;

void unloadOneAmong(benchmark::State& state, int count) {
  const PluginSet& set = PluginSet::holding(count);
  LogDestination destination(Log::kDiscarded);
  KRO::FunctionPluginManager registry;
  for (auto _ : state) {
    auto manager = std::make_unique<KRO::PluginManager>();
    manager->loadPlugins(set.dir());
    checkLoaded(state, registry.getNumFunctionPlugins(), set.paths().size());
    const std::string& last = set.paths().back();
    double seconds = 0;
    for (int i = 0; i < kUnloadsPerMeasurement; ++i) {
      const Clock::time_point start = Clock::now();
      manager->unloadPlugin(last);
      seconds += secondsSince(start);
      manager->loadPlugin(last);
    }
    state.SetIterationTime(seconds);
    manager.reset();
  }
}

void bareUnloadOneAmong(benchmark::State& state, int count) {
  const PluginSet& set = PluginSet::holding(count);
  LogDestination destination(Log::kDiscarded);
  KRO::FunctionPluginManager registry;
  for (auto _ : state) {
    std::vector<void*> handles = bareLoad(set.paths());
    checkLoaded(state, handles.size(), set.paths().size());
    double seconds = 0;
    for (int i = 0; i < kUnloadsPerMeasurement; ++i) {
      const Clock::time_point start = Clock::now();
      callEntry(handles.back(), "dllStopPlugin");
      ::dlclose(handles.back());
      seconds += secondsSince(start);
      handles.back() = ::dlopen(set.paths().back().c_str(), RTLD_NOW | RTLD_LOCAL);
      callEntry(handles.back(), "dllStartPlugin");
    }
    state.SetIterationTime(seconds);
    bareUnload(handles);
  }
}

// The growth study of the plug-ins: each row per plug-in, one iteration per
// measurement (loading thousands of libraries is the set-up of every one).
void growthOfPlugins(const std::string& ours, KROBench::SizedBody oursBody, const std::string& baseline,
                     KROBench::SizedBody baselineBody, std::vector<int> counts) {
  KROBench::growth(
      KROBench::GrowthRow(ours, std::move(oursBody), baseline, std::move(baselineBody), "plugins", std::move(counts))
          .operationsPerIteration([](int count) { return count; })
          .manualTime()
          .iterations(1));
}

const int kRegistered = [] {
  const std::pair<Log, const char*> logs[] = {{Log::kDiscarded, "discarded"}, {Log::kDefault, "default"}};
  for (const int count : {100, 1000}) {
    for (const auto& [log, logName] : logs) {
      const std::string suffix = "/plugins:" + std::to_string(count) + "/log:" + logName;
      const Log mode = log;
      KROBench::pair(
          "BM_PluginManager_LoadPlugins" + suffix, [=](benchmark::State& s) { loadPlugins(s, count, mode); },
          "BM_Bare_DlopenStartLoop" + suffix, [=](benchmark::State& s) { bareLoadLoop(s, count, mode); })
          .manualTime();
      KROBench::pair(
          "BM_PluginManager_Destroy" + suffix, [=](benchmark::State& s) { destroyPluginManager(s, count, mode); },
          "BM_Bare_ShutdownStopDlcloseLoop" + suffix, [=](benchmark::State& s) { bareUnloadLoop(s, count, mode); })
          .manualTime();
    }
  }
  const auto discarded = [](void (*body)(benchmark::State&, int, Log)) {
    return [body](benchmark::State& s, int count) { body(s, count, Log::kDiscarded); };
  };
  growthOfPlugins("BM_PluginManager_LoadPlugins/log:discarded", discarded(loadPlugins),
                  "BM_Bare_DlopenStartLoop/log:discarded", discarded(bareLoadLoop), {10, 100, 1000});
  growthOfPlugins("BM_PluginManager_Destroy/log:discarded", discarded(destroyPluginManager),
                  "BM_Bare_ShutdownStopDlcloseLoop/log:discarded", discarded(bareUnloadLoop), {10, 100, 1000, 5000});
  growthOfPlugins("BM_PluginManager_UnloadPlugin", unloadPluginByPath, "BM_Bare_StopDlcloseLoop", bareStopDlcloseLoop,
                  {10, 100, 1000});
  KROBench::growth(KROBench::GrowthRow("BM_PluginManager_UnloadOneAmongHolding", unloadOneAmong,
                                       "BM_Bare_StopDlcloseOneAmong", bareUnloadOneAmong, "plugins", {10, 1000, 5000})
                       .operationsPerIteration([](int) { return kUnloadsPerMeasurement; })
                       .manualTime()
                       .iterations(1));
  return 0;
}();

}  // namespace
