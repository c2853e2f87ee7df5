#!/usr/bin/env bash
# Installs what building, running and testing Sorvinda needs (Debian, as root). Installs only
# what is missing, so a prepared machine skips the package download.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-ipafont-gothic xvfb xauth xdotool x11-utils
  clang libclang-rt-14-dev time ccache
  libicu-dev libzip-dev libxxhash-dev qt6-svg-dev desktop-file-utils appstream dpkg-dev file
  imagemagick
  unicode-data python3
  qt6-translations-l10n
  at-spi2-core python3-pyatspi dbus orca
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
