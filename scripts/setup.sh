#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the tools need.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  # llvm-symbolizer: the sanitisers' stack traces name functions, files and lines
  llvm
  # libraries the programs call
  zlib1g-dev libpng-dev libtiff-dev liblcms2-dev libfftw3-dev libcjson-dev libsqlite3-dev
  # independent producers and checkers of test data
  ghostscript netpbm zint libtiff-tools liblcms2-utils libxml2-utils sqlite3 libfftw3-bin
  zxing-cpp-tools dmtx-utils zbar-tools python3 python3-colormath colord-data
  imagemagick libvips-tools socat iproute2
  # the Viewer's windows (Qt 6 Widgets) and their headless tests
  qt6-base-dev fonts-dejavu-core xvfb xauth
  # Japanese job and file names: kana and kanji glyphs (8 MB installed)
  fonts-vlgothic
  # freedesktop icons of the Client's generic commands
  adwaita-icon-theme
  # clicking through the Viewer on a virtual screen for screenshots
  xdotool
  # a window manager on that screen, so that maximising and resizing act as on a desktop
  openbox
  # xwd: the screenshots of bench/roam/fit-over-remote.sh
  x11-apps
)

# One dpkg-query for all of them: one start per package took seconds.
declare -A installed=()
while IFS=$'\t' read -r name status; do
  [[ "$status" == "install ok installed" ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n "${installed[$p]:-}" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
