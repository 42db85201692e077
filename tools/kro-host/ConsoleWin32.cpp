// The console of the Windows build: its wide characters, whatever the code
// page, and Ctrl-Z + Enter as the end of the input.
#include <windows.h>

#include <cstdio>

#include "Console.h"

namespace KROHost {
namespace {

std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], size, nullptr, nullptr);
  return text;
}

// The narrow reading of the C runtime gives the bytes of the console's input
// code page (GetConsoleCP), and "?" for every character that page lacks;
// ReadConsoleW loses nothing. The host's commands are UTF-8 like its
// scripts, and it compares names with the library's GBK texts converted.
class ConsoleReader : public LineReader {
public:
  explicit ConsoleReader(HANDLE input) : m_input(input) { SetConsoleOutputCP(CP_UTF8); }

  bool readLine(const std::string& prompt, std::string& line) override {
    std::fputs(prompt.c_str(), stdout);
    std::fflush(stdout);
    std::wstring wide;
    for (;;) {
      wchar_t buffer[256];
      DWORD read = 0;
      if (!ReadConsoleW(m_input, buffer, 256, &read, nullptr) || read == 0) {
        if (wide.empty()) return false;
        break;
      }
      wide.append(buffer, read);
      if (wide.back() == L'\n') break;
    }
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r')) wide.pop_back();
    if (!wide.empty() && wide.front() == L'\x1a') return false;  // Ctrl-Z + Enter
    line = utf8(wide);
    return true;
  }

private:
  HANDLE m_input;
};

}  // namespace

// The console keeps its own history of a session (the arrow keys, F7); it
// is not kept between runs.
std::string historyFile() { return ""; }

std::unique_ptr<LineReader> terminalReader() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return nullptr;
  return std::make_unique<ConsoleReader>(input);
}

}  // namespace KROHost
