// The tests that host the plug-in: its life cycle, its function plugins, its
// controllers, the messages its handlers get and the resources it keeps.
#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <typeinfo>

#include "ActivationPairs.h"
#include "LibraryPeek.h"
#include "ResourceCount.h"
#include "Session.h"
#include "Tests.h"

namespace KROValidate {
namespace {

using KROHost::eachItem;
using KROHost::label;

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }
std::string quoted(const std::string& text) { return "\"" + text + "\""; }
std::string utf8(const std::string& gbk) { return KROPlatform::toUtf8(gbk); }

std::string pluginLabel(KRO::FunctionPluginBase& plugin) {
  return "function plugin " + quoted(utf8(plugin.getHandle())) + " (class " + label(plugin) + ")";
}

// What the exception in flight is, in words: its type where it is a
// std::exception, and its text.
std::string typeName(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  const std::string name = status == 0 && readable != nullptr ? readable : type.name();
  std::free(readable);
  return name;
}

std::string exceptionText() {
  try {
    throw;
  } catch (const std::exception& failure) {
    return typeName(typeid(failure)) + ": " + failure.what();
  } catch (...) {
    return "(an exception of unknown type)";
  }
}

// Loads the plug-in into `session`. False when it cannot be loaded: a fault
// of this test, unless the file test names why already, when the test is
// skipped.
bool loadInto(Session& session, TestContext& context) {
  std::string why;
  if (session.load(context.file, why)) return true;
  const std::string unhostable = unhostableReason(context.file);
  if (!unhostable.empty())
    context.skip("the file test fails: " + unhostable);
  else
    context.fail(baseName(context.file) + " was not loaded and started: " + why);
  return false;
}

// Each line the library logged that is a fault of the plug-in: the sweep's
// "Warning: " lines and the "... threw ..." of an exception the library
// stopped. `during` says what was running. The warning of a factory whose
// controller carries another class name is the controllers test's finding,
// wherever a controller is made, and that of a call from another thread the
// threads test's.
int failLoggedFaults(Session& session, TestContext& context, const std::string& during, bool warnings = true,
                     bool factoryWarnings = false) {
  int count = 0;
  for (const std::string& line : session.takeLog()) {
    // Only that warning: the sweep's line of a factory left registered is
    // the life cycle test's like any other.
    const bool ofFactory = line.rfind("Warning: input factory ", 0) == 0 &&
                           line.find(") made an input controller of class ") != std::string::npos;
    const bool warning =
        warnings && line.rfind("Warning: ", 0) == 0 && (factoryWarnings || !ofFactory) && !isThreadReport(line);
    const bool threw = line.find(" threw") != std::string::npos;
    if (!warning && !threw) continue;
    context.fail(during + ": " + line);
    ++count;
  }
  return count;
}

struct Command {
  unsigned id;
  std::string name;
  bool inMenu;  // a command whose state is true is kept out of the menu
};

std::vector<Command> commandsOf(KRO::FunctionPluginBase& plugin) {
  std::vector<Command> commands;
  eachItem(plugin.getRootItem(), [&commands](KRO::FunctionItem& item) {
    if (item.getType() == KRO::FIT_ITEM)
      commands.push_back({item.getPosition() + 10000, utf8(item.getName()), !item.getState()});
  });
  return commands;
}

// Runs every command of every plugin once, in the active view or with none,
// telling `pairs` (if given) which command runs.
void runCommands(Session& session, TestContext& context, const std::string& where, ActivationPairs* pairs = nullptr) {
  for (KRO::FunctionPluginBase* plugin : session.functionPlugins()) {
    const std::string handle = plugin->getHandle();
    const std::string who = pluginLabel(*plugin);
    for (const Command& command : commandsOf(*plugin)) {
      const std::string call =
          who + "::executeFunction, command " + std::to_string(command.id) + " " + quoted(command.name) + " " + where;
      context.mark.mark(call);
      if (pairs != nullptr) pairs->during(call);
      try {
        session.registry().executePluginFunc(handle, command.id, 0, 0);
      } catch (...) {
        context.fail(call + ": an exception left it, " + exceptionText());
      }
      failLoggedFaults(session, context, call, false);
      if (session.registry().getFunctionPlugin(handle) == nullptr) break;  // the command took its plugin away
    }
  }
  context.mark.mark("(between calls)");
}

}  // namespace

