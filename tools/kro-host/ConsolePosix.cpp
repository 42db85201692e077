// The terminal of the POSIX build: libedit's readline interface.
#include <editline/readline.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Completion.h"
#include "Console.h"

namespace KROHost {
namespace {

constexpr int kHistoryLength = 1000;

// libedit calls plain functions: the one reader of the process lends them
// its names.
std::function<std::vector<std::string>()> commandNames;
std::function<std::vector<std::string>()> viewNames;
// Filled by complete() just before nextCandidate() hands the entries out one by one.
std::vector<std::string> candidates;

// The library calls this repeatedly for one completion: `state` is 0 on the first call, which
// restarts the walk, and null ends it. Each string is a strdup() copy because the library releases
// it with free().
char* nextCandidate(const char*, int state) {
  static std::size_t next = 0;
  if (state == 0) next = 0;
  return next < candidates.size() ? strdup(candidates[next++].c_str()) : nullptr;
}

char** complete(const char* text, int start, int) {
  rl_attempted_completion_over = 1;  // no file names where none belong
  // A command that takes a view first must be listed here too, or Tab offers nothing for that
  // argument.
  const std::vector<std::string> viewCommands = {"send",   "key",  "click",    "rclick",     "drag",  "wheel",
                                                 "resize", "move", "activate", "controller", "states"};
  const WordKind kind =
      wordKind(rl_line_buffer != nullptr ? rl_line_buffer : "", static_cast<std::size_t>(start), viewCommands);
  if (kind == WordKind::Path) return rl_completion_matches(text, rl_filename_completion_function);
  std::vector<std::string> names;
  if (kind == WordKind::Command && commandNames) names = commandNames();
  if (kind == WordKind::View && viewNames) names = viewNames();
  candidates = completions(names, text);
  // With the flag above set, null means no completion at all, not a fallback to file names.
  if (candidates.empty()) return nullptr;
  return rl_completion_matches(text, nextCandidate);
}

class EditLineReader : public LineReader {
public:
  // The completion hook and the history belong to the whole process, not to this object.
  EditLineReader() : m_history(historyFile()) {
    rl_attempted_completion_function = complete;
    stifle_history(kHistoryLength);
    if (!m_history.empty()) read_history(m_history.c_str());
  }

  bool readLine(const std::string& prompt, std::string& line) override {
    // The line comes back in malloc'ed memory that the caller must free; null means end of input,
    // whereas an empty line is a valid string and returns true.
    char* text = readline(prompt.c_str());
    if (text == nullptr) return false;
    line = text;
    std::free(text);
    if (line.find_first_not_of(" \t") != std::string::npos) {
      add_history(line.c_str());
      if (!m_history.empty()) write_history(m_history.c_str());  // a crash of a plug-in keeps the lines before it
    }
    return true;
  }

  void setNames(std::function<std::vector<std::string>()> commands,
                std::function<std::vector<std::string>()> views) override {
    // Tab calls these during readline(), so whatever they capture must stay alive while lines are
    // being read.
    commandNames = std::move(commands);
    viewNames = std::move(views);
  }

private:
  std::string m_history;
};

}  // namespace

std::string historyFile() {
  // A variable that is set but empty counts as unset, so an empty XDG_STATE_HOME falls through to
  // HOME.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && *state != '\0') return std::string(state) + "/kro-host_history";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.kro-host_history";
  return "";
}

std::unique_ptr<LineReader> terminalReader() {
  if (isatty(STDIN_FILENO) == 0) return nullptr;
  return std::make_unique<EditLineReader>();
}

}  // namespace KROHost
