// kro-host: a headless host of the framework library and its plug-ins. See
// HostMain.h for what it does and `kro-host --help` for how to call it.
#include <iostream>
#include <string>
#include <vector>

#include "Console.h"
#include "CrashReport.h"
#include "HostMain.h"

int main(int argc, char** argv) {
  KROHost::installCrashReport("kro-host");
  const std::vector<std::string> args(argv, argv + argc);
  const std::unique_ptr<KROHost::LineReader> terminal = KROHost::terminalReader();
  return KROHost::runHost(args, std::cin, std::cout, std::cerr, terminal.get());
}