void testLifeCycle(TestContext& context) {
  const std::string name = baseName(context.file);
  const int cycles = 1 + context.strictness;
  Session session(context.mark);
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    const std::string when = "cycle " + std::to_string(cycle) + " of " + std::to_string(cycles);
    if (cycle == 1) {
      if (!loadInto(session, context)) return;
    } else {
      std::string why;
      if (!session.load(context.file, why)) {
        context.fail(when + ": " + name + " did not load and start again: " + why);
        return;
      }
    }
    failLoggedFaults(session, context, when + ", dllStartPlugin");
    session.unload(context.file);
    if (session.isLoaded(context.file)) context.fail(when + ": " + name + " is still listed after its unload");
    failLoggedFaults(session, context, when + ", after the unload");
  }
  // A reload with views in place, as a host that keeps running does: the
  // file goes and comes back while the views stay.
  session.addView("main", 800, 600);
  std::string why;
  if (!session.load(context.file, why)) {
    context.fail("the load with a view: " + name + " did not load and start: " + why);
    return;
  }
  failLoggedFaults(session, context, "the load with a view, dllStartPlugin");
  if (!session.reload(context.file, why)) {
    failLoggedFaults(session, context, "the reload with a view");
    context.fail("the reload with a view: " + name + " did not load and start again: " + why);
    return;
  }
  failLoggedFaults(session, context, "the reload with a view");
  session.unload(context.file);
  failLoggedFaults(session, context, "the unload after the reload");
  context.note(std::to_string(cycles) + " load and unload cycles, then a load and a reload with a view");
}

void testFunctionPlugins(TestContext& context) {
  Session session(context.mark);
  if (!loadInto(session, context)) return;
  failLoggedFaults(session, context, "dllStartPlugin");
  const std::vector<KRO::FunctionPluginBase*> plugins = session.functionPlugins();
  if (plugins.empty()) {
    context.skip("it registers no function plugin");
    return;
  }
  std::size_t commandCount = 0;
  for (KRO::FunctionPluginBase* plugin : plugins) {
    const std::string who = pluginLabel(*plugin);
    std::map<std::string, int> names;
    const std::vector<Command> commands = commandsOf(*plugin);
    commandCount += commands.size();
    for (const Command& command : commands) {
      if (++names[command.name] == 2) context.fail(who + ": more than one command is named " + quoted(command.name));
      // WM_COMMAND carries a command id in the low word of wParam.
      if (command.id > 0xFFFF)
        context.fail(who + ": command " + quoted(command.name) + " has the id " + std::to_string(command.id) +
                     ", beyond the 16 bits of a menu command");
      else if (utf8(plugin->getItemName(command.id)) != command.name)
        context.fail(who + ": command id " + std::to_string(command.id) + " leads to " +
                     quoted(utf8(plugin->getItemName(command.id))) + ", not to its item " + quoted(command.name));
    }
    context.mark.mark(who + ", its menu");
    HMENU menu = plugin->getHMenu();
    if (menu == nullptr && !commands.empty()) {
      context.fail(who + ": its menu was not made");
      continue;
    }
    for (const Command& command : commands)
      if (menu != nullptr && command.inMenu && GetMenuState(menu, command.id, MF_BYCOMMAND) == static_cast<UINT>(-1))
        context.fail(who + ": its menu has no entry of command " + std::to_string(command.id) + " " +
                     quoted(command.name));
  }
  // Every begin that the library makes on a plugin gets its end before the
  // next begin in that view, or is the one still active.
  ActivationPairs pairs(session);
  runCommands(session, context, "with no view", &pairs);
  session.addView("main", 800, 600);
  session.addView("side", 320, 240);
  failLoggedFaults(session, context, "making the views");
  for (const HWND view : session.views()) {
    SetActiveWindow(view);
    runCommands(session, context, "in the active view " + session.viewName(view), &pairs);
  }
  pairs.checkOpenBegins();
  for (const std::string& fault : pairs.takeFaults()) context.fail("begin and end do not pair up: " + fault);
  session.removeViews();
  failLoggedFaults(session, context, "removing the views (end of the active plugin)");
  session.unload(context.file);
  failLoggedFaults(session, context, "after the unload", false);  // the sweep's lines are the life cycle test's
  context.note(std::to_string(plugins.size()) + " function plugins, " + std::to_string(commandCount) +
               " commands, each run with no view and in 2 views; " + std::to_string(pairs.calls()) +
               " begin and end calls seen");
}

