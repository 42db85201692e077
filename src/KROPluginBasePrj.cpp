// The library's static objects. They live in this one file because their
// order is part of the start-up contract: within a translation unit they are
// built in the order written here and destroyed in the reverse order.
#include "KROPluginBasePrj.h"

#include "Afx.h"
#include "KROMessages.h"
#include "view/WindowRegistry.h"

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

// Sub-frames still registered when the library is unloaded are not deleted:
// the UI components and controllers they own come from plug-in libraries
// that are gone by then.
KRO::detail::WindowRegistry viewWindows;
KRO::detail::WindowRegistry chainedViewWindows;

}  // namespace

namespace KRO::detail {

WindowRegistry& windowRegistry() { return viewWindows; }
WindowRegistry& chainedWindows() { return chainedViewWindows; }

}  // namespace KRO::detail

namespace {

AFX_MODULE_STATE libraryState(libraryModule(), &theApp);

}  // namespace

namespace KRO::detail {

AFX_MODULE_STATE* libraryModuleState() { return &libraryState; }

}  // namespace KRO::detail
