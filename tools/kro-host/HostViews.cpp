// kro-host's views: making, sizing, moving and activating them, the points
// of their client areas, and the commands that list what they hold.
#include <cstdint>
#include <ostream>
#include <stdexcept>

#include "Host.h"
#include "HostText.h"
#include "LibraryPeek.h"

namespace KROHost {

// Gives an empty list while there is no stage, so it can be called before one exists; view() and
// the commands below use m_stage without that check.
std::vector<std::string> Host::viewNames() const {
  std::vector<std::string> names;
  if (m_stage == nullptr) return names;
  for (const std::unique_ptr<View>& view : m_stage->views()) names.push_back(view->name);
  return names;
}

// A view whose window was destroyed (WM_CLOSE, DestroyWindow) leaves the
// registry and the list, so that later commands name it as unknown.
void Host::removeDestroyedViews() {
  // The index moves on only past a view that stays. A removal brings the next view to the same
  // index, so advancing there would skip it.
  for (std::size_t i = 0; i < m_stage->views().size();) {
    const HWND hWnd = m_stage->views()[i]->hWnd;
    if (IsWindow(hWnd)) {
      ++i;
      continue;
    }
    // The removed view is held here until the end of the pass, which keeps its name readable for
    // the line below.
    const std::unique_ptr<View> gone = m_stage->removeView(hWnd);
    m_out << "[view] " << gone->name << ": its window was destroyed; the view is removed\n";
  }
}

// The name is compared with those of all present views before anything is made, so a duplicate is
// refused without leaving a half-made view behind.
void Host::createView(const ViewSetup& setup) {
  for (const std::unique_ptr<View>& view : m_stage->views())
    if (view->name == setup.name)
      throw BadInput{"a view named " + inQuotes(setup.name) + " exists already", "a new name"};
  View& view = m_stage->addView(setup.name);
  // The handle is copied before the window is placed. The report at the end then needs only this
  // copy and the setup, and does not touch the view after the window has handled its messages.
  const HWND hWnd = view.hWnd;
  m_out << "[view] " << setup.name << ": registered, " << setup.width << " x " << setup.height << '\n';
  m_stage->placeView(view, setup.width, setup.height);  // its WM_SIZE makes it the active view
  reportSize(setup.name, hWnd, setup.width, setup.height);
}

// The system limits a window to what the screen can show (its tracking
// size): a view asked for larger gets less, and says so.
void Host::reportSize(const std::string& name, HWND hWnd, int width, int height) {
  RECT client{};
  GetClientRect(hWnd, &client);
  // A client rectangle starts at (0, 0), so its right and bottom are the width and height
  // themselves. Nothing is written when the window got the size asked for.
  if (client.right == width && client.bottom == height) return;
  m_out << "[view] " << name << ": the window cannot take " << width << " x " << height
        << " on this screen; its client area is " << client.right << " x " << client.bottom << '\n';
}

// The point (x, y) of the view's client area; a point outside it is refused.
POINT Host::pointIn(View& view, const std::string& x, const std::string& y, const char* xName, const char* yName) {
  // coordinate() has already refused negative numbers and those above 65535, so only the upper
  // edges remain to be tested. The braces evaluate x first, so when both words are bad the error
  // names x.
  POINT point{coordinate(x, xName), coordinate(y, yName)};
  RECT client{};
  GetClientRect(view.hWnd, &client);
  // Right and bottom lie just outside the area: a client area 800 wide takes x from 0 to 799 and
  // refuses 800.
  if (point.x >= client.right || point.y >= client.bottom)
    throw BadInput{"(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ") is outside the client area of " +
                       view.name + ", " + std::to_string(client.right) + " x " + std::to_string(client.bottom),
                   std::string(xName) + " from 0 to " + std::to_string(client.right - 1) + " and " + yName +
                       " from 0 to " + std::to_string(client.bottom - 1)};
  return point;
}

// The names passed over on the way are collected, so that when no view matches the error can list
// every one. The reference returned is to the stage's own view and lasts only as long as the stage
// keeps it.
View& Host::view(const std::string& name) const {
  std::vector<std::string> names;
  for (const std::unique_ptr<View>& view : m_stage->views()) {
    if (view->name == name) return *view;
    names.push_back(view->name);
  }
  throw BadInput{"unknown view " + inQuotes(name), "one of the views: " + joined(names)};
}

// Never refuses a handle: one that belongs to no view, or any handle while there is no stage, is
// named by its value in hex.
std::string Host::viewName(HWND hWnd) const {
  if (const View* view = m_stage != nullptr ? m_stage->findView(hWnd) : nullptr) return view->name;
  return "window " + hex(reinterpret_cast<std::uintptr_t>(hWnd));
}

// --- commands ---------------------------------------------------------------

void Host::cmdView(const Words& args) {
  // The name counts as the first word, so two words mean a width without a height.
  if (args.size() == 2)
    throw BadInput{"view takes a width and a height, or neither", "\"view <name> [<width> <height>]\""};
  ViewSetup setup{args[0], 800, 600};
  if (args.size() == 3) {
    setup.width = static_cast<int>(number(args[1], "width", 1, 32767));
    setup.height = static_cast<int>(number(args[2], "height", 1, 32767));
  }
  createView(setup);
}

