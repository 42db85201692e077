// What kro-host prints of the library's life: the output stream, the bus
// messages, the log, the message boxes and the road, and the problems it
// counts for its exit status.
#include <ostream>

#include "Host.h"
#include "HostText.h"
#include "LibraryPeek.h"
#include "WindowMessages.h"

namespace KROHost {
namespace {

// Used for the announcement and to build the path of the first load step, so both name the same
// file.
constexpr char kLoginFile[] = "LoginFace.rpk";
// The library's warnings about plug-in mistakes begin with kWarning.
constexpr char kWarning[] = "Warning: ";

}  // namespace

// Passes one character on to the target and collects it into the current line. "[bus] a\n" is kept
// as "[bus] a", without its newline; text after the last newline waits in m_line. If the target
// refuses the character, eof is returned and the character is not collected.
LineSink::int_type LineSink::overflow(int_type ch) {
  // An eof argument carries no character to write; not_eof gives a value that tells the caller the
  // call succeeded.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  if (traits_type::eq_int_type(m_target->sputc(c), traits_type::eof())) return traits_type::eof();
  if (c == '\n') {
    // m_keep is looked at only when the newline arrives, so its value at that moment decides for
    // the whole line. The clear() after the move puts m_line back into a known empty state.
    if (m_keep) m_lines.push_back(std::move(m_line));
    m_line.clear();
    m_target->pubsync();
  } else {
    m_line += c;
  }
  return ch;
}

// Sends bulk text through overflow() one character at a time, so that it is split into lines and
// flushed like single characters. When the target refuses one, the number written so far is
// returned.
std::streamsize LineSink::xsputn(const char* text, std::streamsize count) {
  for (std::streamsize i = 0; i < count; ++i)
    if (traits_type::eq_int_type(overflow(traits_type::to_int_type(text[i])), traits_type::eof())) return i;
  return count;
}

int LineSink::sync() { return m_target->pubsync(); }

// Two failed lines and one warning give "2 command lines failed, 1 warning". Counters at zero add
// nothing, so the text is empty when there were no problems.
std::string Host::problemSummary() const {
  std::vector<std::string> parts;
  const auto count = [&parts](int n, const char* one, const char* many) {
    if (n > 0) parts.push_back(std::to_string(n) + " " + (n == 1 ? one : many));
  };
  count(m_failedLoads, "plug-in file failed to load or start", "plug-in files failed to load or start");
  count(m_failedLines, "command line failed", "command lines failed");
  count(m_entryExceptions, "exception left an entry point", "exceptions left entry points");
  count(m_handlerExceptions, "exception left a handler or a command of a plug-in",
        "exceptions left handlers or commands of plug-ins");
  count(m_warnings, "warning", "warnings");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// The echoed line is not kept: a script line such as "expect log ready" contains the text it looks
// for, and a kept echo could satisfy it. The newline must be written before keeping is switched on
// again, since the sink decides there.
void Host::echo(const std::string& line) {
  m_sink.setKeeping(false);
  m_out << line << '\n';
  m_sink.setKeeping(true);
}

void Host::warn(const std::string& text) {
  ++m_warnings;
  m_out << "[host] warning: " << text << '\n';
}

// --- bus, log and road trace ------------------------------------------------

long Host::OnNotifyMessage(long msgId, WPARAM wParam, LPARAM lParam) {
  if (msgId == KRO::MSG_VIEW_ACTIVATED) {
    const HWND active = dispatcher() != nullptr ? dispatcher()->getActiveWnd() : nullptr;
    m_out << "[bus] MSG_VIEW_ACTIVATED: " << (active != nullptr ? viewName(active) : "no view")
          << " is the active view\n";
  } else {
    // The mask cuts the id to 32 bits, so a negative id prints the same where long has 64 bits: -1
    // becomes ffffffff on either width.
    m_out << "[bus] message " << hex(static_cast<unsigned long>(msgId) & 0xffffffffu) << ' ' << hex(wParam) << ' '
          << hex(static_cast<unsigned long long>(lParam)) << '\n';
  }
  return 1;
}

// For the two messages about a loaded file and an added function plug-in, wParam is the address of
// a std::string. A zero wParam is not dereferenced; such a message falls through to the general
// line at the end.
long Host::OnNotifyMessage(const char* msgName, WPARAM wParam, LPARAM lParam) {
  const std::string name = msgName != nullptr ? msgName : "";
  if (name == KRO::MSG_PLUGINS_LOADING) {
    m_out << "[bus] MSG_PLUGINS_LOADING: " << lParam << " plug-in files, " << kLoginFile << " first\n";
    endLoadStep(m_loadingDirectory + KROPlatform::kPathSeparator + kLoginFile);  // the path the manager builds
  } else if (name == KRO::MSG_PLUGIN_LOADED && wParam != 0) {
    const std::string path = *reinterpret_cast<const std::string*>(wParam);
    // A path found in m_pendingCopies is that of a copy; the line then shows the name held by its
    // m_files entry instead of the copy's own path.
    const auto pending = m_pendingCopies.find(path);
    m_out << "[bus] MSG_PLUGIN_LOADED #" << lParam << ": "
          << utf8(pending != m_pendingCopies.end() ? m_files[pending->second].shown : shownPath(path)) << '\n';
    endLoadStep(path);
  } else if (name == KRO::MSG_FUNCTION_PLUGIN_ADDED && wParam != 0) {
    const std::string& handle = *reinterpret_cast<const std::string*>(wParam);
    // The handle is copied into the load step, so it does not depend on the sender's string after
    // this call.
    m_step.announced.push_back(handle);
    m_out << "[bus] MSG_FUNCTION_PLUGIN_ADDED: " << inQuotes(utf8(handle)) << '\n';
  } else {
    m_out << "[bus] " << inQuotes(utf8(name)) << ' ' << hex(wParam) << ' '
          << hex(static_cast<unsigned long long>(lParam)) << '\n';
  }
  return 1;
}

// The printed text has passed through m_copies.restored, while the counting and m_step.signs work
// on the message as it came. Only a message that starts with kWarning counts as a warning; the
// same words further in do not.
void Host::logged(const std::string& message) {
  m_out << "[log] " << utf8(m_copies.restored(message)) << '\n';
  if (message.rfind(kWarning, 0) == 0) ++m_warnings;
  // The manager logs an exception that left an entry with the entry's name
  // first ("dllStartPlugin of <path> threw: ..."); every other one left a
  // handler ("_OnMessage of UI component HudPanel threw: ...") or a command.
  if (LogLines::isStoppedException(message))
    ++(LogLines::entryThatThrew(message) != nullptr ? m_entryExceptions : m_handlerExceptions);
  m_step.signs.read(message);
}

void Host::boxShown(const std::string& caption, const std::string& text) {
  m_out << "[box] " << utf8(caption) << ": " << utf8(m_copies.restored(text)) << '\n';
}

// Prints one line for each step a message takes, with what the result means at that stage. The
// rules differ: a UI component consumes the message with any result above 0, whereas a function
// plug-in passes it on only with exactly 1. A result of 2 therefore stops the message at both, and
// 0 stops it only at the function plug-in.
void Host::roadStep(const KRO::ViewRoadStep& step) {
  m_out << "[road] " << viewName(step.hWnd) << ' ' << messageName(step.message) << ' '
        << describeParameters(step.message, step.wParam, step.lParam, m_showAddresses) << ": ";
  const long result = static_cast<long>(step.result);
  switch (step.stage) {
    case KRO::ViewRoadStage::UIComponent:
      m_out << "UI component #" << step.position << ' ' << handlerLabel(step) << " -> " << result
            << (result > 0 ? ", consumed" : ", passed on");
      break;
    case KRO::ViewRoadStage::InputController:
      m_out << "input controller " << handlerLabel(step) << " -> " << result << " (ignored)";
      break;
    case KRO::ViewRoadStage::FunctionPlugin:
      m_out << "function plugin " << handlerLabel(step) << " -> " << result
            << (result == 1 ? ", passed on" : ", ends the message");
      break;
    case KRO::ViewRoadStage::WindowProcedure: m_out << "window procedure -> " << result; break;
    case KRO::ViewRoadStage::Swallowed: m_out << "swallowed, the window procedure does not get it"; break;
  }
  m_out << '\n';
}

// A handler may have deleted itself, or removed its view, before its step is
// told: it is named only while the view or the registry still holds it.
std::string Host::handlerLabel(const KRO::ViewRoadStep& step) {
  // step.handler is only compared, never dereferenced, since its object may be gone; the label is
  // read through a pointer that the view or the registry still holds. Each candidate is cast to
  // KRO::Object* first, so that the comparison is between addresses of the same base.
  KRO::SubFrame* frame = dispatcher() != nullptr ? dispatcher()->getSubFrame(step.hWnd) : nullptr;
  if (frame == nullptr) return "(its view is gone)";
  switch (step.stage) {
    case KRO::ViewRoadStage::UIComponent:
      for (KRO::CUIBase* ui : FrameFields::components(*frame))
        if (ui != nullptr && static_cast<KRO::Object*>(ui) == step.handler) return label(*ui);
      break;
    case KRO::ViewRoadStage::InputController:
      for (const auto& entry : FrameFields::controllers(*frame))
        if (static_cast<KRO::Object*>(entry.second) == step.handler) return label(*entry.second);
      break;
    case KRO::ViewRoadStage::FunctionPlugin: {
      if (static_cast<KRO::Object*>(frame->getActiveFunctionPlugin()) == step.handler)
        return utf8(frame->getActiveFunctionPlugin()->getHandle());
      // The handler may no longer be the view's active plug-in by the time its step is told, so
      // the whole registry is searched next.
      auto plugins = registry().getFunctionPluginIterator();
      while (plugins.hasMore()) {
        KRO::FunctionPluginBase* plugin = plugins.next().second;
        if (static_cast<KRO::Object*>(plugin) == step.handler) return utf8(plugin->getHandle());
      }
      break;
    }
    default: break;
  }
  return "(deleted)";
}

}  // namespace KROHost
