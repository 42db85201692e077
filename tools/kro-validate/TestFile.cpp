// The file test: what the plug-in file is, read without running any of it.
#include <KROLibraryFile.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Tests.h"
#include "plugins/PluginFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif

namespace KROValidate {
namespace {

namespace fs = std::filesystem;

std::string baseName(const std::string& path) { return fs::path(path).filename().string(); }
// A bare file name such as "plugin.so" has an empty parent path, so "." stands in for it and
// callers can append a library name to the result.
std::string directoryOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// The texts are worded to follow "is", as in "the file is a directory", since both callers build
// their sentence that way.
const char* kindText(KROPlatform::LibraryFile::Kind kind) {
  using Kind = KROPlatform::LibraryFile::Kind;
  switch (kind) {
    case Kind::Missing: return "no file that can be read";
    case Kind::Directory: return "a directory";
    case Kind::NotALibrary: return "no library";
    case Kind::OtherArchitecture: return "a library of another system or processor than this host's";
    case Kind::Truncated: return "a library that ends before the parts the loader would map";
    case Kind::Library: return "a library";
  }
  // Reached only for a value outside the enumeration, as each case above returns.
  return "?";
}

#ifdef _WIN32

// The libraries of a Windows image: its import table, each found beside it,
// loaded already, or on the standard search (the program's directory, the
// system's, the path).
std::vector<std::string> importedLibraries(const std::string& path) {
  return KROPlatform::inspectLibraryFile(path, true).imports;
}

bool libraryFound(const std::string& name, const std::string& besidePath) {
  // The error_code form of exists() reports failure as false instead of throwing, so a path that
  // cannot be examined just moves on to the next place.
  std::error_code error;
  if (fs::exists(fs::path(directoryOf(besidePath)) / name, error)) return true;
  // GetModuleHandleA takes no reference on the module, so there is nothing to release here.
  if (GetModuleHandleA(name.c_str()) != nullptr) return true;
  char found[MAX_PATH];
  // SearchPathA returns 0 only on failure; for a path too long for the buffer it returns the size
  // needed, which still counts as found.
  return SearchPathA(nullptr, name.c_str(), nullptr, sizeof found, found, nullptr) != 0;
}

#else

// The DT_NEEDED names and the run paths of an ELF file of this process's
// class, read from its dynamic section through the program headers.
template <typename Ehdr, typename Phdr, typename Dyn>
void readDynamic(const std::string& bytes, std::vector<std::string>& needed, std::vector<std::string>& runPaths) {
  // A file too short for its header leaves both lists as they were, as does a program header that
  // runs past the end.
  if (bytes.size() < sizeof(Ehdr)) return;
  Ehdr header;
  // Headers are copied out with memcpy because the bytes of a string need not be aligned for these
  // structures.
  std::memcpy(&header, bytes.data(), sizeof header);
  std::vector<Phdr> segments;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    // The stride is the entry size that the file states, not sizeof(Phdr); the cast makes the
    // product as wide as size_t.
    const std::size_t at = header.e_phoff + i * static_cast<std::size_t>(header.e_phentsize);
    if (at + sizeof(Phdr) > bytes.size()) return;
    Phdr segment;
    std::memcpy(&segment, bytes.data() + at, sizeof segment);
    segments.push_back(segment);
  }
  // A virtual address of the file, as an offset into it.
  const auto offsetOf = [&segments](std::uint64_t address, std::uint64_t& offset) {
    // Only the p_filesz bytes of a loaded segment exist in the file; the rest, up to its memory
    // size, is zero-filled by the loader. With p_vaddr 0x2000 and p_offset 0x1000, address 0x2340
    // becomes offset 0x1340.
    for (const Phdr& segment : segments)
      if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address < segment.p_vaddr + segment.p_filesz) {
        offset = address - segment.p_vaddr + segment.p_offset;
        return true;
      }
    return false;
  };
  for (const Phdr& segment : segments) {
    if (segment.p_type != PT_DYNAMIC) continue;
    // Names are held as string table offsets until the whole section is read, because DT_STRTAB
    // may come after the entries that need it.
    std::vector<std::uint64_t> neededAt, runPathAt;
    std::uint64_t strtab = 0;
    // The walk is bounded by both the segment and the file, so a section without its DT_NULL end
    // mark still ends.
    for (std::uint64_t at = segment.p_offset;
         at + sizeof(Dyn) <= segment.p_offset + segment.p_filesz && at + sizeof(Dyn) <= bytes.size();
         at += sizeof(Dyn)) {
      Dyn entry;
      std::memcpy(&entry, bytes.data() + at, sizeof entry);
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag == DT_NEEDED) neededAt.push_back(entry.d_un.d_val);
      if (entry.d_tag == DT_RUNPATH || entry.d_tag == DT_RPATH) runPathAt.push_back(entry.d_un.d_val);
      if (entry.d_tag == DT_STRTAB) strtab = entry.d_un.d_ptr;
    }
    std::uint64_t table = 0;
    // DT_STRTAB holds a virtual address, unlike the name entries, which are offsets into that
    // table, so it must be mapped to a file offset first.
    if (!offsetOf(strtab, table)) return;
    const auto text = [&bytes, table](std::uint64_t at) {
      const std::uint64_t start = table + at;
      // An offset past the end of the file gives an empty name, and strnlen keeps an unterminated
      // name within the bytes read.
      if (start >= bytes.size()) return std::string();
      return std::string(bytes.c_str() + start, strnlen(bytes.c_str() + start, bytes.size() - start));
    };
    for (const std::uint64_t at : neededAt) needed.push_back(text(at));
    for (const std::uint64_t at : runPathAt) {
      const std::string paths = text(at);
      for (std::size_t from = 0; from <= paths.size();) {
        // The min() turns "no colon left" into the end of the text. Without it, npos + 1 would
        // wrap to 0 and the loop would start over for good. "/a::/b" gives "/a" and "/b": the
        // empty part between the colons is dropped.
        const std::size_t colon = std::min(paths.find(':', from), paths.size());
        if (colon > from) runPaths.push_back(paths.substr(from, colon - from));
        from = colon + 1;
      }
    }
  }
}

