#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace KROHost {

/// kro-host's whole run: `args` as main() received them (the program's path
/// first), commands from the script of --script, from `in` with --stdin, or
/// from the bundled script; output on `out`, errors on `err`. Returns the
/// exit status: 0; 1 when a command or the plug-in directory failed; 2 for a
/// command line that cannot run (nothing was started).
int runHost(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace KROHost
