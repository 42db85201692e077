#include "InputBase.h"

#include "YAVScene.h"
#include "core/ViewLink.h"

namespace KRO {

CInputBase::CInputBase(const std::string& className)
    : Object(className),
      m_width(0),
      m_height(0),
      m_inputType(),
      m_boundingBox(),
      m_sceneManager(nullptr),
      m_camera(nullptr),
      m_hTargetWnd(nullptr),
      m_inputText(""),
      m_inputDescription() {
  // The target window is always null here (no subclass constructor has run
  // yet), so this finds no rectangle and the size stays 0 x 0 until the first
  // WM_SIZE reaches the controller.
  RECT rect{};
  if (GetWindowRect(m_hTargetWnd, &rect)) {
    m_width = static_cast<int>(rect.right - rect.left);
    m_height = static_cast<int>(rect.bottom - rect.top);
  }
}

CInputBase::CInputBase(const CInputBase& other) = default;

CInputBase& CInputBase::operator=(const CInputBase& other) = default;

// A controller that a plug-in deletes while a view still holds it (say, after
// a RemoveInputBase that named another class than the controller's own)
// leaves that view, rather than stay there to be called and deleted again.
CInputBase::~CInputBase() { detail::controllerGone(*this); }

long CInputBase::onKeyDown(unsigned int, long) { return 0; }
long CInputBase::onKeyUp(unsigned int, long) { return 0; }
long CInputBase::onLButtonDblClk(unsigned int, long) { return 0; }
long CInputBase::onLButtonDown(unsigned int, long) { return 0; }
long CInputBase::onLButtonUp(unsigned int, long) { return 0; }
long CInputBase::onMButtonDblClk(unsigned int, long) { return 0; }
long CInputBase::onMButtonDown(unsigned int, long) { return 0; }
long CInputBase::onMButtonUp(unsigned int, long) { return 0; }
long CInputBase::onMouseMove(unsigned int, long) { return 0; }
long CInputBase::onMouseWheel(unsigned int, long) { return 0; }
long CInputBase::onRButtonDblClk(unsigned int, long) { return 0; }
long CInputBase::onRButtonDown(unsigned int, long) { return 0; }
long CInputBase::onRButtonUp(unsigned int, long) { return 0; }

void CInputBase::onActive() {}
void CInputBase::onDisActive() {}
void CInputBase::onSetup() {}

void CInputBase::setParam(HWND hWnd, YAV::SceneManager* sceneManager, YAV::Camera* camera) {
  m_hTargetWnd = hWnd;
  m_sceneManager = sceneManager;
  m_camera = camera;
}

void CInputBase::reset() {}
void CInputBase::FlyTo(YAV::Vector3&, unsigned long) {}
void CInputBase::showConfigureDialog() {}

void CInputBase::setBoundingBox(const YAV::AxisAlignedBox& box) { m_boundingBox = box; }

void CInputBase::onZoom(int) {}
void CInputBase::setAutoMode(bool) {}
void CInputBase::JumpTo(YAV::Vector3&, unsigned long) {}
void CInputBase::setAzimuth(const YAV::Radian&) {}
YAV::Radian CInputBase::getAzimuth() { return YAV::Radian(0.0f); }
void CInputBase::setElevation(const YAV::Radian&) {}
YAV::Radian CInputBase::getElevation() { return YAV::Radian(0.0f); }
void CInputBase::getInputCenterInfo(YAV::Vector3&, float) {}
void CInputBase::notify(YAV::Vector3&, YAV::Vector3&) {}

void CInputBase::onSize(unsigned int, long lParam) {
  m_width = LOWORD(lParam);
  m_height = HIWORD(lParam);
}

long CInputBase::_OnMessage(unsigned int message, unsigned int wParam, long lParam) {
  // Mouse moves outnumber every other message: tested before the switch's table.
  if (message == WM_MOUSEMOVE) {
    onMouseMove(wParam, lParam);
    return 0;
  }
  switch (message) {
    case WM_SIZE: onSize(wParam, lParam); break;
    case WM_KEYDOWN: onKeyDown(wParam, lParam); break;
    case WM_KEYUP: onKeyUp(wParam, lParam); break;
    case WM_LBUTTONDOWN: onLButtonDown(wParam, lParam); break;
    case WM_LBUTTONUP: onLButtonUp(wParam, lParam); break;
    case WM_LBUTTONDBLCLK: onLButtonDblClk(wParam, lParam); break;
    case WM_RBUTTONDOWN: onRButtonDown(wParam, lParam); break;
    case WM_RBUTTONUP: onRButtonUp(wParam, lParam); break;
    case WM_RBUTTONDBLCLK: onRButtonDblClk(wParam, lParam); break;
    case WM_MBUTTONDOWN: onMButtonDown(wParam, lParam); break;
    case WM_MBUTTONUP: onMButtonUp(wParam, lParam); break;
    case WM_MBUTTONDBLCLK: onMButtonDblClk(wParam, lParam); break;
    case WM_MOUSEWHEEL: onMouseWheel(wParam, lParam); break;
    default: break;
  }
  return 0;
}

void CInputBase::jump(double, double, double, double, double, double) {}
void CInputBase::setPosition(double, double, double, double, double) {}
void CInputBase::onMove2D(int, int) {}
void CInputBase::setInputCenterInfo(YAV::Vector3&, float) {}

const std::string& CInputBase::getType() { return m_inputType; }

const std::string& CInputBase::getDescription() { return m_inputDescription; }

YAV::SceneManager* CInputBase::getSceneManager() { return m_sceneManager; }

YAV::Camera* CInputBase::getCamera() { return m_camera; }

HWND CInputBase::getTargetWindowHandle() { return m_hTargetWnd; }

void CInputBase::updateTargetWindow() {
  if (m_camera == nullptr || m_camera->lastViewport() == nullptr) return;
  // The host may not have created the engine's root (yet, or any more);
  // there is then no frame to start.
  YAV::Root* root = YAV::Root::getSingletonPtr();
  if (root == nullptr) return;
  if (!root->_fireFrameStarted()) return;
  // Asked again: a frame listener may have taken the viewport away.
  YAV::Viewport* viewport = m_camera->lastViewport();
  YAV::RenderTarget* target = viewport != nullptr ? viewport->getTarget() : nullptr;
  if (target != nullptr) target->redraw();
  root->_fireFrameEnded();
}

POINT CInputBase::getPoint(long lParam) {
  POINT point;
  point.x = LOWORD(lParam);
  point.y = HIWORD(lParam);
  return point;
}

}  // namespace KRO
