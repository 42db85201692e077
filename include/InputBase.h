#pragma once

/// \file
/// CInputBase: the base of input controllers, which turn a view's mouse and
/// keys into camera moves.

#include <string>

#include "KROExport.h"
#include "KROWin32.h"
#include "Object.h"
#include "YAVMath.h"

namespace YAV {
class Camera;
class SceneManager;
}  // namespace YAV

namespace KRO {

// getDescription() below hides Object's virtual getDescription() const on
// purpose (see there); compilers that warn about hidden virtuals are told so.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
#endif

/// Base of the input controllers that plug-in libraries supply: objects that
/// turn the keyboard and mouse messages of one 3D view window into camera
/// navigation. A view's sub-frame hands the controller its window, scene
/// manager and camera (setParam), makes it active (onActive) or inactive
/// (onDisActive), passes it every window message that no UI component
/// consumed (_OnMessage), and deletes it through the virtual destructor.
///
/// The controller owns none of the window, scene manager and camera. The
/// class keeps the order of its virtual operations fixed, since plug-ins are
/// compiled against it: Object's three, then every virtual operation in the
/// order declared here. All of them may be overridden; in this class the
/// handlers return 0, the navigation operations do nothing and the getters
/// give 0. Nothing here reports an error or switches the module state.
///
/// Slots (destructor 0, Object's getClassName, getGUID, getDescription 1-3):
/// onKeyDown 4 ... onRButtonUp 16 as declared, onActive 17, onDisActive 18,
/// onSetup 19, setParam 20, reset 21, FlyTo 22, showConfigureDialog 23,
/// setBoundingBox 24, onZoom 25, setAutoMode 26, JumpTo 27, setAzimuth 28,
/// getAzimuth 29, setElevation 30, getElevation 31, getInputCenterInfo 32,
/// notify 33, onSize 34, _OnMessage 35, jump 36, setPosition 37, onMove2D 38,
/// setInputCenterInfo 39.
class KRO_EXPORT CInputBase : public Object {
public:
  /// A controller of the class `className`, registered with Object's naming
  /// constructor: the key under which a sub-frame holds it, and the class
  /// name of the factory that makes it. No window, scene manager or camera;
  /// empty type and description; the null bounding box. Width and height are
  /// 0 until the first WM_SIZE reaches the controller (there is no target
  /// window yet whose size could be read).
  explicit CInputBase(const std::string& className);
  /// Member-wise, Object's fields included.
  CInputBase(const CInputBase& other);
  /// Member-wise, Object's fields included; returns this controller.
  CInputBase& operator=(const CInputBase& other);
  /// Releases nothing but its own texts: the window, scene manager and camera
  /// are not the controller's.
  ~CInputBase() override;

