#pragma once

#include <string>

#include "KROLibraryFile.h"

// What the plug-in manager learns from a plug-in file before it loads it.
namespace KRO::PluginFile {

/// Why the plug-in file at `path`, whose look is `file`, must not be loaded:
/// its build stamp names another binary interface, or cannot be read. Empty
/// when it may be loaded, which includes every file without a stamp.
std::string refusal(const std::string& path, const KROPlatform::LibraryFile& file);

}  // namespace KRO::PluginFile
