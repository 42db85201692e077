#pragma once

/// \file
/// The bases of plugins (PluginBase, FunctionPluginBase) and the work context
/// their handlers get.

#include <string>

#include "FunctionItemManager.h"
#include "KROExport.h"
#include "KROWin32.h"
#include "Object.h"

namespace YAV {
class Camera;
class RenderTarget;
class SceneManager;
class Viewport;
}  // namespace YAV

namespace KRO {

/// What a function plugin's handlers learn about the window a message came
/// from. Its layout is part of the plugin interface: six pointer-sized fields
/// in this order. A field that cannot be obtained is null.
struct KRO_WORK_CONTEXT {
  YAV::Viewport* viewport = nullptr;          ///< the viewport of the window's sub-frame
  HWND hWnd = nullptr;                        ///< the window
  YAV::SceneManager* sceneManager = nullptr;  ///< the scene manager of the viewport's camera
  YAV::Camera* camera = nullptr;              ///< the viewport's camera
  YAV::RenderTarget* renderTarget = nullptr;  ///< the viewport's render target
  LONG_PTR reserved = 0;                      ///< always 0
};

/// Common base of plugins: an Object (identity: the registry finds plugins by
/// handle) that is also a FunctionItemManager (item tree and menu), plus a
/// version text. Abstract: a plugin implements registerFunctions() and
/// executeFunction(). Deleting a plugin through an Object* or a
/// FunctionItemManager* destroys all of it.
class KRO_EXPORT PluginBase : public Object, public FunctionItemManager {
public:
  /// Default Object, empty item tree, no menu, empty version.
  PluginBase();
  /// Releases the version, then the item tree and the menu, then the Object part.
  ~PluginBase() override;

  PluginBase(const PluginBase&) = delete;  // owns its item tree and its menu
  PluginBase& operator=(const PluginBase&) = delete;

  /// The version text; empty unless the derived plugin assigns m_version.
  const std::string& getVersion();

protected:
  std::string m_version;  ///< getVersion(); the derived plugin's to fill
};

/// Base of function plugins. While a plugin is the active function plugin of
/// a view, each message of the view that no UI component consumed reaches
/// the handler for that message, or defaultWndProc(). A handler's result 1
/// lets the message go on to the view's own window procedure; any other value
/// finishes it there. Every default returns 1, so a plugin that overrides
/// nothing lets every message through. Abstract, like PluginBase.
class KRO_EXPORT FunctionPluginBase : public PluginBase {
public:
  /// A PluginBase; registered nowhere until the host adds it
  /// (FunctionPluginManager::addFunctionPlugin()).
  FunctionPluginBase();
  /// Leaves every entry of FunctionPluginManager that holds this plugin and
  /// every registered view, as removeFunctionPlugin() withdraws a plugin,
  /// calling nothing: nothing points at a plugin that is gone.
  ~FunctionPluginBase() override;

  /// WM_LBUTTONDOWN. Each handler gets the view's work context, the message's
  /// wParam and lParam. Default: 1.
  virtual long onLButtonDown(KRO_WORK_CONTEXT* context, unsigned int wParam, long lParam);
  /// WM_LBUTTONUP.
  virtual long onLButtonUp(KRO_WORK_CONTEXT* context, unsigned int wParam, long lParam);
  /// WM_RBUTTONUP.
  virtual long onRButtonUp(KRO_WORK_CONTEXT* context, unsigned int wParam, long lParam);
  /// WM_MOUSEMOVE.
  virtual long onMouseMove(KRO_WORK_CONTEXT* context, unsigned int wParam, long lParam);
  /// WM_KEYDOWN.
  virtual long onKeyDown(KRO_WORK_CONTEXT* context, unsigned int wParam, long lParam);
  /// WM_KEYUP.
  virtual long onKeyUp(KRO_WORK_CONTEXT* context, unsigned int wParam, long lParam);
  /// WM_MOUSEWHEEL.
  virtual long onMouseWheel(KRO_WORK_CONTEXT* context, unsigned int wParam, long lParam);
  /// WM_RBUTTONDBLCLK.
  virtual long onRButtonDblClk(KRO_WORK_CONTEXT* context, unsigned int wParam, long lParam);
  /// WM_RBUTTONDOWN.
  virtual long onRButtonDown(KRO_WORK_CONTEXT* context, unsigned int wParam, long lParam);
  /// WM_LBUTTONDBLCLK.
  virtual long onLButtonDblClk(KRO_WORK_CONTEXT* context, unsigned int wParam, long lParam);
  /// WM_COMMAND.
  virtual long onCommond(KRO_WORK_CONTEXT* context, unsigned int wParam, long lParam);
  /// The plugin becomes the active function plugin of a view; `viewport` is
  /// the view's YAV::Viewport* passed as a long. Result unused; default 1.
  virtual int begin(long viewport);
  /// The plugin stops being the active plugin of a view because another one
  /// is activated; the argument is 1. Result unused; default 1.
  virtual int end(long reason);
  /// Every message without a handler above, with its number. Default: 1.
  virtual int defaultWndProc(KRO_WORK_CONTEXT* context, unsigned int message, unsigned int wParam, long lParam);
  ///@{
  /// Drawing hooks for the host (the scene, and the 2D overlay above it); the
  /// library never calls them. Default: nothing.
  virtual void renderGraph(KRO_WORK_CONTEXT* context);
  virtual void renderGraph2D(KRO_WORK_CONTEXT* context);
  ///@}
  /// A setup hook for the host; the library never calls it. Default: nothing.
  virtual void setup();
};

}  // namespace KRO
