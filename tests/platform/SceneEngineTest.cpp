#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KROKernel.h"
#include "VirtualSlot.h"
#include "YAVException.h"
#include "YAVIterator.h"
#include "YAVMath.h"
#include "YAVScene.h"
#include "YAVSingleton.h"
#include "YAVStringConverter.h"

namespace {

TEST(YAVException, KeepsEveryPartItWasBuiltFrom) {
  const YAV::Exception original(7, "description", "Source::op", "file.cpp", 365);
  const YAV::Exception copy(original);
  for (const YAV::Exception* e : {&original, &copy}) {
    EXPECT_EQ(e->getNumber(), 7);
    EXPECT_EQ(e->getDescription(), "description");
    EXPECT_EQ(e->getSource(), "Source::op");
    EXPECT_EQ(e->getFile(), "file.cpp");
    EXPECT_EQ(e->getLine(), 365);
    EXPECT_NE(std::string(e->what()).find("description"), std::string::npos);
  }
  EXPECT_EQ(YAV::Exception(6, "", "", nullptr, 0).getFile(), "");
}

TEST(YAVStringConverter, GivesPlainDecimalDigitsOrPadsToAWidth) {
  const struct Case {
    unsigned value;
    unsigned short width;
    char fill;
    const char* expected;
  } cases[] = {{0, 0, ' ', "0"}, {12, 0, ' ', "12"}, {4294967295u, 0, ' ', "4294967295"}, {7, 3, '0', "007"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(YAV::StringConverter::toString(c.value, c.width, c.fill, 0), c.expected);
  }
}

TEST(YAVIterator, VectorIteratorWalksFrontToBack) {
  std::vector<int> values{1, 2, 3};
  YAV::VectorIterator<std::vector<int>> it(values.begin(), values.end());
  std::vector<int> seen;
  while (it.hasMore()) {
    const int peeked = it.peekNext();
    EXPECT_EQ(it.next(), peeked);
    seen.push_back(peeked);
  }
  EXPECT_EQ(seen, values);
}

TEST(YAVIterator, MapIteratorGivesKeysAndValuesInAscendingKeyOrder) {
  std::map<std::string, int> values{{"b", 2}, {"a", 1}};
  YAV::MapIterator<std::map<std::string, int>> it(values);
  ASSERT_TRUE(it.hasMore());
  EXPECT_EQ(it.peekNextKey(), "a");
  EXPECT_EQ(it.peekNextValue(), 1);
  EXPECT_EQ(it.next(), std::make_pair(std::string("a"), 1));
  EXPECT_EQ(it.next(), std::make_pair(std::string("b"), 2));
  EXPECT_FALSE(it.hasMore());
}

TEST(YAVMath, DefaultBoxIsNullAndBoxesCompareByExtent) {
  const YAV::AxisAlignedBox null;
  const YAV::AxisAlignedBox box(YAV::Vector3(0, 0, 0), YAV::Vector3(1, 2, 3));
  EXPECT_TRUE(null.isNull());
  EXPECT_FALSE(box.isNull());
  EXPECT_EQ(box.getMaximum(), YAV::Vector3(1, 2, 3));
  YAV::AxisAlignedBox assigned;
  assigned = box;
  EXPECT_EQ(assigned, box);
  EXPECT_NE(assigned, null);
  EXPECT_EQ(YAV::Radian(1.5f).valueRadians(), 1.5f);
  EXPECT_EQ(YAV::Radian().valueRadians(), 0.0f);
}

TEST(YAVScene, ViewportBecomesItsCamerasLastViewportUntilItGoes) {
  YAV::SceneManager scene("scene");
  YAV::Camera camera("camera", &scene);
  YAV::RenderTarget target;
  EXPECT_EQ(camera.lastViewport(), nullptr);
  {
    YAV::Viewport viewport(&camera, &target);
    EXPECT_EQ(camera.lastViewport(), &viewport);
    EXPECT_EQ(viewport.getCamera(), &camera);
    EXPECT_EQ(viewport.getTarget(), &target);
  }
  EXPECT_EQ(camera.lastViewport(), nullptr);
  EXPECT_EQ(camera.getSceneManager(), &scene);
  EXPECT_EQ(scene.getName(), "scene");
}

TEST(YAVScene, CameraKeepsItsAspectAndAddsUpItsYaw) {
  YAV::Camera camera("camera", nullptr);
  camera.setViewAspect(2.0f);
  camera.yaw(YAV::Radian(0.5f));
  camera.yaw(YAV::Radian(0.0f));
  EXPECT_EQ(camera.getViewAspect(), 2.0f);
  EXPECT_EQ(camera.getYaw().valueRadians(), 0.5f);
  EXPECT_EQ(camera.getYawCount(), 2u);
}

TEST(YAVScene, RootIsTheSingletonWhileItLives) {
  EXPECT_EQ(YAV::Root::getSingletonPtr(), nullptr);
  {
    YAV::Root root;
    EXPECT_EQ(YAV::Root::getSingletonPtr(), &root);
    EXPECT_EQ(&YAV::Root::getSingleton(), &root);
  }
  EXPECT_EQ(YAV::Root::getSingletonPtr(), nullptr);
}

// A polymorphic singleton whose Singleton base is not its first: the
// instance must be the whole object, also while it is built and destroyed.
struct FirstBase {
  virtual ~FirstBase() = default;
  int padding = 0;
};
class LateSingleton : public FirstBase, public YAV::Singleton<LateSingleton> {
public:
  LateSingleton() : seenWhileBuilt(getSingletonPtr()) {}
  ~LateSingleton() override { seenWhileDestroyed = getSingletonPtr(); }
  LateSingleton* seenWhileBuilt;
  static inline LateSingleton* seenWhileDestroyed = nullptr;
};

}  // namespace

template <>
LateSingleton* YAV::Singleton<LateSingleton>::ms_Singleton = nullptr;

namespace {

TEST(YAVSingleton, TheInstanceIsTheWholeObjectWhateverTheBaseOrder) {
  LateSingleton* address = nullptr;
  {
    LateSingleton instance;
    address = &instance;
    EXPECT_EQ(LateSingleton::getSingletonPtr(), &instance);
    EXPECT_EQ(instance.seenWhileBuilt, &instance);
    LateSingleton copy(instance);  // a copy does not become the instance
    EXPECT_EQ(LateSingleton::getSingletonPtr(), &instance);
  }
  EXPECT_EQ(LateSingleton::seenWhileDestroyed, address);
  EXPECT_EQ(LateSingleton::getSingletonPtr(), nullptr);
}

}  // namespace
