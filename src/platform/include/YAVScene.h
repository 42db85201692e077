#pragma once

#include <string>
#include <vector>

#include "KROPlatformExport.h"
#include "KROWin32.h"
#include "YAVMath.h"
#include "YAVSingleton.h"

namespace YAV {

class Root;
class Viewport;

template <>
KROPLATFORM_API Root* Singleton<Root>::ms_Singleton;

/// Told when the root starts and ends a frame.
class KROPLATFORM_API FrameListener {
public:
  virtual ~FrameListener();
  /// False refuses the frame: the view is not drawn.
  virtual bool frameStarted();
  virtual bool frameEnded();
};

/// The engine's root object, created by the host (tests: by their fixture).
class KROPLATFORM_API Root : public Singleton<Root> {
public:
  Root();
  ~Root();

  Root(const Root&) = delete;  // the one instance of the engine
  Root& operator=(const Root&) = delete;

  static Root& getSingleton();
  static Root* getSingletonPtr();

  /// Registers `listener` (not owned); a second registration has no effect.
  void addFrameListener(FrameListener* listener);
  void removeFrameListener(FrameListener* listener);
  /// Calls frameStarted() of every listener; false if any returned false.
  bool _fireFrameStarted();
  /// Calls frameEnded() of every listener; false if any returned false.
  bool _fireFrameEnded();

private:
  std::vector<FrameListener*> m_frameListeners;
};

/// A scene; the framework only hands it on.
class KROPLATFORM_API SceneManager {
public:
  explicit SceneManager(const std::string& name);
  virtual ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  const std::string& getName() const { return m_name; }

private:
  std::string m_name;
};

/// A camera of a scene.
class KROPLATFORM_API Camera {
public:
  Camera(const std::string& name, SceneManager* sceneManager);
  virtual ~Camera();
  Camera(const Camera&) = delete;  // viewports point at their camera
  Camera& operator=(const Camera&) = delete;

  const std::string& getName() const { return m_name; }
  SceneManager* getSceneManager() const { return m_sceneManager; }
  /// Turns the camera about its up axis by `angle`.
  void yaw(const Radian& angle);
  /// The sum of every yaw so far, and how many yaw calls there were.
  Radian getYaw() const { return m_yaw; }
  unsigned getYawCount() const { return m_yawCount; }
  /// Width divided by height of what the camera shows.
  virtual void setViewAspect(float ratio);
  float getViewAspect() const { return m_aspect; }
  /// The viewport created last for this camera, or null.
  Viewport* lastViewport() const { return m_lastViewport; }
  /// Called by Viewport: `viewport` now shows this camera, or with null, the
  /// last viewport went away.
  void _notifyViewport(Viewport* viewport) { m_lastViewport = viewport; }

private:
  std::string m_name;
  SceneManager* m_sceneManager;
  Radian m_yaw;
  unsigned m_yawCount = 0;
  float m_aspect = 4.0f / 3.0f;
  Viewport* m_lastViewport = nullptr;
};

/// Something that can be rendered into. The base renders nothing and has no
/// size; tests derive from it to observe the framework.
class KROPLATFORM_API RenderTarget {
public:
  RenderTarget();
  virtual ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  virtual unsigned targetWidth() const;
  virtual unsigned targetHeight() const;
  /// Afterwards targetWidth() and targetHeight() give the window's client size.
  virtual void notifyWindowResized();
  /// Renders the target once.
  virtual void redraw();
  /// The window rendered into, or null.
  virtual HWND nativeWindow() const;
};

/// A render target that draws into a window.
class KROPLATFORM_API RenderWindow : public RenderTarget {
public:
  explicit RenderWindow(HWND hWnd);

  unsigned targetWidth() const override { return m_width; }
  unsigned targetHeight() const override { return m_height; }
  /// Reads the client size of the window (GetClientRect).
  void notifyWindowResized() override;
  /// Counts one frame.
  void redraw() override;
  HWND nativeWindow() const override { return m_hWnd; }
  unsigned long getFrameCount() const { return m_frameCount; }

private:
  HWND m_hWnd;
  unsigned m_width = 0;
  unsigned m_height = 0;
  unsigned long m_frameCount = 0;
};

/// A region of a render target that shows one camera. Constructing it makes
/// it the camera's lastViewport().
class KROPLATFORM_API Viewport {
public:
  Viewport(Camera* camera, RenderTarget* target);
  virtual ~Viewport();
  Viewport(const Viewport&) = delete;
  Viewport& operator=(const Viewport&) = delete;

  Camera* getCamera() const { return m_camera; }
  RenderTarget* getTarget() const { return m_target; }

private:
  Camera* m_camera;
  RenderTarget* m_target;
};

}  // namespace YAV
