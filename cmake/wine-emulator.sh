#!/usr/bin/env bash
# wine-emulator.sh PREFIX PROGRAM [ARGUMENT...]
# Runs a program of the windows-i686 build under wine; CMake uses it as the
# CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs every test (and the listing of
# the tests) through it. PREFIX is the build's own 32-bit wine prefix, made on
# first use with a virtual desktop: without a window manager wine waits about
# 2 s for every visible window that is destroyed, a virtual desktop does not.
# Without a display it starts one with xvfb-run.
set -euo pipefail

prefix=$1
shift
export WINEARCH=win32 WINEPREFIX="$prefix" WINEDEBUG=-all

if [ -z "${DISPLAY:-}" ]; then
  export KRO_WINE_OWN_DISPLAY=1
  exec xvfb-run -a "$0" "$prefix" "$@"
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

if [ -z "${KRO_WINE_OWN_DISPLAY:-}" ]; then
  exec wine "$@"
fi
# The display goes with this script. Wine's processes of the prefix (the
# desktop among them) still hold it when the program has ended, and each
# would report "X connection to :N broken" once it went: wait for them first.
status=0
wine "$@" || status=$?
wineserver -w
exit $status
