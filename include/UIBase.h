#pragma once

/// \file
/// CUIBase: the base of UI components, which see each message of a view window
/// first.

#include <string>

#include "KROExport.h"
#include "KROWin32.h"
#include "Object.h"

namespace KRO {

/// Base of the UI components that plug-in libraries supply: objects bound to
/// one 3D view window that see each of its messages before the active input
/// controller and the active function plugin. A component consumes a message
/// by returning more than 0 from its handler; 0 or less passes it on.
///
/// A component registers itself with the sub-frame of its window when it is
/// constructed and takes itself out when it is destroyed (also while its
/// window is being removed). While registered the sub-frame owns it:
/// removing all components, or the window, deletes it through the virtual
/// destructor. A component made for a window that has no sub-frame (or
/// before the dispatcher exists) stays unregistered and receives nothing.
///
/// A plug-in may delete a registered component itself; the component then
/// stays in its sub-frame's list until CUIBase's destructor runs, after the
/// subclass's. So the subclass's destructor must not make that sub-frame
/// delete its components (RemoveAllUIBase(), removing the window,
/// removeAllWnds(), deleting the dispatcher): the component would be
/// deleted a second time. When the sub-frame itself deletes the component,
/// its destructor may do any of this.
///
/// The order of the virtual operations is fixed, since plug-ins are compiled
/// against it: Object's three (slots 1-3), then onLButtonDown 4, onLButtonUp
/// 5, onRButtonUp 6, onMouseMove 7, onKeyDown 8, onMouseWheel 9,
/// onRButtonDblClk 10, onRButtonDown 11, onLButtonDblClk 12, onCommond 13,
/// _OnMessage 14. Every handler here returns 0. Nothing here reports an error
/// or switches the module state.
class KRO_EXPORT CUIBase : public Object {
public:
  /// A component of `hWnd`, added to the end of that window's sub-frame's
  /// list when the dispatcher has one for it.
  explicit CUIBase(HWND hWnd);
  /// Member-wise over Object's fields and this class's; the copy is not
  /// registered anywhere.
  CUIBase(const CUIBase& other);
  /// Member-wise, as the copy constructor, the window included; it registers
  /// nothing and takes nothing out. The destructor looks for the component in
  /// the sub-frame of the window it then holds, so assign a registered
  /// component only from one of the same window. Returns this component.
  CUIBase& operator=(const CUIBase& other);
  /// Takes the component out of its window's sub-frame, if there is one and
  /// holds it, also while that sub-frame is being deleted; the other
  /// components keep their order.
  ~CUIBase() override;

  ///@{
  /// Window-message handlers, called by _OnMessage(): wParam and lParam as
  /// the window received them. More than 0 consumes the message; 0 here.
  virtual long onLButtonDown(unsigned int wParam, long lParam);
  virtual long onLButtonUp(unsigned int wParam, long lParam);
  virtual long onRButtonUp(unsigned int wParam, long lParam);
  virtual long onMouseMove(unsigned int wParam, long lParam);
  virtual long onKeyDown(unsigned int wParam, long lParam);
  virtual long onMouseWheel(unsigned int wParam, long lParam);
  virtual long onRButtonDblClk(unsigned int wParam, long lParam);
  virtual long onRButtonDown(unsigned int wParam, long lParam);
  virtual long onLButtonDblClk(unsigned int wParam, long lParam);
  ///@}
  /// WM_COMMAND.
  virtual long onCommond(unsigned int wParam, long lParam);
  /// Calls the handler of `message` (WM_KEYDOWN, WM_COMMAND, WM_MOUSEMOVE,
  /// WM_[LR]BUTTONDOWN/UP/DBLCLK, WM_MOUSEWHEEL) and returns its result; any
  /// other message, key-up and the middle button included, gives 0 and calls
  /// nothing.
  virtual long _OnMessage(unsigned int message, unsigned int wParam, long lParam);

protected:
  std::string m_uiText;  ///< a free text of the subclass (its label); empty at first
  HWND m_hWnd;           ///< the view window the component was made for
};

}  // namespace KRO
