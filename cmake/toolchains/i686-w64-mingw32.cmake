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

# The root path above would re-root every package prefix below the MinGW
# root, so that a package installed elsewhere is "not found" although
# CMAKE_PREFIX_PATH names it: those prefixes are roots as well. Installed with
# the SDK, this file also makes its own prefix one, so that the SDK is found
# without any path.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/KROPluginBase7Config.cmake")
  get_filename_component(kro_sdk_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  list(APPEND CMAKE_FIND_ROOT_PATH "${kro_sdk_prefix}")
  list(APPEND CMAKE_PREFIX_PATH "${kro_sdk_prefix}")
endif()

# Programs of the build (tests, kro-host in kro_add_plugin_test) run under
# wine, in the prefix $KRO_WINEPREFIX or else one of the build's own, made on
# first use with a virtual desktop.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(kro_wine_emulator)
  foreach(dir "${CMAKE_CURRENT_LIST_DIR}" "${CMAKE_CURRENT_LIST_DIR}/..")  # installed, in the source tree
    if(NOT kro_wine_emulator AND EXISTS "${dir}/wine-emulator.sh")
      get_filename_component(kro_wine_emulator "${dir}/wine-emulator.sh" ABSOLUTE)
    endif()
  endforeach()
  if(DEFINED ENV{KRO_WINEPREFIX})
    set(kro_wineprefix "$ENV{KRO_WINEPREFIX}")
  else()
    set(kro_wineprefix "${CMAKE_BINARY_DIR}/wineprefix")
  endif()
  if(kro_wine_emulator)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${kro_wine_emulator};--prefix=${kro_wineprefix}")
  endif()
endif()
