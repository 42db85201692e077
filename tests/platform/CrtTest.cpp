#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "KROCrt.h"
#include "KROPlatform.h"
#include "PlatformSide.h"

namespace {

namespace fs = std::filesystem;

class FindFiles : public ::testing::Test {
protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("kro_crt_" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "sub.rpk");
    for (const char* name : {"b.rpk", "A.rpk", "c.RPK", "d.txt", "e.rpkx", "f.r"}) std::ofstream(m_dir / name) << "x";
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::vector<std::string> find(const std::string& pattern, std::vector<unsigned>* attribs = nullptr) {
    std::vector<std::string> names;
    _finddata64i32_t data{};
    const std::intptr_t handle = _findfirst64i32((m_dir.string() + "/" + pattern).c_str(), &data);
    if (handle == -1) return names;
    do {
      names.emplace_back(data.name);
      if (attribs != nullptr) attribs->push_back(data.attrib);
    } while (_findnext64i32(handle, &data) == 0);
    EXPECT_EQ(_findclose(handle), 0);
    return names;
  }

  // Makes a file of each name but "." and ".." in the new folder `folder`,
  // the last first, and lists the folder.
  std::vector<std::string> placeAndFind(const std::string& folder, const std::vector<std::string>& names) {
    fs::create_directories(m_dir / folder);
    for (auto it = names.rbegin(); it != names.rend(); ++it)
      if (*it != "." && *it != "..") std::ofstream(m_dir / folder / *it) << "x";
    return find(folder + "/*");
  }

  fs::path m_dir;
};
using FindFilesStandIn = FindFiles;

// "*.rpk" finds "e.rpkx" through its 8.3 short name, as on Windows.
TEST_F(FindFiles, WildcardsMatchWithoutRegardToCaseInSortedOrder) {
  std::vector<unsigned> attribs;
  EXPECT_EQ(find("*.rpk", &attribs), (std::vector<std::string>{"A.rpk", "b.rpk", "c.RPK", "e.rpkx", "sub.rpk"}));
  ASSERT_EQ(attribs.size(), 5u);
  EXPECT_EQ(attribs[4] & _A_SUBDIR, unsigned{_A_SUBDIR});
  EXPECT_EQ(attribs[0] & _A_SUBDIR, 0u);
  EXPECT_EQ(find("?.r"), (std::vector<std::string>{"f.r"}));
  EXPECT_EQ(find("*.rp"), (std::vector<std::string>{}));
  EXPECT_EQ(find("*"),
            (std::vector<std::string>{".", "..", "A.rpk", "b.rpk", "c.RPK", "d.txt", "e.rpkx", "f.r", "sub.rpk"}));
}

// The order of an NTFS directory: names upper-cased, then compared byte by
// byte, so the bytes between 'Z' and 'a' sort after the letters.
TEST_F(FindFiles, NamesComeInTheOrderOfNtfsWhichComparesThemUpperCased) {
  const std::vector<std::string> expected{".",   "..",  "a",   "aab", "AAC", "ab", "a[b", "a]b",
                                          "a^b", "a_b", "a`b", "a{b", "a~b", "b",  "c",   "\xCC\xE1"};
  EXPECT_EQ(placeAndFind("order", expected), expected);
}

// Names that Windows cannot hold ("a\b" is a path there, "C" is "c") keep
// that order too.
TEST_F(FindFilesStandIn, NamesThatDifferInLetterCaseOnlyOrHoldABackslashSortAmongTheOthers) {
  KRO_STAND_IN_ONLY("Windows holds neither \"a\\b\" nor \"C\" beside \"c\"");
  const std::vector<std::string> expected{".", "..", "a", "a[b", "a\\b", "a]b", "b", "C", "c"};
  EXPECT_EQ(placeAndFind("casesandpaths", expected), expected);
}

TEST_F(FindFiles, NoMatchAndMissingDirectoryFailWithENOENT) {
  _finddata64i32_t data{};
  errno = 0;
  EXPECT_EQ(_findfirst64i32((m_dir.string() + "/*.none").c_str(), &data), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(_findfirst64i32((m_dir.string() + "/missing/*.rpk").c_str(), &data), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(FindFilesStandIn, HandlesThatAreNotOpenAreRefused) {
  KRO_STAND_IN_ONLY("the real CRT hands a closed handle on to the system, which (under wine) does not refuse it");
  _finddata64i32_t data{};
  const std::intptr_t handle = _findfirst64i32((m_dir.string() + "/*.rpk").c_str(), &data);
  ASSERT_NE(handle, -1);
  EXPECT_EQ(_findclose(handle), 0);
  EXPECT_EQ(_findnext64i32(handle, &data), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(_findclose(handle), -1);
}

TEST(DateTimeText, DateIsMonthDayYearAndTimeIsHoursMinutesSeconds) {
  char date[9];
  char time[9];
  _tzset();
  EXPECT_EQ(_strdate(date), date);
  EXPECT_EQ(_strtime(time), time);
  EXPECT_TRUE(std::regex_match(date, std::regex(R"((0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01])/[0-9]{2})"))) << date;
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9])"))) << time;
}

TEST(Encoding, GbkBecomesUtf8AndInvalidBytesBecomeQuestionMarks) {
  EXPECT_EQ(KROPlatform::toUtf8("\xCC\xE1\xCA\xBE"), "\xE6\x8F\x90\xE7\xA4\xBA");  // 提示
  EXPECT_EQ(KROPlatform::toUtf8("plain"), "plain");
  EXPECT_EQ(KROPlatform::toUtf8("a\xFF"
                                "b"),
            "a?b");
  EXPECT_EQ(KROPlatform::toUtf8("a\xCC"), "a?");
}

}  // namespace
