#pragma once

#include <string>

// What each backend supplies to YAV::DynLib.
namespace KROPlatform::detail {

/// Opens the library at `path` with every symbol resolved now; null on
/// failure with the system's reason in `error`.
void* openLibrary(const std::string& path, std::string& error);
/// Closes a handle of openLibrary; false with the reason in `error`.
bool closeLibrary(void* handle, std::string& error);
/// The address of `symbol` in the library, or null.
void* findSymbol(void* handle, const char* symbol);

}  // namespace KROPlatform::detail