void testControllers(TestContext& context) {
  Session session(context.mark);
  if (!loadInto(session, context)) return;
  failLoggedFaults(session, context, "dllStartPlugin");
  const std::vector<KRO::InputFactory*> factories = session.factories();
  if (factories.empty()) {
    context.skip("it registers no input factory");
    return;
  }
  const HWND view = session.addView("main", 800, 600);
  for (KRO::InputFactory* factory : factories) {
    const std::string guid = factory->getGuid();
    const std::string className = factory->getClassName();
    const std::string who = "input factory " + utf8(guid) + " (class " + utf8(className) + ")";
    for (const bool byGuid : {true, false}) {
      const std::string how = byGuid ? "by its GUID" : "by its class name";
      context.mark.mark(who + "::createObject, " + how);
      KRO::CInputBase* made = byGuid ? KRO::InputCreator::getSingleton().create(guid)
                                     : KRO::InputCreator::getSingleton().createByClassName(className);
      failLoggedFaults(session, context, who + " creating " + how, /*warnings=*/true, /*factoryWarnings=*/true);
      if (made == nullptr) {
        context.fail(who + " made no controller " + how);
        continue;
      }
      if (made->getClassName() != className)
        context.fail(who + " made a controller of the class " + quoted(utf8(made->getClassName())) + " " + how +
                     ": a view holds it under that name, which no factory makes, so the host cannot activate it "
                     "by the factory's class");
      context.mark.mark(who + "::destroyObject");
      factory->destroyObject(made);
    }
    context.mark.mark("controller of " + who + "::onActive (activated in view main)");
    if (session.dispatcher().ActiveInputCls(view, className) != 1)
      context.fail(who + ": the view could not activate a controller of its class");
    failLoggedFaults(session, context, who + " activated in a view");
  }
  session.removeViews();
  failLoggedFaults(session, context, "removing the view");
  session.unload(context.file);
  failLoggedFaults(session, context, "after the unload", false);  // the sweep's lines are the life cycle test's
  context.note(std::to_string(factories.size()) + " input factories");
}

namespace {

// One storm into the session's views: `count` messages drawn from `random`.
void storm(Session& session, TestContext& context, Random& random, int count, const std::string& setting,
           const std::vector<unsigned>& commandIds) {
  static const UINT inputs[] = {WM_MOUSEMOVE,     WM_MOUSEMOVE,   WM_MOUSEMOVE, WM_LBUTTONDOWN,
                                WM_LBUTTONUP,     WM_RBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONDBLCLK,
                                WM_RBUTTONDBLCLK, WM_MOUSEWHEEL,  WM_KEYDOWN,   WM_KEYUP,
                                WM_SIZE,          WM_PAINT,       WM_COMMAND,   WM_ACTIVATE};
  const std::vector<HWND> views = session.views();
  for (int i = 0; i < count; ++i) {
    const HWND view = views[random.below(static_cast<unsigned>(views.size()))];
    const UINT message = inputs[random.below(sizeof inputs / sizeof inputs[0])];
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    const LPARAM point = MAKELPARAM(random.below(800), random.below(600));
    switch (message) {
      case WM_MOUSEWHEEL:
        wParam = MAKEWPARAM(0, static_cast<WORD>(random.below(2) ? 120 : -120));
        lParam = point;
        break;
      case WM_KEYDOWN:
      case WM_KEYUP: wParam = 0x20 + random.below(0x60); break;
      case WM_SIZE: lParam = MAKELPARAM(1 + random.below(1600), 1 + random.below(1200)); break;
      case WM_COMMAND:
        wParam = commandIds.empty() ? 10000 + random.below(8)
                                    : commandIds[random.below(static_cast<unsigned>(commandIds.size()))];
        break;
      case WM_ACTIVATE: wParam = random.below(3); break;
      case WM_PAINT: break;
      default: wParam = random.below(4) == 0 ? MK_LBUTTON : 0; lParam = point;
    }
    session.send(view, message, wParam, lParam);
    failLoggedFaults(session, context,
                     "message " + std::to_string(i + 1) + " of the storm with " + setting + ": " +
                         Session::messageName(message) + " into view " + session.viewName(view));
  }
}

}  // namespace

