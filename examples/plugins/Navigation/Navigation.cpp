// The sample camera navigation, "Navigation.rpk": an input controller of the
// class "CameraNavigator" and the InputFactory that makes it. A host (or a
// script) asks a view for the class by name (ActiveInputCls); the view's
// sub-frame then creates the controller through this factory, hands it the
// view's window, scene manager and camera, and passes it every message that
// no UI component consumed:
//   - a drag with the left button turns the camera about its up axis (yaw);
//   - the wheel moves the camera towards or away from its centre (zoom);
//   - WM_SIZE keeps the view's client size (onSize of CInputBase).
#include <KROPluginBase7.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace {

constexpr char kControllerClass[] = "CameraNavigator";
constexpr char kFactoryGuid[] = "{6B0E2F0C-7C1D-4E53-9E0B-3A5C0F1D2E47}";
constexpr float kRadiansPerPixel = 0.005f;
constexpr int kWheelNotch = 120;        // one notch of a mouse wheel, as Windows counts it
constexpr double kZoomPerNotch = 1.25;  // the distance shrinks by this factor per notch forward
constexpr double kPi = 3.14159265358979323846;

void report(const std::string& text) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("CameraNavigator: " + text, TOVRAL_KRO_KERNEL::LML_NORMAL);
}

std::string fixed(double value, const char* unit) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  return text;
}

class CameraNavigator;
// Every controller the factory made and the library has not deleted yet. The
// views own them, but their destructor lives in this library, so the plug-in
// takes them back before it is unloaded (see dllShutdownPlugin).
std::set<CameraNavigator*> liveControllers;

class CameraNavigator : public KRO::CInputBase {
public:
  CameraNavigator() : CInputBase(kControllerClass) {
    m_inputType = "navigation";
    m_inputDescription = "Turns the camera on a left drag, zooms on the wheel";
    liveControllers.insert(this);
  }
  ~CameraNavigator() override { liveControllers.erase(this); }

  void onActive() override { report("active, distance " + fixed(m_distance, "m")); }

  long onLButtonDown(unsigned int, long lParam) override {
    m_dragging = true;
    m_lastX = getPoint(lParam).x;
    return 0;
  }

  long onLButtonUp(unsigned int, long) override {
    m_dragging = false;
    return 0;
  }

  long onMouseMove(unsigned int, long lParam) override {
    if (!m_dragging || getCamera() == nullptr) return 0;
    const LONG x = getPoint(lParam).x;
    const float angle = static_cast<float>(x - m_lastX) * kRadiansPerPixel;
    m_lastX = x;
    if (angle == 0.0f) return 0;
    getCamera()->yaw(YAV::Radian(angle));
    report("yaw " + fixed(angle * 180.0 / kPi, "deg") + ", heading " + heading());
    updateTargetWindow();
    return 0;
  }

  // The high word of wParam is the wheel's turn, in notches of 120.
  long onMouseWheel(unsigned int wParam, long) override {
    onZoom(static_cast<short>(HIWORD(wParam)));
    return 0;
  }

  void onZoom(int delta) override {
    m_distance /= std::pow(kZoomPerNotch, static_cast<double>(delta) / kWheelNotch);
    report(std::string(delta > 0 ? "zoom in" : "zoom out") + ", distance " + fixed(m_distance, "m"));
    updateTargetWindow();
  }

  void onSize(unsigned int wParam, long lParam) override {
    CInputBase::onSize(wParam, lParam);
    report("view size " + std::to_string(m_width) + " x " + std::to_string(m_height));
  }

private:
  std::string heading() const {
    const double degrees = std::fmod(m_camera->getYaw().valueRadians() * 180.0 / kPi, 360.0);
    return fixed(degrees < 0 ? degrees + 360.0 : degrees, "deg");
  }

  bool m_dragging = false;
  LONG m_lastX = 0;
  double m_distance = 1000.0;
};

class CameraNavigatorFactory : public KRO::InputFactory {
public:
  CameraNavigatorFactory() : InputFactory("navigation", kFactoryGuid, kControllerClass) {}
  KRO::CInputBase* createObject(const std::string&) override { return new CameraNavigator; }
  void destroyObject(KRO::CInputBase* object) override { delete object; }
};

CameraNavigatorFactory* factory = nullptr;

}  // namespace

// The factory registers itself with InputCreator as it is built.
KRO_PLUGIN_EXPORT void dllStartPlugin() { factory = new CameraNavigatorFactory; }

// The views delete their controllers through the virtual destructor, which
// is this library's code: every controller goes before the library does.
KRO_PLUGIN_EXPORT void dllShutdownPlugin() {
  KRO::WindowMsgDispatcher* dispatcher = KRO::WindowMsgDispatcher::getSingletonPtr();
  while (!liveControllers.empty()) {
    CameraNavigator* controller = *liveControllers.begin();
    if (dispatcher == nullptr ||
        dispatcher->RemoveInputBase(controller->getTargetWindowHandle(), kControllerClass) == 0)
      delete controller;  // not held by a view (any more): the plug-in's own
  }
}

KRO_PLUGIN_EXPORT void dllStopPlugin() {
  delete factory;
  factory = nullptr;
}
