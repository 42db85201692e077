#!/usr/bin/env bash
# wine-emulator.sh PROGRAM [ARGUMENT...]
# Runs a program of the windows-i686 build under wine; CMake uses it as the
# CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs every test (and the listing of
# the tests) through it. The prefix is the build's own 32-bit wine prefix
# (scripts/lib/wine.sh names it), made on first use with a virtual desktop:
# without a window manager wine waits about 2 s for every visible window that
# is destroyed, a virtual desktop does not.
#
# Without a display, every program of the prefix runs on one X server of the
# prefix (kro_wine_display in scripts/lib/wine.sh), never on one of its own:
# the programs share the prefix's wine server and its desktop, and a desktop
# whose display ended with an earlier program fails every later one.
set -euo pipefail

source "$(dirname "$0")/../scripts/lib/wine.sh"
prefix=$(kro_wine_prefix)
export WINEARCH=win32 WINEPREFIX="$prefix" WINEDEBUG=-all

if [ -z "${DISPLAY:-}" ]; then
  DISPLAY=$(kro_wine_display)
  export DISPLAY
fi

if [ ! -f "$prefix/kro-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/kro-ready" ]; then
    rm -rf "$prefix"
    # No Mono or Gecko: nothing here needs them, and their installers ask.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    wineserver -w
    touch "$prefix/kro-ready"
  fi
  exec 9>&-
fi

exec wine "$@"
