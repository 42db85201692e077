// Windows backend only: the look at a library file, for PE images.
#include <cstdint>
#include <cstring>
#include <vector>

#include "KROWin32.h"
#include "LibraryFilePrimitives.h"

namespace KROPlatform::detail {
namespace {

#if defined(_WIN64)
constexpr std::uint16_t kNativeMachine = IMAGE_FILE_MACHINE_AMD64;
#else
constexpr std::uint16_t kNativeMachine = IMAGE_FILE_MACHINE_I386;
#endif
constexpr char kStampSection[8] = {'.', 'k', 'r', 'o', 'a', 'b', 'i', '\0'};
// Sections larger than this hold no stamp or import table of a plug-in; they
// are not read.
constexpr std::uint32_t kMaxSection = 4 * 1024 * 1024;

class File {
public:
  explicit File(const std::string& path)
      : m_handle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~File() {
    if (isOpen()) CloseHandle(m_handle);
  }
  File(const File&) = delete;  // owns a handle
  File& operator=(const File&) = delete;
  bool isOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

  // Up to `size` bytes at `offset`; the number read.
  std::size_t readAt(void* buffer, std::size_t size, std::uint64_t offset) const {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (ReadFile(m_handle, buffer, static_cast<DWORD>(size), &got, &at) == FALSE) return 0;
    return got;
  }

private:
  HANDLE m_handle;
};

template <typename T>
T valueAt(const std::vector<char>& bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

struct Section {
  char name[8];
  std::uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
};

// The bytes of `section` as the file holds them.
std::vector<char> sectionBytes(const File& file, const Section& section) {
  std::vector<char> bytes(section.rawSize < kMaxSection ? section.rawSize : 0);
  bytes.resize(file.readAt(bytes.data(), bytes.size(), section.rawOffset));
  return bytes;
}

// The names of the import table at `rva`, which lies in `sections`.
std::vector<std::string> importNames(const File& file, const std::vector<Section>& sections, std::uint32_t rva) {
  std::vector<std::string> names;
  for (const Section& section : sections) {
    if (rva < section.virtualAddress || rva - section.virtualAddress >= section.rawSize) continue;
    const std::vector<char> bytes = sectionBytes(file, section);
    for (std::size_t at = rva - section.virtualAddress; at + 20 <= bytes.size(); at += 20) {
      const auto name = valueAt<std::uint32_t>(bytes, at + 12);
      if (name == 0) break;  // the table ends with an empty entry
      if (name < section.virtualAddress || name - section.virtualAddress >= bytes.size()) continue;
      const char* text = bytes.data() + (name - section.virtualAddress);
      names.emplace_back(text, strnlen(text, bytes.size() - (name - section.virtualAddress)));
    }
    break;
  }
  return names;
}

// The section table of `sectionCount` entries at `sectionTable`, from the
// file's first bytes where it lies within them.
std::vector<Section> readSections(const File& file, const std::vector<char>& start, std::size_t sectionTable,
                                  std::size_t sectionCount) {
  std::vector<char> table(40u * sectionCount);
  if (sectionTable + table.size() <= start.size()) {
    std::memcpy(table.data(), start.data() + sectionTable, table.size());
  } else {
    table.resize(file.readAt(table.data(), table.size(), sectionTable));
  }
  std::vector<Section> sections;
  for (std::size_t at = 0; at + 40 <= table.size(); at += 40) {
    Section section{};
    std::memcpy(section.name, table.data() + at, sizeof section.name);
    section.virtualSize = valueAt<std::uint32_t>(table, at + 8);
    section.virtualAddress = valueAt<std::uint32_t>(table, at + 12);
    section.rawSize = valueAt<std::uint32_t>(table, at + 16);
    section.rawOffset = valueAt<std::uint32_t>(table, at + 20);
    sections.push_back(section);
  }
  return sections;
}

}  // namespace

LibraryFile readLibraryFile(const std::string& path, bool withImports) {
  LibraryFile look;
  const File file(path);
  if (!file.isOpen()) {
    // Opening a directory as a file is refused; only then is it asked for.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      look.kind = LibraryFile::Kind::Directory;
    return look;
  }
  std::vector<char> start(4096);
  start.resize(file.readAt(start.data(), start.size(), 0));
  look.kind = LibraryFile::Kind::NotALibrary;
  if (start.size() >= 4 && std::memcmp(start.data(),
                                       "\x7f"
                                       "ELF",
                                       4) == 0)
    look.kind = LibraryFile::Kind::OtherArchitecture;
  if (start.size() < 0x40 || start[0] != 'M' || start[1] != 'Z') return look;
  const auto header = static_cast<std::size_t>(valueAt<std::uint32_t>(start, 0x3c));
  if (valueAt<std::uint32_t>(start, header) != 0x00004550) return look;  // "PE\0\0"
  look.kind = valueAt<std::uint16_t>(start, header + 4) == kNativeMachine ? LibraryFile::Kind::Library
                                                                          : LibraryFile::Kind::OtherArchitecture;
  if (look.kind != LibraryFile::Kind::Library) return look;

  const auto sectionCount = valueAt<std::uint16_t>(start, header + 6);
  const auto optionalSize = valueAt<std::uint16_t>(start, header + 20);
  const std::size_t optional = header + 24;
  const std::size_t sectionTable = optional + optionalSize;
  const std::vector<Section> sections = readSections(file, start, sectionTable, sectionCount);
  for (const Section& section : sections) {
    if (std::memcmp(section.name, kStampSection, sizeof section.name) != 0) continue;
    std::vector<char> notes = sectionBytes(file, section);
    if (section.virtualSize < notes.size()) notes.resize(section.virtualSize);
    look.stamp = findBuildStamp(notes.data(), notes.size(), 4);
    break;
  }
  if (withImports) {
    // The import table is the second entry of the optional header's data
    // directories, which start at 96 (PE32) or 112 (PE32+) bytes into it.
    const auto magic = valueAt<std::uint16_t>(start, optional);
    const std::size_t directories = optional + (magic == 0x20b ? 112 : 96);
    const auto count = valueAt<std::uint32_t>(start, directories - 4);
    if (count > 1 && directories + 16 <= sectionTable)
      look.imports = importNames(file, sections, valueAt<std::uint32_t>(start, directories + 8));
  }
  return look;
}

}  // namespace KROPlatform::detail
