// The sample UI component, "Compass.rpk": a compass rose drawn in the top
// right corner of every 3D view. A UI component sees each message of its view
// before the input controller and the function plugin do; the compass
// consumes the clicks inside its corner box (a left click turns the camera
// back to north) by answering more than 0, and passes every other message on
// with 0.
//
// UI components belong to one window. The plug-in does not know the host's
// views, so it listens on the host's bus: whenever a view becomes the active
// one (MSG_VIEW_ACTIVATED), it gives that view a compass if it has none yet.
#include <KROPluginBase7.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace {

constexpr LONG kBoxSize = 48;  // the corner box, in pixels, from the top right corner
constexpr double kPi = 3.14159265358979323846;

void report(const std::string& text) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("Compass: " + text, TOVRAL_KRO_KERNEL::LML_NORMAL);
}

class Compass;
// Every compass that lives. Its view owns it, but its destructor lives in
// this library, so the plug-in takes them back before it is unloaded.
std::set<Compass*> liveCompasses;

class Compass : public KRO::CUIBase {
public:
  explicit Compass(HWND view) : CUIBase(view) {
    setClassName("Compass");
    setDescription("Compass rose; a click on it turns the camera back to north");
    liveCompasses.insert(this);
  }
  ~Compass() override { liveCompasses.erase(this); }

  HWND view() const { return m_hWnd; }

  long onLButtonDown(unsigned int, long lParam) override {
    if (!inBox(lParam)) return 0;
    turnNorth();
    return 1;
  }
  long onLButtonUp(unsigned int, long lParam) override { return inBox(lParam) ? 1 : 0; }
  long onLButtonDblClk(unsigned int, long lParam) override { return inBox(lParam) ? 1 : 0; }
  long onRButtonDown(unsigned int, long lParam) override { return inBox(lParam) ? 1 : 0; }
  long onRButtonUp(unsigned int, long lParam) override { return inBox(lParam) ? 1 : 0; }
  long onRButtonDblClk(unsigned int, long lParam) override { return inBox(lParam) ? 1 : 0; }

private:
  bool inBox(long lParam) const {
    RECT client{};
    if (!GetClientRect(m_hWnd, &client)) return false;
    const LONG x = LOWORD(lParam);
    const LONG y = HIWORD(lParam);
    return x >= client.right - kBoxSize && x < client.right && y >= client.top && y < client.top + kBoxSize;
  }

  // The camera comes from the view's work context, as a function plugin's
  // handler would receive it.
  void turnNorth() {
    KRO::KRO_WORK_CONTEXT context;
    KRO::WindowMsgDispatcher* dispatcher = KRO::WindowMsgDispatcher::getSingletonPtr();
    if (dispatcher == nullptr || dispatcher->GetKROWorkContext(m_hWnd, context) == 0 || context.camera == nullptr)
      return;
    const float yaw = context.camera->getYaw().valueRadians();
    context.camera->yaw(YAV::Radian(-yaw));
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%.1f deg", yaw * 180.0 / kPi);
    report(std::string("north up again (the camera had turned ") + degrees + ")");
  }
};

// Gives the active view a compass when it has none.
class ViewWatcher : public TOVRAL_KRO_KERNEL::CMessageListenerBase {
public:
  using TOVRAL_KRO_KERNEL::CMessageListenerBase::OnNotifyMessage;

  long OnNotifyMessage(long msgId, WPARAM, LPARAM) override {
    if (msgId == KRO::MSG_VIEW_ACTIVATED) attachToActiveView();
    return 1;
  }

  static void attachToActiveView() {
    KRO::WindowMsgDispatcher* dispatcher = KRO::WindowMsgDispatcher::getSingletonPtr();
    if (dispatcher == nullptr) return;
    const HWND view = dispatcher->getActiveWnd();
    if (view == nullptr || dispatcher->getSubFrame(view) == nullptr) return;
    for (const Compass* compass : liveCompasses)
      if (compass->view() == view) return;
    new Compass(view);  // owned by the view's sub-frame from here on
    report("added to the view");
  }
};

ViewWatcher* watcher = nullptr;

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() {
  watcher = new ViewWatcher;
  ViewWatcher::attachToActiveView();
}

// Stop adding compasses first, then take back those the views hold. Nothing
// is left for a stop entry, so the plug-in has none.
KRO_PLUGIN_EXPORT void dllShutdownPlugin() {
  delete watcher;
  watcher = nullptr;
  while (!liveCompasses.empty()) delete *liveCompasses.begin();  // each one leaves its view's list
}
