#include "SubDLLThreadManager.h"

#include <cstdio>
#include <string>

#include "Afx.h"
#include "core/GuiThread.h"
#include "core/PluginCall.h"
#include "core/PluginHoldings.h"

namespace KRO {
namespace {

// Thread objects have no name of their own: the report gives the object's
// address, built only for a report.
std::string describeThread(const void* thread) {
  char text[64];
  std::snprintf(text, sizeof text, "PreTranslateMessage of thread object %p", thread);
  return text;
}

// A thread object that its library deletes while it is registered leaves
// the table as it dies, so that neither the next message nor the sweep
// before its library is unloaded reads it.
void threadObjectGone(CWinThread* thread) noexcept {
  if (SubDLLThreadManager* threads = SubDLLThreadManager::getSingletonPtr()) threads->removeSubDLLThreadForMsg(thread);
}

}  // namespace

SubDLLThreadManager::SubDLLThreadManager() { KROPlatform::setThreadObjectGone(&threadObjectGone); }

// The observer lives in this library: it is taken back with the instance,
// unless another manager has become the instance meanwhile.
SubDLLThreadManager::~SubDLLThreadManager() {
  if (getSingletonPtr() == this) KROPlatform::setThreadObjectGone(nullptr);
  deleteAllSubDLLMaps();
}

int SubDLLThreadManager::addSubDLLThreadForMsg(CWinThread* thread, AFX_MODULE_STATE* moduleState) {
  detail::onGuiThread("SubDLLThreadManager::addSubDLLThreadForMsg");
  if (thread == nullptr || moduleState == nullptr) return 0;
  return m_threadMap.emplace(thread, ThreadRecord{moduleState, thread}).second ? 1 : 0;
}

int SubDLLThreadManager::removeSubDLLThreadForMsg(CWinThread* thread) {
  detail::onGuiThread("SubDLLThreadManager::removeSubDLLThreadForMsg");
  if (thread == nullptr) return 0;
  return m_threadMap.erase(thread) != 0 ? 1 : 0;
}

void SubDLLThreadManager::deleteAllSubDLLMaps() { m_threadMap.clear(); }

int SubDLLThreadManager::onPreTranslateMessage(MSG* msg) {
  if (msg == nullptr) return 0;
  // The next record is found by address after each call, in the table as it
  // is then: the thread object called may change the table.
  for (auto it = m_threadMap.begin(); it != m_threadMap.end();) {
    const SubDLLThreadManager::ThreadRecord record = it->second;
    BOOL handled = FALSE;
    {
      AFX_MANAGE_STATE(record.moduleState);
      // A framework exception counts as not handled; any other passes on.
      handled = detail::callPlugin<detail::Stop::FrameworkExceptions>(
          detail::CodeCallee(detail::Running::codeOf(record.thread), &describeThread, record.thread), BOOL{FALSE},
          [&record, msg] { return record.thread->PreTranslateMessage(msg); });
    }
    if (handled == 1) return 1;
    it = m_threadMap.upper_bound(record.thread);
  }
  return 0;
}

// A thread object goes with its module state too: it would be called under
// a state that its library's unload destroys. The addresses are compared
// first, so that the thread object itself is read only when they tell
// nothing.
void detail::PluginHoldings::sweepThreads(SubDLLThreadManager& threads, Sweep& sweep) {
  auto& table = threads.m_threadMap;
  for (auto it = table.begin(); it != table.end();) {
    const SubDLLThreadManager::ThreadRecord record = it->second;
    if (!sweep.staticOf(record.moduleState) && !sweep.staticOf(record.thread) && !sweep.codeIn(record.thread)) {
      ++it;
      continue;
    }
    sweep.note(record.thread, nullptr, "thread object", "at " + addressText(record.thread),
               "the thread manager (module state " + addressText(record.moduleState) + ")");
    it = table.erase(it);
  }
}

}  // namespace KRO
