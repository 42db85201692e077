/*
 * Copies plug-in files into private directories below the system's temporary one, and tells when
 * an original has changed since. Each copy() makes one numbered directory under a root that the
 * first call creates, and returns its path; release() takes that path back once for each file
 * copied, and the last one removes the directory. The number is the index into m_directories, and
 * restored() uses it to put the original paths back into a text. Entries stay in the list after a
 * release, so a number is not used twice.
 */
#include "PluginCopies.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace KROHost {
namespace fs = std::filesystem;
namespace {

#ifdef _WIN32
// Has to be in the unit of FileStamp::time, which differs between the two systems.
constexpr long long kRecent = 20000000;  // two seconds in 100 ns
#else
constexpr long long kRecent = 2000000000;  // two seconds in nanoseconds
#endif

// FNV-1a over the bytes: a change of content, not an attacker, is what it
// must tell.
unsigned long long hashOf(const std::string& bytes) {
  unsigned long long hash = 14695981039346656037ull;
  for (const char c : bytes) {
    // The cast keeps a byte above 0x7F from being sign-extended, which would flip the upper bits
    // of the hash as well. The multiplication wraps at 64 bits, as the algorithm wants.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// Replaces what bytes held. Binary mode keeps line ends as they are, so that hash and copy see the
// file's exact content; an empty file counts as read.
bool readFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

bool endsInRpk(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".rpk";
}

// Best effort: an error stays in here, and the entry is then simply absent from the private
// directory.
void link(const fs::path& target, const fs::path& at) {
  std::error_code error;
#ifdef _WIN32
  // A hard link needs no privilege but the same volume; a symbolic link
  // needs the privilege (or the developer mode) and serves directories too.
  if (!fs::is_directory(target, error)) fs::create_hard_link(target, at, error);
  // Reached by directories, which cannot have hard links, and by files whose hard link failed, for
  // instance across volumes.
  if (error || fs::is_directory(target, error)) {
    error.clear();
    // A relative target would be looked up from the directory that holds the link, not from the
    // current one, so it is made absolute first.
    const fs::path full = fs::absolute(target, error);
    if (fs::is_directory(full, error))
      fs::create_directory_symlink(full, at, error);
    else
      fs::create_symlink(full, at, error);
  }
#else
  fs::create_symlink(fs::absolute(target, error), at, error);
#endif
}

unsigned long currentProcess() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

bool processRuns(unsigned long process) {
#ifdef _WIN32
  const HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
  // Denied access means that the process exists but may not be opened; any other error counts as
  // not running.
  if (handle == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  // A process handle is signalled once the process has ended, so a wait of zero that times out
  // means it still runs.
  const bool running = WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  CloseHandle(handle);
  return running;
#else
  // Signal 0 is not delivered and only tests for existence; EPERM means that the process is there
  // but belongs to someone else.
  return kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
#endif
}

// The private directories that runs which ended without removing theirs (a
// plug-in crashed them) left in `temporary`: "kro-host-<process>-<n>" of a
// process that no longer runs.
void removeLeftDirectories(const fs::path& temporary) {
  std::error_code error;
  const std::string prefix = "kro-host-";
  for (fs::directory_iterator entry(temporary, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // In "kro-host-4711-0" the prefix is 9 characters long and the dash is found at 13, so the
    // characters 9 to 12 give process 4711.
    const std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size()) continue;
    unsigned long process = 0;
    bool digits = true;
    for (std::size_t i = prefix.size(); i < dash && digits; ++i) {
      // After a character that is no digit the sum is meaningless, but digits is then false and
      // the entry is skipped.
      digits = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
      process = process * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    if (!digits || process == currentProcess() || processRuns(process)) continue;
    // A code of its own, because the loop stops on error: one directory that cannot be removed
    // must not keep the rest from being looked at.
    std::error_code ignored;
    fs::remove_all(entry->path(), ignored);
  }
}

}  // namespace

// Leaves content unset, since the file's bytes are not read here; copy() fills it in. A path that
// cannot be queried gives the stamp as constructed.
FileStamp stampOf(const std::string& path) {
  FileStamp stamp;
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return stamp;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {
    return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  };
  stamp.exists = true;
  stamp.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  stamp.time = ticks(data.ftLastWriteTime);
  stamp.recent = ticks(now) - stamp.time < kRecent;
  // No access rights are asked for and all sharing is allowed, so that looking at the file does
  // not get in the way of a program writing or replacing it. The backup flag lets directories be
  // opened too.
  const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(file, &information))
      stamp.node = ((static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow) ^
                   (static_cast<unsigned long long>(information.dwVolumeSerialNumber) << 40);
    CloseHandle(file);
  }
#else
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return stamp;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  stamp.exists = true;
  stamp.size = static_cast<unsigned long long>(status.st_size);
  stamp.time = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  // The node tells a file put in the place of another even when size and time are the same.
  stamp.node = static_cast<unsigned long long>(status.st_ino) ^ (static_cast<unsigned long long>(status.st_dev) << 40);
  stamp.recent = static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec - stamp.time < kRecent;
#endif
  return stamp;
}

// Compares size, time and node first, which costs no reading, and hashes the content only while
// the known stamp is recent. The caller's stamp is not renewed when a change is found, so the
// answer stays true until the caller takes a new one.
bool changedSince(FileStamp& known, const std::string& path) {
  const FileStamp now = stampOf(path);
  // A missing file is no change yet: one that is deleted and written anew is reported once it is
  // back.
  if (!now.exists) return false;
  if (now.size != known.size || now.time != known.time || now.node != known.node) return true;
  // File times can be coarse, so a second write soon after the first may leave size and time
  // equal. Once the file was old enough when stamped, equal values are enough.
  if (!known.recent) return false;
  std::string bytes;
  // An unreadable file keeps its recent mark, so the next call tries again.
  if (!readFile(path, bytes)) return false;
  if (hashOf(bytes) != known.content) return true;
  // The content is the same; when the file is now more than two seconds old, later calls need not
  // read it any more.
  known.recent = now.recent;
  return false;
}

std::string shownPath(const std::string& path) {
  // Normalizing "plugins/./a/../b/" gives "plugins/b". A root such as "/" survives, because the
  // last character is never taken off.
  if (path.empty()) return path;
  std::string shown = fs::path(path).lexically_normal().make_preferred().string();
  // lexically_normal keeps a trailing separator as an empty last element.
  while (shown.size() > 1 && (shown.back() == '/' || shown.back() == static_cast<char>(fs::path::preferred_separator)))
    shown.pop_back();
  return shown;
}

// Makes spellings of one file comparable: relative parts and links are resolved as far as the path
// exists, and the rest is only normalized. If that fails, the tidied text serves as the key.
std::string fileKey(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(fs::absolute(path, error), error);
  std::string key = error ? shownPath(path) : canonical.string();
#ifdef _WIN32
  // Windows names a file in any letter case and by its short name too.
  char buffer[MAX_PATH];
  const DWORD length = GetLongPathNameA(key.c_str(), buffer, sizeof buffer);
  // Zero means failure, such as a file that does not exist, and a larger value the space needed;
  // both leave the key as it was.
  if (length != 0 && length < sizeof buffer) key.assign(buffer, length);
  if (!key.empty()) CharLowerBuffA(&key[0], static_cast<DWORD>(key.size()));
#endif
  return key;
}

PrivateCopies::~PrivateCopies() {
  std::error_code error;
  // The overload with an error code keeps a failure from throwing out of the destructor. Links are
  // removed as links, so the originals they point to stay.
  if (!m_root.empty()) fs::remove_all(m_root, error);
}

std::string PrivateCopies::copy(const std::string& directory, const std::vector<std::string>& names,
                                std::vector<Copied>& copied) {
  std::error_code error;
  if (m_root.empty()) {
    const unsigned long process = currentProcess();
    const fs::path temporary = fs::temp_directory_path(error);
    removeLeftDirectories(temporary);
    for (int attempt = 0; m_root.empty(); ++attempt) {
      const fs::path root = temporary / ("kro-host-" + std::to_string(process) + "-" + std::to_string(attempt));
      // An existing directory gives false without an error, so the next number is tried. That
      // happens when another object in this process has a root, or when an earlier process with
      // the same number left one.
      if (fs::create_directory(root, error) && !error) m_root = root;
      if (attempt > 1000) throw fs::filesystem_error("no private directory for the plug-in copies", root, error);
    }
    m_rootText = m_root.string();
  }
  // The index that the new entry will have, and the first part of its path below the root;
  // restored() and numberOf() read it back from there.
  const std::size_t number = m_directories.size();
  const fs::path original = directory.empty() ? fs::path(".") : fs::path(directory);
  // The private directory ends with the original's absolute path, so that a
  // plug-in that reads the directory it was loaded from sees the names it
  // knows ("<private>/3/home/me/build/plugins/"); where that path would be
  // too long for the system, it is the number alone.
  fs::path mirror = std::to_string(number);
  for (const fs::path& part : fs::absolute(original, error).lexically_normal()) {
    std::string name = part.string();
    if (name.empty() || name == "/" || name == "\\") continue;
    // "C:" becomes "C", since a colon cannot be part of a directory name on Windows.
    if (!name.empty() && name.back() == ':') name.pop_back();  // a drive letter: a name of its own
    mirror /= name;
  }
  constexpr std::size_t kLongestDirectory = 200;  // room for a file's name within Windows' MAX_PATH
  fs::path dir = m_root / mirror;
  if (error || dir.string().size() > kLongestDirectory) dir = m_root / std::to_string(number);
  error.clear();
  fs::create_directories(dir, error);
  if (error) throw fs::filesystem_error("cannot make the private directory of the plug-in copies", dir, error);
  // Added only once the directory exists, so a throw above leaves no entry, and before the files,
  // which are counted in this entry.
  m_directories.push_back(Directory{shownPath(directory.empty() ? "." : directory), dir.string(), 0});

  copied.clear();
  for (const std::string& name : names) {
    Copied copy;
    copy.name = name;
    const std::string from = (original / name).string();
    copy.stamp = stampOf(from);  // before the bytes: a write during the read shows as a change later
    std::string bytes;
    if (copy.stamp.exists && readFile(from, bytes)) {
      copy.stamp.content = hashOf(bytes);
      std::ofstream out(dir / name, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      copy.ok = static_cast<bool>(out);
    }
    // Counts the successful copies only, so release() must be called once for each of those and
    // not for the others.
    if (copy.ok) ++m_directories.back().loaded;
    copied.push_back(std::move(copy));
  }
  for (fs::directory_iterator entry(original, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // Whatever lies beside the plug-ins can be found from the private directory too. Files ending
    // in .rpk are left out, so only the ones named appear there.
    if (!endsInRpk(name)) link(entry->path(), dir / name);
  }
  return dir.string();
}

// With the root "/tmp/kro-host-4711-0" and directory 3 made from "plugins", the text
// "/tmp/kro-host-4711-0/3/home/me/plugins/a.rpk" becomes "plugins/a.rpk". Text around and between
// such paths is kept.
std::string PrivateCopies::restored(const std::string& text) const {
  if (m_rootText.empty() || text.find(m_rootText) == std::string::npos) return text;
  const auto separator = [](char c) { return c == '/' || c == '\\'; };
  std::string result;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(m_rootText, at)) != std::string::npos;) {
    std::size_t next = found + m_rootText.size();
    std::size_t digits = next < text.size() && separator(text[next]) ? next + 1 : next;
    std::size_t number = 0;
    const std::size_t first = digits;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
      number = number * 10 + static_cast<std::size_t>(text[digits++] - '0');
    // The root without a known number after it is copied unchanged, and the search goes on behind
    // it.
    if (digits == first || number >= m_directories.size()) {
      result.append(text, at, next - at);
      at = next;
      continue;
    }
    const std::string& path = m_directories[number].path;
    // Where the full private path follows, all of it is replaced; otherwise only the root and the
    // number are, and the remainder stays in the text.
    if (text.compare(found, path.size(), path) == 0) digits = found + path.size();
    result.append(text, at, found - at);
    result += m_directories[number].original;
    const std::size_t separators = digits;
    while (digits < text.size() && separator(text[digits])) ++digits;
    // A run of separators after the path becomes a single one in the system's style.
    if (digits > separators) result += static_cast<char>(fs::path::preferred_separator);
    at = digits;
  }
  return result + text.substr(at);
}

// The number of the private directory `dir`, as copy() returned it, or the
// number of directories for any other.
std::size_t PrivateCopies::numberOf(const std::string& dir) const {
  const std::size_t size = m_rootText.size();
  if (m_rootText.empty() || dir.size() <= size + 1 || dir.compare(0, size, m_rootText) != 0)
    return m_directories.size();
  std::size_t number = 0;
  for (std::size_t i = size + 1; i < dir.size() && std::isdigit(static_cast<unsigned char>(dir[i])); ++i)
    number = number * 10 + static_cast<std::size_t>(dir[i] - '0');
  // The whole path has to match, so a directory further down or a path cut short is not taken for
  // a private directory.
  return number < m_directories.size() && m_directories[number].path == dir ? number : m_directories.size();
}

void PrivateCopies::release(const std::string& dir) {
  const std::size_t number = numberOf(dir);
  // Unknown directories and surplus calls are ignored, which also keeps the count from going below
  // zero. A directory into which nothing could be copied starts at zero and goes only with the
  // root, in the destructor.
  if (number == m_directories.size() || m_directories[number].loaded == 0) return;
  if (--m_directories[number].loaded == 0) {
    std::error_code error;
    fs::remove_all(m_root / std::to_string(number), error);  // the mirrored path with it
  }
}

}  // namespace KROHost
