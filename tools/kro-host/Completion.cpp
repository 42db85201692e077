/*
 * Works out what kind of word Tab should complete from the words before it, and picks the choices
 * that fit what is typed so far.
 */
#include "Completion.h"

#include <algorithm>

#include "ScriptLine.h"

namespace KROHost {

WordKind wordKind(const std::string& line, std::size_t start, const std::vector<std::string>& viewCommands) {
  std::vector<std::string> words;
  std::string unclosed;
  splitWords(line.substr(0, std::min(start, line.size())), words, unclosed);
  if (words.empty()) return WordKind::Command;
  const std::string& command = words[0];
  if (command == "load" || command == "unload" || command == "reload") {
    // Only load accepts the flag before its path: with "load --anyway " before the word it is a
    // Path, with "unload --anyway " it is Other.
    if (words.size() == 1 || (words.size() == 2 && command == "load" && words[1] == "--anyway")) return WordKind::Path;
    return WordKind::Other;
  }
  if (words.size() == 1 && std::find(viewCommands.begin(), viewCommands.end(), command) != viewCommands.end())
    return WordKind::View;
  return WordKind::Other;
}

std::vector<std::string> completions(const std::vector<std::string>& choices, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& choice : choices)
    if (choice.compare(0, prefix.size(), prefix) == 0) found.push_back(choice);
  return found;
}

}  // namespace KROHost
