// POSIX backend only: the Microsoft C runtime's wildcard directory search and
// date/time texts, with their real names and layouts. The Windows backend's
// file of the same name includes the real <io.h> and <time.h>.
#pragma once

#include <cstdint>

#include "KROPlatformExport.h"

extern "C" {

typedef long long __time64_t;
typedef std::uint32_t _fsize_t;

#define _A_NORMAL 0x00
#define _A_RDONLY 0x01
#define _A_HIDDEN 0x02
#define _A_SYSTEM 0x04
#define _A_SUBDIR 0x10
#define _A_ARCH 0x20

struct _finddata64i32_t {
  unsigned attrib;
  __time64_t time_create;
  __time64_t time_access;
  __time64_t time_write;
  _fsize_t size;
  char name[260];
};

/// Starts a search for `filespec`: a directory part up to the last "/" (none:
/// the current directory) and a name pattern with "*" and "?", matched without
/// regard to ASCII letter case, as Windows does; as there, "*.abc" also
/// matches a longer extension that starts with "abc" (through the 8.3 short
/// name NTFS keeps, "e.abcd" being "E~1.ABC"). Entries come in the order an
/// NTFS directory gives them: names compared byte by byte after ASCII
/// upper-casing, so "aab" comes before "a[b", "a^b" and "a_b" ("." and ".."
/// included when they match). Names that differ only in letter case, which
/// NTFS cannot hold side by side, come in byte order.
/// A pattern ending in "*." finds the names without extension (and "." and
/// ".."), as on Windows. The size of a directory reads 0.
/// Returns a handle and fills `fileinfo` with the first match, or -1 with
/// errno ENOENT (nothing matches, or the directory cannot be read) or EINVAL.
KROPLATFORM_API std::intptr_t _findfirst64i32(const char* filespec, struct _finddata64i32_t* fileinfo);
/// Fills `fileinfo` with the next match and returns 0, or returns -1 (errno
/// ENOENT at the end, EINVAL for a handle that is not open).
KROPLATFORM_API int _findnext64i32(std::intptr_t handle, struct _finddata64i32_t* fileinfo);
/// Ends a search: 0, or -1 with errno ENOENT for a handle that is not open,
/// as the C runtime documents it.
KROPLATFORM_API int _findclose(std::intptr_t handle);

/// Refreshes the time-zone settings from the environment (TZ).
KROPLATFORM_API void _tzset(void);
/// Writes the local date as "MM/DD/YY" (9 bytes with the terminator) and
/// returns `buffer`.
KROPLATFORM_API char* _strdate(char* buffer);
/// Writes the local time as "HH:MM:SS", 24-hour clock (9 bytes with the
/// terminator), and returns `buffer`.
KROPLATFORM_API char* _strtime(char* buffer);

}  // extern "C"
