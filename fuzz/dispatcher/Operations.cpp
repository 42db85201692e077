// The operations of the dispatcher fuzzer: one input byte picks one, the
// bytes after it its arguments; each checks the promises of what it called.
// The operations live by what they work on: WindowOps.cpp (the windows, the
// road and the dispatcher), ComponentOps.cpp (components, controllers and
// their factories), FrameStateOps.cpp (a sub-frame's states), PluginOps.cpp
// and TreeEdits.cpp (the function plugins).
#include <cstdint>
#include <cstdio>

#include "World.h"

namespace KROFuzz {

// The order is the meaning of an operation's byte code: the committed
// corpus relies on it.
enum Op : std::uint8_t {
  kAddWnd,
  kRemoveWnd,
  kRemoveAllWnds,
  kNewUI,
  kDeleteUI,
  kRemoveUI,
  kAddUI,
  kRemoveAllUI,
  kAddInput,
  kRemoveInput,
  kRemoveAllInputs,
  kActivateInput,
  kEnableInput,
  kSend,
  kWindowCall,
  kSetFrameState,
  kAddFrameState,
  kDeleteAllStates,
  kBeginEnd,
  kEditStack,
  kSetEditInfo,
  kExecute,
  kSetPlugin,
  kSetActiveWnd,
  kInitilize,
  kTree,
  kMenu,
  kRegistry,
  kFactory,
  kCreateInput,
  kRoute,
  kObserver,
  kRecreateWindow,
  kScript,
  kDispatcher,
  kController,
  kSendAgain,  // the most common operation twice over
  kOpCount
};

void World::runOp(Reader& in) {
  const auto op = static_cast<Op>(in.byte() % kOpCount);
  if (std::FILE* trace = traceFile()) std::fprintf(trace, "op %d at depth %d\n", static_cast<int>(op), m_depth);
  switch (op) {
    case kAddWnd: return opAddWnd(in);
    case kRemoveWnd: return opRemoveWnd(in);
    case kRemoveAllWnds: return opRemoveAllWnds();
    case kNewUI: return opNewUI(in);
    case kDeleteUI: return opDeleteUI(in);
    case kRemoveUI: return opRemoveUI(in);
    case kAddUI: return opAddUI(in);
    case kRemoveAllUI: return opRemoveAllUI(in);
    case kAddInput: return opAddInput(in);
    case kRemoveInput: return opRemoveInput(in);
    case kRemoveAllInputs: return opRemoveAllInputs(in);
    case kActivateInput: return opActivateInput(in);
    case kEnableInput: return opEnableInput(in);
    case kSend:
    case kSendAgain: return opSend(in);
    case kWindowCall: return opWindowCall(in);
    case kSetFrameState: return opSetFrameState(in);
    case kAddFrameState: return opAddFrameState(in);
    case kDeleteAllStates: return opDeleteAllStates(in);
    case kBeginEnd: return opBeginEnd(in);
    case kEditStack: return opEditStack(in);
    case kSetEditInfo: return opSetEditInfo(in);
    case kExecute: return opExecute(in);
    case kSetPlugin: return opSetPlugin(in);
    case kSetActiveWnd: return opSetActiveWnd(in);
    case kInitilize: return opInitilize(in);
    case kTree: return opTree(in);
    case kMenu: return opMenu(in);
    case kRegistry: return opRegistry(in);
    case kFactory: return opFactory(in);
    case kCreateInput: return opCreateInput(in);
    case kRoute: return opRoute(in);
    case kObserver: return opObserver(in);
    case kRecreateWindow: return opRecreateWindow(in);
    case kScript: return opScript(in);
    case kDispatcher: return opDispatcher(in);
    case kController: return opController(in);
    case kOpCount: break;
  }
}

}  // namespace KROFuzz
