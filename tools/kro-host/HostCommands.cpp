// kro-host's commands that send messages into a view, and those that run,
// list and show the function plugins, their menus and the input factories.
#include <ostream>
#include <stdexcept>

#include "Host.h"
#include "HostText.h"
#include "Keys.h"
#include "LibraryPeek.h"
#include "ScriptLine.h"
#include "WindowMessages.h"

namespace KROHost {
namespace {

constexpr WPARAM kLeftButton = 0x0001;   // MK_LBUTTON: the button is held during the message
constexpr WPARAM kRightButton = 0x0002;  // MK_RBUTTON

void printMenuEntries(std::ostream& out, HMENU menu, int depth) {
  const std::string indent(2 * depth, ' ');
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) {
      out << indent << "-----\n";
      continue;
    }
    char text[256] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    if (HMENU popup = GetSubMenu(menu, i)) {
      out << indent << utf8(text) << " >\n";
      printMenuEntries(out, popup, depth + 1);
    } else {
      out << indent << GetMenuItemID(menu, i) << "  " << utf8(text) << '\n';
    }
  }
}

}  // namespace

void Host::send(View& view, UINT message, WPARAM wParam, LPARAM lParam) {
  m_stage->send(view.hWnd, message, wParam, lParam);
}

KRO::FunctionPluginBase& Host::plugin(const std::string& name) {
  if (KRO::FunctionPluginBase* exact = registry().getFunctionPlugin(name)) return *exact;
  std::vector<std::string> handles;
  auto plugins = registry().getFunctionPluginIterator();
  while (plugins.hasMore()) {
    KRO::FunctionPluginBase* plugin = plugins.next().second;
    if (utf8(plugin->getHandle()) == name) return *plugin;  // the script spells GBK handles in UTF-8
    handles.push_back(utf8(plugin->getHandle()));
  }
  throw BadInput{"no function plugin " + inQuotes(name), "one of the plugins: " + joined(handles)};
}

unsigned Host::itemId(KRO::FunctionPluginBase& plugin, const std::string& word) {
  std::vector<std::string> commands;
  unsigned found = 0;
  bool named = false;
  eachItem(plugin.getRootItem(), [&](KRO::FunctionItem& item) {
    if (item.getType() != KRO::FIT_ITEM) return;
    const unsigned id = item.getPosition() + 10000;
    commands.push_back(std::to_string(id) + " " + utf8(item.getName()));
    if (!named && (utf8(item.getName()) == word || item.getName() == word)) {  // UTF-8, or the GBK bytes
      found = id;
      named = true;
    }
  });
  const std::string expected =
      "a command id or an item name of " + inQuotes(utf8(plugin.getHandle())) + ": " + joined(commands);
  if (named) return found;
  long long id = 0;
  if (!parseNumber(word, id))
    throw BadInput{inQuotes(utf8(plugin.getHandle())) + " has no item " + inQuotes(word), expected};
  if (id < 0 || id > 0xFFFFFFFFll || plugin.getItemName(static_cast<unsigned>(id)).empty())
    throw BadInput{inQuotes(utf8(plugin.getHandle())) + " has no item of the command id " + word, expected};
  return static_cast<unsigned>(id);
}

void Host::printMenus() {
  // Menus are made on the way: no iterator across.
  for (KRO::FunctionPluginBase* plugin : m_stage->functionPlugins()) printMenu(*plugin);
}

void Host::printMenu(KRO::FunctionPluginBase& plugin) {
  HMENU menu = plugin.getHMenu();
  if (menu == nullptr) throw std::runtime_error("the menu of " + inQuotes(utf8(plugin.getHandle())) + " was not made");
  m_out << "menu of " << inQuotes(utf8(plugin.getHandle())) << ":\n";
  printMenuEntries(m_out, menu, 1);
}

// --- commands ---------------------------------------------------------------

void Host::cmdSend(const Words& args) {
  View& target = view(args[0]);
  UINT message = 0;
  if (!messageByName(args[1], message)) {
    long long value = 0;
    if (!parseNumber(args[1], value) || value < 0 || value > 0xFFFFFFFFll)
      throw BadInput{"unknown message " + inQuotes(args[1]), "a message number or one of " + knownMessageNames()};
    message = static_cast<UINT>(value);
  }
  unsigned key = 0;
  WPARAM wParam = 0;
  if (args.size() > 2 && args[2].rfind("VK_", 0) == 0) {
    if (!virtualKey(args[2], key))
      throw BadInput{"unknown virtual key " + inQuotes(args[2]), "one of " + knownKeyNames()};
    wParam = key;
  } else if (args.size() > 2) {
    wParam = static_cast<WPARAM>(parameter(args[2], "wParam"));
  }
  const LPARAM lParam = args.size() > 3 ? static_cast<LPARAM>(parameter(args[3], "lParam")) : 0;
  send(target, message, wParam, lParam);
}

