// A plug-in that forgets to take back what it handed to the library. Its
// "dllStartPlugin" gives the active view a UI component and, through its own
// input factory, an input controller, registers a function plugin and makes
// it the view's active plugin (also saved on the view's edit-state stack),
// and registers a thread object; its shutdown and stop entries take nothing
// back. Every entry posts on the bus first, as TestPlugin.cpp does (see
// EntryScript.h), so that a test can act inside it. Every object answers the
// messages it gets, so that a call after the library is gone would run
// unmapped code. Built once per tag: KRO_LEFTOVER_OWN_MODULE_STATE
// registers a thread object of the framework's own class under a module
// state of the plug-in's own, instead of one of its class under the module
// state current at start; KRO_LEFTOVER_TIDY takes everything
// back, as a plug-in should: what the views hold in "dllShutdownPlugin",
// the rest in "dllStopPlugin".
#include <KROPluginBase7.h>

#include <string>

#include "EntryScript.h"

namespace {

void post(const char* entry) {
  KROTest::EntryCall call{KRO_TEST_PLUGIN_TAG, entry, KROTest::EntryCall::kNothing};
  TOVRAL_KRO_KERNEL::CMessageOper::PostMessageA(TOVRAL_KRO_KERNEL::LISTENER_BROADCAST, KROTest::kEntryMessage,
                                                reinterpret_cast<WPARAM>(&call), 0);
}

class LeftoverUI : public KRO::CUIBase {
public:
  explicit LeftoverUI(HWND hWnd) : CUIBase(hWnd) { setClassName("LeftoverUI"); }
  long onLButtonDown(unsigned int, long) override { return 1; }
};

class LeftoverInput : public KRO::CInputBase {
public:
  LeftoverInput() : CInputBase("LeftoverInput") {}
  long onMouseMove(unsigned int, long) override { return 1; }
};

class LeftoverFactory : public KRO::InputFactory {
public:
  LeftoverFactory() : InputFactory("leftover", "{LEFTOVER-FACTORY}", "LeftoverInput") {}
  KRO::CInputBase* createObject(const std::string&) override { return new LeftoverInput; }
  void destroyObject(KRO::CInputBase* object) override { delete object; }
};

class LeftoverTool : public KRO::FunctionPluginBase {
public:
  LeftoverTool() {
    setClassName("LeftoverTool");
    setHandle("leftover-tool");
  }
  void registerFunctions() override { getRootItem()->appendItem(KRO::FIT_ITEM, "pick"); }
  void executeFunction(const std::string&, unsigned, long) override {}
  int defaultWndProc(KRO::KRO_WORK_CONTEXT*, unsigned int, unsigned int, long) override { return 1; }
  long onMouseMove(KRO::KRO_WORK_CONTEXT*, unsigned int, long) override { return 1; }
};

class LeftoverThread : public CWinThread {
public:
  BOOL PreTranslateMessage(MSG*) override { return FALSE; }
};

#ifdef KRO_LEFTOVER_OWN_MODULE_STATE
AFX_MODULE_STATE ownModuleState;
#endif

HWND view = nullptr;
LeftoverUI* ui = nullptr;
LeftoverFactory* factory = nullptr;
LeftoverTool* tool = nullptr;
CWinThread* thread = nullptr;

}  // namespace

KRO_PLUGIN_EXPORT void dllStartPlugin() {
  post("start");
  KRO::WindowMsgDispatcher& dispatcher = KRO::WindowMsgDispatcher::getSingleton();
  view = dispatcher.getActiveWnd();
  ui = new LeftoverUI(view);
  factory = new LeftoverFactory;
  dispatcher.ActiveInputCls(view, "LeftoverInput");
  tool = new LeftoverTool;
  KRO::FunctionPluginManager::getSingleton().addFunctionPlugin(tool);
  KRO::FunctionPluginManager::getSingleton().executePluginFunc(tool, 0, 0, 0);
  dispatcher.getSubFrame(view)->pushEditState();
#ifdef KRO_LEFTOVER_OWN_MODULE_STATE
  AFX_MODULE_STATE* moduleState = &ownModuleState;
  thread = new CWinThread;
#else
  AFX_MODULE_STATE* moduleState = AfxGetModuleState();
  thread = new LeftoverThread;
#endif
  KRO::SubDLLThreadManager::getSingleton().addSubDLLThreadForMsg(thread, moduleState);
}

KRO_PLUGIN_EXPORT void dllShutdownPlugin() {
  post("shutdown");
#ifdef KRO_LEFTOVER_TIDY
  KRO::WindowMsgDispatcher::getSingleton().RemoveInputBase(view, "LeftoverInput");
  KRO::FunctionPluginManager::getSingleton().removeFunctionPlugin(tool);
#endif
}

KRO_PLUGIN_EXPORT void dllStopPlugin() {
  post("stop");
#ifdef KRO_LEFTOVER_TIDY
  delete ui;  // leaves its view by itself
  delete tool;
  delete factory;
  KRO::SubDLLThreadManager::getSingleton().removeSubDLLThreadForMsg(thread);
  delete thread;
#endif
}
