#pragma once

#include <gmock/gmock.h>

#include <string>

#include "Afx.h"
#include "FunctionItemManager.h"
#include "KROWin32.h"
#include "YAVException.h"

namespace KROTest {

/// The smallest concrete manager; genMenu() is public so that a test can
/// regenerate the menu the way a derived class does.
class TestManager : public KRO::FunctionItemManager {
public:
  void executeFunction(const std::string&, unsigned, long) override {}
  void registerFunctions() override {}
  using KRO::FunctionItemManager::genMenu;
};

/// The framework library's module, by its file name. (The address of its
/// exported data would not do: a program may hold its own copy of such data.)
inline HMODULE libraryModule() { return GetModuleHandleA(KRO_LIBRARY_FILE_NAME); }

inline DWORD liveUserObjects() { return GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS); }

inline std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// A YAV::Exception as the item tree throws it: number, description, the
/// source "FunctionItemGroup::getItem", file KROFunctionItemManager.cpp, line.
MATCHER_P3(ItemException, number, description, line,
           "YAV::Exception " + std::to_string(number) + " \"" + std::string(description) + "\" at line " +
               std::to_string(line)) {
  *result_listener << "number " << arg.getNumber() << ", description \"" << arg.getDescription() << "\", source \""
                   << arg.getSource() << "\", file " << arg.getFile() << ", line " << arg.getLine();
  return arg.getNumber() == number && arg.getDescription() == description &&
         arg.getSource() == "FunctionItemGroup::getItem" && baseName(arg.getFile()) == "KROFunctionItemManager.cpp" &&
         arg.getLine() == line;
}

}  // namespace KROTest
