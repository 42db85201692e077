#include "YAVException.h"

namespace YAV {

Exception::Exception(int number, const std::string& description, const std::string& source, const char* file, long line)
    : m_number(number),
      m_description(description),
      m_source(source),
      m_file(file != nullptr ? file : ""),
      m_line(line) {
  m_fullDescription = "YAV EXCEPTION(" + std::to_string(m_number) + "): " + m_description + " in " + m_source + " at " +
                      m_file + " (line " + std::to_string(m_line) + ")";
}

Exception::Exception(const Exception& other) = default;

Exception& Exception::operator=(const Exception& other) = default;

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return m_fullDescription.c_str(); }

}  // namespace YAV
