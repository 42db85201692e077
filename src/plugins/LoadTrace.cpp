#include "plugins/LoadTrace.h"

#include <cstdlib>
#include <cstring>

#include "core/Report.h"

namespace KRO::LoadTrace {

bool on() {
  const char* value = std::getenv("KRO_LOAD_TRACE");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

void line(const std::string& text) { Report::log("Load trace: " + text); }

std::string describe(const KROPlatform::LibraryFile& file) {
  using Kind = KROPlatform::LibraryFile::Kind;
  std::string text;
  switch (file.kind) {
    case Kind::Missing: text = "no file that can be read"; break;
    case Kind::Directory: text = "a directory, not a library"; break;
    case Kind::NotALibrary: text = "not a library"; break;
    case Kind::OtherArchitecture: text = "a library of another system or processor"; break;
    case Kind::Truncated: text = "a library that ends before its parts (truncated)"; break;
    case Kind::Library: text = "a library of this system"; break;
  }
  return text + (file.stamp.empty() ? ", no build stamp" : ", build stamp \"" + file.stamp + "\"");
}

}  // namespace KRO::LoadTrace
