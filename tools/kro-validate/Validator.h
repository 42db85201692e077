#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Options.h"
#include "Results.h"

// kro-validate itself: which files, which tests, each in its own process,
// and the reports.
namespace KROValidate {

/// The plug-in files that `paths` name: each file as given, and each
/// directory's files that the loader takes, in name order. False, with the
/// reason in `error`, when a path is missing, names a file the loader would
/// skip, or is a directory without a plug-in file: then nothing is
/// validated.
bool collectPlugins(const std::vector<std::string>& paths, std::vector<std::string>& files, std::string& error);

/// Runs one test on one file here and now: what the child process does, and
/// every test of --in-process.
TestResult runTestHere(const std::string& test, const std::string& file, unsigned long long seed, int strictness,
                       int budgetMs, const std::string& callFile);

/// Runs the whole command line: lines on `out`, errors on `err`; the exit
/// status.
int runValidator(const Options& options, std::ostream& out, std::ostream& err);

/// The hidden sub-command: `args` are the words after kChildCommand. Writes
/// the result file and returns 0, or 2 for words it cannot read.
int runChildCommand(const std::vector<std::string>& args);

/// The program: the child's sub-command, or the validator.
int validatorMain(int argc, char** argv);

}  // namespace KROValidate
