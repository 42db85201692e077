#pragma once

/// \file
/// SubDLLThreadManager: the user-interface threads of plug-in libraries and the
/// messages they see first.

#include <map>

#include "KROExport.h"
#include "KROWin32.h"
#include "YAVSingleton.h"

class AFX_MODULE_STATE;
class CWinThread;

namespace KRO {
class SubDLLThreadManager;
namespace detail {
struct PluginHoldings;
}
}  // namespace KRO

// The instance pointer of the singleton, defined and exported by the
// library; the reference leaves it to YAV::Singleton, whose header it
// does not cover.
/// \cond
template <>
KRO_EXPORT KRO::SubDLLThreadManager* YAV::Singleton<KRO::SubDLLThreadManager>::ms_Singleton;
/// \endcond

namespace KRO {

/// Offers each message of the host's loop to the user-interface thread
/// objects of sub-libraries (plug-in libraries), each under its own module
/// state. The host creates the one instance and destroys it; sub-libraries
/// register their thread objects and the host calls onPreTranslateMessage()
/// before it dispatches a message. Neither the thread objects nor the module
/// states are owned: both must stay valid while registered, so a sub-library
/// unregisters a thread object before it deletes it. One still registered
/// when PluginManager unloads its library (its class's code or its module
/// state is the library's) is taken out with a warning, not called. GUI
/// thread only.
class KRO_EXPORT SubDLLThreadManager : public YAV::Singleton<SubDLLThreadManager> {
public:
  /// Becomes the instance, with no thread object registered.
  SubDLLThreadManager();
  /// Frees every record and clears the instance.
  ~SubDLLThreadManager();

  SubDLLThreadManager(const SubDLLThreadManager&) = delete;  // one table per process
  SubDLLThreadManager& operator=(const SubDLLThreadManager&) = delete;

  /// Registers `thread` to be called under `moduleState`. 1 when registered;
  /// 0 when either is null or `thread` is registered already (its first
  /// module state stays).
  int addSubDLLThreadForMsg(CWinThread* thread, AFX_MODULE_STATE* moduleState);
  /// 1 when `thread` was registered and is no longer; 0 for null or an
  /// unregistered one.
  int removeSubDLLThreadForMsg(CWinThread* thread);
  /// Unregisters every thread object.
  void deleteAllSubDLLMaps();

  /// Offers `msg` to each registered thread object's PreTranslateMessage in
  /// ascending order of the objects' addresses, each under its module state,
  /// which is restored after each call however it ends. Returns 1 as soon as
  /// one returns exactly 1 (the rest are not asked), else 0; 0 for a null
  /// message. A framework exception (CException*) from a thread object is
  /// written to the host's log ("PreTranslateMessage of thread object
  /// <address> threw a framework exception"), released, and counts as 0; any
  /// other exception passes to the caller. A
  /// thread object may register or unregister thread objects, itself
  /// included, while it is called: the walk goes on with the next address
  /// above it.
  int onPreTranslateMessage(MSG* msg);

private:
  struct ThreadRecord {
    AFX_MODULE_STATE* moduleState;  // not owned
    CWinThread* thread;             // not owned; the key again
  };

  std::map<CWinThread*, ThreadRecord> m_threadMap;

  friend struct detail::PluginHoldings;  // what a library being unloaded leaves behind
};

}  // namespace KRO
