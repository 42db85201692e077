// Windows backend only: the real Win32 API. The POSIX backend's file of the
// same name declares the stand-in with the same names.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The two macros of <windowsx.h> that plug-ins' mouse handlers use, which
// the POSIX backend's file declares too; spelt as <windowsx.h> spells them,
// so that a plug-in may include it as well. The rest of <windowsx.h> (its
// many function-like macros) is left out.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