std::vector<std::string> g_runPaths;  // of the file last read by importedLibraries

// Besides returning the names, this replaces g_runPaths, so it must run for a file before
// libraryFound() is asked about that file's imports. A file that cannot be opened reads as no
// bytes and gives no imports.
std::vector<std::string> importedLibraries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> needed;
  g_runPaths.clear();
  // The class byte chooses the 32-bit or 64-bit structures, whose layouts differ; the size check
  // comes first so that the byte exists.
  if (bytes.size() > EI_CLASS && bytes[EI_CLASS] == ELFCLASS64)
    readDynamic<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(bytes, needed, g_runPaths);
  else if (bytes.size() > EI_CLASS && bytes[EI_CLASS] == ELFCLASS32)
    readDynamic<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(bytes, needed, g_runPaths);
  return needed;
}

// Where the dynamic loader would look: the run paths ($ORIGIN being the
// plug-in's directory), LD_LIBRARY_PATH, what this process has loaded
// already, then the system's directories.
bool libraryFound(const std::string& name, const std::string& besidePath) {
  std::error_code error;
  // A name with a slash is a path to the dynamic loader, which does not search any directories for
  // it.
  if (name.find('/') != std::string::npos) return fs::exists(name, error);
  std::vector<std::string> directories;
  const std::string origin = fs::absolute(directoryOf(besidePath), error).string();
  // Taken by value, so that replacing the token leaves g_runPaths unchanged for the next library.
  for (std::string runPath : g_runPaths) {
    for (const char* token : {"$ORIGIN", "${ORIGIN}"})
      for (std::size_t at; (at = runPath.find(token)) != std::string::npos;)
        runPath.replace(at, std::strlen(token), origin);
    directories.push_back(runPath);
  }
  if (const char* env = std::getenv("LD_LIBRARY_PATH")) {
    const std::string paths = env;
    for (std::size_t from = 0; from <= paths.size();) {
      const std::size_t colon = std::min(paths.find(':', from), paths.size());
      if (colon > from) directories.push_back(paths.substr(from, colon - from));
      from = colon + 1;
    }
  }
  for (const std::string& directory : directories)
    if (fs::exists(fs::path(directory) / name, error)) return true;
  // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the process.
  // That handle adds a reference, which dlclose gives back.
  if (void* loaded = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
    dlclose(loaded);
    return true;
  }
  for (const char* directory : {"/lib", "/usr/lib", "/lib64", "/usr/lib64", "/usr/local/lib", "/lib/x86_64-linux-gnu",
                                "/usr/lib/x86_64-linux-gnu", "/lib/i386-linux-gnu", "/usr/lib/i386-linux-gnu"})
    if (fs::exists(fs::path(directory) / name, error)) return true;
  return false;
}

#endif

}  // namespace

// Stops at the first kind of reason, but names every missing library together: "it imports
// liba.so, libb.so, found neither...". The imports are read once, before the loop's first
// libraryFound().
std::string unhostableReason(const std::string& file) {
  const KROPlatform::LibraryFile look = KROPlatform::inspectLibraryFile(file);
  if (look.kind != KROPlatform::LibraryFile::Kind::Library) return std::string("the file is ") + kindText(look.kind);
  const std::string refusal = KRO::PluginFile::refusal(file, look);
  if (!refusal.empty()) return refusal;
  std::string missing;
  for (const std::string& name : importedLibraries(file))
    if (!libraryFound(name, file)) missing += (missing.empty() ? "" : ", ") + name;
  if (!missing.empty()) return "it imports " + missing + ", found neither beside it nor in the system";
  return "";
}

// Goes on after a bad name, stamp or import so that one run reports them all. Only a file that is
// no library ends the test early, as the later checks need one.
void testFile(TestContext& context) {
  const std::string name = baseName(context.file);
  // A null result means that the loader's name rule accepts the file.
  if (const char* skipped = KRO::PluginFile::nameSkipReason(name))
    context.fail("the loader skips " + name + ": " + skipped);

  const KROPlatform::LibraryFile look = KROPlatform::inspectLibraryFile(context.file);
  if (look.kind != KROPlatform::LibraryFile::Kind::Library) {
    context.fail(name + " is " + kindText(look.kind) + "; the loader cannot load it");
    return;
  }
  context.note("a library for this host's system and processor");
  if (look.stamp.empty()) {
    context.fail(name +
                 " carries no build stamp: build it with the SDK's kro_add_plugin(), which stamps the SDK "
                 "version and binary interface it was built against");
  } else {
    const std::string refusal = KRO::PluginFile::refusal(context.file, look);
    if (!refusal.empty())
      context.fail(refusal);
    else
      context.note("build stamp \"" + look.stamp + "\"");
  }
  std::vector<std::string> found;
  for (const std::string& library : importedLibraries(context.file)) {
    if (libraryFound(library, context.file))
      found.push_back(library);
    else
      context.fail(name + " imports " + library + ", which is found neither beside it nor in the system");
  }
  // Counts only the libraries found: with five imports and one missing, the note says 4 and the
  // missing one is a failure of its own.
  context.note(std::to_string(found.size()) + " imported libraries found");
}

}  // namespace KROValidate
