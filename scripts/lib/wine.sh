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

# Prints the display of the prefix's own virtual X server (Xvfb), which it
# starts on first use; the programs that run without a display of their own
# share it. It runs until kro_wine_stop.
kro_wine_display() {
  local prefix record number pid ready
  prefix=$(kro_wine_prefix)
  record=$prefix.display
  mkdir -p "$(dirname "$prefix")"
  (
    flock 8
    if [ -f "$record" ] && read -r number pid < "$record" && kill -0 "$pid" 2>/dev/null; then
      echo ":$number"
      exit 0
    fi
    ready=$(mktemp)
    # Detached, and holding none of this shell's files, so that neither the
    # lock nor the output of the program that started it waits for it.
    setsid Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$ready" 8>&- </dev/null >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      [ -s "$ready" ] && break
      sleep 0.1
    done
    number=$(tr -d '\n' < "$ready")
    rm -f "$ready"
    if [ -z "$number" ]; then
      echo "wine: the virtual X server did not start" >&2
      exit 1
    fi
    echo "$number $pid" > "$record"
    echo ":$number"
  ) 8>"$record.lock"
}

# Ends the wine server of that prefix, with every program it still runs, and
# the prefix's virtual X server.
kro_wine_stop() {
  local prefix number pid
  prefix=$(kro_wine_prefix)
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  if [ -f "$prefix.display" ] && read -r number pid < "$prefix.display"; then
    kill "$pid" 2>/dev/null || true
  fi
  rm -f "$prefix.display"
}
