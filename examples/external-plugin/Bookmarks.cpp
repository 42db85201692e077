// A plug-in of its own, built against the installed SDK: "Bookmarks.rpk"
// remembers the heading of the active view's camera and turns it back there.
// It writes its numbers with a library of its own (BookmarksFormat), which
// ships beside it.
#include <KROPluginBase7.h>

#include <string>

#include "BookmarksFormat.h"

namespace {

void report(const std::string& text) { TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("Bookmarks: " + text); }

// The camera of the active view, or null.
YAV::Camera* activeCamera() {
  KRO::WindowMsgDispatcher* dispatcher = KRO::WindowMsgDispatcher::getSingletonPtr();
  KRO::KRO_WORK_CONTEXT context;
  if (dispatcher == nullptr || dispatcher->GetKROWorkContext(dispatcher->getActiveWnd(), context) == 0) return nullptr;
  return context.camera;
}

std::string degrees(float radians) {
  char text[32];
  bookmarksFormatDegrees(radians, text, sizeof text);
  return text;
}

class Bookmarks : public KRO::FunctionPluginBase {
public:
  Bookmarks() {
    setClassName("Bookmarks");
    setHandle("Bookmarks");
  }

  void registerFunctions() override {
    auto* group = static_cast<KRO::FunctionItemGroup*>(getRootItem()->appendItem(KRO::FIT_GROUP, "Bookmarks"));
    group->appendItem(KRO::FIT_ITEM, "Remember heading");
    group->appendItem(KRO::FIT_ITEM, "Back to heading");
  }

  void executeFunction(const std::string& name, unsigned, long) override {
    YAV::Camera* camera = activeCamera();
    if (camera == nullptr || name.empty()) return;
    const float heading = camera->getYaw().valueRadians();
    if (name == "Remember heading") {
      m_heading = heading;
      report("remembered " + degrees(heading));
    } else if (name == "Back to heading") {
      camera->yaw(YAV::Radian(m_heading - heading));
      report("back from " + degrees(heading) + " to " + degrees(m_heading));
    }
  }

private:
  float m_heading = 0.0f;
};

Bookmarks* bookmarks = nullptr;

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() {
  bookmarks = new Bookmarks;
  KRO::FunctionPluginManager::getSingleton().addFunctionPlugin(bookmarks);
}

KRO_PLUGIN_EXPORT void dllShutdownPlugin() {
  KRO::FunctionPluginManager::getSingleton().removeFunctionPlugin(bookmarks);
}

KRO_PLUGIN_EXPORT void dllStopPlugin() { delete bookmarks; }
