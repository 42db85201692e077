// kro_rcmenu <script.rc> <output.cpp>: the build tool of POSIX builds that
// turns the MENU resources of a resource script into a source that registers
// them for the module it is linked into (see cmake/KROResources.cmake).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "MenuScript.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kro_rcmenu <script.rc> <output.cpp>\n";
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  if (!input) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  std::ostringstream script;
  script << input.rdbuf();
  std::vector<KROPlatform::MenuScript::Menu> menus;
  std::string error;
  if (!KROPlatform::MenuScript::parse(script.str(), menus, error)) {
    std::cerr << argv[1] << ": " << error << "\n";
    return 1;
  }
  std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
  output << KROPlatform::MenuScript::emitRegistration(menus, argv[1]);
  output.close();
  if (!output) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