void Host::cmdKey(const Words& args) {
  View& target = view(args[0]);
  unsigned key = 0;
  if (!virtualKey(args[1], key))
    throw BadInput{"unknown virtual key " + inQuotes(args[1]), "a key code from 0 to 255 or one of " + knownKeyNames()};
  if (args.size() == 3 && args[2] != "up") throw BadInput{inQuotes(args[2]) + " after the key", "\"up\", or nothing"};
  // lParam as the system gives it: a repeat count of 1; a release also has
  // the previous-state and transition bits set.
  if (args.size() == 3)
    send(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  else
    send(target, WM_KEYDOWN, key, 1);
}

void Host::cmdClick(const Words& args) { click(args, WM_LBUTTONDOWN, WM_LBUTTONUP, kLeftButton); }

void Host::cmdRightClick(const Words& args) { click(args, WM_RBUTTONDOWN, WM_RBUTTONUP, kRightButton); }

// A click at (args[1], args[2]) of the view args[0]: the button held down in
// the first message, released in the second.
void Host::click(const Words& args, UINT down, UINT up, WPARAM button) {
  View& target = view(args[0]);
  const POINT point = pointIn(target, args[1], args[2], "x", "y");
  const LPARAM at = MAKELPARAM(point.x, point.y);
  send(target, down, button, at);
  send(target, up, 0, at);
}

void Host::cmdDrag(const Words& args) {
  View& target = view(args[0]);
  const POINT from = pointIn(target, args[1], args[2], "x1", "y1");
  const POINT to = pointIn(target, args[3], args[4], "x2", "y2");
  const int x1 = static_cast<int>(from.x);
  const int y1 = static_cast<int>(from.y);
  const int x2 = static_cast<int>(to.x);
  const int y2 = static_cast<int>(to.y);
  send(target, WM_LBUTTONDOWN, kLeftButton, MAKELPARAM(x1, y1));
  send(target, WM_MOUSEMOVE, kLeftButton, MAKELPARAM((x1 + x2) / 2, (y1 + y2) / 2));
  send(target, WM_MOUSEMOVE, kLeftButton, MAKELPARAM(x2, y2));
  send(target, WM_LBUTTONUP, 0, MAKELPARAM(x2, y2));
}

void Host::cmdWheel(const Words& args) {
  View& target = view(args[0]);
  const int turn = static_cast<int>(number(args[1], "wheel turn", -32768, 32767));
  if (args.size() == 3) throw BadInput{"wheel takes both x and y, or neither", "\"wheel <view> <turn> [<x> <y>]\""};
  RECT client{};
  GetClientRect(target.hWnd, &client);
  int x = static_cast<int>(client.right / 2);
  int y = static_cast<int>(client.bottom / 2);
  if (args.size() == 4) {
    const POINT point = pointIn(target, args[2], args[3], "x", "y");
    x = static_cast<int>(point.x);
    y = static_cast<int>(point.y);
  }
  send(target, WM_MOUSEWHEEL, MAKEWPARAM(0, turn), MAKELPARAM(x, y));
}

void Host::cmdMenu(const Words& args) {
  if (args.empty())
    printMenus();
  else
    printMenu(plugin(args[0]));
}

void Host::cmdExecute(const Words& args) {
  KRO::FunctionPluginBase& target = plugin(args[0]);
  const unsigned id = itemId(target, args[1]);
  const WPARAM wParam = args.size() > 2 ? static_cast<WPARAM>(number(args[2], "wParam", 0, 0xFFFFFFFFll)) : 0;
  const long lParam = args.size() > 3 ? static_cast<long>(number(args[3], "lParam", -2147483648ll, 2147483647ll)) : 0;
  const HWND active = dispatcher()->getActiveWnd();
  m_out << "[execute] " << inQuotes(utf8(target.getHandle())) << " command " << id << " "
        << inQuotes(utf8(target.getItemName(id)))
        << (active != nullptr ? " in the view " + viewName(active) : " directly, no view is active") << '\n';
  registry().executePluginFunc(target.getHandle(), id, static_cast<unsigned>(wParam), lParam);
}

void Host::cmdPlugins(const Words&) {
  syncFiles();
  std::vector<std::string> files;
  for (const YAV::DynLib* lib : libraries()) {
    const auto known = m_keyOfLibrary.find(lib->libraryName());
    files.push_back(utf8(fileName(known != m_keyOfLibrary.end() ? m_files[known->second].shown : lib->libraryName())));
  }
  m_out << "plug-in files (" << files.size() << "): " << joined(files) << '\n';
  m_out << "function plugins (" << registry().getNumFunctionPlugins() << "):\n";
  auto plugins = registry().getFunctionPluginIterator();
  while (plugins.hasMore()) {
    KRO::FunctionPluginBase* plugin = plugins.next().second;
    unsigned commandCount = 0;
    eachItem(plugin->getRootItem(), [&commandCount](KRO::FunctionItem& item) {
      if (item.getType() == KRO::FIT_ITEM) ++commandCount;
    });
    m_out << "  " << inQuotes(utf8(plugin->getHandle())) << ": class " << label(*plugin) << ", version "
          << (plugin->getVersion().empty() ? "(none)" : utf8(plugin->getVersion())) << ", " << commandCount
          << " commands\n";
  }
}

void Host::cmdFactories(const Words&) {
  const auto& factories = KRO::InputCreator::getSingleton().getFactoryList();
  m_out << "input factories (" << factories.size() << "):\n";
  for (const auto& entry : factories)
    m_out << "  " << utf8(entry.first) << ": type " << inQuotes(utf8(entry.second->getType())) << ", class "
          << utf8(entry.second->getClassName()) << '\n';
}

}  // namespace KROHost
