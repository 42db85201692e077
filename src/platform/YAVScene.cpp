#include "YAVScene.h"

#include <algorithm>

namespace YAV {

template <>
Root* Singleton<Root>::ms_Singleton = nullptr;

FrameListener::~FrameListener() = default;
bool FrameListener::frameStarted() { return true; }
bool FrameListener::frameEnded() { return true; }

Root::Root() = default;
Root::~Root() = default;

Root& Root::getSingleton() { return Singleton<Root>::getSingleton(); }
Root* Root::getSingletonPtr() { return Singleton<Root>::getSingletonPtr(); }

void Root::addFrameListener(FrameListener* listener) {
  if (listener == nullptr) return;
  if (std::find(m_frameListeners.begin(), m_frameListeners.end(), listener) == m_frameListeners.end())
    m_frameListeners.push_back(listener);
}

void Root::removeFrameListener(FrameListener* listener) {
  m_frameListeners.erase(std::remove(m_frameListeners.begin(), m_frameListeners.end(), listener),
                         m_frameListeners.end());
}

// Every listener hears of the frame, even after one refused it. The copy lets
// a listener remove itself while it is called.
bool Root::_fireFrameStarted() {
  bool accepted = true;
  for (FrameListener* listener : std::vector<FrameListener*>(m_frameListeners))
    accepted = listener->frameStarted() && accepted;
  return accepted;
}

bool Root::_fireFrameEnded() {
  bool accepted = true;
  for (FrameListener* listener : std::vector<FrameListener*>(m_frameListeners))
    accepted = listener->frameEnded() && accepted;
  return accepted;
}

SceneManager::SceneManager(const std::string& name) : m_name(name) {}
SceneManager::~SceneManager() = default;

Camera::Camera(const std::string& name, SceneManager* sceneManager) : m_name(name), m_sceneManager(sceneManager) {}
Camera::~Camera() = default;

void Camera::yaw(const Radian& angle) {
  m_yaw = Radian(m_yaw.valueRadians() + angle.valueRadians());
  ++m_yawCount;
}

void Camera::setViewAspect(float ratio) { m_aspect = ratio; }

RenderTarget::RenderTarget() = default;
RenderTarget::~RenderTarget() = default;
unsigned RenderTarget::targetWidth() const { return 0; }
unsigned RenderTarget::targetHeight() const { return 0; }
void RenderTarget::notifyWindowResized() {}
void RenderTarget::redraw() {}
HWND RenderTarget::nativeWindow() const { return nullptr; }

RenderWindow::RenderWindow(HWND hWnd) : m_hWnd(hWnd) { RenderWindow::notifyWindowResized(); }

void RenderWindow::notifyWindowResized() {
  RECT rect{};
  if (!GetClientRect(m_hWnd, &rect)) return;
  m_width = static_cast<unsigned>(rect.right - rect.left);
  m_height = static_cast<unsigned>(rect.bottom - rect.top);
}

void RenderWindow::redraw() { ++m_frameCount; }

Viewport::Viewport(Camera* camera, RenderTarget* target) : m_camera(camera), m_target(target) {
  if (m_camera != nullptr) m_camera->_notifyViewport(this);
}

Viewport::~Viewport() {
  if (m_camera != nullptr && m_camera->lastViewport() == this) m_camera->_notifyViewport(nullptr);
}

}  // namespace YAV
