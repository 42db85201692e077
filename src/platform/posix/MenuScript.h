// POSIX backend only: reads the MENU resources of a Win32 resource script, so
// that the POSIX build registers the same menus that windres links into the
// Windows build.
#pragma once

#include <string>
#include <vector>

namespace KROPlatform::MenuScript {

/// One menu entry, as KROPlatform::MenuTemplateItem describes it.
struct Entry {
  int level;
  unsigned flags;
  unsigned id;
  std::string text;  ///< bytes of the script's string, escapes resolved
};

struct Menu {
  unsigned id;
  unsigned language;  ///< MAKELANGID value: the LANGUAGE in force, 0x0409 before any
  std::vector<Entry> entries;
};

/// The MENU resources of `script`, in script order. Understood: comments,
/// preprocessor lines (skipped whole: conditionals are not evaluated, so no
/// MENU may depend on one), LANGUAGE statements (numbers or the LANG_ and
/// SUBLANG_ names of KROWin32.h), MENU blocks with numeric ids, MENUITEM
/// (string and numeric id, or SEPARATOR), POPUP nested at most 64 deep, the
/// item options CHECKED, GRAYED, HELP, INACTIVE, MENUBARBREAK and MENUBREAK,
/// and in strings the escapes "" \\ \t \n \r \xHH. A backslash at the end of
/// a preprocessor or // comment line, before LF or CRLF alike, continues it
/// on the next line. Numbers are decimal, hexadecimal (0x) or octal (leading
/// 0) and at most 32 bits wide; ids must fit 16 bits, a LANGUAGE's parts 10
/// and 6. Other resources (VERSIONINFO, DIALOG, STRINGTABLE, file resources)
/// are skipped. Anything else fails: false, with `error` as "line N: reason"
/// (N the line of the input where reading stopped, the whole one line of
/// printable ASCII) and `menus` unspecified. Time and memory grow linearly
/// with the script.
bool parse(const std::string& script, std::vector<Menu>& menus, std::string& error);

/// C++ source that registers `menus` for the module it is compiled into while
/// that module is loaded. `origin` names the script in the file's header.
std::string emitRegistration(const std::vector<Menu>& menus, const std::string& origin);

}  // namespace KROPlatform::MenuScript
