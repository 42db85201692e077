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
  /// Writes `bytes` to the file `name`. Names are narrow bytes, given to the
  /// file system as the library's own narrow file functions give them, so a
  /// name with bytes beyond ASCII is the one the library's search returns.
  void placeFile(const std::string& name, const std::string& bytes) const;
  /// Copies the file at `source` to `name`.
  void placeCopy(const std::string& source, const std::string& name) const;
  /// Makes `name` a symbolic link to `target`; false where the file system or
  /// the user's rights allow no links.
  bool placeSymlink(const std::string& name, const std::string& target) const;
  /// Puts a file of `bytes` in the place of `name` in one step (a rename), as
  /// an installer replaces a file.
  void replace(const std::string& name, const std::string& bytes) const;
  /// Removes `name`, a directory with what it holds.
  void remove(const std::string& name) const;

private:
  std::filesystem::path m_root;
};

/// The path of the test plug-in built for `tag`, where the build put it.
std::string builtPlugin(const std::string& tag);
/// The bytes of the file at `path`.
std::string contentsOf(const std::string& path);

}  // namespace KROTest
