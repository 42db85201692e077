#include "plugins/PluginFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace KRO::PluginFile {
namespace {

// The value of `key` ("abi=") in a stamp's text of space-separated
// key=value words; empty when it is not there.
std::string valueOf(const std::string& stamp, const std::string& key) {
  for (std::size_t at = 0; at < stamp.size();) {
    const std::size_t end = std::min(stamp.find(' ', at), stamp.size());
    if (stamp.compare(at, key.size(), key) == 0 && at + key.size() <= end)
      return stamp.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  return "";
}

// What this library is, as plug-ins' build stamps name it.
constexpr char kSdkVersion[] = KRO_SDK_VERSION;
constexpr long kBinaryInterface = KRO_BINARY_INTERFACE;

// Whether `extension` is kExtension in other letter case.
bool isExtensionInOtherCase(const std::string& extension) {
  constexpr std::size_t length = sizeof kExtension - 1;
  if (extension.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(extension[i])) != kExtension[i]) return false;
  return true;
}

}  // namespace

const char* nameSkipReason(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return "no extension";
  if (name.find('.', dot + 1) != std::string::npos) return "its base name holds a dot";
  const std::string extension = name.substr(dot + 1);
  if (extension == kExtension) return nullptr;
  return isExtensionInOtherCase(extension) ? "its extension is not \"rpk\" in lower case"
                                           : "its extension is not \"rpk\"";
}

std::string refusal(const std::string& path, const KROPlatform::LibraryFile& file) {
  if (file.stamp.empty()) return "";
  const std::string abi = valueOf(file.stamp, "abi=");
  char* end = nullptr;
  const long number = abi.empty() ? -1 : std::strtol(abi.c_str(), &end, 10);
  const bool named = number >= 0 && end != nullptr && *end == '\0';
  if (named && number == kBinaryInterface) return "";  // every load asks: the texts are made for a refusal only
  const std::string own = std::string(kSdkVersion) + " with binary interface " + std::to_string(kBinaryInterface);
  if (!named)
    return "Plug-in " + path + " carries a build stamp that names no binary interface (\"" + file.stamp +
           "\"); this library is KROPluginBase7 " + own + ": not loaded";
  const std::string sdk = valueOf(file.stamp, "sdk=");
  return "Plug-in " + path + " was built against KROPluginBase7 " + (sdk.empty() ? "?" : sdk) +
         " with binary interface " + abi + "; this library is KROPluginBase7 " + own + ": not loaded";
}

}  // namespace KRO::PluginFile
