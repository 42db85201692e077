#pragma once

// A host's last words when plug-in code crashes it.
namespace KROHost {

/// Installs handlers that, when the process crashes, write one line to the
/// standard error as its last words and then let it end as the crash would
/// have:
///   "<program>: crashed with signal 11 (SIGSEGV) in <call>"   (POSIX)
///   "<program>: crashed with exception 0xC0000005 (access violation) in <call>"  (Windows)
/// where <call> is KRO::describeRunningPluginCall()'s text, naming the plug-in
/// call and its library, or "outside any plug-in call" instead of " in
/// <call>" when none runs.
///
/// POSIX: for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, once each
/// (SA_RESETHAND), on an alternate stack of this thread (so that a stack
/// overflow of this thread is reported too); the handler then raises the
/// signal again, so the process ends by that signal (WIFSIGNALED), with its
/// core dump where the system makes one. Crashes on other threads are
/// reported with the GUI thread's running call, which the line then names
/// although it may not be the cause.
/// Windows: an unhandled-exception filter for any exception code, which then
/// ends the process with that code as its exit code (TerminateProcess), so
/// that the system's crash dialog or just-in-time debugger neither waits nor
/// speaks after the line (a debugger already attached sees the exception
/// first, the filter does not run then); and the C runtime's SIGABRT (abort()), after which it
/// exits with 3 as abort() does.
///
/// Call once, early in main(), on the GUI thread; `program` must stay valid
/// for the life of the process. Not for a process that runs tests in itself:
/// the handlers are process-wide.
void installCrashReport(const char* program);

}  // namespace KROHost
