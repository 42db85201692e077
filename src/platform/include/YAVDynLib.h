#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KROLibraryFile.h"
#include "KROPlatformExport.h"

namespace YAV {

/// The addresses from `begin` up to, not including, `end`.
struct AddressRange {
  std::uintptr_t begin;
  std::uintptr_t end;
};

/// One dynamic library, named by the path it is created with. Loading writes
/// "Loading library <path>" and unloading "Unloading library <path>" to the
/// host log at LML_TRIVIAL.
class KROPLATFORM_API DynLib {
public:
  explicit DynLib(const std::string& name);
  /// Releases the library if it is still loaded.
  ~DynLib();

  DynLib(const DynLib&) = delete;  // owns an operating-system handle
  DynLib& operator=(const DynLib&) = delete;

  /// Loads the library, resolving all its symbols now. A name without a
  /// directory part is searched for as LoadLibraryA does on Windows, on every
  /// backend: the program's directory, then the system's library search, then
  /// the current directory. On Windows a name with a directory is loaded with
  /// the altered search path: the libraries it imports are looked for in its
  /// own directory first (on POSIX a plug-in finds them there through its
  /// run path $ORIGIN). Throws Exception (ERR_INTERNAL_ERROR, source
  /// "DynLib::load") whose description carries the loader's reason (for a
  /// bare name: about the first file of that name found, if any); the object
  /// is then left unloaded. An empty name fails the same way, and so does a
  /// file that ends before the parts of itself that would be mapped (a
  /// library truncated by an interrupted copy). Does nothing when the library
  /// is loaded already.
  void load();
  /// Loads the library as load() does, with `look`, what inspectLibraryFile
  /// answered for this name, taken for the check of a truncated file instead
  /// of reading the file again.
  void load(const KROPlatform::LibraryFile& look);
  /// Unloads the library; does nothing when it is not loaded. Never throws,
  /// since owners unload from destructors: a refusal of the system is written
  /// to the log at LML_CRITICAL and the handle is forgotten all the same. What
  /// a log listener throws meanwhile is stopped and written to stderr.
  void unload() noexcept;
  /// The path given to the constructor.
  const std::string& libraryName() const { return m_name; }
  bool isLoaded() const { return m_handle != nullptr; }
  /// Whether both objects hold one module of the system: the same file,
  /// whatever the two paths look like (another spelling, another letter case
  /// on Windows, a symbolic link). The system then counts the module once per
  /// object, and each object's unload gives back one count. False when
  /// either is not loaded.
  bool isSameModule(const DynLib& other) const noexcept { return m_handle != nullptr && m_handle == other.m_handle; }
  /// The address of the exported symbol, or null when the library is not
  /// loaded or has no such export.
  void* getSymbol(const std::string& symbol) const noexcept;
  /// The address of the exported function `symbol`, or null when the library
  /// is not loaded, has no such export, or exports a variable under that
  /// name: a caller would run its bytes as code. Use it for entry points
  /// that are called unseen. What a log listener throws while the variable
  /// is logged is stopped and written to stderr.
  void* getFunction(const std::string& symbol) const noexcept;
  /// Whether `address` lies in this library's module as the system has it
  /// mapped: its code, its constant data (the virtual tables of its classes)
  /// or its variables. False for null, when the library is not loaded, and
  /// for the heap, the stack or any other module. Asks the system only; never
  /// reads or writes memory at `address`, so any value may be passed.
  bool contains(const void* address) const noexcept;
  /// The memory that unload() would give back to the system now: the
  /// loadable segments of this library's module and of every library that
  /// the system loaded with it when it was loaded (the libraries it ships
  /// beside itself) and that it alone still needs; a library that a module
  /// loaded later needs as well stays, and so do libraries that were loaded
  /// already. Empty when the library is not loaded, also on failure (no
  /// memory). Read it once and ask it of many addresses: when the library
  /// brought no others, it costs the same however many modules are loaded,
  /// else a step per module loaded after it.
  std::vector<AddressRange> unloadRanges() const noexcept;

private:
  std::string m_name;
  void* m_handle = nullptr;
};

}  // namespace YAV