// The view and both numbers are read before the window is touched, so a bad word leaves its size
// as it was.
void Host::cmdResize(const Words& args) {
  View& target = view(args[0]);
  const int width = static_cast<int>(number(args[1], "width", 1, 32767));
  const int height = static_cast<int>(number(args[2], "height", 1, 32767));
  RECT frame{};
  GetWindowRect(target.hWnd, &frame);
  // MoveWindow takes the outer size with the frame, while the command gives the client area, hence
  // the conversion. The top left corner stays where it is.
  const WindowSize size = windowSizeFor(width, height);
  MoveWindow(target.hWnd, static_cast<int>(frame.left), static_cast<int>(frame.top), size.width, size.height, TRUE);
  // MoveWindow sends its messages before it returns, and handling them can destroy the window.
  // Only a window that still exists has a size to report.
  if (IsWindow(target.hWnd)) reportSize(target.name, target.hWnd, width, height);
}

void Host::cmdMove(const Words& args) {
  View& target = view(args[0]);
  const int x = static_cast<int>(number(args[1], "x", -32768, 32767));
  const int y = static_cast<int>(number(args[2], "y", -32768, 32767));
  RECT frame{};
  GetWindowRect(target.hWnd, &frame);
  // The position is that of the outer frame. The size is carried over from the present frame:
  // edges at 100 and 916 keep a width of 816.
  MoveWindow(target.hWnd, x, y, static_cast<int>(frame.right - frame.left), static_cast<int>(frame.bottom - frame.top),
             TRUE);
}

void Host::cmdActivate(const Words& args) { SetActiveWindow(view(args[0]).hWnd); }

void Host::cmdController(const Words& args) {
  View& target = view(args[0]);
  // Any result but 1 is taken as a class that no factory knows, and the error then lists the
  // classes that can be had.
  if (dispatcher()->ActiveInputCls(target.hWnd, args[1]) != 1)
    throw BadInput{"no input factory makes controllers of the class " + inQuotes(args[1]),
                   "one of the classes: " + joined(KRO::InputCreator::getSingleton().getClassNameSet())};
  m_out << "[view] " << target.name << ": input controller " << args[1] << " is active\n";
}

void Host::cmdStates(const Words& args) {
  View& target = view(args[0]);
  KRO::SubFrame* frame = dispatcher()->getSubFrame(target.hWnd);
  // Compares the pointer with the registered plug-ins and the frame's active one before it calls
  // anything on it. A state may hold a pointer to neither, and that one is only labelled, not
  // dereferenced. Known plug-ins come back in quotes, the other answers without.
  const auto pluginLabel = [this, frame](KRO::FunctionPluginBase* plugin) -> std::string {
    if (plugin == nullptr) return "none";
    auto plugins = registry().getFunctionPluginIterator();
    while (plugins.hasMore())
      if (plugins.next().second == plugin) return inQuotes(utf8(plugin->getHandle()));
    if (plugin == frame->getActiveFunctionPlugin()) return inQuotes(utf8(plugin->getHandle()));
    return "(not registered)";
  };
  std::vector<unsigned long> ids;
  frame->getAllState(ids);
  m_out << "frame states of " << target.name << " (" << ids.size() << ", current " << hex(frame->getFrameState())
        << "):\n";
  for (unsigned long id : ids) {
    const KRO::_KRO_FRAME_STATE_INFO* info = frame->getFrameStateInfo(id);
    m_out << (id == frame->getFrameState() ? "  * " : "    ") << hex(id) << ' ' << inQuotes(utf8(info->stateName));
    if (info->plugin != nullptr) {
      m_out << ": plugin " << pluginLabel(info->plugin) << ", item " << info->itemId;
      // A leading quote means that pluginLabel() recognised the plug-in. Only then is it asked for
      // the item's name, which would otherwise be a call through an unknown pointer.
      if (info->itemId != KRO::FRAME_STATE_NO_ITEM && pluginLabel(info->plugin).front() == '"')
        m_out << ' ' << inQuotes(utf8(info->plugin->getItemName(info->itemId)));
      m_out << ", numbers " << info->wParam << ' ' << info->lParam;
    }
    m_out << '\n';
  }
  m_out << "  active function plugin: " << pluginLabel(frame->getActiveFunctionPlugin())
        << "; saved edit state: " << (frame->topEditStateInfo() != nullptr ? "one" : "none") << '\n';
}

void Host::cmdViews(const Words&) {
  const HWND active = dispatcher()->getActiveWnd();
  m_out << "views (" << m_stage->views().size() << "):\n";
  for (const std::unique_ptr<View>& view : m_stage->views()) {
    KRO::SubFrame* frame = dispatcher()->getSubFrame(view->hWnd);
    RECT client{};
    GetClientRect(view->hWnd, &client);
    // Both lists are gathered before the line is written, and joined() shows an empty one as
    // "(none)".
    std::vector<std::string> controllers;
    for (const auto& entry : FrameFields::controllers(*frame))
      controllers.push_back(utf8(entry.first) + (entry.second == frame->GetActiveInput() ? " (active)" : ""));
    std::vector<std::string> components;
    for (KRO::CUIBase* ui : FrameFields::components(*frame))
      if (ui != nullptr) components.push_back(label(*ui));  // an empty slot: a component that left
    m_out << (view->hWnd == active ? "  * " : "    ") << view->name << ' ' << client.right << " x " << client.bottom
          << ", camera heading " << degrees(view->camera->getYaw().valueRadians())
          << "; input controllers: " << joined(controllers) << "; UI components: " << joined(components) << '\n';
  }
}

}  // namespace KROHost
