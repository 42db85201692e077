#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace KROHost {

class LineReader;

/// kro-host's whole run: `args` as main() received them (the program's path
/// first), commands from the script of --script, from `in` with --stdin (or
/// from `terminal`, when given, instead of `in`), or from the bundled script;
/// output on `out`, flushed line by line, errors on `err`. Returns the exit
/// status: 0; 1 when a command (an expect included) or the plug-in directory
/// failed, or the host counted a problem (Host::problemCount(), summed up in
/// one last line on `err`); 2 for a command line that cannot run (nothing
/// was started).
int runHost(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
            LineReader* terminal = nullptr);

}  // namespace KROHost
