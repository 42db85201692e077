# Sourced by the scripts and by cmake/wine-emulator.sh: the wine prefix of the
# windows-i686 build, its own 32-bit prefix inside the build's folder, made on
# first use by cmake/wine-emulator.sh.
kro_wine_prefix() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  echo "$root/build/windows-i686/wineprefix"
}

# Ends the wine server of that prefix, with every program it still runs.
kro_wine_stop() {
  WINEPREFIX=$(kro_wine_prefix) wineserver -k 2>/dev/null || true
}
