#include "PluginBase.h"

#include "core/PluginHoldings.h"

namespace KRO {

PluginBase::PluginBase() = default;

PluginBase::~PluginBase() = default;

const std::string& PluginBase::getVersion() { return m_version; }

FunctionPluginBase::FunctionPluginBase() = default;

// A plugin that goes leaves nothing pointing at it: not the registry, which
// its handle would still find, nor a view, whose next message would call it.
FunctionPluginBase::~FunctionPluginBase() { detail::PluginHoldings::forget(*this); }

long FunctionPluginBase::onLButtonDown(KRO_WORK_CONTEXT*, unsigned int, long) { return 1; }

long FunctionPluginBase::onLButtonUp(KRO_WORK_CONTEXT*, unsigned int, long) { return 1; }

long FunctionPluginBase::onRButtonUp(KRO_WORK_CONTEXT*, unsigned int, long) { return 1; }

long FunctionPluginBase::onMouseMove(KRO_WORK_CONTEXT*, unsigned int, long) { return 1; }

long FunctionPluginBase::onKeyDown(KRO_WORK_CONTEXT*, unsigned int, long) { return 1; }

long FunctionPluginBase::onKeyUp(KRO_WORK_CONTEXT*, unsigned int, long) { return 1; }

long FunctionPluginBase::onMouseWheel(KRO_WORK_CONTEXT*, unsigned int, long) { return 1; }

long FunctionPluginBase::onRButtonDblClk(KRO_WORK_CONTEXT*, unsigned int, long) { return 1; }

long FunctionPluginBase::onRButtonDown(KRO_WORK_CONTEXT*, unsigned int, long) { return 1; }

long FunctionPluginBase::onLButtonDblClk(KRO_WORK_CONTEXT*, unsigned int, long) { return 1; }

long FunctionPluginBase::onCommond(KRO_WORK_CONTEXT*, unsigned int, long) { return 1; }

int FunctionPluginBase::begin(long) { return 1; }

int FunctionPluginBase::end(long) { return 1; }

int FunctionPluginBase::defaultWndProc(KRO_WORK_CONTEXT*, unsigned int, unsigned int, long) { return 1; }

void FunctionPluginBase::renderGraph(KRO_WORK_CONTEXT*) {}

void FunctionPluginBase::renderGraph2D(KRO_WORK_CONTEXT*) {}

void FunctionPluginBase::setup() {}

}  // namespace KRO
