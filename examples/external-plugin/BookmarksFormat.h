#pragma once

#if defined(_WIN32)
#if defined(BOOKMARKS_FORMAT_BUILD)
#define BOOKMARKS_FORMAT_API extern "C" __declspec(dllexport)
#else
#define BOOKMARKS_FORMAT_API extern "C" __declspec(dllimport)
#endif
#else
#define BOOKMARKS_FORMAT_API extern "C" __attribute__((visibility("default")))
#endif

/// Writes `radians` as degrees with one decimal ("57.3 deg") into `text`.
BOOKMARKS_FORMAT_API void bookmarksFormatDegrees(float radians, char* text, unsigned size);
