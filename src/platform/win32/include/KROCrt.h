// Windows backend only: the real C runtime. The POSIX backend's file of the
// same name declares the stand-in with the same names.
#pragma once

#include <io.h>
#include <time.h>
