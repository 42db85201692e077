#pragma once

// The side of the platform a case holds on. The library runs on two: the
// POSIX build's stand-in of Win32 and the real Win32 API. Most cases hold on
// both. A case that tests what only one side does lives in a suite whose name
// ends in "StandIn" or "Win32" and says so in its first line:
//
//   TEST_F(WindowSystemStandIn, RefusesIncompleteClasses) {
//     KRO_STAND_IN_ONLY("user32 does not check the class it is given");
//
//   TEST(FunctionItemManagerTemplateWin32, CarriesItsVersionInformation) {
//     KRO_WIN32_ONLY("the POSIX build keeps no version information");
//
// Both builds compile and list every case; on the other side the case is
// skipped with the reason, and ctest shows it as skipped. `ctest -R
// 'StandIn\.'` or `ctest -R 'Win32\.'` runs one side's cases. A case whose
// suite is not named after its side fails. Where both sides run a case, it
// expects the same on both: what differs is a case of its own.
//
// Probes of the machine (may this user make symbolic links, does wine count
// user objects) are not sides: such a case skips itself when the probe fails.

#include <gtest/gtest.h>

#include <string>

#include "KROPlatform.h"

namespace KROTest {

/// Empty when the running case's suite is named after `side`, or else what is wrong.
inline std::string suiteNotNamedFor(const char* side) {
  const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
  const std::string ending(side);
  if (suite.size() > ending.size() && suite.compare(suite.size() - ending.size(), ending.size(), ending) == 0)
    return {};
  return "the suite " + suite + " of a case that holds on one side only must end in " + ending;
}

}  // namespace KROTest

#define KRO_PLATFORM_SIDE_ONLY_(side, skipHere, why)                     \
  do {                                                                   \
    const std::string kroSideMisnamed = KROTest::suiteNotNamedFor(side); \
    if (!kroSideMisnamed.empty()) GTEST_FAIL() << kroSideMisnamed;       \
    if (skipHere) GTEST_SKIP() << side " only: " << (why);               \
  } while (false)

/// The case tests the POSIX stand-in's own behaviour; the Win32 build skips it.
#define KRO_STAND_IN_ONLY(why) KRO_PLATFORM_SIDE_ONLY_("StandIn", KROPlatform::kRealWin32, why)
/// The case tests what only the Win32 build has; the POSIX build skips it.
#define KRO_WIN32_ONLY(why) KRO_PLATFORM_SIDE_ONLY_("Win32", !KROPlatform::kRealWin32, why)
