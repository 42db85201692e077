/*
 * Turns a command line into one run of the host and into its exit status. The arguments are first
 * reduced to an Options value, and nothing is started until they and the script file have proved
 * usable, which is what status 2 stands for. A Host is then configured, started and fed by one of
 * two loops, one that echoes a script and one that prompts; both hand each line to Host::runLine.
 * A failed line does not stop the run: it is folded into one bool, which is joined with the host's
 * problem count after shutdown to choose between 0 and 1.
 */
#include "HostMain.h"

#include <exception>
#include <fstream>
#include <istream>
#include <ostream>

#include "Console.h"
#include "Host.h"
#include "ScriptLine.h"

namespace KROHost {
namespace {

constexpr char kUsage[] =
    "usage: kro-host [--plugins <directory>] [--view <name>[=<width>x<height>]]... [--script <file> | --stdin]\n"
    "                [--menu] [--watch] [--addresses] [--help]\n"
    "  --plugins  the plug-in directory (default: \"plugins\" next to the program)\n"
    "  --view     a view to make at start-up (default: main=800x600); may be repeated\n"
    "  --script   the commands to run (default: kro-host-demo.kro next to the program)\n"
    "  --stdin    read the commands from standard input, with a prompt\n"
    "  --menu     print every plug-in's popup menu after loading; alone, run no commands\n"
    "  --watch    before each command, reload the plug-in files rebuilt since they were loaded\n"
    "  --addresses  show the pointers that messages carry in road lines (by default \"<address>\")\n"
    "exit status: 0; 1 when a command or an expect failed, a plug-in file failed to load or start, an\n"
    "exception left plug-in code or a warning was logged (each counted in a last line on standard\n"
    "error); 2 for a command line that cannot run\n";

struct Options {
  std::string pluginDir;
  std::string script;
  bool readStdin = false;
  bool menu = false;
  bool watch = false;
  bool addresses = false;
  bool help = false;
  std::vector<ViewSetup> views;
};

// The directory of the program, as it was invoked, with its separator.
std::string programDirectory(const std::string& program) {
  // Both "/" and the platform's separator count, so a path that mixes them is cut after whichever
  // comes last. "bin/kro-host" gives "bin/"; a bare "kro-host", or an empty string, gives the
  // current directory.
  const std::size_t slash = program.find_last_of(std::string("/") + KROPlatform::kPathSeparator);
  return slash == std::string::npos ? std::string(".") + KROPlatform::kPathSeparator : program.substr(0, slash + 1);
}

// "side=640x480" gives the name "side" and that size; "side" alone keeps 800 x 600, because
// substr(0, npos) takes the whole word. After a false return, `view` may already hold the name and
// the default size, so the caller must not use it.
bool parseView(const std::string& word, ViewSetup& view) {
  const std::size_t equals = word.find('=');
  view = ViewSetup{word.substr(0, equals), 800, 600};
  if (view.name.empty()) return false;
  if (equals == std::string::npos) return true;
  const std::string size = word.substr(equals + 1);
  const std::size_t x = size.find('x');
  long long width = 0;
  long long height = 0;
  // The numbers are read as long long and held to 1..32767 before the casts to int below, so a
  // huge size is refused and not cut down to a plausible one.
  if (x == std::string::npos || !parseNumber(size.substr(0, x), width) || !parseNumber(size.substr(x + 1), height) ||
      width < 1 || width > 32767 || height < 1 || height > 32767)
    return false;
  view.width = static_cast<int>(width);
  view.height = static_cast<int>(height);
  return true;
}

// False, after an error line, for a command line that cannot run.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::ostream& err) {
  // Returns false so that each refusal can be written as one return statement.
  const auto fail = [&err](const std::string& problem, const std::string& expected) {
    err << "kro-host: error: " << problem << "; expected " << expected << '\n' << kUsage;
    return false;
  };
  bool scriptGiven = false;
  // Element 0 is the program's path, so the options start at 1; with an empty `args` the loop does
  // not run and the defaults below apply.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& option = args[i];
    const bool takesValue = option == "--plugins" || option == "--script" || option == "--view";
    // This test keeps each args[++i] below inside the vector. The next word is taken as the value
    // whatever it looks like: "--script --menu" names a script called "--menu".
    if (takesValue && i + 1 >= args.size()) return fail(option + " without its value", option + " <value>");
    if (option == "--plugins") {
      options.pluginDir = args[++i];
    } else if (option == "--script") {
      options.script = args[++i];
      scriptGiven = true;
    } else if (option == "--view") {
      ViewSetup view;
      if (!parseView(args[++i], view)) return fail("bad view " + args[i], "<name> or <name>=<width>x<height>");
      // Script commands address a view by its name, so a second view of the same name is refused
      // before anything starts.
      for (const ViewSetup& earlier : options.views)
        if (earlier.name == view.name) return fail("a view named " + view.name + " twice", "one name per view");
      options.views.push_back(view);
    } else if (option == "--stdin") {
      options.readStdin = true;
    } else if (option == "--menu") {
      options.menu = true;
    } else if (option == "--watch") {
      options.watch = true;
    } else if (option == "--addresses") {
      options.addresses = true;
    } else if (option == "--help" || option == "-h") {
      options.help = true;
    } else {
      return fail("unknown option " + option,
                  "one of --plugins, --view, --script, --stdin, --menu, --watch, --addresses, --help");
    }
  }
  // Tested after the loop, so the order of the two options does not matter.
  if (scriptGiven && options.readStdin) return fail("both --script and --stdin", "one source of commands");
  const std::string home = programDirectory(args.empty() ? std::string() : args[0]);
  if (options.pluginDir.empty()) options.pluginDir = home + "plugins";
  // With --menu alone the script stays empty; runHost then opens no file and runs no commands.
  // --menu beside --script or --stdin still runs them.
  if (!scriptGiven && !options.readStdin && !options.menu) options.script = home + "kro-host-demo.kro";
  if (options.views.empty()) options.views.push_back(ViewSetup{"main", 800, 600});
  return true;
}

