#pragma once

#include <string>

#include "KROLibraryFile.h"

// What the plug-in manager learns from a plug-in file before it loads it.
namespace KRO::PluginFile {

/// The extension of plug-in files: the manager searches its directory for
/// "*.rpk".
inline constexpr char kExtension[] = "rpk";

/// The loader's rule for the names of plug-in files, in one place: why the
/// manager skips the directory entry `name` rather than take it for a
/// plug-in file, in the words of the load trace ("its base name holds a
/// dot"), or null when it takes it. It takes exactly the names made of a
/// base without "." and ".rpk" in lower case (".rpk" itself included).
const char* nameSkipReason(const std::string& name);

/// Why the plug-in file at `path`, whose look is `file`, must not be loaded:
/// its build stamp names another binary interface, or cannot be read. Empty
/// when it may be loaded, which includes every file without a stamp.
std::string refusal(const std::string& path, const KROPlatform::LibraryFile& file);

}  // namespace KRO::PluginFile
