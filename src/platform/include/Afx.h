#pragma once

#include <string>

#include "KROPlatformExport.h"
#include "KROWin32.h"

// The part of the application framework that the library and its plug-ins
// use: module states and their scoped switch, the root object, the framework
// exception, user-interface thread objects and the application class. Global
// namespace, as in the framework itself. GUI thread only, like the framework.

class CWinApp;

/// Which module's resources and application object are current. Each module
/// (the program, the framework library, a plug-in library) that needs its own
/// resources found keeps one, usually as a static object, and switches to it
/// with AFX_MANAGE_STATE for the duration of a call.
class KROPLATFORM_API AFX_MODULE_STATE {
public:
  /// A state for `module`, whose resources it makes current (both handles),
  /// with `app` as the application object (not owned; may be null) and that
  /// object's name as the application name. A default state names no module.
  explicit AFX_MODULE_STATE(HINSTANCE module = nullptr, CWinApp* app = nullptr);

  AFX_MODULE_STATE(const AFX_MODULE_STATE&) = delete;  // callers keep its address
  AFX_MODULE_STATE& operator=(const AFX_MODULE_STATE&) = delete;

  CWinApp* m_pCurrentWinApp;
  HINSTANCE m_hCurrentInstanceHandle;
  /// The module in which AfxGetResourceHandle() tells callers to look up
  /// resources (LoadMenuA and the like); AfxSetResourceHandle() changes it.
  HINSTANCE m_hCurrentResourceHandle;
  LPCSTR m_lpszCurrentAppName;
};

/// The current module state of the calling thread. Until a thread switches, it
/// is the process's own state, whose module is the program
/// (GetModuleHandleA(nullptr)) and which has no application object. Never null.
KROPLATFORM_API AFX_MODULE_STATE* AfxGetModuleState();

/// Makes `state` current for the calling thread and returns the state that was
/// current; null makes the process's own state current. The caller must switch
/// back before `state` is destroyed; AFX_MANAGE_STATE does that for it.
KROPLATFORM_API AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state);

/// The current state's resource module and instance handle, and its application object (may be null).
KROPLATFORM_API HINSTANCE AfxGetResourceHandle();
KROPLATFORM_API HINSTANCE AfxGetInstanceHandle();
KROPLATFORM_API CWinApp* AfxGetApp();
/// Sets the resource module of the current state.
KROPLATFORM_API void AfxSetResourceHandle(HINSTANCE resource);

/// Makes a module state current for the lifetime of the guard and restores the
/// one it replaced when the guard goes, however the scope is left (an
/// exception included). Guards nest.
class KROPLATFORM_API AFX_MAINTAIN_STATE2 {
public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
  ~AFX_MAINTAIN_STATE2();

  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;  // restores exactly once
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

private:
  AFX_MODULE_STATE* m_previous;
};

/// Switches to the module state `p` until the end of the enclosing scope. At
/// most one per scope, as in the framework.
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p)

/// Root of the framework's classes.
class KROPLATFORM_API CObject {
public:
  CObject();
  virtual ~CObject();

  CObject(const CObject&) = delete;  // framework objects are not copied
  CObject& operator=(const CObject&) = delete;
};

/// The framework's exception, thrown by pointer (`throw new CException`) and
/// released by whoever catches it with Delete(), never with delete.
class KROPLATFORM_API CException : public CObject {
public:
  /// With `autoDelete` true (the usual case) Delete() frees the object; false
  /// is for an exception object that lives elsewhere (static or on the stack).
  explicit CException(BOOL autoDelete = TRUE);
  ~CException() override;

  /// Frees the exception if it was created to be deleted; otherwise nothing.
  void Delete();

private:
  BOOL m_bAutoDelete;
};

/// A user-interface thread object of a module.
class KROPLATFORM_API CWinThread : public CObject {
public:
  CWinThread();
  ~CWinThread() override;

  /// Offered a message before the message loop dispatches it; TRUE when the
  /// object handled it. Default: FALSE.
  virtual BOOL PreTranslateMessage(MSG* msg);
};

namespace KROPlatform {

/// Told of each thread object as its destructor runs (CWinApp included), so
/// that a table that keeps thread objects' addresses forgets the one that
/// dies. Must not throw; runs on the thread that destroys the object.
using ThreadObjectGone = void (*)(CWinThread* thread) noexcept;
/// Makes `observer` the one that is told (null: none); returns the one told
/// so far.
KROPLATFORM_API ThreadObjectGone setThreadObjectGone(ThreadObjectGone observer);

}  // namespace KROPlatform

/// A module's application object. It does not register itself anywhere: a
/// module passes it to its AFX_MODULE_STATE.
class KROPLATFORM_API CWinApp : public CWinThread {
public:
  /// `appName` is copied; null leaves the name null.
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;

  /// The application name, or null.
  LPCSTR m_pszAppName;

private:
  std::string m_appName;
};
