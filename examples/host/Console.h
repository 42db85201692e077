#pragma once

#include <memory>
#include <string>

// Reading commands from a person at a terminal, rather than from a file or a
// pipe.
namespace KROHost {

/// One line at a time from the terminal, with the platform's line editing.
class LineReader {
public:
  virtual ~LineReader() = default;
  /// Shows `prompt` and reads one line into `line` (without its line end,
  /// as UTF-8). False at the end of the input: end of file, or on Windows a
  /// line that starts with Ctrl-Z.
  virtual bool readLine(const std::string& prompt, std::string& line) = 0;
};

/// A reader of the standard input when that is a terminal (a console on
/// Windows), else null: files and pipes are read as plain lines. On Linux it
/// edits lines and keeps a history of the session (libedit); on Windows it
/// reads the console's characters whatever its code page (GetConsoleCP) and
/// shows the output as UTF-8.
std::unique_ptr<LineReader> terminalReader();

}  // namespace KROHost
