#include "ProcessFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace KROTest {
namespace {

namespace fs = std::filesystem;

class Folder {
public:
  Folder() {
    const std::string temporary = ::testing::TempDir();
    const char separator = !temporary.empty() ? temporary.back() : '/';
    m_path = temporary + "kro-tests." + std::to_string(::getpid());
    std::error_code error;
    fs::remove_all(m_path, error);  // left by an earlier process of the same id
    fs::create_directories(m_path, error);
    m_path += separator;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::string& path() const { return m_path; }

private:
  std::string m_path;
};

}  // namespace

const std::string& processFolder() {
  static const Folder folder;
  return folder.path();
}

}  // namespace KROTest
