#pragma once

#include <cstddef>
#include <string>

#include "KROLibraryFile.h"

// What each backend supplies to the look at a library file, and what the
// portable part gives the backends back.
namespace KROPlatform::detail {

/// Reads the file at `path` as inspectLibraryFile describes; the backend's
/// own format (ELF on POSIX, PE on Windows).
LibraryFile readLibraryFile(const std::string& path, bool withImports);

/// The stamp text of the first build stamp note among the notes in
/// `bytes`, each padded to `alignment` (4 or 8); empty when there is none.
std::string findBuildStamp(const char* bytes, std::size_t size, std::size_t alignment);

}  // namespace KROPlatform::detail
