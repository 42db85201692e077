// A library of the plug-in's own, shipped beside Bookmarks.rpk: the system
// finds it there when it loads the plug-in (its run path $ORIGIN on Linux,
// the plug-in's directory on Windows).
#include "BookmarksFormat.h"

#include <cstdio>

BOOKMARKS_FORMAT_API void bookmarksFormatDegrees(float radians, char* text, unsigned size) {
  std::snprintf(text, size, "%.1f deg", radians * 57.29577951308232);
}
