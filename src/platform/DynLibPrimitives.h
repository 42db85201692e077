#pragma once

#include <string>
#include <vector>

#include "KROLibraryFile.h"
#include "YAVDynLib.h"

// What each backend supplies to YAV::DynLib.
namespace KROPlatform::detail {

/// Opens the library at `path` with every symbol resolved now; null on
/// failure with the system's reason in `error`. A path without a directory
/// part is searched for as LoadLibraryA does: the program's directory, the
/// system's library search, then the current directory; the reason given is
/// that of the first file found, or the system search's when there is none.
/// On Windows a path with a directory is loaded with the altered search path
/// (its own directory first for the libraries it imports), and when one of
/// them is missing the reason names it.
/// An empty path fails, and so does a file that ends before the parts of
/// itself that the loader would map (a library truncated by an interrupted
/// copy), which some systems' loaders map and then crash on.
/// `look`, when given, is inspectLibraryFile's answer for `path`, which a
/// caller that checked the file before loading it holds: the check of a
/// truncated file takes it instead of reading the file again. Without it the
/// check reads the file itself.
void* openLibrary(const std::string& path, std::string& error, const LibraryFile* look = nullptr);
/// Closes a handle of openLibrary; false with the reason in `error`. What
/// openLibrary recorded of the libraries that came with it goes.
bool closeLibrary(void* handle, std::string& error);
/// The address of `symbol` in the library, or null.
void* findSymbol(void* handle, const char* symbol);
/// Whether `address`, which findSymbol gave for `symbol` of the library
/// `handle`, is code that can be called: it lies in executable memory of a
/// loaded module and the module does not declare it a variable. False for a
/// variable exported under a function's name, which a call would run as
/// code. Costs the same however many libraries are loaded, for an export
/// that the library defines itself.
bool isCode(void* handle, const char* symbol, const void* address);
/// Whether the module of `handle` (an openLibrary handle) is the one whose
/// mapping contains `address`; false for an address in no module. Reads
/// nothing at `address`.
bool moduleContains(void* handle, const void* address);
/// Appends to `ranges` the memory of the module of `handle` and of the
/// libraries that openLibrary saw the system load with it and that no other
/// loaded module needs (YAV::DynLib::unloadRanges). May throw std::bad_alloc.
void unloadRanges(void* handle, std::vector<YAV::AddressRange>& ranges);

}  // namespace KROPlatform::detail
