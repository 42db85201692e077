#include "plugins/LoadTrace.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/Report.h"

namespace KRO::LoadTrace {

bool on() {
  const char* value = std::getenv("KRO_LOAD_TRACE");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

void line(const std::string& text) { Report::log("Load trace: " + text); }

const char* skipReason(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return "skipped: no extension";
  const std::string extension = name.substr(name.rfind('.') + 1);
  if (name.find('.', dot + 1) != std::string::npos) return "skipped: its base name holds a dot";
  if (extension == "rpk") return nullptr;
  const bool otherCase = extension.size() == 3 && std::tolower(static_cast<unsigned char>(extension[0])) == 'r' &&
                         std::tolower(static_cast<unsigned char>(extension[1])) == 'p' &&
                         std::tolower(static_cast<unsigned char>(extension[2])) == 'k';
  return otherCase ? "skipped: its extension is not \"rpk\" in lower case" : "skipped: its extension is not \"rpk\"";
}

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
