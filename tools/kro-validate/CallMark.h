#pragma once

#include <cstdio>
#include <string>

// The plug-in call that is running, written where a parent process reads it
// after the child died: the one clue a crash or a hang leaves of where it
// happened.
namespace KROValidate {

/// Keeps one line in a file: "<plug-in file>: <call>", rewritten in place
/// (without a buffer, so the system holds it the moment the call begins) each
/// time mark() names the next call. Without a file (in-process runs) it only
/// remembers the line.
class CallMark {
public:
  /// `path` empty: no file.
  explicit CallMark(const std::string& path = "");
  ~CallMark();
  CallMark(const CallMark&) = delete;
  CallMark& operator=(const CallMark&) = delete;

  /// The plug-in file that the marks name.
  void setPlugin(const std::string& file) { m_plugin = file; }
  /// Names the call about to run: the entry ("dllStartPlugin"), the object's
  /// class and virtual ("controller FixtureInput::onLButtonDown, WM_LBUTTONDOWN
  /// into view main"), or the listener.
  void mark(const std::string& call);
  /// The call last marked, with its file.
  const std::string& current() const { return m_line; }

  /// The line a child left in `path`; empty when there is none.
  static std::string read(const std::string& path);

private:
  std::FILE* m_file = nullptr;
  std::string m_plugin;
  std::string m_line;
};

}  // namespace KROValidate
