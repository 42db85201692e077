#pragma once

#include <string>

namespace KROHost {

/// Why the plug-in manager's directory search skips a file of the name
/// `name` ("its base name holds a dot"), or empty when it takes it: the
/// library's own rule, asked before a file is loaded by its path (which
/// the manager does whatever the name).
std::string loaderSkipReason(const std::string& name);

}  // namespace KROHost
