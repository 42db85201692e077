# Sourced by the scripts and by cmake/wine-emulator.sh (the SDK installs it
# beside that script as kro-wine.sh). kro_wine_prefix: the wine prefix,
# $KRO_WINEPREFIX when set, else the windows-i686 build's own 32-bit prefix
# inside the build's folder, made on first use by cmake/wine-emulator.sh.
kro_wine_prefix() {
  local root
  if [ -n "${KRO_WINEPREFIX:-}" ]; then
    echo "$KRO_WINEPREFIX"
    return
  fi
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  echo "$root/build/windows-i686/wineprefix"
}

# The programs of a prefix that have no display of their own share one
# virtual X server (Xvfb) of the prefix: they share its wine server and its
# desktop, and a desktop whose display ended with an earlier program fails
# every later one. A keeper process starts that Xvfb with the first program
# and stops the prefix's wine server and the Xvfb once no program has used
# the prefix for KRO_WINE_LINGER seconds (default 3, as long as the wine
# server itself stays after its last client), so that programs run one after
# another (a serial ctest) find both running. Each program counts as a user
# while it holds a shared lock on <prefix>.users; the keeper checks for users
# under <prefix>.display.lock, the lock under which a program joins, so no
# program joins a display that is going. A user that is killed leaves no
# count behind (the lock goes with its process); a keeper that is killed
# leaves its Xvfb, which kro_wine_stop (installed as bin/kro-wine-stop) ends.
#
# Every keeper of this user is listed in $KRO_WINE_KEEPERS (default
# ${XDG_RUNTIME_DIR:-/tmp}/kro-wine-<uid>), one file per prefix holding the
# prefix's path, for kro-wine-stop without arguments.
KRO_WINE_LIB=${BASH_SOURCE[0]}
kro_wine_keepers() {
  echo "${KRO_WINE_KEEPERS:-${XDG_RUNTIME_DIR:-/tmp}/kro-wine-$(id -u)}"
}

# kro_wine_use: sets DISPLAY to the prefix's Xvfb when DISPLAY is not set, and
# makes this shell a user of the prefix until it ends (file descriptor 7
# holds the lock: run the programs with 7>&-, so that a program that stays,
# like the wine server, does not hold it). Exports WINEPREFIX.
kro_wine_use() {
  local prefix record number xvfb keeper
  prefix=$(kro_wine_prefix)
  export WINEPREFIX=$prefix
  [ -n "${DISPLAY:-}" ] && return 0
  record=$prefix.display
  mkdir -p "$(dirname "$prefix")"
  exec 8>"$record.lock"
  flock 8
  if ! { [ -f "$record" ] && read -r number xvfb keeper < "$record" &&
    kill -0 "$xvfb" 2>/dev/null && kill -0 "$keeper" 2>/dev/null; }; then
    # What a killed keeper left: its Xvfb, and a wine server whose desktop
    # is on it.
    if [ -f "$record" ]; then
      # Either may be gone already; the callers run under `set -e`.
      if [ -n "${xvfb:-}" ]; then kill "$xvfb" 2>/dev/null || true; fi
      wineserver -k 2>/dev/null || true
      rm -f "$record"
    fi
    # Detached, and holding none of this shell's files, so that neither the
    # locks nor the output of the program that started it wait for it.
    KRO_WINEPREFIX=$prefix setsid bash -c 'source "$1" && kro_wine_keep' kro-wine-keeper "$KRO_WINE_LIB" \
      7>&- 8>&- </dev/null >/dev/null 2>&1 &
    for _ in $(seq 400); do
      [ -f "$record" ] && break
      sleep 0.05
    done
    if ! read -r number xvfb keeper < "$record" 2>/dev/null; then
      exec 8>&-
      echo "wine: the virtual X server did not start" >&2
      return 1
    fi
  fi
  exec 7>"$prefix.users"
  flock -s 7
  exec 8>&-
  export DISPLAY=:$number
}

