#include "LoaderRule.h"

#include "plugins/LoadTrace.h"

namespace KROHost {

std::string loaderSkipReason(const std::string& name) {
  const char* reason = KRO::LoadTrace::skipReason(name);
  if (reason == nullptr) return "";
  const std::string text = reason;
  const std::string skipped = "skipped: ";
  return text.rfind(skipped, 0) == 0 ? text.substr(skipped.size()) : text;
}

}  // namespace KROHost
