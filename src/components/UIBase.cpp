#include "UIBase.h"

#include "core/ViewLink.h"

namespace KRO {

CUIBase::CUIBase(HWND hWnd) : Object(), m_uiText(""), m_hWnd(nullptr) {
  detail::componentCreated(*this, hWnd);
  m_hWnd = hWnd;
}

CUIBase::CUIBase(const CUIBase& other) = default;

CUIBase& CUIBase::operator=(const CUIBase& other) = default;

CUIBase::~CUIBase() {
  m_uiText = "";
  detail::componentGone(*this, m_hWnd);
}

long CUIBase::onLButtonDown(unsigned int, long) { return 0; }
long CUIBase::onLButtonUp(unsigned int, long) { return 0; }
long CUIBase::onRButtonUp(unsigned int, long) { return 0; }
long CUIBase::onMouseMove(unsigned int, long) { return 0; }
long CUIBase::onKeyDown(unsigned int, long) { return 0; }
long CUIBase::onMouseWheel(unsigned int, long) { return 0; }
long CUIBase::onRButtonDblClk(unsigned int, long) { return 0; }
long CUIBase::onRButtonDown(unsigned int, long) { return 0; }
long CUIBase::onLButtonDblClk(unsigned int, long) { return 0; }
long CUIBase::onCommond(unsigned int, long) { return 0; }

long CUIBase::_OnMessage(unsigned int message, unsigned int wParam, long lParam) {
  // Mouse moves outnumber every other message: tested before the switch's table.
  if (message == WM_MOUSEMOVE) return onMouseMove(wParam, lParam);
  switch (message) {
    case WM_KEYDOWN: return onKeyDown(wParam, lParam);
    case WM_COMMAND: return onCommond(wParam, lParam);
    case WM_LBUTTONDOWN: return onLButtonDown(wParam, lParam);
    case WM_LBUTTONUP: return onLButtonUp(wParam, lParam);
    case WM_LBUTTONDBLCLK: return onLButtonDblClk(wParam, lParam);
    case WM_RBUTTONDOWN: return onRButtonDown(wParam, lParam);
    case WM_RBUTTONUP: return onRButtonUp(wParam, lParam);
    case WM_RBUTTONDBLCLK: return onRButtonDblClk(wParam, lParam);
    case WM_MOUSEWHEEL: return onMouseWheel(wParam, lParam);
    default: return 0;
  }
}

}  // namespace KRO
