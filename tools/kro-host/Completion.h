#pragma once

#include <string>
#include <vector>

// What the Tab key completes on kro-host's command line.
namespace KROHost {

/// What a word of a command line stands for, by its place.
enum class WordKind {
  Command,  ///< the first word
  View,     ///< the view argument of a command that takes one first
  Path,     ///< the argument of load, unload and reload: a file or directory
  Other,    ///< anything else: nothing to complete
};

/// The kind of the word that starts at `start` in `line` (the part before
/// the cursor): the first word is a command; after a command, its first
/// argument is a view for the commands in `viewCommands`, a path for load,
/// unload and reload (after load's --anyway too).
WordKind wordKind(const std::string& line, std::size_t start, const std::vector<std::string>& viewCommands);

/// The words of `choices` that begin with `prefix`, in their order.
std::vector<std::string> completions(const std::vector<std::string>& choices, const std::string& prefix);

}  // namespace KROHost
