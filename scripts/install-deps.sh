#!/usr/bin/env bash
# Installs the Debian packages the configurator and its tests need (Debian 12).
set -euo pipefail
packages=(
    build-essential cmake ninja-build
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
    qt6-svg-dev qt6-qpa-plugins qt6-translations-l10n libqt6opengl6-dev libgl1-mesa-dev fonts-dejavu-core fonts-dejavu-extra
    g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine64 nsis tcl
    xvfb xauth poppler-utils x11-utils x11-apps xdotool netpbm
    nlohmann-json3-dev libcli11-dev
    libqt6sql6-sqlite libqt6sql6-psql postgresql
    ccache clang-format clang libclang-rt-14-dev lld
    desktop-file-utils appstream lintian dpkg-dev file librsvg2-bin groff-base
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
