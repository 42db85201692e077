# Sourced by the scripts: installs the Debian packages a script needs.
# kro_require_packages PACKAGE...: as root, installs the missing ones with
# apt-get; otherwise prints the apt-get line and stops the script.
kro_require_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# The packages every build needs; libedit-dev gives kro-host its line editing.
KRO_BUILD_PACKAGES=(cmake make g++ libc6-dev libgtest-dev libgmock-dev libbenchmark-dev libedit-dev)
# The benchmarks' peer of the message road, Qt's event delivery (its program
# is left out of a build without it; nothing of the library links it).
KRO_BENCH_PACKAGES=(qt6-base-dev)
# The fuzz targets: Clang 14 with the libFuzzer and sanitizer runtimes.
KRO_FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
# The memory check of the test suite.
KRO_MEMCHECK_PACKAGES=(valgrind)
# The layout check of the C++ sources (scripts/format-check) and of their
# include graph (scripts/include-graph).
KRO_FORMAT_PACKAGES=(clang-format-14 python3)
# The static analysis of the library's sources (scripts/tidy; the package
# also gives run-clang-tidy-14).
KRO_TIDY_PACKAGES=(clang-tidy-14)
# The API reference of the headers (scripts/api-docs, and a build with
# KRO_API_DOCS=ON).
KRO_DOCS_PACKAGES=(doxygen)
# The check of the binary interface against its baseline (scripts/abi-check).
KRO_ABI_PACKAGES=(abi-dumper abi-compliance-checker)

# kro_require_architecture ARCH: as root, adds the foreign architecture ARCH
# to dpkg (its packages are found after the next apt-get update, which
# kro_require_packages runs); otherwise prints the line to run and stops.
kro_require_architecture() {
  local arch=$1
  if [ "$(dpkg --print-architecture)" = "$arch" ] || dpkg --print-foreign-architectures | grep -qx "$arch"; then
    return 0
  fi
  if [ "$(id -u)" -eq 0 ]; then
    echo "Adding the architecture $arch"
    dpkg --add-architecture "$arch"
  else
    echo "The Windows build needs the architecture $arch. Add it with:" >&2
    echo "  sudo dpkg --add-architecture $arch && sudo apt-get update" >&2
    exit 1
  fi
}

# What the Windows build needs beyond that: the MinGW-w64 cross compilers,
# wine with its 32-bit part to run the tests, a virtual X display for their
# windows, and the GoogleTest sources to build for Windows.
KRO_WINDOWS_PACKAGES=(mingw-w64 wine wine32:i386 xvfb xauth googletest)

# The picture of the growth table of scripts/bench (gnuplot's PNG terminal
# over cairo; the package without X).
KRO_BENCH_PACKAGES+=(gnuplot-nox)

# kro_require_all [--architecture ARCH]... PACKAGE...: kro_require_architecture
# and kro_require_packages at once, for a script whose parts need different
# packages: as root, adds the architectures and installs the missing
# packages; otherwise prints every line to run (the dpkg line, then one
# apt-get line for all the packages) and stops, before anything is built.
kro_require_all() {
  local architectures=() missing=() package arch
  while [ "${1:-}" = --architecture ]; do
    arch=$2
    shift 2
    if [ "$(dpkg --print-architecture)" != "$arch" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      architectures+=("$arch")
    fi
  done
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
    fi
  done
  [ ${#architectures[@]} -eq 0 ] && [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    for arch in "${architectures[@]}"; do
      echo "Adding the architecture $arch"
      dpkg --add-architecture "$arch"
    done
    kro_require_packages "${missing[@]}"
  else
    echo "Missing Debian packages. Install them with:" >&2
    for arch in "${architectures[@]}"; do
      echo "  sudo dpkg --add-architecture $arch" >&2
    done
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}
