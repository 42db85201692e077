#pragma once

#include <string>
#include <vector>

#include "KROPlatformExport.h"

namespace KROPlatform {

/// What the bytes of a file say about it as a library of this system, read
/// without loading it: no code of the file runs.
struct LibraryFile {
  enum class Kind {
    Missing,            ///< nothing of that name, or nothing that can be read
    Directory,          ///< a directory
    NotALibrary,        ///< a file in no library format known here
    OtherArchitecture,  ///< a library of another system or processor
    Truncated,          ///< a library that ends before the parts the loader would map
    Library,            ///< a library this process can load, as far as its headers tell
  };
  Kind kind = Kind::Missing;
  /// The text of the build stamp that the SDK's CMake helper puts into every
  /// plug-in ("sdk=<version> abi=<number>"); empty when the file has none.
  std::string stamp;
  /// The libraries a Windows image imports by name, in the order it lists
  /// them; filled only when asked for, and never on POSIX.
  std::vector<std::string> imports;
};

/// Looks at the file at `path` (one open, a few reads of its headers, its
/// notes and, when `withImports`, its import table). Never throws for what
/// the file holds; anything unexpected is taken for Kind::NotALibrary.
///
/// A caller that checks a plug-in before loading it passes the look on to
/// YAV::DynLib::load(const LibraryFile&), so that the file costs one reading.
KROPLATFORM_API LibraryFile inspectLibraryFile(const std::string& path, bool withImports = false);

/// The build stamp's note, as the SDK's CMake helper writes it: an ELF note
/// (in its own section on Windows) of the owner "KRO" and this type, whose
/// text is the stamp.
inline constexpr unsigned kBuildStampNoteType = 0x4b524f31;  // "KRO1"

}  // namespace KROPlatform
