#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "ChildProcess.h"

extern char** environ;

namespace KROValidate {

std::string ownProgram() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "kro-validate";
  return std::string(path, static_cast<std::size_t>(length));
}

std::string crashName(unsigned long code) {
  switch (code) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGKILL: return "SIGKILL";
    case SIGTERM: return "SIGTERM";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
  }
}

ChildEnd runChild(const std::string& program, const std::vector<std::string>& args, double timeoutSeconds) {
  ChildEnd end;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    end.description = "could not start " + program + ": " + std::strerror(failed);
    return end;
  }

  // A short poll rather than a signal: nothing in this process may be
  // disturbed by a SIGCHLD handler, and a test's child lasts far longer
  // than the step.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  auto step = std::chrono::microseconds(200);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      end.description = std::string("lost the child process: ") + std::strerror(errno);
      return end;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      end.how = ChildEnd::How::TimedOut;
      end.description = "killed after the time limit";
      return end;
    }
    std::this_thread::sleep_for(step);
    if (step < std::chrono::milliseconds(10)) step *= 2;
  }
  if (WIFSIGNALED(status)) {
    end.how = ChildEnd::How::Crashed;
    end.code = static_cast<unsigned long>(WTERMSIG(status));
    end.description = "signal " + std::to_string(end.code) + " (" + crashName(end.code) + ")";
  } else {
    end.how = ChildEnd::How::Exited;
    end.code = static_cast<unsigned long>(WEXITSTATUS(status));
    end.description = "exit status " + std::to_string(end.code);
  }
  return end;
}

}  // namespace KROValidate

namespace KROValidate {
unsigned long ownProcessId() { return static_cast<unsigned long>(getpid()); }
void quietCrashes() {}
}  // namespace KROValidate
