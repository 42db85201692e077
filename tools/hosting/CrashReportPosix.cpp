// The crash report of the POSIX build: signal handlers on an alternate stack.
#include <KROCrashInfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "CrashReport.h"

namespace KROHost {
namespace {

const char* g_program = "kro-host";

// Static, so that a handler running on the alternate stack after a stack
// overflow needs little of it.
char g_line[2048];
char g_call[1536];
// SIGSTKSZ is no constant on recent C libraries; this is ample for the
// handler's few frames.
alignas(16) char g_alternateStack[64 * 1024];

struct Fatal {
  int signal;
  const char* name;
};
constexpr Fatal kFatal[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"},
};

std::size_t append(std::size_t at, const char* text) {
  while (*text != '\0' && at + 1 < sizeof g_line) g_line[at++] = *text++;
  return at;
}

std::size_t appendNumber(std::size_t at, int value) {
  char digits[12];
  std::size_t count = 0;
  auto rest = static_cast<unsigned>(value < 0 ? -value : value);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0 && count < sizeof digits);
  if (value < 0 && at + 1 < sizeof g_line) g_line[at++] = '-';
  while (count > 0 && at + 1 < sizeof g_line) g_line[at++] = digits[--count];
  return at;
}

// Only async-signal-safe calls: the query of the library, write(2), raise().
void lastWords(int signal, siginfo_t*, void*) {
  const char* name = "?";
  for (const Fatal& fatal : kFatal)
    if (fatal.signal == signal) name = fatal.name;
  std::size_t at = append(0, g_program);
  at = append(at, ": crashed with signal ");
  at = appendNumber(at, signal);
  at = append(at, " (");
  at = append(at, name);
  at = append(at, ")");
  if (KRO::describeRunningPluginCall(g_call, sizeof g_call) > 0) {
    at = append(at, " in ");
    at = append(at, g_call);
  } else {
    at = append(at, " outside any plug-in call");
  }
  at = append(at, "\n");
  for (std::size_t written = 0; written < at;) {
    const ssize_t step = write(STDERR_FILENO, g_line + written, at - written);
    if (step <= 0) break;
    written += static_cast<std::size_t>(step);
  }
  // SA_RESETHAND has put the default action back: the signal, blocked while
  // this handler runs, ends the process as soon as the handler returns (a
  // fault would also recur, but a signal sent by kill() or abort() would not).
  raise(signal);
}

}  // namespace

void installCrashReport(const char* program) {
  g_program = program;
  stack_t stack{};
  stack.ss_sp = g_alternateStack;
  stack.ss_size = sizeof g_alternateStack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = &lastWords;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const Fatal& fatal : kFatal) sigaction(fatal.signal, &action, nullptr);
}

}  // namespace KROHost
