#pragma once

#include <string>

namespace KROTest {

/// A folder of this test process's own below GoogleTest's temporary
/// directory ("kro-tests.<process id>"), made on the first call and removed,
/// with what it holds, when the process ends. Files that a test writes under
/// fixed names go there, so that the tests of two checkouts (or two ctest
/// jobs) running at once never share one. Returned with its trailing
/// separator, as ::testing::TempDir() is.
const std::string& processFolder();

}  // namespace KROTest