void testMessages(TestContext& context) {
  Session session(context.mark);
  session.setBudget(context.budgetMs);
  if (!loadInto(session, context)) return;
  failLoggedFaults(session, context, "dllStartPlugin");
  session.addView("main", 800, 600);
  session.addView("side", 320, 240);
  failLoggedFaults(session, context, "making the views");

  Random random(context.seed);
  const int count = 40 * context.strictness;
  std::vector<unsigned> commandIds;
  std::vector<std::string> handles;
  for (KRO::FunctionPluginBase* plugin : session.functionPlugins()) {
    handles.push_back(plugin->getHandle());
    for (const Command& command : commandsOf(*plugin)) commandIds.push_back(command.id);
  }
  std::vector<std::string> classes = KRO::InputCreator::getSingleton().getClassNameSet();
  // Each setting in an order of the seed's.
  struct Setting {
    std::string controller;  // empty: as the plug-in left it
    std::string plugin;
  };
  std::vector<Setting> settings{{"", ""}};
  for (const std::string& name : classes) settings.push_back({name, ""});
  for (const std::string& handle : handles) settings.push_back({"", handle});
  for (std::size_t i = settings.size(); i > 1; --i)
    std::swap(settings[i - 1], settings[random.below(static_cast<unsigned>(i))]);
  int messages = 0;
  for (const Setting& setting : settings) {
    std::string words = "the views as the plug-in left them";
    for (const HWND view : session.views()) {
      if (!setting.controller.empty()) {
        words = "controller " + utf8(setting.controller) + " active";
        context.mark.mark("controller " + utf8(setting.controller) + "::onActive in view " + session.viewName(view));
        session.dispatcher().ActiveInputCls(view, setting.controller);
      }
      if (!setting.plugin.empty()) {
        if (KRO::FunctionPluginBase* plugin = session.registry().getFunctionPlugin(setting.plugin)) {
          words = pluginLabel(*plugin) + " active";
          context.mark.mark(pluginLabel(*plugin) + "::begin in view " + session.viewName(view));
          if (KRO::SubFrame* frame = session.dispatcher().getSubFrame(view)) frame->setActiveFunctionPlugin(plugin);
        }
      }
    }
    failLoggedFaults(session, context, "setting " + words);
    storm(session, context, random, count, words, commandIds);
    messages += count;
  }
  for (const SlowCall& slow : session.takeSlowCalls())
    context.fail(slow.handler + " took " + std::to_string(static_cast<int>(slow.milliseconds)) + " ms on " +
                 slow.message + ", over the budget of " + std::to_string(context.budgetMs) + " ms");
  session.removeViews();
  failLoggedFaults(session, context, "removing the views");
  session.unload(context.file);
  failLoggedFaults(session, context, "after the unload", false);  // the sweep's lines are the life cycle test's
  context.note(std::to_string(messages) + " messages in " + std::to_string(settings.size()) + " settings");
}

void testResources(TestContext& context) {
  const int cycles = 2 + context.strictness / 2;
  Random random(context.seed);
  const auto cycle = [&context, &random]() {
    Session session(context.mark);
    std::string why;
    if (!session.load(context.file, why)) return false;
    session.addView("main", 800, 600);
    storm(session, context, random, 20, "the views as the plug-in left them", {});
    session.removeViews();
    session.unload(context.file);
    session.takeLog();
    return true;
  };
  // The first cycles settle what any process keeps after its first loads
  // (the loader's caches, the library's and the system's first allocations):
  // glibc's loader makes the second copy of its table of loaded objects at
  // the second load, which stays for the life of the process.
  for (int settling = 0; settling < 2; ++settling) {
    if (cycle()) continue;
    Session session(context.mark);
    loadInto(session, context);
    return;
  }
  const ResourceCount before = countResources();
  for (int i = 0; i < cycles; ++i) cycle();
  const ResourceCount after = countResources();
  std::string growth;
  for (std::size_t i = 0; i < before.values.size(); ++i) {
    const long long grown = after.values[i].amount - before.values[i].amount;
    const double perCycle = static_cast<double>(grown) / cycles;
    char text[96];
    std::snprintf(text, sizeof text, "%s %+.1f", before.values[i].name, perCycle);
    growth += (growth.empty() ? "" : ", ") + std::string(text);
    if (perCycle >= before.values[i].tolerancePerCycle)
      context.fail(std::string(before.values[i].name) + " grew by " + std::to_string(grown) + " over " +
                   std::to_string(cycles) + " load and unload cycles of " + baseName(context.file));
  }
  context.note("growth per cycle over " + std::to_string(cycles) + " cycles: " + growth);
}

}  // namespace KROValidate
