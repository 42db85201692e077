// kro-host's script language: the table of commands, the reading of one
// command line, and the commands that read the host's own output (expect)
// or steer the script (help, quit).
#include <algorithm>
#include <map>
#include <ostream>

#include "Host.h"
#include "HostText.h"
#include "ScriptLine.h"

namespace KROHost {
namespace {

// The kinds of line that expect can name: the word and the line's tag.
const std::map<std::string, std::string>& lineKinds() {
  // Each tag ends with its blank, so that a prefix test matches the whole tag; cmdExpect cuts the
  // blank off for its messages. The help text of expect lists the same words and has to change
  // with this table.
  static const std::map<std::string, std::string> kinds = {
      {"box", "[box] "}, {"bus", "[bus] "},   {"execute", "[execute] "}, {"host", "[host] "}, {"load", "[load] "},
      {"log", "[log] "}, {"road", "[road] "}, {"unload", "[unload] "},   {"view", "[view] "}, {"watch", "[watch] "},
  };
  return kinds;
}

// The words of a command line; false, with what is wrong in `unclosed`, for
// a line that does not split. expect takes the rest of its line as it
// stands: quotes and "#" are part of the text it looks for.
bool lineWords(const std::string& line, std::vector<std::string>& words, std::string& unclosed) {
  // The line `expect no log "a # b"` becomes two words: "expect" and ` no log "a # b"`, leading
  // blank included. When nothing follows the first word, afterFirst is npos and the length given
  // to compare() is huge, which compare() limits to the end of the line.
  const std::size_t first = line.find_first_not_of(" \t");
  const std::size_t afterFirst = first == std::string::npos ? first : line.find_first_of(" \t", first);
  if (first == std::string::npos || line.compare(first, afterFirst - first, "expect") != 0)
    return splitWords(line, words, unclosed);
  words = {"expect"};
  if (afterFirst != std::string::npos) words.push_back(line.substr(afterFirst));
  return true;
}

}  // namespace

// One row of the command table. `least` and `most` bound the number of arguments, the command's
// name not counted, and are checked before `run` is called, so a handler may index its first
// `least` arguments without a test of its own.
struct Host::Command {
  const char* name;
  const char* arguments;
  const char* meaning;
  std::size_t least;
  std::size_t most;
  void (Host::*run)(const Words& args);
};

const std::vector<Host::Command>& Host::commands() {
  // The one list behind lookup, name completion, the help text and the usage in errors, so a new
  // row reaches them all. expect has at most one argument because lineWords hands it the rest of
  // the line as a single word.
  static const std::vector<Command> table = {
      {"view", "<name> [<width> <height>]", "make and register another view (default 800 x 600)", 1, 3, &Host::cmdView},
      {"send", "<view> <message> [<wParam> [<lParam>]]",
       "send a window message, by its WM_ name or number; a parameter is a number, x,y or a VK_ name", 2, 4,
       &Host::cmdSend},
      {"key", "<view> <VK_name|code> [up]", "a key pressed (WM_KEYDOWN), or with up released (WM_KEYUP)", 2, 3,
       &Host::cmdKey},
      {"click", "<view> <x> <y>", "a left click: WM_LBUTTONDOWN, WM_LBUTTONUP", 3, 3, &Host::cmdClick},
      {"rclick", "<view> <x> <y>", "a right click: WM_RBUTTONDOWN, WM_RBUTTONUP", 3, 3, &Host::cmdRightClick},
      {"drag", "<view> <x1> <y1> <x2> <y2>", "a left-button drag in two moves", 5, 5, &Host::cmdDrag},
      {"wheel", "<view> <turn> [<x> <y>]", "WM_MOUSEWHEEL; 120 is one notch forward", 2, 4, &Host::cmdWheel},
      {"resize", "<view> <width> <height>", "resize the view's client area (WM_SIZE)", 3, 3, &Host::cmdResize},
      {"move", "<view> <x> <y>", "move the view's window, its size kept (WM_MOVE)", 3, 3, &Host::cmdMove},
      {"activate", "<view>", "make the view the active window (WM_ACTIVATE)", 1, 1, &Host::cmdActivate},
      {"controller", "<view> <class>", "activate an input controller by class name", 2, 2, &Host::cmdController},
      {"menu", "[<plugin>]", "show a plugin's popup menu, or every plugin's", 0, 1, &Host::cmdMenu},
      {"execute", "<plugin> <command id|item name> [<wParam> [<lParam>]]",
       "run a menu command through executePluginFunc", 2, 4, &Host::cmdExecute},
      {"plugins", "", "list the plug-in files and the function plugins", 0, 0, &Host::cmdPlugins},
      {"factories", "", "list the input factories", 0, 0, &Host::cmdFactories},
      {"states", "<view>", "list the view's frame states", 1, 1, &Host::cmdStates},
      {"views", "", "list the views with their controllers and UI components", 0, 0, &Host::cmdViews},
      {"load", "[--anyway] <directory>|<file>",
       "load the plug-ins of a directory, or one plug-in file (--anyway: one that a directory load would skip)", 1, 2,
       &Host::cmdLoad},
      {"unload", "<plug-in file>", "shut down, stop and unload a loaded plug-in; the views stay", 1, 1,
       &Host::cmdUnload},
      {"reload", "<plug-in file>",
       "unload a plug-in and load its file again (an unloaded one: load it); the views stay", 1, 1, &Host::cmdReload},
      {"watch", "", "reload now every loaded plug-in file that changed on disk, as --watch does before each command", 0,
       0, &Host::cmdWatch},
      {"expect", "[no] [<kind>] <text>",
       "fail unless a line that the last command printed holds <text>, the rest of the line as it stands "
       "(no: unless none does); <kind> is one of box, bus, execute, host, load, log, road, unload, view, "
       "watch: a line of that tag",
       0, 1, &Host::cmdExpect},
      {"help", "", "list the commands", 0, 0, &Host::cmdHelp},
      {"quit", "", "stop reading commands", 0, 0, &Host::cmdQuit},
  };
  return table;
}

std::vector<std::string> Host::commandNames() {
  std::vector<std::string> names;
  for (const Command& command : commands()) names.push_back(command.name);
  return names;
}

std::string Host::commandSummary() {
  std::string text;
  for (const Command& command : commands()) {
    std::string usage = std::string(command.name) + (*command.arguments != '\0' ? " " : "") + command.arguments;
    // Pads the usage to 58 characters so that the meanings line up, but leaves at least two
    // blanks: a usage of 57 characters grows to 59 and pushes its meaning one column right.
    usage.resize(std::max<std::size_t>(usage.size() + 2, 58), ' ');
    text += "  " + usage + command.meaning + "\n";
  }
  return text;
}

// Counts the failure for the problem summary and returns false, so callers can return its result
// directly. The output is flushed before the error is written, which keeps the two in order on a
// shared terminal.
bool Host::fail(const std::string& source, int lineNumber, const std::string& problem, const std::string& expected) {
  ++m_failedLines;
  m_out.flush();
  m_err << source << ':' << lineNumber << ": error: " << problem;
  if (!expected.empty()) m_err << "; expected " << expected;
  m_err << std::endl;
  return false;
}

bool Host::runLine(const std::string& line, const std::string& source, int lineNumber) {
  Words words;
  std::string unclosed;
  if (!lineWords(line, words, unclosed))
    return fail(source, lineNumber, unclosed, "a closing \" before the end of the line");
  // A line without words succeeds before the kept lines are cleared, so blank lines between a
  // command and its expect change nothing.
  if (words.empty()) return true;

  const Command* command = nullptr;
  std::vector<std::string> names;
  // The loop runs to the end even after a match, because the names it gathers are needed for the
  // unknown-command error.
  for (const Command& known : commands()) {
    if (words[0] == known.name) command = &known;
    names.push_back(known.name);
  }
  if (command == nullptr)
    return fail(source, lineNumber, "unknown command " + inQuotes(words[0]), "one of " + joined(names));
  // expect is left out of all this: a reload or a clearing would take away the output it is about
  // to test. Several expects in a row therefore look at the same command's lines.
  if (command->run != &Host::cmdExpect) {
    if (m_watch) {
      try {
        // Runs before the lines are cleared, so a following expect does not see what this reload
        // printed. A failed reload is reported and counted, and the command itself still runs.
        reloadChangedFiles();
      } catch (const std::exception& failure) {
        fail(source, lineNumber, std::string("--watch failed: ") + utf8(failure.what()), "");
      }
    }
    m_sink.clearLines();  // expect reads what this command prints
    m_commandLine = lineNumber;
  }
  return runCommand(*command, Words(words.begin() + 1, words.end()), source, lineNumber);
}

// Handlers return nothing and report failure by throwing; each kind of exception becomes one error
// line here, so a failing command does not end the script. A wrong number of arguments is refused
// before the handler runs: "send main" gives "send takes 2 to 4 arguments, not 1".
bool Host::runCommand(const Command& command, const Words& args, const std::string& source, int lineNumber) {
  const std::string usage = inQuotes(std::string(command.name) + " " + command.arguments);
  if (args.size() < command.least || args.size() > command.most) {
    std::string count = std::to_string(command.least);
    if (command.most != command.least) count += " to " + std::to_string(command.most);
    return fail(source, lineNumber,
                std::string(command.name) + " takes " + count + " argument" + (command.most == 1 ? "" : "s") +
                    ", not " + std::to_string(args.size()),
                usage);
  }
  bool ok = true;
  try {
    (this->*command.run)(args);
  } catch (const BadInput& bad) {
    ok = fail(source, lineNumber, bad.problem, bad.expected);
  } catch (const std::exception& exception) {
    ok = fail(source, lineNumber, std::string(command.name) + " failed: " + utf8(exception.what()), "");
  } catch (...) {
    ok = fail(source, lineNumber, std::string(command.name) + " failed with an exception of unknown type", "");
  }
  // Reached after a failure too, since a command may have destroyed a window before it threw.
  removeDestroyedViews();
  return ok;
}

// Peels the line from the left: ` no log "late "` gives none = true, the tag "[log] " and the text
// `late ` with its blank. It then searches the lines kept since the last other command, and
// returns quietly on success or throws BadInput.
void Host::cmdExpect(const Words& args) {
  std::string text = args.empty() ? std::string() : args[0];
  // Takes the next blank-separated word off `text` when it is `wanted`.
  const auto take = [&text](const auto& wanted) {
    // A word that is not wanted stays in `text`, so it becomes part of what is searched for.
    // Quoting avoids a clash with the keywords: in `expect "no plug-in"` the first word is `"no`,
    // which is not taken.
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    const std::string word = text.substr(start, end - start);
    if (!wanted(word)) return std::string();
    text.erase(0, end);
    return word;
  };
  const bool none = !take([](const std::string& word) { return word == "no"; }).empty();
  const std::string kind = take([](const std::string& word) { return lineKinds().count(word) != 0; });
  const std::string tag = kind.empty() ? std::string() : lineKinds().at(kind);
  const std::size_t start = text.find_first_not_of(" \t\r");
  text = start == std::string::npos ? std::string() : text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
  // One outer pair of quotes is removed after the trimming, so blanks inside the quotes survive.
  // Quotes elsewhere in the text are searched for as they stand.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  // A kind without a text is allowed: "expect log" asks for any log line, and "expect no log" for
  // none.
  if (tag.empty() && text.empty()) throw BadInput{"expect without a text", "\"expect [no] [<kind>] <text>\""};

  const std::string what = (tag.empty() ? std::string("line") : tag.substr(0, tag.size() - 1) + " line") +
                           (text.empty() ? "" : " containing " + inQuotes(text));
  // runLine records the number of each command but not that of an expect, so the message points at
  // the line whose output was searched.
  const std::string since =
      m_commandLine > 0 ? "the output of line " + std::to_string(m_commandLine) : "the start-up output";
  for (const std::string& line : m_sink.lines()) {
    // An empty tag is a prefix of any line and an empty text is found in any line, so a part that
    // was left out restricts nothing.
    if (line.rfind(tag, 0) != 0 || line.find(text) == std::string::npos) continue;
    if (none) throw BadInput{"expect failed: " + since + " has a " + what + ": " + inQuotes(line), ""};
    return;
  }
  if (!none) throw BadInput{"expect failed: " + since + " has no " + what, ""};
}

void Host::cmdHelp(const Words&) { m_out << "commands:\n" << commandSummary(); }

// Only sets the flag; the reading loops test it before they take the next line, and runHost then
// does the shutdown.
void Host::cmdQuit(const Words&) { m_quit = true; }

}  // namespace KROHost
