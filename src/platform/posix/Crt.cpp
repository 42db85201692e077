// POSIX backend only: the C runtime's wildcard directory search and date and
// time texts over opendir/readdir/fstatat and localtime_r/strftime.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KROCrt.h"

namespace {

// Upper case, as NTFS folds names: the fold decides where "_", "^", "[" and
// the other bytes between 'Z' and 'a' sort.
unsigned char foldCase(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

bool matchesBytes(const char* pattern, const char* name);

// '*' matches any run of bytes, '?' any one byte, letters without regard to
// ASCII case, as the Windows search does; as there, a pattern's closing ".*"
// also takes a name without extension ("*.*" is every name).
bool matches(const char* pattern, const char* name) {
  if (matchesBytes(pattern, name)) return true;
  const std::size_t length = std::strlen(pattern);
  if (length < 2 || std::strcmp(pattern + length - 2, ".*") != 0 || std::strchr(name, '.') != nullptr) return false;
  return matchesBytes(std::string(pattern, length - 2).c_str(), name);
}

bool matchesBytes(const char* pattern, const char* name) {
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || (*pattern != '\0' && foldCase(*pattern) == foldCase(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern != nullptr) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// A pattern ending in "*." asks for names without extension, as in the
// DOS rules that Windows keeps ("." and ".." among them; wine matches every
// name instead).
bool matchesWithoutExtension(const char* pattern, const char* name) {
  const std::size_t length = std::strlen(pattern);
  if (length < 2 || pattern[length - 1] != '.' || pattern[length - 2] != '*') return false;
  if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && std::strchr(name, '.') != nullptr) return false;
  return matches(std::string(pattern, length - 1).c_str(), name);
}

// Windows matches a pattern against a long name's 8.3 short name too, so
// "*.rpk" also finds "e.rpkx" (short name "E~1.RPK"): the extension of a short
// name is the first three bytes of the long name's last one. The rest of a
// short name is made up by the file system, so only "*.<three bytes>" is
// matched against it here.
bool matchesShortName(const char* pattern, const char* name) {
  if (pattern[0] != '*' || pattern[1] != '.' || std::strlen(pattern + 2) != 3 ||
      std::strpbrk(pattern + 2, "*?.") != nullptr)
    return false;
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr || std::strlen(dot + 1) <= 3) return false;  // the long name's own extension decides
  for (int i = 0; i < 3; ++i)
    if (foldCase(pattern[2 + i]) != foldCase(dot[1 + i])) return false;
  return true;
}

// A name's place in NTFS's collation: names compared unit by unit after
// upper-casing, bytes unsigned; names that only Windows would take for one
// (differing in letter case alone) keep byte order, "A" before "a". The
// upper-cased name is made once per name, not at every comparison of a sort.
using Collated = std::pair<std::string, std::string>;  // upper-cased, as found

Collated collated(const char* name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(foldCase(c));
  return {std::move(folded), name};
}

struct Search {
  std::vector<_finddata64i32_t> entries;
  std::size_t next = 0;
};

// Open searches by handle, so that a stale or foreign handle is refused
// rather than followed.
struct Searches {
  std::map<std::intptr_t, Search> open;
  std::intptr_t lastHandle = 0;
};

Searches& searches() {
  static Searches instance;
  return instance;
}

// The entry `name` of the open directory `directory`: asked relative to it,
// so the system does not walk the directory's path again for every entry.
_finddata64i32_t describe(int directory, const char* name) {
  _finddata64i32_t data{};
  std::strncpy(data.name, name, sizeof data.name - 1);
  struct stat info {};
  if (fstatat(directory, name, &info, 0) == 0) {
    if (S_ISDIR(info.st_mode)) data.attrib |= _A_SUBDIR;
    if ((info.st_mode & S_IWUSR) == 0) data.attrib |= _A_RDONLY;
    if (S_ISREG(info.st_mode)) data.attrib |= _A_ARCH;
    data.time_create = info.st_ctime;
    data.time_access = info.st_atime;
    data.time_write = info.st_mtime;
    data.size = S_ISDIR(info.st_mode) ? 0 : static_cast<_fsize_t>(info.st_size);  // Windows: 0 for a directory
  }
  if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) data.attrib |= _A_HIDDEN;
  return data;
}

int take(Search& search, _finddata64i32_t* fileinfo) {
  if (search.next >= search.entries.size()) {
    errno = ENOENT;
    return -1;
  }
  *fileinfo = search.entries[search.next++];
  return 0;
}

}  // namespace

extern "C" {

std::intptr_t _findfirst64i32(const char* filespec, struct _finddata64i32_t* fileinfo) {
  if (filespec == nullptr || fileinfo == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const std::string request(filespec);
  const std::size_t slash = request.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : request.substr(0, slash));
  const std::string pattern = slash == std::string::npos ? request : request.substr(slash + 1);

  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (dir == nullptr) {
    errno = ENOENT;
    return -1;
  }
  std::vector<Collated> names;
  const bool withoutExtension = pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, "*.") == 0;
  while (const dirent* entry = readdir(dir.get()))
    if (withoutExtension ? matchesWithoutExtension(pattern.c_str(), entry->d_name)
                         : matches(pattern.c_str(), entry->d_name) || matchesShortName(pattern.c_str(), entry->d_name))
      names.push_back(collated(entry->d_name));
  if (names.empty()) {
    errno = ENOENT;
    return -1;
  }
  // readdir's order is arbitrary; NTFS gives names in the order of its index.
  std::sort(names.begin(), names.end());

  Search search;
  search.entries.reserve(names.size());
  for (const Collated& name : names) search.entries.push_back(describe(dirfd(dir.get()), name.second.c_str()));
  Searches& all = searches();
  const std::intptr_t handle = ++all.lastHandle;
  take(all.open[handle] = std::move(search), fileinfo);
  return handle;
}

int _findnext64i32(std::intptr_t handle, struct _finddata64i32_t* fileinfo) {
  auto& open = searches().open;
  auto it = open.find(handle);
  if (it == open.end() || fileinfo == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return take(it->second, fileinfo);
}

int _findclose(std::intptr_t handle) {
  if (searches().open.erase(handle) == 0) {
    errno = ENOENT;  // the C runtime's documented reason
    return -1;
  }
  return 0;
}

void _tzset(void) { tzset(); }

static char* formatNow(char* buffer, const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(buffer, 9, format, &local);
  return buffer;
}

char* _strdate(char* buffer) { return formatNow(buffer, "%m/%d/%y"); }

char* _strtime(char* buffer) { return formatNow(buffer, "%H:%M:%S"); }

}  // extern "C"
