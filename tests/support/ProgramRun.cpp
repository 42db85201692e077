#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace KROTest {
namespace {

#ifdef _WIN32
void run(const std::vector<std::string>& args, const std::string& outputPath, ProgramEnding& ending) {
  std::string command;
  for (const std::string& arg : args) command += "\"" + arg + "\" ";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(output, INVALID_HANDLE_VALUE);
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = output;
  start.hStdError = output;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
  CloseHandle(output);
  EXPECT_TRUE(started) << command;
  if (!started) return;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ending.code = code;
  ending.crashed = (code & 0xC0000000u) == 0xC0000000u;
}
#else
void run(const std::vector<std::string>& args, const std::string& outputPath, ProgramEnding& ending) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  ending.crashed = WIFSIGNALED(status);
  ending.code = static_cast<unsigned long>(ending.crashed ? WTERMSIG(status) : WEXITSTATUS(status));
}
#endif

}  // namespace

ProgramEnding runProgram(const std::vector<std::string>& args, const std::string& outputPath) {
  ProgramEnding ending;
  run(args, outputPath, ending);
  std::ifstream file(outputPath, std::ios::binary);
  ending.lines = linesOf(std::string(std::istreambuf_iterator<char>(file), {}));
  return ending;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result.push_back(line);
  }
  return result;
}

unsigned long nullStoreEnd() {
#ifdef _WIN32
  return 0xC0000005ul;  // EXCEPTION_ACCESS_VIOLATION
#else
  return static_cast<unsigned long>(SIGSEGV);
#endif
}

}  // namespace KROTest
