// A test's child process that plug-in code crashes says so as kro-host does:
// its last words name the plug-in call and its library, it ends as the crash
// would have, and the validator still reports the test as crashed in the
// call it marked.
#include <KROPluginBase7.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ProcessFolder.h"
#include "ProgramRun.h"

namespace {

using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The path is glued together from string literals by the preprocessor, so KRO_VALIDATE_FIXTURE_DIR
// has to be a literal too.
const std::string kNullHandler = KRO_VALIDATE_FIXTURE_DIR "/NullHandler.rpk";

// Puts the running test's name into the path, so the two tests never write to each other's files.
// It works only inside a test body, as current_test_info() is null elsewhere.
std::string testFile(const std::string& tag) {
  return KROTest::processFolder() + "kro-validate-child-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + tag;
}

// Stops right before the name of the plug-in call, so a caller can match it as the start of a line
// and check the rest apart.
std::string crashWords() {
  return KROPlatform::kRealWin32 ? "kro-validate: crashed with exception 0xC0000005 (access violation) in "
                                 : "kro-validate: crashed with signal 11 (SIGSEGV) in ";
}

TEST(ValidateChild, ItsLastWordsNameThePlugInCallAndItsLibraryAndItEndsAsTheCrashWould) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers catch the null store first and end the child with their own report and exit code";
#endif
  // With --run-one the program is the child itself, so the ending seen here is the crash's own and
  // not a validator's account of it.
  const KROTest::ProgramEnding ending =
      KROTest::runProgram({KRO_VALIDATE_PROGRAM, "--run-one", "messages", kNullHandler, "1", "5", "100",
                           testFile(".result"), testFile(".call")},
                          testFile(".txt"));
  // An assertion and not an expectation, because back() on an empty list is undefined.
  ASSERT_FALSE(ending.lines.empty());
  const std::string& last = ending.lines.back();
  EXPECT_THAT(last, StartsWith(crashWords()));
  EXPECT_THAT(last, HasSubstr(" of input controller FixtureInput (library "));
  EXPECT_THAT(last, EndsWith("NullHandler.rpk)"));
  EXPECT_TRUE(ending.crashed);
  EXPECT_EQ(ending.code, KROTest::nullStoreEnd());
}

TEST(ValidateChild, TheValidatorPassesTheLastWordsOnAndReportsTheTestCrashedInTheMarkedCall) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers catch the null store first and end the child with their own report and exit code";
#endif
  const KROTest::ProgramEnding ending =
      KROTest::runProgram({KRO_VALIDATE_PROGRAM, "--only", "messages", "--seed", "1", kNullHandler}, testFile(".txt"));
  EXPECT_FALSE(ending.crashed);
  // The crash stays in the child: the validator exits normally, with the status for a failed test.
  EXPECT_EQ(ending.code, 1u);
  EXPECT_THAT(ending.lines, Contains(AllOf(StartsWith(crashWords()), EndsWith("NullHandler.rpk)"))));
  EXPECT_THAT(ending.lines,
              Contains(AllOf(HasSubstr("NullHandler.rpk: messages: crashed"),
                             HasSubstr("NullHandler.rpk: controller FixtureInput::onLButtonDown, WM_LBUTTONDOWN"))));
}

}  // namespace
