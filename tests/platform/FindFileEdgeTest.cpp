// The C runtime's wildcard search at its edges: directories, patterns without
// an extension, handles already closed.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KROCrt.h"
#include "KROPlatform.h"
#include "PlatformSide.h"

namespace {

namespace fs = std::filesystem;

class FindFileEdges : public ::testing::Test {
protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("kro_find_edges_" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "folder");
    for (const char* name : {"plain", "with.ext", "two.dots.x"}) std::ofstream(m_dir / name) << "12345";
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string searchPath(const std::string& pattern) const { return m_dir.string() + "/" + pattern; }

  std::vector<std::string> find(const std::string& pattern) const {
    std::vector<std::string> found;
    _finddata64i32_t data{};
    const std::intptr_t handle = _findfirst64i32(searchPath(pattern).c_str(), &data);
    if (handle == -1) return found;
    do {
      found.push_back(std::string(data.name) + ":" + std::to_string(data.size));
    } while (_findnext64i32(handle, &data) == 0);
    _findclose(handle);
    return found;
  }

  fs::path m_dir;
};

TEST_F(FindFileEdges, Patterns) {
  using Names = std::vector<std::string>;
  const struct Case {
    const char* pattern;
    Names expected;
  } cases[] = {
      {"*", {".:0", "..:0", "folder:0", "plain:5", "two.dots.x:5", "with.ext:5"}},
      {"folder", {"folder:0"}},
      {"*.*", {".:0", "..:0", "folder:0", "plain:5", "two.dots.x:5", "with.ext:5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(find(c.pattern), c.expected);
  }
}

// Windows keeps the DOS rule that "*." asks for names without extension, and
// the C runtime documents ENOENT for a handle _findclose does not know; wine
// matches every name with "*.", and takes a closed handle for the end of the
// search and closes it again.
// What Windows does and wine does not: held on the stand-in only.
class FindFileEdgesStandIn : public FindFileEdges {};

TEST_F(FindFileEdgesStandIn, NamesWithoutExtensionAndClosedHandlesAsOnWindows) {
  KRO_STAND_IN_ONLY("wine, where the Windows build is tested, differs from Windows here");
  EXPECT_EQ(find("*."), (std::vector<std::string>{".:0", "..:0", "folder:0", "plain:5"}));
  _finddata64i32_t data{};
  const std::intptr_t handle = _findfirst64i32(searchPath("*").c_str(), &data);
  ASSERT_NE(handle, -1);
  _findclose(handle);
  errno = 0;
  const int next = _findnext64i32(handle, &data);
  const int nextErrno = errno;
  errno = 0;
  const int close = _findclose(handle);
  EXPECT_EQ(std::to_string(next) + " " + std::to_string(nextErrno) + " " + std::to_string(close) + " " +
                std::to_string(errno),
            "-1 " + std::to_string(EINVAL) + " -1 " + std::to_string(ENOENT));
}

TEST_F(FindFileEdges, ClosedHandleFindsNothingMore) {
  _finddata64i32_t data{};
  const std::intptr_t handle = _findfirst64i32(searchPath("*").c_str(), &data);
  ASSERT_NE(handle, -1);
  _findclose(handle);
  EXPECT_EQ(_findnext64i32(handle, &data), -1);
}

}  // namespace
