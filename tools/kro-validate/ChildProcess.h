#pragma once

#include <string>
#include <vector>

// Runs a program as a child process under a time limit: how each test of
// kro-validate is isolated from the others.
namespace KROValidate {

struct ChildEnd {
  enum class How {
    Exited,    ///< it returned from main or called exit: `code` is its status
    Crashed,   ///< a signal (POSIX) or an exception code (Windows) ended it: `code` is that number
    TimedOut,  ///< it ran past the limit and was killed
    NotRun,    ///< it could not be started: `description` says why
  };
  How how = How::NotRun;
  unsigned long code = 0;
  std::string description;  ///< "exit status 3", "signal 11 (SIGSEGV)", "exception 0xC0000005 (access violation)"
};

/// Runs `program` with `args` (its argv[1..]), its standard output going
/// nowhere and its standard error to ours, and waits for it at most
/// `timeoutSeconds`; past that it is killed (and its end awaited). The child
/// runs with the processes it starts in a tree of their own (POSIX: its own
/// process group, whose members this process adopts as they are orphaned;
/// Windows: a job object that kills on close): when it ends or is killed,
/// whatever of the tree is left is killed too, and this returns once none
/// of it runs. On POSIX an interrupt or termination of this process ends the
/// tree first. On Windows an exit status of the form 0xC....... is taken for
/// the exception that ended the process.
ChildEnd runChild(const std::string& program, const std::vector<std::string>& args, double timeoutSeconds);

/// The path of this process's own executable.
std::string ownProgram();

/// A name for a signal or an exception code: "SIGSEGV", "access violation".
std::string crashName(unsigned long code);

}  // namespace KROValidate

namespace KROValidate {
/// This process's id, for the names of its temporary files.
unsigned long ownProcessId();
/// Keeps the system from answering a crash of this process with a dialog or
/// a debugger (Windows' error boxes, wine's debugger): a child's crash ends
/// it at once, with its exception code as its status. Nothing on POSIX.
void quietCrashes();
}  // namespace KROValidate
