// Every static object of the library (src/core/State.h, src/view/ViewState.h
// and src/components/ComponentState.h declare them).
// Within a translation unit objects are built in the order written and
// destroyed in the reverse order, and that order, given in State.h, is part
// of the start-up contract: this file is where it is kept.
#include "Afx.h"
#include "FunctionItemManager.h"
#include "FunctionPluginManager.h"
#include "InputFactory.h"
#include "KROMessages.h"
#include "SubDLLThreadManager.h"
#include "WindowMsgDispatcher.h"
#include "components/ComponentState.h"
#include "core/GuiThread.h"
#include "core/State.h"
#include "view/ViewState.h"

// The instance pointers of the four singletons and the item limit of the
// function item managers are exported data members whose names and types
// the binary interface fixes, so they cannot become members of State; they
// are constant-initialised and defined here all the same.
template <>
KRO::FunctionPluginManager* YAV::Singleton<KRO::FunctionPluginManager>::ms_Singleton = nullptr;
template <>
KRO::InputCreator* YAV::Singleton<KRO::InputCreator>::ms_Singleton = nullptr;
template <>
KRO::WindowMsgDispatcher* YAV::Singleton<KRO::WindowMsgDispatcher>::ms_Singleton = nullptr;
template <>
KRO::SubDLLThreadManager* YAV::Singleton<KRO::SubDLLThreadManager>::ms_Singleton = nullptr;

unsigned KRO::FunctionItemManager::mNumMaxItems = 100;

namespace KRO::detail {

State State::instance{/*innermostWatch=*/nullptr, /*abandoned=*/nullptr};
ViewState ViewState::instance{RegistryState{}, RoadState{}};
ComponentState ComponentState::instance{/*generatedNames=*/0};
ThreadState ThreadState::instance{};

}  // namespace KRO::detail

namespace {

// The library's application object: the framework wants one per module. It
// has no name and does no start-up or shut-down work of its own.
class CKROPluginBasePrjApp : public CWinApp {
public:
  CKROPluginBasePrjApp() = default;
};

// The module this file is linked into, found from an address inside it.
HINSTANCE libraryModule() {
  static const char anchor = 0;
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, &anchor,
                     &module);
  return module;
}

}  // namespace

// ---- The objects with constructors, in their start-up order

namespace KRO {

const std::string MSG_FUNCTION_PLUGIN_ADDED = "{E1680B54-F9A6-4bd1-A468-7254C9A7F569}";

}  // namespace KRO

namespace {

CKROPluginBasePrjApp theApp;

}  // namespace

namespace KRO {

const std::string MSG_PLUGINS_LOADING = "{8B5169BE-1096-4b1b-8521-8F6D3DB375B7}";
const std::string MSG_PLUGIN_LOADED = "{5755AA9E-0011-4638-8893-F166D1CFF770}";

}  // namespace KRO

namespace {

// The rest belongs to the library alone: one struct, its members built in
// the order declared.
struct OrderedState {
  KRO::detail::WindowMap windows;
  KRO::detail::WindowMap chainedWindows;
  AFX_MODULE_STATE moduleState{libraryModule(), &theApp};
  KRO::detail::GeneratedName generatedName;
};

OrderedState ordered;

}  // namespace

namespace KRO::detail {

WindowMap& windowRegistry() { return ordered.windows; }

WindowMap& chainedWindows() { return ordered.chainedWindows; }

AFX_MODULE_STATE* libraryModuleState() { return &ordered.moduleState; }

GeneratedName& generatedName() { return ordered.generatedName; }

}  // namespace KRO::detail
