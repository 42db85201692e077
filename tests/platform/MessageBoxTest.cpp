#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "KROPlatform.h"
#include "PlatformSide.h"

namespace {

using KROPlatform::MessageBoxHandler;

// Every case leaves the default handler behind, however it ends. (Not named
// MessageBox: <windows.h> makes that name a macro.)
class MessageBoxes : public ::testing::Test {
protected:
  void TearDown() override { KROPlatform::setMessageBoxHandler(nullptr); }
};
using MessageBoxesStandIn = MessageBoxes;

TEST_F(MessageBoxes, HandlerReceivesTheTextsUnchangedAndItsResultIsReturned) {
  std::string seenText;
  std::string seenCaption;
  UINT seenType = 99;
  const MessageBoxHandler previous =
      KROPlatform::setMessageBoxHandler([&](HWND, const std::string& text, const std::string& caption, UINT type) {
        seenText = text;
        seenCaption = caption;
        seenType = type;
        return 7;
      });
  EXPECT_FALSE(previous);  // the default
  EXPECT_EQ(MessageBoxA(nullptr, "\xBC\xD3\xD4\xD8", "\xCC\xE1\xCA\xBE", MB_OK), 7);
  EXPECT_EQ(seenText, "\xBC\xD3\xD4\xD8");
  EXPECT_EQ(seenCaption, "\xCC\xE1\xCA\xBE");
  EXPECT_EQ(seenType, UINT{MB_OK});
}

TEST_F(MessageBoxesStandIn, DefaultPrintsCaptionAndTextAndAnswersOk) {
  KRO_STAND_IN_ONLY("Windows shows the real box, which waits for a user");
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "body", "\xCC\xE1\xCA\xBE", MB_OK), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\xE6\x8F\x90\xE7\xA4\xBA: body\n");
}

// A one-shot answer: the handler uninstalls or replaces itself and then goes
// on using what it captured. The captures live on the heap, so that the
// sanitizer sees any use of a destroyed handler.
TEST_F(MessageBoxes, HandlerThatReplacesItselfRunsToItsEndAndTheNextBoxGoesToItsSuccessor) {
  const struct Case {
    const char* name;
    bool successor;     // false: the handler restores the default
    bool keepPrevious;  // the handler keeps what setMessageBoxHandler gives back
  } cases[] = {{"restores the default", false, false},
               {"installs another handler", true, false},
               {"keeps itself as the previous handler", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answers = std::make_shared<std::vector<std::string>>();
    auto alive = std::make_shared<int>(0);
    const std::weak_ptr<int> aliveWatch = alive;
    MessageBoxHandler kept;
    KROPlatform::setMessageBoxHandler([answers, alive = std::move(alive), c, &kept,
                                       label = std::string("one-shot answer, long enough to live on the heap")](
                                          HWND, const std::string& text, const std::string&, UINT) {
      MessageBoxHandler next;
      if (c.successor) {
        next = [answers](HWND, const std::string& later, const std::string&, UINT) {
          answers->push_back("successor: " + later);
          return 3;
        };
      }
      if (c.keepPrevious)
        kept = KROPlatform::setMessageBoxHandler(std::move(next));
      else
        KROPlatform::setMessageBoxHandler(std::move(next));  // the usual one-shot: the result is dropped
      answers->push_back(label + ": " + text);
      ++*alive;
      return 2;
    });

    EXPECT_EQ(MessageBoxA(nullptr, "first", "c", MB_OK), 2);
    EXPECT_EQ(static_cast<bool>(kept), c.keepPrevious);
    EXPECT_EQ(aliveWatch.expired(), !c.keepPrevious) << "only a kept copy holds the replaced handler";
    kept = nullptr;
    EXPECT_TRUE(aliveWatch.expired());

    // The default's next box is a case of the stand-in: on Windows the
    // default is the real box, which would wait for a user.
    if (c.successor) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(MessageBoxA(nullptr, "second", "c", MB_OK), 3);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    std::vector<std::string> expected{"one-shot answer, long enough to live on the heap: first"};
    if (c.successor) expected.push_back("successor: second");
    EXPECT_EQ(*answers, expected);
    KROPlatform::setMessageBoxHandler(nullptr);
  }
}

TEST_F(MessageBoxesStandIn, TheNextBoxGoesToTheDefaultThatAOneShotHandlerRestored) {
  KRO_STAND_IN_ONLY("Windows' default is the real box, which waits for a user");
  KROPlatform::setMessageBoxHandler([](HWND, const std::string&, const std::string&, UINT) {
    KROPlatform::setMessageBoxHandler(nullptr);
    return 2;
  });
  EXPECT_EQ(MessageBoxA(nullptr, "first", "c", MB_OK), 2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "second", "c", MB_OK), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "c: second\n");
}

TEST_F(MessageBoxes, HandlerMayShowANestedBoxThatAnotherHandlerAnswers) {
  std::vector<std::string> seen;
  KROPlatform::setMessageBoxHandler([&seen](HWND, const std::string& text, const std::string&, UINT) {
    seen.push_back("outer " + text);
    KROPlatform::setMessageBoxHandler([&seen](HWND, const std::string& inner, const std::string&, UINT) {
      seen.push_back("inner " + inner);
      return 5;
    });
    const int nested = MessageBoxA(nullptr, "nested", "c", MB_OK);
    seen.push_back("outer got " + std::to_string(nested));
    return 4;
  });
  EXPECT_EQ(MessageBoxA(nullptr, "top", "c", MB_OK), 4);
  EXPECT_EQ(seen, (std::vector<std::string>{"outer top", "inner nested", "outer got 5"}));
}

LRESULT CALLBACK ownerProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// On Windows the box is real: the handler reads it back from the dialog and
// ends it before it can take the activation from its owner.
TEST_F(MessageBoxes, HandlerSeesTheOwnerButtonsAndIconAndTheOwnerKeepsActivationAndFocus) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = ownerProc;
  windowClass.lpszClassName = "KROMessageBoxOwner";
  RegisterClassA(&windowClass);  // 0 when an earlier case of this process registered it
  const HWND owner = CreateWindowExA(0, "KROMessageBoxOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                     nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  SetActiveWindow(owner);

  // The default button is left out: on Windows the handler cannot read it.
  const UINT types[] = {MB_OK, MB_OKCANCEL | MB_ICONEXCLAMATION, MB_YESNO | MB_ICONQUESTION,
                        MB_YESNOCANCEL | MB_ICONHAND, MB_RETRYCANCEL | MB_ICONASTERISK};
  std::vector<HWND> owners;
  std::vector<UINT> seenTypes;
  KROPlatform::setMessageBoxHandler([&](HWND hWnd, const std::string&, const std::string&, UINT type) {
    owners.push_back(hWnd);
    seenTypes.push_back(type);
    return IDNO;
  });
  for (const UINT type : types) EXPECT_EQ(MessageBoxA(owner, "text", "caption", type), IDNO);
  EXPECT_EQ(owners, std::vector<HWND>(std::size(types), owner));
  EXPECT_EQ(seenTypes, std::vector<UINT>(std::begin(types), std::end(types)));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(GetFocus(), owner);
  DestroyWindow(owner);
}

}  // namespace
