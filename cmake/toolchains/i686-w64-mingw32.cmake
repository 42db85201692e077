# 32-bit Windows with MinGW-w64, in the flavour with POSIX threads: the other
# flavour's libstdc++ has no std::thread or std::mutex, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KRO_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KRO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KRO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KRO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KRO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
