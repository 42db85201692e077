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

# The packages every build needs.
KRO_BUILD_PACKAGES=(cmake make g++ libc6-dev libgtest-dev libgmock-dev libbenchmark-dev)
