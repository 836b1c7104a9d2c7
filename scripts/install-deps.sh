#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need.
# Does nothing when all are present already.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools
  qcoro-qt6-dev libssh-dev libserialport-dev libssl-dev libarchive-dev libdeflate-dev libicu-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libqscintilla2-qt6-dev librlottie-dev
  nlohmann-json3-dev qtkeychain-qt6-dev libgtest-dev libbenchmark-dev
  zlib1g-dev fonts-wqy-microhei qt6-translations-l10n
  # phrase readings for the group sort key
  libpinyin15-dev
)
# The peers the start-up and echo figures are measured against.
if [ "${1:-}" = "--peers" ]; then
  PACKAGES+=(xvfb xauth xterm x11-utils xfonts-base)
fi
if [ "${1:-}" = "--tests" ]; then
  PACKAGES+=(xvfb xauth openssh-server lrzsz socat tmux libvterm-dev clang libclang-rt-14-dev procps iproute2 iputils-ping
             fonts-noto-color-emoji
             # the reference HTML of the Markdown preview tests
             cmark-gfm
             # the corpus recorder's programs; the tests replay its recordings
             vttest dialog)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
