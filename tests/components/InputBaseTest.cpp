#include "InputBase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "ExpectedTexts.h"
#include "VirtualSlot.h"
#include "YAVScene.h"

namespace {

using KRO::CInputBase;
using KRO::Object;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using KROTest::Gbk::kUserDefinedPlugin;

// Opens the protected parts of the base class to the tests.
class InputProbe : public CInputBase {
public:
  InputProbe() : CInputBase("MyInput") {}

  using CInputBase::getPoint;
  int width() const { return m_width; }
  int height() const { return m_height; }
  const YAV::AxisAlignedBox& boundingBox() const { return m_boundingBox; }
  const std::string& inputText() const { return m_inputText; }
  void fillOwnTexts(const std::string& type, const std::string& description) {
    m_inputType = type;
    m_inputDescription = description;
  }
};

// Every handler records "<handler> <wParam> <lParam>" and returns 1, so that
// a result passed through _OnMessage would show.
class RecordingInput : public CInputBase {
public:
  RecordingInput() : CInputBase("RecordingInput") {}

  long onKeyDown(unsigned int w, long l) override { return record("onKeyDown", w, l); }
  long onKeyUp(unsigned int w, long l) override { return record("onKeyUp", w, l); }
  long onLButtonDblClk(unsigned int w, long l) override { return record("onLButtonDblClk", w, l); }
  long onLButtonDown(unsigned int w, long l) override { return record("onLButtonDown", w, l); }
  long onLButtonUp(unsigned int w, long l) override { return record("onLButtonUp", w, l); }
  long onMButtonDblClk(unsigned int w, long l) override { return record("onMButtonDblClk", w, l); }
  long onMButtonDown(unsigned int w, long l) override { return record("onMButtonDown", w, l); }
  long onMButtonUp(unsigned int w, long l) override { return record("onMButtonUp", w, l); }
  long onMouseMove(unsigned int w, long l) override { return record("onMouseMove", w, l); }
  long onMouseWheel(unsigned int w, long l) override { return record("onMouseWheel", w, l); }
  long onRButtonDblClk(unsigned int w, long l) override { return record("onRButtonDblClk", w, l); }
  long onRButtonDown(unsigned int w, long l) override { return record("onRButtonDown", w, l); }
  long onRButtonUp(unsigned int w, long l) override { return record("onRButtonUp", w, l); }
  void onSize(unsigned int w, long l) override { record("onSize", w, l); }

