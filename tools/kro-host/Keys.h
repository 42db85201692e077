#pragma once

#include <string>

// The virtual keys that kro-host's `key` and `send` take by name.
namespace KROHost {

/// The virtual key `word` names: a Win32 name ("VK_LEFT", "VK_F5",
/// "VK_RETURN"; "VK_A" to "VK_Z" and "VK_0" to "VK_9" for the letter and
/// digit keys) or a number from 0 to 255. False for anything else.
bool virtualKey(const std::string& word, unsigned& key);

/// Every name virtualKey() knows, separated by ", ", the letters and digits
/// summed up as "VK_A..VK_Z, VK_0..VK_9".
std::string knownKeyNames();

}  // namespace KROHost
