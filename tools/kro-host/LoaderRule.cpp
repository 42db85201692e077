/*
 * Turns the library's skip reason, null for an accepted name, into a string.
 */
#include "LoaderRule.h"

#include "plugins/PluginFile.h"

namespace KROHost {

std::string loaderSkipReason(const std::string& name) {
  const char* reason = KRO::PluginFile::nameSkipReason(name);
  return reason == nullptr ? "" : reason;
}

}  // namespace KROHost