# Run by kro_wine_use in a process of its own: the prefix's Xvfb and its end.
kro_wine_keep() {
  local prefix record ready number xvfb idle=0 linger entry
  prefix=$(kro_wine_prefix)
  record=$prefix.display
  linger=${KRO_WINE_LINGER:-3}
  # The prefix in the environment of the keeper and its Xvfb (and of every
  # wine server, from wine) tells whose they are.
  export WINEPREFIX=$prefix
  ready=$(mktemp)
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$ready" &
  xvfb=$!
  for _ in $(seq 200); do
    [ -s "$ready" ] && break
    sleep 0.05
  done
  number=$(tr -d '\n' < "$ready")
  rm -f "$ready"
  [ -n "$number" ] || { kill "$xvfb" 2>/dev/null; exit 1; }
  entry=$(kro_wine_keepers)
  mkdir -p "$entry"
  entry=$entry/$(printf '%s' "$prefix" | md5sum | cut -c1-32)
  echo "$prefix" > "$entry"
  echo "$number $xvfb $$" > "$record.new"
  mv "$record.new" "$record"
  exec 7>"$prefix.users"
  # Its first user's working directory may go while it runs.
  cd /
  while sleep 0.5; do
    # A prefix whose folder went (a build tree removed) has no users left.
    if ! { exec 8>"$record.lock"; } 2>/dev/null; then
      idle=stop
    elif ! flock 8 || ! kill -0 "$xvfb" 2>/dev/null; then
      idle=stop
    elif flock -n -x 7; then
      flock -u 7
      idle=$((idle + 1))
      [ "$idle" -gt $((linger * 2)) ] && idle=stop
    else
      idle=0
    fi
    if [ "$idle" = stop ]; then
      wineserver -k 2>/dev/null || true
      kill "$xvfb" 2>/dev/null || true
      wait "$xvfb" 2>/dev/null || true
      rm -f "$record" "$entry"
      exit 0
    fi
    exec 8>&-
  done
}

# kro_wine_stop: ends the prefix's wine server, with every program it still
# runs, its keeper and its virtual X server, now.
kro_wine_stop() {
  local prefix number xvfb keeper entry
  prefix=$(kro_wine_prefix)
  (
    flock -w 10 8 || true
    if [ -f "$prefix.display" ] && read -r number xvfb keeper < "$prefix.display"; then
      kill "$keeper" 2>/dev/null || true
    fi
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    if [ -n "${xvfb:-}" ]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -f "$prefix.display"
    entry=$(kro_wine_keepers)/$(printf '%s' "$prefix" | md5sum | cut -c1-32)
    rm -f "$entry"
  ) 8>"$prefix.display.lock"
}

# kro_wine_stop_all: kro_wine_stop for every prefix with a keeper of this
# user, running or killed.
kro_wine_stop_all() {
  local entry
  for entry in "$(kro_wine_keepers)"/*; do
    [ -f "$entry" ] || continue
    KRO_WINEPREFIX=$(cat "$entry") kro_wine_stop
    rm -f "$entry"
  done
}

# kro_wine_servers PATH...: the X servers (Xvfb), wine servers and keepers of
# this user that run for a wine prefix that is one of PATH or lies below one,
# one "<pid> <program> <prefix>" a line. Each has its prefix in its
# environment (WINEPREFIX).
kro_wine_servers() {
  local pid prefix path
  for pid in $(pgrep -u "$(id -u)" -f 'Xvfb|wineserver|kro-wine-keeper'); do
    prefix=$({ tr '\0' '\n' < "/proc/$pid/environ"; } 2>/dev/null | sed -n 's/^WINEPREFIX=//p')
    [ -n "$prefix" ] || continue
    for path in "$@"; do
      case "$prefix" in
        "$path" | "$path"/*)
          echo "$pid $({ tr '\0' ' ' < "/proc/$pid/cmdline"; } 2>/dev/null | cut -c1-60) $prefix"
          break
          ;;
      esac
    done
  done
}