  ///@{
  /// Window-message handlers, called by _OnMessage(): wParam and lParam as
  /// the window received them. 0 in this class; _OnMessage() discards the
  /// result.
  virtual long onKeyDown(unsigned int wParam, long lParam);
  virtual long onKeyUp(unsigned int wParam, long lParam);
  virtual long onLButtonDblClk(unsigned int wParam, long lParam);
  virtual long onLButtonDown(unsigned int wParam, long lParam);
  virtual long onLButtonUp(unsigned int wParam, long lParam);
  virtual long onMButtonDblClk(unsigned int wParam, long lParam);
  virtual long onMButtonDown(unsigned int wParam, long lParam);
  virtual long onMButtonUp(unsigned int wParam, long lParam);
  virtual long onMouseMove(unsigned int wParam, long lParam);
  virtual long onMouseWheel(unsigned int wParam, long lParam);
  virtual long onRButtonDblClk(unsigned int wParam, long lParam);
  virtual long onRButtonDown(unsigned int wParam, long lParam);
  virtual long onRButtonUp(unsigned int wParam, long lParam);
  ///@}
  /// The controller became the sub-frame's active one.
  virtual void onActive();
  /// The controller is about to stop being the active one.
  virtual void onDisActive();
  /// For the host, to let the controller prepare itself; the library never
  /// calls it. Nothing in this class.
  virtual void onSetup();
  /// Stores the view window, its scene manager and camera (none owned).
  virtual void setParam(HWND hWnd, YAV::SceneManager* sceneManager, YAV::Camera* camera);
  /// For the host, to bring the camera back to the controller's start; the
  /// library never calls it. Nothing in this class.
  virtual void reset();
  /// The navigation operations from here on are the host's to call and the
  /// subclass's to give a meaning (the library calls none of them); the
  /// parameter names say what they are meant for. In this class they do
  /// nothing, and the getters give 0.
  virtual void FlyTo(YAV::Vector3& target, unsigned long time);
  /// For the host, to show the controller's settings; nothing in this class.
  virtual void showConfigureDialog();
  /// Copies `box` as the extent of the scene.
  virtual void setBoundingBox(const YAV::AxisAlignedBox& box);
  /// Zooms by `delta` steps (a wheel's sign: positive nearer); nothing here.
  virtual void onZoom(int delta);
  /// Switches the controller's own motion on or off; nothing here.
  virtual void setAutoMode(bool automatic);
  /// Moves the camera to `target` at once, or within `time`; nothing here.
  virtual void JumpTo(YAV::Vector3& target, unsigned long time);
  /// Turns the camera to the heading `azimuth`; nothing here.
  virtual void setAzimuth(const YAV::Radian& azimuth);
  /// 0 in this class, whatever setAzimuth received.
  virtual YAV::Radian getAzimuth();
  /// Tilts the camera to `elevation`; nothing here.
  virtual void setElevation(const YAV::Radian& elevation);
  /// 0 in this class, whatever setElevation received.
  virtual YAV::Radian getElevation();
  /// Fills `center` with the point the controller turns around; leaves it
  /// alone here.
  virtual void getInputCenterInfo(YAV::Vector3& center, float distance);
  /// Tells the controller of two points of the scene (a span the host picked);
  /// nothing here.
  virtual void notify(YAV::Vector3& first, YAV::Vector3& second);
  /// Takes the client width from the low and the height from the high 16
  /// bits of `lParam`, both unsigned (0xFFFF is 65535).
  virtual void onSize(unsigned int wParam, long lParam);
  /// Calls the handler of `message`, passing wParam and lParam on: WM_SIZE
  /// onSize, WM_KEYDOWN/UP onKeyDown/Up, WM_MOUSEMOVE onMouseMove, the
  /// WM_[LRM]BUTTON* messages their on[LRM]Button* handler, WM_MOUSEWHEEL
  /// onMouseWheel; any other message calls nothing. The handler's result is
  /// discarded: always 0.
  virtual long _OnMessage(unsigned int message, unsigned int wParam, long lParam);
  /// Places the camera from six numbers of the subclass's choice; nothing here.
  virtual void jump(double a, double b, double c, double d, double e, double f);
  /// Places the camera from five numbers of the subclass's choice; nothing here.
  virtual void setPosition(double a, double b, double c, double d, double e);
  /// Moves the view by `dx`, `dy` pixels; nothing here.
  virtual void onMove2D(int dx, int dy);
  /// Sets the point the controller turns around and its distance; nothing here.
  virtual void setInputCenterInfo(YAV::Vector3& center, float distance);

  /// The controller's own type and description texts. They hide, and do not
  /// override, Object's: called through an Object they give Object's fields.
  ///@{
  /// The controller's own type and description texts (m_inputType,
  /// m_inputDescription; empty unless the subclass sets them). They hide, and
  /// do not override, Object's: called through an Object they give Object's
  /// fields.
  const std::string& getType();
  const std::string& getDescription();
  ///@}
  /// The scene manager of the last setParam(); null before it.
  YAV::SceneManager* getSceneManager();
  /// The camera of the last setParam(); null before it.
  YAV::Camera* getCamera();
  /// The view window of the last setParam(); null before it.
  HWND getTargetWindowHandle();

  /// Renders the view at once: when the camera shows in a viewport and a
  /// scene engine root exists, starts a frame, and unless a frame listener
  /// refuses it, redraws the viewport's render target once and ends the
  /// frame. Without camera, viewport or root it does nothing.
  void updateTargetWindow();

protected:
  /// x from the low, y from the high 16 bits of `lParam`, both unsigned.
  POINT getPoint(long lParam);

  int m_width;                        ///< the client width of the last WM_SIZE (onSize), else 0
  int m_height;                       ///< the client height of the last WM_SIZE (onSize), else 0
  std::string m_inputType;            ///< getType()
  YAV::AxisAlignedBox m_boundingBox;  ///< the scene's extent from setBoundingBox()
  YAV::SceneManager* m_sceneManager;  ///< getSceneManager()
  YAV::Camera* m_camera;              ///< getCamera()
  HWND m_hTargetWnd;                  ///< getTargetWindowHandle()
  std::string m_inputText;            ///< a free text of the subclass; empty at first
  std::string m_inputDescription;     ///< getDescription()
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace KRO
