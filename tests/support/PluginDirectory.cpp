#include "PluginDirectory.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

#include "KROPlatform.h"

namespace KROTest {

namespace fs = std::filesystem;

PluginDirectory::PluginDirectory(const std::string& purpose) {
  static std::atomic<int> serial{0};
  m_root = fs::temp_directory_path() /
           ("kro_" + purpose + "_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
  fs::remove_all(m_root);
  fs::create_directories(m_root);
}

PluginDirectory::~PluginDirectory() {
  std::error_code ignored;
  fs::remove_all(m_root, ignored);
}

std::string PluginDirectory::dir() const { return m_root.string() + KROPlatform::kPathSeparator; }

std::string PluginDirectory::pathOf(const std::string& name) const {
  return dir() + KROPlatform::kPathSeparator + name;
}

void PluginDirectory::placePlugin(const std::string& tag, const std::string& name) const {
  fs::copy_file(builtPlugin(tag), m_root / name, fs::copy_options::overwrite_existing);
}

void PluginDirectory::placeGarbage(const std::string& name) const {
  std::ofstream(m_root / name) << "this is not a library\n";
}

void PluginDirectory::placeDirectory(const std::string& name) const { fs::create_directories(m_root / name); }

std::string builtPlugin(const std::string& tag) {
  return (fs::path(KRO_TEST_PLUGIN_DIR) / ("tp_" + tag + ".rpk")).string();
}

}  // namespace KROTest
