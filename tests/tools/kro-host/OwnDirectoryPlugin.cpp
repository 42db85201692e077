// "OwnDirectory.rpk": finds the directory it was loaded from as the plug-in
// guide shows it ("Where a plug-in finds its own directory"), and logs it as
// it starts, with "/" between the names, so that one script checks it on
// both targets.
#include <KROPluginBase7.h>

#include <string>

namespace {

// The directory of the file this plug-in was loaded from, with the separator
// it ends with, or "" when the system cannot say.
std::string ownDirectory() {
  static const char anchor = 0;  // an address inside this plug-in's module
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          &anchor, &self))
    return "";
  std::string path(260, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(self, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return "";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // the path was cut: a larger buffer
  }
  return path.substr(0, path.find_last_of("\\/") + 1);
}

// `path` with "/" for each run of separators.
std::string withSlashes(const std::string& path) {
  std::string text;
  for (const char c : path) {
    const bool separator = c == '\\' || c == '/';
    if (separator && !text.empty() && text.back() == '/') continue;
    text += separator ? '/' : c;
  }
  return text;
}

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("OwnDirectory: \"" + withSlashes(ownDirectory()) + "\"");
}
