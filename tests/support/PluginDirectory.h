#pragma once

#include <filesystem>
#include <string>

namespace KROTest {

/// A fresh directory for one test, removed again when the object goes. Test
/// plug-ins (built as tp_<tag>.rpk into KRO_TEST_PLUGIN_DIR) are copied in
/// under whatever name a case needs.
class PluginDirectory {
public:
  explicit PluginDirectory(const std::string& purpose);
  ~PluginDirectory();
  PluginDirectory(const PluginDirectory&) = delete;
  PluginDirectory& operator=(const PluginDirectory&) = delete;

  /// The directory with its trailing separator, as loadPlugins expects it.
  std::string dir() const;
  /// The full path that loadPlugins builds for `name`.
  std::string pathOf(const std::string& name) const;
  /// Copies the test plug-in built for `tag` to `name`.
  void placePlugin(const std::string& tag, const std::string& name) const;
  /// Writes a file that is not a library.
  void placeGarbage(const std::string& name) const;
  void placeDirectory(const std::string& name) const;

private:
  std::filesystem::path m_root;
};

/// The path of the test plug-in built for `tag`, where the build put it.
std::string builtPlugin(const std::string& tag);

}  // namespace KROTest
