#include "CallMark.h"

#include <fstream>

namespace KROValidate {

CallMark::CallMark(const std::string& path) {
  if (path.empty()) return;
  m_file = std::fopen(path.c_str(), "wb");
  if (m_file != nullptr) std::setvbuf(m_file, nullptr, _IONBF, 0);
}

CallMark::~CallMark() {
  if (m_file != nullptr) std::fclose(m_file);
}

void CallMark::mark(const std::string& call) {
  m_line = m_plugin + ": " + call;
  if (m_file == nullptr) return;
  // One write from the start, the newline ending it: a longer line left
  // behind by an earlier mark lies after the newline, where read() stops.
  const std::string record = m_line + "\n";
  std::rewind(m_file);
  std::fwrite(record.data(), 1, record.size(), m_file);
}

std::string CallMark::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace KROValidate
