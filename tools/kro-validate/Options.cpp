#include "Options.h"

#include <cerrno>
#include <cstdlib>
#include <regex>

namespace KROValidate {
namespace {

bool readWhole(const std::string& text, long long least, long long most, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long read = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || read < least || read > most) return false;
  value = read;
  return true;
}

bool readSeed(const std::string& text, unsigned long long& value) {
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long read = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  value = read;
  return true;
}

bool readSeconds(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double read = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(read > 0) || read > 86400) return false;
  value = read;
  return true;
}

bool compiles(const std::string& pattern) {
  try {
    std::regex check(pattern);
    return true;
  } catch (const std::regex_error&) {
    return false;
  }
}

}  // namespace

std::string usage() {
  return "usage: kro-validate [options] <plug-in file or directory>...\n"
         "  --timeout SECONDS   each test's time limit in its child process (default 30)\n"
         "  --in-process        run every test in this process, for a debugger (no time limit)\n"
         "  --seed N            the seed of the inputs and their order (default: from the clock, printed)\n"
         "  --repeat N          run each test N times, each time with the next seed (default 1)\n"
         "  --strictness 1..10  run the tests of this level and below; higher levels repeat more (default 5)\n"
         "  --budget MS         report a message handler slower than this (default 100)\n"
         "  --only REGEX        run only the tests whose names match (may be given more than once)\n"
         "  --skip REGEX        leave out the tests whose names match (may be given more than once)\n"
         "  --list              list the tests with their levels and stop\n"
         "  --json FILE         write a JSON report\n"
         "  --junit FILE        write a JUnit XML report\n"
         "exit status: 0 every test passed, 1 a test failed, crashed or timed out, 2 nothing could be validated\n";
}

namespace {

// An option without a value: true when `arg` is one, and set.
bool takeFlag(const std::string& arg, Options& options) {
  if (arg == "--in-process")
    options.inProcess = true;
  else if (arg == "--list")
    options.list = true;
  else if (arg == "--help" || arg == "-h")
    options.help = true;
  else
    return false;
  return true;
}

bool takesValue(const std::string& arg) {
  static const char* const withValue[] = {"--timeout", "--seed", "--repeat", "--strictness", "--budget",
                                          "--only",    "--skip", "--json",   "--junit"};
  for (const char* name : withValue)
    if (arg == name) return true;
  return false;
}

// Sets the option `arg` (one that takesValue) to `value`; the error line,
// or empty when the value is valid.
std::string takeValue(const std::string& arg, const std::string& value, Options& options) {
  long long number = 0;
  if (arg == "--timeout") {
    if (!readSeconds(value, options.timeoutSeconds))
      return "\"" + value + "\" is not a valid time limit; expected seconds above 0";
  } else if (arg == "--seed") {
    options.seedGiven = readSeed(value, options.seed);
    if (!options.seedGiven) return "\"" + value + "\" is not a valid seed; expected a number from 0";
  } else if (arg == "--repeat") {
    if (!readWhole(value, 1, 1000, number))
      return "\"" + value + "\" is not a valid repeat count; expected a number from 1 to 1000";
    options.repeat = static_cast<int>(number);
  } else if (arg == "--strictness") {
    if (!readWhole(value, 1, 10, number))
      return "\"" + value + "\" is not a valid strictness; expected a number from 1 to 10";
    options.strictness = static_cast<int>(number);
  } else if (arg == "--budget") {
    if (!readWhole(value, 1, 600000, number))
      return "\"" + value + "\" is not a valid budget; expected milliseconds from 1";
    options.budgetMs = static_cast<int>(number);
  } else if (arg == "--only" || arg == "--skip") {
    if (!compiles(value)) return "\"" + value + "\" is not a valid regular expression; expected one for " + arg;
    (arg == "--only" ? options.only : options.skip).push_back(value);
  } else if (arg == "--json" || arg == "--junit") {
    (arg == "--json" ? options.jsonFile : options.junitFile) = value;
  }
  return "";
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Options& options = parsed.options;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
      options.paths.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (!takeFlag(arg, options)) {
      if (!takesValue(arg)) {
        parsed.error = "unknown option \"" + arg + "\"; expected one of the options of --help";
      } else if (i + 1 >= args.size()) {
        parsed.error = arg + " needs a value; expected \"" + arg + " <value>\"";
      } else {
        parsed.error = takeValue(arg, args[i + 1], options);
        ++i;
      }
      if (!parsed.error.empty()) return parsed;
    }
  }
  return parsed;
}

}  // namespace KROValidate
