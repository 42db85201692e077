#pragma once

#include <string>
#include <vector>

namespace KROTest {

/// How a program run by runProgram() ended.
struct ProgramEnding {
  bool crashed = false;            ///< POSIX: ended by a signal; Windows: an exception code as its exit code
  unsigned long code = 0;          ///< the signal, or the exit code
  std::vector<std::string> lines;  ///< its standard output and error together, each line without its end
};

/// Runs `args` (the program's path first) as a process of its own, its
/// standard output and error both written to the file `outputPath`, which
/// is read back once the process has ended.
ProgramEnding runProgram(const std::vector<std::string>& args, const std::string& outputPath);

/// The lines of `text`, each without its end ("\n" or "\r\n").
std::vector<std::string> linesOf(const std::string& text);

/// The end of a process that a store through a null pointer crashed, as
/// runProgram() reads it: SIGSEGV on POSIX, the access violation's exception
/// code on Windows.
unsigned long nullStoreEnd();

}  // namespace KROTest
