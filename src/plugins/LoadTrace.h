#pragma once

#include <string>

#include "KROLibraryFile.h"

// The plug-in manager's account of its loading, for plug-in authors who
// wonder why a file was not loaded: every name the directory search gave and
// why it was taken or skipped, what each file is, its build stamp, each
// entry found or missing and each load's time. Written to the host log at
// level 3 while the environment variable KRO_LOAD_TRACE is set to anything
// but "" or "0"; otherwise nothing is built or written.
namespace KRO::LoadTrace {

/// Whether the trace is on; asked anew each time, so that a host may switch
/// it while it runs.
bool on();

/// Writes "Load trace: " followed by `text` to the host log.
void line(const std::string& text);

/// What the look at a plug-in file says, in words: its kind and its stamp.
std::string describe(const KROPlatform::LibraryFile& file);

}  // namespace KRO::LoadTrace
