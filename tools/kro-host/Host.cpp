// The host's life: start-up and shutdown in the order of the GIS
// application. The rest of the class lives by job: HostScript.cpp (the
// command lines), HostViews.cpp, HostCommands.cpp (messages, plugins and
// menus), HostLoading.cpp (plug-in files, unload, reload and watch) and
// HostReport.cpp (the lines of the bus, the log and the road, and the
// problems counted).
#include "Host.h"

#include <ostream>

#include "HostText.h"

namespace KROHost {

Host::Host(std::ostream& out, std::ostream& err) : m_sink(out.rdbuf()), m_out(&m_sink), m_err(err) {}

Host::~Host() { shutdown(); }

bool Host::start(const std::string& pluginDir, const std::vector<ViewSetup>& views) {
  m_stage = std::make_unique<Stage>(static_cast<StageEvents&>(*this));
  m_started = true;

  const bool loaded = loadDirectory(pluginDir);
  if (!loaded) {
    m_out.flush();
    m_err << "kro-host: error: no plug-in directory " << inQuotes(pluginDir)
          << "; expected a directory holding .rpk plug-in files" << std::endl;
  }
  for (const ViewSetup& setup : views) createView(setup);
  removeDestroyedViews();
  return loaded;
}

void Host::shutdown() {
  if (!m_started) return;
  m_started = false;
  m_out << "[host] shutting down: plug-ins, views, singletons\n";
  // Every shutdown entry first, last loaded first, as the manager's own
  // shutdown does; then what a plug-in left registered is warned about and
  // taken back as at an unload, before the manager stops and unloads.
  m_stage->shutdownPlugins();
  syncFiles();
  for (const auto& entry : m_keyOfLibrary) takeBackLeftovers(entry.second, m_files.at(entry.second).plugins);
  m_stage->releasePlugins();
  m_files.clear();
  m_keyOfLibrary.clear();
  m_keyOfNode.clear();
  m_keysByName.clear();
  m_knownPlugins.clear();
  m_stage->shutdown();
  m_out.flush();
}

}  // namespace KROHost
