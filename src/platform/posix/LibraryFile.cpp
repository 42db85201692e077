// POSIX backend only: the look at a library file, for ELF.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "LibraryFilePrimitives.h"

namespace KROPlatform::detail {
namespace {

constexpr unsigned char kNativeClass = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
#if defined(__x86_64__)
constexpr ElfW(Half) kNativeMachine = EM_X86_64;
#elif defined(__i386__)
constexpr ElfW(Half) kNativeMachine = EM_386;
#elif defined(__aarch64__)
constexpr ElfW(Half) kNativeMachine = EM_AARCH64;
#else
#error "the ELF machine of this processor is not named here"
#endif

// Reads up to `size` bytes at `offset`; the number read, fewer at the end of
// the file or on an error.
std::size_t readAt(int fd, void* buffer, std::size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// The bytes [offset, offset + size) of the file: from `start` (the first
// bytes, already read) where they lie there, else read. False when the file
// ends first.
bool bytesAt(int fd, const char* start, std::size_t got, unsigned long long offset, std::size_t size,
             std::vector<char>& out) {
  out.resize(size);
  if (size == 0) return true;
  if (offset + size <= got) {
    std::memcpy(out.data(), start + offset, size);
    return true;
  }
  return readAt(fd, out.data(), size, static_cast<off_t>(offset)) == size;
}

// Notes larger than this are no stamp of ours; they are not read.
constexpr std::size_t kMaxNotes = std::size_t{64} * 1024;

}  // namespace

// Plain reads of the file, not a stream: opening a std::ifstream and seeking
// through it cost 9 us per library, a fifth of loading it. The first read
// takes the program headers and the notes too where they follow the ELF
// header, as linkers put them.
//
// A library whose program headers or loadable segments reach past its end is
// Truncated: glibc maps such segments without comparing them with the file's
// size, and the first touch of a page beyond the end raises SIGBUS inside
// dlopen or later. The file may still change between this look and dlopen;
// a copy that is being written is not what this guards against, one that
// stopped half way is.
LibraryFile readLibraryFile(const std::string& path, bool) {
  LibraryFile file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return file;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (fstat(fd, &info) != 0) return file;
  if (S_ISDIR(info.st_mode)) {
    file.kind = LibraryFile::Kind::Directory;
    return file;
  }
  char start[4096];
  const std::size_t got = readAt(fd, start, sizeof start, 0);
  file.kind = LibraryFile::Kind::NotALibrary;
  ElfW(Ehdr) header{};
  if (got >= 2 && start[0] == 'M' && start[1] == 'Z') file.kind = LibraryFile::Kind::OtherArchitecture;
  if (got < sizeof header) return file;
  std::memcpy(&header, start, sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return file;
  if (header.e_ident[EI_CLASS] != kNativeClass || header.e_machine != kNativeMachine) {
    file.kind = LibraryFile::Kind::OtherArchitecture;
    return file;
  }
  // dlopen judges malformed headers itself.
  file.kind = LibraryFile::Kind::Library;
  // Only a regular file has a size to fall short of.
  const unsigned long long size = S_ISREG(info.st_mode) ? static_cast<unsigned long long>(info.st_size) : ULLONG_MAX;
  if (header.e_phentsize != sizeof(ElfW(Phdr))) return file;
  const unsigned long long tableEnd =
      static_cast<unsigned long long>(header.e_phoff) + 1ull * header.e_phnum * header.e_phentsize;
  if (tableEnd > size) {
    file.kind = LibraryFile::Kind::Truncated;
    return file;
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  std::vector<char> table;
  if (!bytesAt(fd, start, got, header.e_phoff, segments.size() * sizeof(ElfW(Phdr)), table)) {
    file.kind = LibraryFile::Kind::Truncated;
    return file;
  }
  if (!table.empty()) std::memcpy(segments.data(), table.data(), table.size());
  for (const ElfW(Phdr) & segment : segments) {
    if (segment.p_type != PT_LOAD) continue;
    if (static_cast<unsigned long long>(segment.p_offset) + segment.p_filesz > size) {
      file.kind = LibraryFile::Kind::Truncated;
      return file;
    }
  }
  std::vector<char> notes;
  for (const ElfW(Phdr) & segment : segments) {
    if (segment.p_type != PT_NOTE || segment.p_filesz > kMaxNotes) continue;
    if (!bytesAt(fd, start, got, segment.p_offset, segment.p_filesz, notes)) continue;
    file.stamp = findBuildStamp(notes.data(), notes.size(), segment.p_align == 8 ? 8 : 4);
    if (!file.stamp.empty()) break;
  }
  return file;
}

}  // namespace KROPlatform::detail
