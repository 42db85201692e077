/*
 * Runs the validator's own entry points inside the test process: collectPlugins, which turns paths
 * into a list of plug-in files, and runValidator, which tests those files and returns the exit
 * status. The collection cases need only file names, so they use dummy files in a scratch
 * directory. The run cases use the Clean fixture and capture both streams: results are expected on
 * the first, and the reason for an exit status of 2 on the second.
 */
#include "Validator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace KROValidate {
namespace {

namespace fs = std::filesystem;

// A scratch directory of the test's own, gone afterwards.
class ScratchDirectory {
public:
  // The path depends only on the test's name, so what an aborted run left behind is cleared first.
  // Two of these objects in one test would share the directory and delete each other's files.
  ScratchDirectory() {
    m_path = fs::temp_directory_path() /
             ("kro-validate-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~ScratchDirectory() {
    // With an error code remove_all reports a failure instead of throwing, and an exception
    // leaving a destructor would end the program.
    std::error_code error;
    fs::remove_all(m_path, error);
  }
  std::string file(const std::string& name) const {
    const fs::path path = m_path / name;
    // The stream is a temporary, so the file is written and closed before its path is returned.
    // One byte is no loadable plug-in, which is enough because collecting goes by name.
    std::ofstream(path) << "x";
    return path.string();
  }
  std::string path() const { return m_path.string(); }

private:
  fs::path m_path;
};

TEST(ValidateCollection, NothingToValidateIsAnErrorThatSaysWhy) {
  ScratchDirectory scratch;
  const std::string dotted = scratch.file("a.b.rpk");
  const std::string upper = scratch.file("Tool.RPK");
  // The two badly named files matter twice: given by name each is refused with its own reason, and
  // in the last case they are all that the directory holds, so it counts as empty.
  const struct {
    std::vector<std::string> paths;
    std::string error;
  } cases[] = {
      {{}, "no plug-in file or directory given"},
      {{scratch.path() + "/Missing.rpk"}, "no file or directory " + scratch.path() + "/Missing.rpk"},
      {{dotted}, "the loader would skip " + dotted + " (its base name holds a dot)"},
      {{upper}, "the loader would skip " + upper + " (its extension is not \"rpk\" in lower case)"},
      {{scratch.path()}, "the directory " + scratch.path() + " holds no plug-in file"},
  };
  for (const auto& item : cases) {
    std::vector<std::string> files;
    std::string error;
    EXPECT_FALSE(collectPlugins(item.paths, files, error));
    EXPECT_NE(error.find(item.error), std::string::npos) << error;
  }
}

TEST(ValidateCollection, ADirectoryGivesTheFilesTheLoaderTakesInNameOrder) {
  ScratchDirectory scratch;
  const std::string b = scratch.file("B.rpk");
  const std::string a = scratch.file("A.rpk");
  scratch.file("c.d.rpk");
  scratch.file("notes.txt");
  std::vector<std::string> files;
  std::string error;
  // Inside a directory, files the loader would skip are passed over without an error. B.rpk comes
  // up twice, once from the directory and once by name, and is kept both times; A.rpk comes first
  // although it was made second.
  ASSERT_TRUE(collectPlugins({scratch.path(), b}, files, error)) << error;
  EXPECT_EQ(files, (std::vector<std::string>{a, b, b}));
}

TEST(ValidateRun, NoArgumentAndAMissingFileExitTwoAndSayWhy) {
  for (const std::vector<std::string>& paths : {std::vector<std::string>{}, std::vector<std::string>{"Nowhere.rpk"}}) {
    Options options;
    options.paths = paths;
    std::ostringstream out, err;
    EXPECT_EQ(runValidator(options, out, err), 2);
    // The run stops before its first line of results, so the output stream stays empty.
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("kro-validate: error: "), std::string::npos);
  }
}

TEST(ValidateRun, InProcessTheCleanFixturePassesAtStrictnessTenWithALinePerTest) {
  Options options;
  options.paths = {KRO_VALIDATE_FIXTURE_DIR "/Clean.rpk"};
  options.inProcess = true;
  // At the highest strictness no test is skipped, which the count of 7 passed and 0 skipped relies
  // on.
  options.strictness = 10;
  // Set together with the seed, as parseOptions does for --seed.
  options.seedGiven = true;
  options.seed = 7;
  std::ostringstream out, err;
  EXPECT_EQ(runValidator(options, out, err), 0) << out.str() << err.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("strictness 10, seed 7, in this process"), std::string::npos) << text;
  for (const char* test : {"file", "life cycle", "function plugins", "controllers", "messages", "threads", "resources"})
    EXPECT_NE(text.find("Clean.rpk: " + std::string(test) + ": passed"), std::string::npos) << test << "\n" << text;
  EXPECT_NE(text.find("7 passed, 0 failed, 0 crashed, 0 timed out, 0 skipped (seed 7, strictness 10)"),
            std::string::npos)
      << text;
}

TEST(ValidateRun, ARepeatRunsEachTestAgainWithItsNextSeed) {
  Options options;
  options.paths = {KRO_VALIDATE_FIXTURE_DIR "/Clean.rpk"};
  options.inProcess = true;
  options.only = {"^file$"};
  options.repeat = 2;
  options.seedGiven = true;
  options.seed = 7;
  std::ostringstream out, err;
  EXPECT_EQ(runValidator(options, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("Clean.rpk: file: passed"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Clean.rpk: file #2: passed"), std::string::npos) << out.str();
  // Each repetition counts as a test of its own, so one test run twice gives 2 passed.
  EXPECT_NE(out.str().find("2 passed, 0 failed"), std::string::npos) << out.str();
}

TEST(ValidateRun, AnOnlyThatLeavesNoTestExitsTwo) {
  Options options;
  options.paths = {KRO_VALIDATE_FIXTURE_DIR "/Clean.rpk"};
  // No test's name contains this, so the selection itself is empty; in the next test one is
  // selected but then skipped. Both return 2, with different reasons.
  options.only = {"nothing"};
  std::ostringstream out, err;
  EXPECT_EQ(runValidator(options, out, err), 2);
  EXPECT_NE(err.str().find("leave no test"), std::string::npos);
}

TEST(ValidateRun, TestsAboveTheStrictnessAreSkippedAndAloneTheyExitTwo) {
  Options options;
  options.paths = {KRO_VALIDATE_FIXTURE_DIR "/Clean.rpk"};
  options.only = {"resources"};
  options.strictness = 1;
  std::ostringstream out, err;
  EXPECT_EQ(runValidator(options, out, err), 2);
  const std::string text = out.str();
  // The time taken varies, so the line is matched in two parts around it. The second search starts
  // at the first match, and its line feed makes sure that the reason ends the line.
  const std::size_t line = text.find("Clean.rpk: resources: skipped (");
  ASSERT_NE(line, std::string::npos) << text;
  EXPECT_NE(text.find(" ms): runs from strictness 4\n", line), std::string::npos) << text;
  EXPECT_NE(err.str().find("no test ran"), std::string::npos);
}

}  // namespace
}  // namespace KROValidate
