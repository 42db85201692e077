#include "PluginDirectory.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>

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
  placeCopy(builtPlugin(tag), name);
}

void PluginDirectory::placeGarbage(const std::string& name) const {
  std::ofstream(m_root / name) << "this is not a library\n";
}

void PluginDirectory::placeDirectory(const std::string& name) const { fs::create_directories(m_root / name); }

void PluginDirectory::placeFile(const std::string& name, const std::string& bytes) const {
  std::ofstream file(pathOf(name), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) throw std::runtime_error("cannot write " + pathOf(name));
}

void PluginDirectory::placeCopy(const std::string& source, const std::string& name) const {
  placeFile(name, contentsOf(source));
}

bool PluginDirectory::placeSymlink(const std::string& name, const std::string& target) const {
  std::error_code error;
  fs::create_symlink(target, m_root / name, error);
  return !error;
}

void PluginDirectory::replace(const std::string& name, const std::string& bytes) const {
  const std::string partial = name + ".partial";
  placeFile(partial, bytes);
  fs::rename(m_root / partial, m_root / name);
}

void PluginDirectory::remove(const std::string& name) const { fs::remove_all(m_root / name); }

std::string builtPlugin(const std::string& tag) {
  return (fs::path(KRO_TEST_PLUGIN_DIR) / ("tp_" + tag + ".rpk")).string();
}

std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace KROTest
