#pragma once

#include <exception>
#include <string>

#include "KROPlatformExport.h"

namespace YAV {

/// The scene engine's exception, thrown by value. Numbers the framework uses:
/// ERR_DUPLICATE_ITEM (6) and ERR_ITEM_NOT_FOUND (7); DynLib::load throws
/// ERR_INTERNAL_ERROR (8).
class KROPLATFORM_API Exception : public std::exception {
public:
  enum ExceptionCodes { ERR_DUPLICATE_ITEM = 6, ERR_ITEM_NOT_FOUND = 7, ERR_INTERNAL_ERROR = 8 };

  /// `file` may be null (read as "").
  Exception(int number, const std::string& description, const std::string& source, const char* file, long line);
  Exception(const Exception& other);
  Exception& operator=(const Exception& other);
  ~Exception() override;

  int getNumber() const noexcept { return m_number; }
  const std::string& getDescription() const noexcept { return m_description; }
  const std::string& getSource() const noexcept { return m_source; }
  const std::string& getFile() const noexcept { return m_file; }
  long getLine() const noexcept { return m_line; }
  /// Number, description, source, file and line in one text.
  const std::string& getFullDescription() const noexcept { return m_fullDescription; }
  const char* what() const noexcept override;

private:
  int m_number;
  std::string m_description;
  std::string m_source;
  std::string m_file;
  long m_line;
  std::string m_fullDescription;
};

}  // namespace YAV
