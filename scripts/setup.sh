#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  juce-modules-source juce-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  libebur128-dev
  libsoxr-dev  # the plug-in's rate conversion
  clang libclang-rt-14-dev
  xvfb xauth x11-utils x11-apps netpbm
  xdotool  # the editor tests press and hover with real pointer events
  libx11-dev libxtst-dev  # the host tool's editor commands read the screen and click through XTest
  ardour  # the host integration test drives ardour7-lua
  fonts-roboto-unhinted
  python3
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
echo "setup: all packages present"
