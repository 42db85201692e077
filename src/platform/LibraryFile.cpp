#include <algorithm>
#include <cstdint>
#include <cstring>

#include "KROLibraryFile.h"
#include "LibraryFilePrimitives.h"

namespace KROPlatform {

LibraryFile inspectLibraryFile(const std::string& path, bool withImports) {
  return detail::readLibraryFile(path, withImports);
}

namespace detail {

std::string findBuildStamp(const char* bytes, std::size_t size, std::size_t alignment) {
  const auto padded = [alignment](std::uint64_t length) { return (length + alignment - 1) / alignment * alignment; };
  std::size_t at = 0;
  while (size - at >= 12) {
    std::uint32_t word[3];
    std::memcpy(word, bytes + at, sizeof word);
    const std::uint64_t nameSize = word[0], textSize = word[1];
    const std::uint64_t name = at + 12, text = name + padded(nameSize);
    if (text > size || textSize > size - text) break;  // a note that runs past its segment
    if (word[2] == kBuildStampNoteType && nameSize == 4 && std::memcmp(bytes + name, "KRO", 4) == 0) {
      const char* begin = bytes + text;
      return std::string(begin, std::find(begin, begin + textSize, '\0'));
    }
    const std::uint64_t next = text + padded(textSize);
    if (next > size) break;
    at = static_cast<std::size_t>(next);
  }
  return "";
}

}  // namespace detail
}  // namespace KROPlatform
