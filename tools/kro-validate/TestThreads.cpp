// The threads test: the plug-in is driven through what a host does of its
// own accord (start, each command, activation, size, paint, commands in the
// views) and fails for each call into the library that the library reports
// from a thread other than the GUI thread.
#include <filesystem>

#include "LibraryPeek.h"
#include "Session.h"
#include "Tests.h"

namespace KROValidate {
namespace {

// What the library writes for such a call: "Warning: <call> was called on
// thread <id>, not on the GUI thread <id>; ...", or, past its limit, that
// no more are reported.
constexpr char kOffThread[] = ", not on the GUI thread ";
constexpr char kNoMore[] = "Warning: more calls from threads other than the GUI thread ";

// Fails the test for each report of a call from another thread logged since
// the last look; `during` says what the host was doing.
void failOffThreadCalls(Session& session, TestContext& context, const std::string& during) {
  for (const std::string& line : session.takeLog())
    if (isThreadReport(line)) context.fail(during + ": " + line);
}

}  // namespace

bool isThreadReport(const std::string& line) {
  return line.rfind("Warning: ", 0) == 0 && (line.find(kOffThread) != std::string::npos || line.rfind(kNoMore, 0) == 0);
}

namespace {

// A plugin's command, as the host runs it from its menus.
struct ThreadCommand {
  std::string handle;
  unsigned id;
};

std::vector<ThreadCommand> commandsOf(Session& session) {
  std::vector<ThreadCommand> commands;
  for (KRO::FunctionPluginBase* plugin : session.functionPlugins())
    KROHost::eachItem(plugin->getRootItem(), [&commands, plugin](KRO::FunctionItem& item) {
      if (item.getType() == KRO::FIT_ITEM) commands.push_back({plugin->getHandle(), item.getPosition() + 10000});
    });
  return commands;
}

void runCommands(Session& session, TestContext& context, const std::vector<ThreadCommand>& commands,
                 const std::string& where) {
  for (const ThreadCommand& command : commands) {
    const std::string call = "command " + std::to_string(command.id) + " of function plugin \"" +
                             KROPlatform::toUtf8(command.handle) + "\" " + where;
    context.mark.mark(call);
    try {
      session.registry().executePluginFunc(command.handle, command.id, 0, 0);
    } catch (...) {
      // The function plugins test's finding; here only the thread counts.
    }
    failOffThreadCalls(session, context, call);
  }
}

// Each controller class, then each function plugin, made active in `view`.
void activateEach(Session& session, TestContext& context, HWND view, const std::vector<std::string>& classes) {
  const std::string where = "in view " + session.viewName(view);
  for (const std::string& className : classes) {
    context.mark.mark("controller " + KROPlatform::toUtf8(className) + "::onActive " + where);
    session.dispatcher().ActiveInputCls(view, className);
    failOffThreadCalls(session, context, "activating controller " + KROPlatform::toUtf8(className) + " " + where);
  }
  for (KRO::FunctionPluginBase* plugin : session.functionPlugins()) {
    const std::string who = "function plugin \"" + KROPlatform::toUtf8(plugin->getHandle()) + "\"";
    context.mark.mark(who + "::begin " + where);
    if (KRO::SubFrame* frame = session.dispatcher().getSubFrame(view)) frame->setActiveFunctionPlugin(plugin);
    failOffThreadCalls(session, context, "activating " + who + " " + where);
  }
}

// The messages a view gets without the user's input, each command among
// them; the user's input is the messages test's storm.
void sendUnasked(Session& session, TestContext& context, HWND view, const std::vector<ThreadCommand>& commands) {
  const std::string where = "in view " + session.viewName(view);
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Message> messages = {
      {WM_SIZE, 0, MAKELPARAM(640, 480)}, {WM_PAINT, 0, 0}, {WM_ACTIVATE, WA_ACTIVE, 0}, {WM_SETFOCUS, 0, 0}};
  for (const ThreadCommand& command : commands) messages.push_back({WM_COMMAND, command.id, 0});
  for (const Message& message : messages) {
    session.send(view, message.message, message.wParam, message.lParam);
    failOffThreadCalls(session, context, Session::messageName(message.message) + " " + where);
  }
}

}  // namespace

void testThreads(TestContext& context) {
  const std::string name = std::filesystem::path(context.file).filename().string();
  Session session(context.mark);
  std::string why;
  if (!session.load(context.file, why)) {
    const std::string unhostable = unhostableReason(context.file);
    if (!unhostable.empty())
      context.skip("the file test fails: " + unhostable);
    else
      context.fail(name + " was not loaded and started: " + why);
    return;
  }
  failOffThreadCalls(session, context, "dllStartPlugin");
  const std::vector<ThreadCommand> commands = commandsOf(session);
  runCommands(session, context, commands, "with no view");

  session.addView("main", 800, 600);
  session.addView("side", 320, 240);
  failOffThreadCalls(session, context, "making the views");
  const std::vector<std::string> classes = KRO::InputCreator::getSingleton().getClassNameSet();
  for (const HWND view : session.views()) {
    SetActiveWindow(view);
    runCommands(session, context, commands, "in the active view " + session.viewName(view));
    activateEach(session, context, view, classes);
    sendUnasked(session, context, view, commands);
  }
  session.removeViews();
  failOffThreadCalls(session, context, "removing the views");
  session.unload(context.file);
  failOffThreadCalls(session, context, "dllShutdownPlugin and dllStopPlugin");
  context.note(std::to_string(commands.size()) + " commands with no view and in 2 views, " +
               std::to_string(classes.size()) + " controllers activated, no call from another thread");
}

}  // namespace KROValidate
