#include <windows.h>

#include <cstdio>

#include "ChildProcess.h"

namespace KROValidate {
namespace {

// One argument as the C runtime's command line parser reads it back.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char ch : arg) {
    if (ch == '\\') {
      ++backslashes;
      continue;
    }
    if (ch == '"')
      out.append(2 * backslashes + 1, '\\');
    else
      out.append(backslashes, '\\');
    backslashes = 0;
    out += ch;
  }
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

std::string hex(unsigned long code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", code);
  return text;
}

// A job object that holds the child and whatever it starts, and kills them
// all when its last handle closes, this process's end included.
HANDLE makeTreeJob() {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// Ends whatever of the job still runs and waits, a little at a time, until
// none of it does (terminating is asynchronous); gives up after a while
// rather than hang, and the job's closing kills what is left.
void endTree(HANDLE job) {
  TerminateJobObject(job, 0xC000013Aul);
  const ULONGLONG giveUp = GetTickCount64() + 5000;
  while (GetTickCount64() < giveUp) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr) ||
        accounting.ActiveProcesses == 0)
      return;
    Sleep(1);
  }
}

}  // namespace

std::string ownProgram() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  return length == 0 || length >= sizeof path ? std::string("kro-validate.exe") : std::string(path, length);
}

std::string crashName(unsigned long code) {
  switch (code) {
    case 0xC0000005ul: return "access violation";
    case 0xC00000FDul: return "stack overflow";
    case 0xC0000094ul: return "integer division by zero";
    case 0xC000001Dul: return "illegal instruction";
    case 0xC0000409ul: return "stack buffer overrun";
    case 0xC0000374ul: return "heap corruption";
    case 0x80000003ul: return "breakpoint";
    case 0xE06D7363ul: return "C++ exception";
    default: return "exception";
  }
}

namespace {

// Starts the command `line` of `program` (suspended if asked) with the null
// device as its standard input and output and this process's standard error.
bool startChild(const std::string& program, std::string& line, bool suspended, PROCESS_INFORMATION& process) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nowhere = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nowhere;
  startup.hStdOutput = nowhere;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  const BOOL started = CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, TRUE,
                                      suspended ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup, &process);
  if (nowhere != INVALID_HANDLE_VALUE) CloseHandle(nowhere);
  return started != FALSE;
}

// How a child that ended by itself ended, from its exit code: an exception's
// code is a crash.
ChildEnd endOfCode(DWORD code) {
  ChildEnd end;
  end.code = code;
  if ((code & 0xF0000000ul) == 0xC0000000ul || code == 0x80000003ul) {
    end.how = ChildEnd::How::Crashed;
    end.description = "exception " + hex(code) + " (" + crashName(code) + ")";
  } else {
    end.how = ChildEnd::How::Exited;
    end.description = "exit status " + std::to_string(code);
  }
  return end;
}

}  // namespace

ChildEnd runChild(const std::string& program, const std::vector<std::string>& args, double timeoutSeconds) {
  ChildEnd end;
  std::string line = quoted(program);
  for (const std::string& arg : args) line += " " + quoted(arg);

  PROCESS_INFORMATION process{};
  // Started suspended, so that it is in the job before it can start anything.
  HANDLE job = makeTreeJob();
  if (!startChild(program, line, job != nullptr, process)) {
    end.description = "could not start " + program + ": error " + std::to_string(GetLastError());
    if (job != nullptr) CloseHandle(job);
    return end;
  }
  if (job != nullptr) {
    if (!AssignProcessToJobObject(job, process.hProcess)) {
      // Not in the job (a job of ours that allows no nesting): the child
      // alone is ended at its time-out.
      CloseHandle(job);
      job = nullptr;
    }
    ResumeThread(process.hThread);
  }
  CloseHandle(process.hThread);
  struct JobClosed {
    HANDLE& job;
    ~JobClosed() {
      if (job == nullptr) return;
      endTree(job);
      CloseHandle(job);
    }
  } jobClosed{job};
  const double limit = timeoutSeconds * 1000.0;
  const DWORD wait = WaitForSingleObject(process.hProcess, limit >= 4e9 ? INFINITE - 1 : static_cast<DWORD>(limit));
  if (wait == WAIT_TIMEOUT) {
    if (job != nullptr) endTree(job);
    TerminateProcess(process.hProcess, 0xC000013Aul);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    end.how = ChildEnd::How::TimedOut;
    end.description = "killed after the time limit";
    return end;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return endOfCode(code);
}

}  // namespace KROValidate

namespace KROValidate {
namespace {

// The last filter of an exception that nothing handled: the process ends at
// once with the exception's code, as the system ends it when no debugger
// is registered (wine registers its own, which would keep the process
// waiting for it).
LONG WINAPI endWithTheExceptionsCode(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

unsigned long ownProcessId() { return GetCurrentProcessId(); }

void quietCrashes() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(endWithTheExceptionsCode);
}

}  // namespace KROValidate
