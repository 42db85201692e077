// Windows backend only: the real Win32 API. The POSIX backend's file of the
// same name declares the stand-in with the same names.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>
// The message crackers plug-ins use (GET_X_LPARAM, ...), which the POSIX
// backend's file declares too.
#include <windowsx.h>