// Replays a script, echoing each line; false if any line failed.
bool replay(Host& host, std::istream& script, const std::string& source) {
  bool ok = true;
  std::string line;
  // Blank and comment lines are numbered too, so the number in an error is the line's place in the
  // file. The quit test comes before getline, so nothing after "quit" is read.
  for (int number = 1; !host.quitRequested() && std::getline(script, line); ++number) {
    // The script is opened in binary mode, so a file with CRLF line ends leaves a '\r' here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
      host.echo("");
    else if (line[first] == '#')
      host.echo(escapedControls(line));
    else
      host.echo(">> " + std::to_string(number) + ": " + escapedControls(line));
    // runLine stands to the left of &&, so a line still runs after an earlier one has failed.
    ok = host.runLine(line, source, number) && ok;
  }
  return ok;
}

// Reads commands with a prompt until "quit" or the end of the input (a line
// that starts with Ctrl-Z ends it too, as on a Windows console), from the
// terminal's reader when there is one; false if any line failed.
bool converse(Host& host, std::istream& in, LineReader* terminal) {
  std::ostream& out = host.out();
  bool ok = true;
  std::string line;
  out << "commands (\"help\" lists them, \"quit\" ends):\n";
  // The second function holds a reference to `host`, so the reader may call it only while that
  // Host exists.
  if (terminal != nullptr) terminal->setNames(&Host::commandNames, [&host] { return host.viewNames(); });
  for (int number = 1; !host.quitRequested(); ++number) {
    if (terminal != nullptr) {
      // The reader shows the prompt itself, so what is still buffered in `out` has to go out first
      // to appear above it.
      out.flush();
      if (!terminal->readLine("kro> ", line)) {
        out << '\n';
        break;
      }
    } else {
      out << "kro> " << std::flush;
      if (!std::getline(in, line)) {
        out << '\n';
        break;
      }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '\x1a') {
      out << '\n';
      break;
    }
    ok = host.runLine(line, "<stdin>", number) && ok;
  }
  return ok;
}

}  // namespace

int runHost(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
            LineReader* terminal) {
  Options options;
  if (!parseOptions(args, options, err)) return 2;
  if (options.help) {
    out << kUsage << "commands:\n" << Host::commandSummary();
    return 0;
  }
  // Opened before the Host is made, so that an unreadable script ends the run with nothing to shut
  // down.
  std::ifstream script;
  if (!options.script.empty()) {
    script.open(options.script, std::ios::binary);
    if (!script) {
      err << "kro-host: error: cannot read the script \"" << options.script << "\"; expected a readable file\n";
      return 2;
    }
  }

  bool ok = true;
  Host host(out, err);
  host.setWatch(options.watch);
  host.setShowAddresses(options.addresses);
  try {
    // A false result does not end the run: the menus and the commands still follow, and the exit
    // status becomes 1. Only an exception stops here.
    ok = host.start(options.pluginDir, options.views);
    if (options.menu) host.printMenus();
  } catch (const std::exception& failure) {
    // Flushed first, so that the error follows the output that led to it when both streams go to
    // one terminal.
    out.flush();
    err << "kro-host: error: the host could not start: " << failure.what() << '\n';
    return 1;  // the host shuts down what did start
  }
  if (script.is_open())
    ok = replay(host, script, options.script) && ok;
  else if (options.readStdin)
    ok = converse(host, in, terminal) && ok;
  // Called explicitly, not left to the end of the scope, so that problems counted while the
  // plug-ins stop are still in the summary and the exit status.
  host.shutdown();
  out.flush();
  if (host.problemCount() > 0) err << "kro-host: " << host.problemSummary() << '\n';
  return ok && host.problemCount() == 0 ? 0 : 1;
}

}  // namespace KROHost
