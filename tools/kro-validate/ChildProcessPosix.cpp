#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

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

namespace {

// Ends what is left of the child's process group (the processes it started,
// which would outlive it) and reaps the child, whose end `waitid` has seen
// without reaping it, so that its id, the group's, cannot be taken by a new
// process meanwhile. The processes of the group that this process adopted
// (see runChild) are reaped too, so that none is left running or unreaped
// when this returns. A process that left the group (setsid) is not found.
void endGroup(pid_t pid, int& status) {
  kill(-pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  for (;;) {
    const pid_t reaped = waitpid(-pid, nullptr, 0);
    if (reaped > 0 || (reaped < 0 && errno == EINTR)) continue;
    break;  // ECHILD: no process of the group is a child of this one any more
  }
}

// The group of the child that runs, for the handler below; 0: none.
volatile sig_atomic_t runningGroup = 0;

// An interrupt (^C reaches only the terminal's foreground group, which the
// child has left) or a termination of this process ends the child's tree
// first, then this process as the signal would have.
void endTreeAndRaise(int signal) {
  if (runningGroup != 0) kill(-static_cast<pid_t>(runningGroup), SIGKILL);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void endTreeOnSignals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;  // the program's own
    struct sigaction handler {};
    handler.sa_handler = &endTreeAndRaise;
    sigemptyset(&handler.sa_mask);
    sigaction(signal, &handler, nullptr);
  }
}

// Starts `program` with `args` as the leader of a process group of its own,
// which every process it starts joins, so that a time-out ends them all; its
// standard output and input the null device. 0, with the error number in
// `failed`, when it could not be started.
pid_t spawnLeader(const std::string& program, const std::vector<std::string>& args, int& failed) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : 0;
}

// Waits for the child `pid` to end, or for the deadline, and then ends its
// group. True, with the child's wait status in `status`, when it ended by
// itself; false, with `end` saying why, when it ran out of time or was lost.
bool awaitGroup(pid_t pid, double timeoutSeconds, int& status, ChildEnd& end) {
  // A short poll rather than a signal: nothing in this process may be
  // disturbed by a SIGCHLD handler, and a test's child lasts far longer
  // than the step.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  auto step = std::chrono::microseconds(200);
  for (;;) {
    siginfo_t info{};
    const int seen = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (seen == 0 && info.si_pid == pid) {
      endGroup(pid, status);
      return true;
    }
    if (seen < 0 && errno != EINTR) {
      end.description = std::string("lost the child process: ") + std::strerror(errno);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      endGroup(pid, status);
      end.how = ChildEnd::How::TimedOut;
      end.description = "killed after the time limit";
      return false;
    }
    std::this_thread::sleep_for(step);
    if (step < std::chrono::milliseconds(10)) step *= 2;
  }
}

// How a child that ended by itself ended, from its wait status.
ChildEnd endOfStatus(int status) {
  ChildEnd end;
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

}  // namespace

ChildEnd runChild(const std::string& program, const std::vector<std::string>& args, double timeoutSeconds) {
  ChildEnd end;
#ifdef __linux__
  // The processes that the child starts and leaves behind, orphaned when it
  // ends, become this process's children instead of init's, so that
  // endGroup() can wait for their end.
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
#endif
  endTreeOnSignals();
  int failed = 0;
  const pid_t pid = spawnLeader(program, args, failed);
  if (failed != 0) {
    end.description = "could not start " + program + ": " + std::strerror(failed);
    return end;
  }
  runningGroup = pid;
  struct GroupEnded {
    ~GroupEnded() { runningGroup = 0; }
  } groupEnded;
  int status = 0;
  if (!awaitGroup(pid, timeoutSeconds, status, end)) return end;
  return endOfStatus(status);
}

}  // namespace KROValidate

namespace KROValidate {
unsigned long ownProcessId() { return static_cast<unsigned long>(getpid()); }
void quietCrashes() {}
}  // namespace KROValidate
