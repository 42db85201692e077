#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  /// Where Tab finds the names it completes: the commands, and the views as
  /// they are when Tab is pressed (paths come from the file system). A
  /// reader without completion ignores it.
  virtual void setNames(std::function<std::vector<std::string>()> commands,
                        std::function<std::vector<std::string>()> views) {
    (void)commands;
    (void)views;
  }
};

/// The file that keeps the history of the terminal's lines between runs:
/// $XDG_STATE_HOME/kro-host_history, else ~/.kro-host_history; empty when
/// neither variable is set.
std::string historyFile();

/// A reader of the standard input when that is a terminal (a console on
/// Windows), else null: files and pipes are read as plain lines. On Linux it
/// edits lines, completes command names, view names and the paths of load,
/// unload and reload with Tab, and keeps the history in historyFile()
/// (libedit); on Windows it
/// reads the console's characters whatever its code page (GetConsoleCP) and
/// shows the output as UTF-8.
std::unique_ptr<LineReader> terminalReader();

}  // namespace KROHost
