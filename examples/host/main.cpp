// kro-host: a headless host of the framework library and its plug-ins. See
// HostMain.h for what it does and `kro-host --help` for how to call it.
#include <iostream>
#include <string>
#include <vector>

#include "HostMain.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  return KROHost::runHost(args, std::cin, std::cout, std::cerr);
}
