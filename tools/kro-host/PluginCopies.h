#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The host loads private copies of plug-in files, never the files a build
// writes: a build may then overwrite, truncate or replace a plug-in at any
// moment (on Windows even one that is loaded), and the running library's
// mapped code stays as it was loaded.
namespace KROHost {

/// How a file looked on disk, enough to tell that a build changed it.
struct FileStamp {
  bool exists = false;
  unsigned long long size = 0;
  /// The last write, at the file system's full resolution (nanoseconds on
  /// POSIX, 100 ns on Windows, through the native calls: the C runtime of
  /// MinGW gives whole seconds).
  long long time = 0;
  /// The file's node (its inode on POSIX, its file index on Windows): a
  /// file replaced by a rename has another, a second link to it the same.
  unsigned long long node = 0;
  /// Written less than two seconds before the look: a later write may land
  /// in the same tick of the file system's clock with the same size, so
  /// only the content tells it apart.
  bool recent = false;
  /// A hash of the bytes, when they were read.
  unsigned long long content = 0;
};

/// The stamp of `path` now, the content left at 0.
FileStamp stampOf(const std::string& path);

/// Whether the file at `path` changed since `known` was taken: another size,
/// time or node, or, while `known` was recent, other bytes (a cheap hash).
/// A file that is missing has not changed yet (a build between removing and
/// writing it). Once the bytes show no change and the time is no longer
/// recent, `known` says so and the bytes are not read again.
bool changedSince(FileStamp& known, const std::string& path);

/// `path` as lines show it: with one separator style, the native one, and
/// no "." or doubled separators.
std::string shownPath(const std::string& path);

/// The key of the file at `path`: its canonical path, one for every
/// spelling of the same file (on Windows in lower case, its long name).
std::string fileKey(const std::string& path);

/// The private copies of one run, in a directory of their own below the
/// system's temporary directory ("kro-host-<process>-<n>"), removed when the
/// object goes (by then the host has unloaded every copy). The directories
/// of runs whose process ended without removing them (a crash) are removed
/// when the first copy is made.
class PrivateCopies {
public:
  PrivateCopies() = default;
  ~PrivateCopies();
  PrivateCopies(const PrivateCopies&) = delete;
  PrivateCopies& operator=(const PrivateCopies&) = delete;

  /// What one copy of a file came to.
  struct Copied {
    std::string name;  // the file's name, the same in both directories
    bool ok = false;   // false: the original could not be read, nothing was copied
    FileStamp stamp;   // taken before the bytes were read, with their hash
  };

  /// Makes a new private directory that stands for `directory` (its path
  /// ends with the original's absolute path where the system allows): a copy of
  /// each of `names` (files of `directory`), and a link to every other entry
  /// of `directory` whose name does not end in ".rpk", so that the libraries
  /// and data files shipped beside a plug-in are found beside its copy (a
  /// symbolic link on POSIX, a hard link on Windows, nothing where the link
  /// cannot be made). Returns the private directory, without a trailing
  /// separator; `copied` tells what became of each name.
  std::string copy(const std::string& directory, const std::vector<std::string>& names, std::vector<Copied>& copied);

  /// `text` with each private directory in it, and the separators after
  /// it, written as the original directory it stands for with the native
  /// separator: the log lines of a load name the user's file, not its copy.
  std::string restored(const std::string& text) const;

  /// Says that the copy in the private directory `dir` (as copy() returned
  /// it) is no longer loaded; the directory goes with its last loaded copy.
  void release(const std::string& dir);

private:
  std::size_t numberOf(const std::string& dir) const;

  struct Directory {
    std::string original;  // as shownPath() writes it
    std::string path;      // the private directory, as copy() returned it
    int loaded = 0;
  };
  std::filesystem::path m_root;
  std::string m_rootText;
  std::vector<Directory> m_directories;  // by the number of the private directory
};

}  // namespace KROHost
