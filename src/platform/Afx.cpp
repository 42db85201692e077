#include "Afx.h"

namespace {

AFX_MODULE_STATE& processState() {
  static AFX_MODULE_STATE state(GetModuleHandleA(nullptr));
  return state;
}

// Per thread, as in the framework: a switch on one thread leaves the others alone.
thread_local AFX_MODULE_STATE* t_current = nullptr;

// Constant-initialised: a thread object destroyed before any constructor of
// this module ran, or after, finds it.
KROPlatform::ThreadObjectGone g_threadGone = nullptr;

}  // namespace

AFX_MODULE_STATE::AFX_MODULE_STATE(HINSTANCE module, CWinApp* app)
    : m_pCurrentWinApp(app),
      m_hCurrentInstanceHandle(module),
      m_hCurrentResourceHandle(module),
      m_lpszCurrentAppName(app != nullptr ? app->m_pszAppName : nullptr) {}

AFX_MODULE_STATE* AfxGetModuleState() { return t_current != nullptr ? t_current : &processState(); }

AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state) {
  AFX_MODULE_STATE* previous = AfxGetModuleState();
  t_current = state;
  return previous;
}

HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

void AfxSetResourceHandle(HINSTANCE resource) { AfxGetModuleState()->m_hCurrentResourceHandle = resource; }

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : m_previous(AfxSetModuleState(state)) {}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { AfxSetModuleState(m_previous); }

CObject::CObject() = default;

CObject::~CObject() = default;

CException::CException(BOOL autoDelete) : m_bAutoDelete(autoDelete) {}

CException::~CException() = default;

void CException::Delete() {
  if (m_bAutoDelete) delete this;
}

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
  if (KROPlatform::ThreadObjectGone observer = g_threadGone) observer(this);
}

KROPlatform::ThreadObjectGone KROPlatform::setThreadObjectGone(ThreadObjectGone observer) {
  const ThreadObjectGone previous = g_threadGone;
  g_threadGone = observer;
  return previous;
}

BOOL CWinThread::PreTranslateMessage(MSG*) { return FALSE; }

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(nullptr), m_appName(appName != nullptr ? appName : "") {
  if (appName != nullptr) m_pszAppName = m_appName.c_str();
}

CWinApp::~CWinApp() = default;
