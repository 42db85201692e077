// What the handler of a message box learns of its owner and caption.
#include <gtest/gtest.h>

#include <string>

#include "KROPlatform.h"
#include "KROWin32.h"

namespace {

LRESULT CALLBACK plainProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

class MessageBoxOwner : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = plainProc;
    windowClass.lpszClassName = "KROMessageBoxOwner";
    RegisterClassA(&windowClass);  // 0 when an earlier case of this process registered it
    m_top = CreateWindowExA(0, "KROMessageBoxOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, nullptr,
                            nullptr);
    m_child = CreateWindowExA(0, "KROMessageBoxOwner", "", WS_CHILD, 0, 0, 20, 20, m_top, nullptr, nullptr, nullptr);
    m_grandChild =
        CreateWindowExA(0, "KROMessageBoxOwner", "", WS_CHILD, 0, 0, 5, 5, m_child, nullptr, nullptr, nullptr);
    KROPlatform::setMessageBoxHandler([this](HWND owner, const std::string&, const std::string& caption, UINT) {
      m_owner = owner;
      m_caption = caption;
      return IDOK;
    });
  }
  void TearDown() override {
    KROPlatform::setMessageBoxHandler(nullptr);
    DestroyWindow(m_top);
  }

  HWND m_top = nullptr;
  HWND m_child = nullptr;
  HWND m_grandChild = nullptr;
  HWND m_owner = nullptr;
  std::string m_caption;
};

TEST_F(MessageBoxOwner, IsTheTopLevelWindowOfTheOnePassed) {
  const struct Case {
    const char* name;
    HWND passed;
    HWND expected;
  } cases[] = {
      {"a top-level window", m_top, m_top},
      {"a child", m_child, m_top},
      {"a child of a child", m_grandChild, m_top},
      {"none", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBoxA(c.passed, "text", "caption", MB_OK);
    EXPECT_EQ(m_owner, c.expected);
  }
}

TEST_F(MessageBoxOwner, NullCaptionReadsError) {
  MessageBoxA(nullptr, "text", nullptr, MB_OK);
  EXPECT_EQ(m_caption, "Error");
}

}  // namespace
