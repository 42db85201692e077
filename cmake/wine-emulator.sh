#!/usr/bin/env bash
# wine-emulator.sh [--prefix=PREFIX] PROGRAM [ARGUMENT...]
# Runs a program of the windows-i686 build under wine; CMake uses it as the
# CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs every test (and the listing of
# the tests) through it. The prefix is PREFIX, else $KRO_WINEPREFIX, else the
# source tree's build prefix (kro_wine_prefix in scripts/lib/wine.sh, installed
# with the SDK as kro-wine.sh beside this script). It is a 32-bit prefix made
# on first use with a virtual desktop: without a window manager wine waits
# about 2 s for every visible window that is destroyed, a virtual desktop does
# not.
#
# Without a display, every program of the prefix runs on one X server of the
# prefix (kro_wine_use), never on one of its own: the programs share the
# prefix's wine server and its desktop, and a desktop whose display ended with
# an earlier program fails every later one. That X server and the wine server
# stop a few seconds after the last program of the prefix ends;
# kro-wine-stop (bin/ of the SDK) stops them at once.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ -f "$here/kro-wine.sh" ]; then
  source "$here/kro-wine.sh"
else
  source "$here/../scripts/lib/wine.sh"
fi
case "${1:-}" in
  --prefix=*)
    export KRO_WINEPREFIX=${1#--prefix=}
    shift
    ;;
esac
prefix=$(kro_wine_prefix)
export WINEARCH=win32 WINEPREFIX="$prefix" WINEDEBUG=-all

# This script stays while the program runs, as a user of the prefix's
# display (kro_wine_use); no wine program gets its lock (7>&-).
kro_wine_use

if [ ! -f "$prefix/kro-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/kro-ready" ]; then
    rm -rf "$prefix"
    # No Mono or Gecko: nothing here needs them, and their installers ask.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1 7>&- 9>&-
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 7>&- 9>&-
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1 7>&- 9>&-
    wineserver -w 7>&- 9>&-
    touch "$prefix/kro-ready"
  fi
  exec 9>&-
fi

status=0
wine "$@" 7>&- || status=$?
# 139 is wine itself killed by SIGSEGV. A fault of the Windows program never
# ends so: wine turns it into an exception, and the program ends with its
# exception code or, when no debugger starts, with 1. It has been seen, rarely
# and only on loaded machines, at the exit of test programs whose tests had
# all passed. Under ctest (the test presets set KRO_WINE_RERUN_ON_WINE_CRASH=1)
# such a run is repeated once, and said so; anywhere else it stands.
if [ "$status" -eq 139 ] && [ "${KRO_WINE_RERUN_ON_WINE_CRASH:-}" = 1 ]; then
  echo "wine-emulator: wine itself ended by SIGSEGV (status 139) running $*, not by a fault of the program; running it once more" >&2
  status=0
  wine "$@" 7>&- || status=$?
fi
exit "$status"
