#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, only when missing.
# With --check it installs nothing and names the packages that are missing (exit 1).
set -euo pipefail

packages=(
  # building
  g++ cmake make pkg-config util-linux
  freeglut3-dev libgl1-mesa-dev libglu1-mesa-dev
  libx11-dev libxi-dev libxtst-dev libxfixes-dev libsdl2-dev zlib1g-dev
  libfreetype-dev libfontconfig-dev
  # running: software GL, the X core fonts the message boxes are drawn with, and fonts
  # for the programs that load them (and for the tests of loaded fonts)
  libgl1-mesa-dri xfonts-base fonts-dejavu-core
  # testing, benchmarks and fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils x11-apps xclip
  clang libclang-rt-14-dev
  # the interpreter of the same language family the benchmarks compare compiled programs with
  python3-pcbasic
  # installing and packaging
  dpkg-dev desktop-file-utils man-db
  # assembling the machine-code routines of the interpreter tests
  nasm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "${1:-}" = "--check" ]; then
  echo "Packages missing: ${missing[*]}" >&2
  exit 1
fi

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
