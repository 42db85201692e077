// The crash report of the Windows build: an unhandled-exception filter, and
// the C runtime's SIGABRT.
#include <windows.h>
#include <KROCrashInfo.h>

#include <csignal>
#include <cstddef>

#include "CrashReport.h"

namespace KROHost {
namespace {

const char* g_program = "kro-host";
char g_line[2048];
char g_call[1536];

struct Known {
  DWORD code;
  const char* name;
};
constexpr Known kKnown[] = {
    {EXCEPTION_ACCESS_VIOLATION, "access violation"},
    {EXCEPTION_STACK_OVERFLOW, "stack overflow"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "illegal instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "privileged instruction"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "integer divide by zero"},
    {EXCEPTION_INT_OVERFLOW, "integer overflow"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "floating-point divide by zero"},
    {EXCEPTION_FLT_INVALID_OPERATION, "floating-point invalid operation"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "array bounds exceeded"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "datatype misalignment"},
    {EXCEPTION_IN_PAGE_ERROR, "in-page error"},
    {EXCEPTION_BREAKPOINT, "breakpoint"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "noncontinuable exception"},
    {0xE06D7363u, "C++ exception"},
};

std::size_t append(std::size_t at, const char* text) {
  while (*text != '\0' && at + 1 < sizeof g_line) g_line[at++] = *text++;
  return at;
}

std::size_t appendHex(std::size_t at, DWORD value) {
  at = append(at, "0x");
  for (int shift = 28; shift >= 0 && at + 1 < sizeof g_line; shift -= 4)
    g_line[at++] = "0123456789ABCDEF"[(value >> shift) & 0xF];
  return at;
}

std::size_t appendCall(std::size_t at) {
  if (KRO::describeRunningPluginCall(g_call, sizeof g_call) > 0) {
    at = append(at, " in ");
    return append(at, g_call);
  }
  return append(at, " outside any plug-in call");
}

void say(std::size_t length) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), g_line, static_cast<DWORD>(length), &written, nullptr);
}

LONG WINAPI lastWords(EXCEPTION_POINTERS* exception) {
  const DWORD code =
      exception != nullptr && exception->ExceptionRecord != nullptr ? exception->ExceptionRecord->ExceptionCode : 0;
  std::size_t at = append(0, g_program);
  at = append(at, ": crashed with exception ");
  at = appendHex(at, code);
  for (const Known& known : kKnown)
    if (known.code == code) {
      at = append(at, " (");
      at = append(at, known.name);
      at = append(at, ")");
    }
  at = appendCall(at);
  say(append(at, "\r\n"));
  // Ended here with the exception's code, as the system would end it: the
  // system's own handling would add its words after these (wine's "starting
  // debugger...") and may wait at a crash dialog, which hangs an unattended
  // host. A debugger attached gets the exception before this filter runs.
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_CONTINUE_SEARCH;
}

// abort() raises SIGABRT and then exits with 3, with no exception.
static_assert(SIGABRT == 22, "the C runtime's number of SIGABRT");
void abortWords(int) {
  std::size_t at = append(0, g_program);
  at = append(at, ": crashed with signal 22 (SIGABRT)");
  at = appendCall(at);
  say(append(at, "\r\n"));
}

}  // namespace

void installCrashReport(const char* program) {
  g_program = program;
  SetUnhandledExceptionFilter(&lastWords);
  std::signal(SIGABRT, &abortWords);
}

}  // namespace KROHost