  std::vector<std::string> calls;

private:
  long record(const char* handler, unsigned int w, long l) {
    calls.push_back(std::string(handler) + " " + std::to_string(w) + " " + std::to_string(l));
    return 1;
  }
};

TEST(CInputBase, StartsWithItsClassNameAndNoViewSceneCameraOrSize) {
  InputProbe input;
  EXPECT_EQ(input.isA("MyInput"), 1);
  EXPECT_EQ(input.isKindOf("MyInput"), 1);
  EXPECT_EQ(input.getGUID(), "MyInput");
  EXPECT_EQ(input.getTargetWindowHandle(), nullptr);
  EXPECT_EQ(input.getSceneManager(), nullptr);
  EXPECT_EQ(input.getCamera(), nullptr);
  EXPECT_EQ(input.width(), 0);
  EXPECT_EQ(input.height(), 0);
  EXPECT_TRUE(input.boundingBox().isNull());
  EXPECT_EQ(input.inputText(), "");
  EXPECT_EQ(input.getType(), "");
  EXPECT_EQ(input.getDescription(), "");
}

TEST(CInputBase, OwnTypeAndDescriptionHideObjectsWithoutOverridingThem) {
  InputProbe input;
  input.setDescription("object description");
  input.fillOwnTexts("input type", "input description");
  Object& object = input;
  EXPECT_EQ(input.getType(), "input type");
  EXPECT_EQ(input.getDescription(), "input description");
  EXPECT_EQ(object.getType(), kUserDefinedPlugin);
  EXPECT_EQ(object.getDescription(), "object description");
}

TEST(CInputBase, KeepsWhatSetParamAndSetBoundingBoxGiveButNoAngles) {
  InputProbe input;
  YAV::SceneManager scene("scene");
  YAV::Camera camera("camera", &scene);
  const HWND window = reinterpret_cast<HWND>(0x1234);
  input.setParam(window, &scene, &camera);
  const YAV::AxisAlignedBox box(YAV::Vector3(-1, -2, -3), YAV::Vector3(1, 2, 3));
  input.setBoundingBox(box);
  input.setAzimuth(YAV::Radian(1.0f));
  input.setElevation(YAV::Radian(0.5f));

  EXPECT_EQ(input.getTargetWindowHandle(), window);
  EXPECT_EQ(input.getSceneManager(), &scene);
  EXPECT_EQ(input.getCamera(), &camera);
  EXPECT_EQ(input.boundingBox(), box);
  EXPECT_EQ(input.getAzimuth().valueRadians(), 0.0f);
  EXPECT_EQ(input.getElevation().valueRadians(), 0.0f);
}

TEST(CInputBase, CopiesCarryEveryField) {
  InputProbe source;
  YAV::Camera camera("camera", nullptr);
  source.setParam(reinterpret_cast<HWND>(0x10), nullptr, &camera);
  source.setClassName("Later");
  source.fillOwnTexts("t", "d");
  source.onSize(0, MAKELPARAM(3, 4));

  InputProbe constructed(source);
  InputProbe assigned;
  assigned = source;
  for (InputProbe* copy : {&constructed, &assigned}) {
    EXPECT_EQ(copy->getCamera(), &camera);
    EXPECT_EQ(copy->getTargetWindowHandle(), reinterpret_cast<HWND>(0x10));
    EXPECT_EQ(copy->isKindOf("MyInput"), 1);
    EXPECT_EQ(copy->isA("Later"), 1);
    EXPECT_EQ(copy->getType(), "t");
    EXPECT_EQ(copy->getDescription(), "d");
    EXPECT_EQ(copy->width(), 3);
    EXPECT_EQ(copy->height(), 4);
  }
}

TEST(CInputBase, OnMessageCallsTheOneHandlerOfEachMessageAndDiscardsItsResult) {
  const struct Case {
    UINT message;
    const char* handler;
  } cases[] = {
      {WM_SIZE, "onSize"},
      {WM_KEYDOWN, "onKeyDown"},
      {WM_KEYUP, "onKeyUp"},
      {WM_MOUSEMOVE, "onMouseMove"},
      {WM_LBUTTONDOWN, "onLButtonDown"},
      {WM_LBUTTONUP, "onLButtonUp"},
      {WM_LBUTTONDBLCLK, "onLButtonDblClk"},
      {WM_RBUTTONDOWN, "onRButtonDown"},
      {WM_RBUTTONUP, "onRButtonUp"},
      {WM_RBUTTONDBLCLK, "onRButtonDblClk"},
      {WM_MBUTTONDOWN, "onMButtonDown"},
      {WM_MBUTTONUP, "onMButtonUp"},
      {WM_MBUTTONDBLCLK, "onMButtonDblClk"},
      {WM_MOUSEWHEEL, "onMouseWheel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    RecordingInput input;
    EXPECT_EQ(input._OnMessage(c.message, 7, -2), 0);
    EXPECT_THAT(input.calls, ElementsAre(std::string(c.handler) + " 7 -2"));
  }
}

TEST(CInputBase, OnMessageCallsNothingForAMessageOutsideItsTable) {
  for (UINT message : {WM_COMMAND, WM_NULL, WM_ACTIVATE, WM_SETFOCUS, WM_CHAR, WM_PAINT, WM_USER}) {
    SCOPED_TRACE(message);
    RecordingInput input;
    EXPECT_EQ(input._OnMessage(message, 1, 1), 0);
    EXPECT_THAT(input.calls, IsEmpty());
  }
}

// lParam carries two unsigned 16-bit halves: neither may be sign-extended.
struct HalvesCase {
  const char* name;
  long lParam;
  int low;
  int high;
};
const HalvesCase kHalvesCases[] = {
    {"640 by 480", static_cast<long>(MAKELPARAM(640, 480)), 640, 480},
    {"all 32 bits set", static_cast<long>(0xFFFFFFFFu), 65535, 65535},
    {"all bits set", -1L, 65535, 65535},
    {"5 and 0xFFFF", static_cast<long>(MAKELPARAM(5, 0xFFFF)), 5, 65535},
    {"32 and 16", static_cast<long>(MAKELPARAM(32, 16)), 32, 16},
};

TEST(CInputBase, OnSizeTakesWidthAndHeightAsUnsignedHalves) {
  for (const HalvesCase& c : kHalvesCases) {
    SCOPED_TRACE(c.name);
    InputProbe direct;
    direct.onSize(SIZE_RESTORED, c.lParam);
    EXPECT_EQ(direct.width(), c.low);
    EXPECT_EQ(direct.height(), c.high);

    InputProbe dispatched;
    dispatched._OnMessage(WM_SIZE, SIZE_RESTORED, c.lParam);
    EXPECT_EQ(dispatched.width(), c.low);
    EXPECT_EQ(dispatched.height(), c.high);
  }
}

TEST(CInputBase, GetPointTakesXAndYAsUnsignedHalves) {
  InputProbe input;
  for (const HalvesCase& c : kHalvesCases) {
    SCOPED_TRACE(c.name);
    const POINT point = input.getPoint(c.lParam);
    EXPECT_EQ(point.x, c.low);
    EXPECT_EQ(point.y, c.high);
  }
}

// One timeline of the frame listener's and the render target's calls.
class FrameRecorder : public YAV::FrameListener {
public:
  explicit FrameRecorder(std::vector<std::string>& journal) : m_journal(journal) {}
  bool frameStarted() override {
    m_journal.push_back("started");
    if (onStarted) onStarted();
    return !refuse;
  }
  bool frameEnded() override {
    m_journal.push_back("ended");
    return true;
  }

  bool refuse = false;
  std::function<void()> onStarted;

private:
  std::vector<std::string>& m_journal;
};

class TargetRecorder : public YAV::RenderTarget {
public:
  explicit TargetRecorder(std::vector<std::string>& journal) : m_journal(journal) {}
  void redraw() override { m_journal.push_back("redraw"); }

private:
  std::vector<std::string>& m_journal;
};

class UpdateTargetWindow : public ::testing::Test {
protected:
  void SetUp() override {
    root->addFrameListener(&listener);
    input.setParam(nullptr, &scene, &camera);
  }

  std::vector<std::string> journal;
  std::unique_ptr<YAV::Root> root = std::make_unique<YAV::Root>();
  FrameRecorder listener{journal};
  TargetRecorder target{journal};
  YAV::SceneManager scene{"scene"};
  YAV::Camera camera{"camera", &scene};
  InputProbe input;
};

TEST_F(UpdateTargetWindow, RedrawsTheTargetExactlyOnceBetweenFrameStartAndEnd) {
  YAV::Viewport viewport(&camera, &target);
  input.updateTargetWindow();
  EXPECT_THAT(journal, ElementsAre("started", "redraw", "ended"));
}

TEST_F(UpdateTargetWindow, DoesNothingWithoutCamera) {
  YAV::Viewport viewport(&camera, &target);
  InputProbe unparented;
  unparented.updateTargetWindow();
  EXPECT_THAT(journal, IsEmpty());
}

TEST_F(UpdateTargetWindow, DoesNothingWhenTheCameraShowsInNoViewport) {
  input.updateTargetWindow();
  EXPECT_THAT(journal, IsEmpty());
}

TEST_F(UpdateTargetWindow, DrawsNothingWhenAFrameListenerRefusesTheFrame) {
  YAV::Viewport viewport(&camera, &target);
  listener.refuse = true;
  input.updateTargetWindow();
  EXPECT_THAT(journal, ElementsAre("started"));
}

TEST_F(UpdateTargetWindow, DoesNothingWithoutEngineRoot) {
  YAV::Viewport viewport(&camera, &target);
  root.reset();
  input.updateTargetWindow();
  EXPECT_THAT(journal, IsEmpty());
}

TEST_F(UpdateTargetWindow, EndsTheFrameWhenThereIsNothingLeftToDraw) {
  {
    SCOPED_TRACE("viewport without render target");
    YAV::Viewport viewport(&camera, nullptr);
    input.updateTargetWindow();
    EXPECT_THAT(journal, ElementsAre("started", "ended"));
  }
  journal.clear();
  {
    SCOPED_TRACE("viewport gone while the frame started");
    auto viewport = std::make_unique<YAV::Viewport>(&camera, &target);
    listener.onStarted = [&viewport] { viewport.reset(); };
    input.updateTargetWindow();
    EXPECT_THAT(journal, ElementsAre("started", "ended"));
  }
}

}  // namespace
