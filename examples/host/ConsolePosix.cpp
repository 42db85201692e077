// The terminal of the POSIX build: libedit's readline interface.
#include <unistd.h>

#include <cstdlib>

#include <editline/readline.h>

#include "Console.h"

namespace KROHost {
namespace {

class EditLineReader : public LineReader {
public:
  bool readLine(const std::string& prompt, std::string& line) override {
    char* text = readline(prompt.c_str());
    if (text == nullptr) return false;
    line = text;
    std::free(text);
    if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
    return true;
  }
};

}  // namespace

std::unique_ptr<LineReader> terminalReader() {
  if (isatty(STDIN_FILENO) == 0) return nullptr;
  return std::make_unique<EditLineReader>();
}

}  // namespace KROHost
