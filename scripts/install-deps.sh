#!/usr/bin/env bash
# Installs the Debian 12 packages Tessvane needs to build, test, package and run; does nothing
# when they are all present already.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libfftw3-dev libdeflate-dev libjpeg62-turbo-dev nlohmann-json3-dev libnlopt-cxx-dev liblemon-dev
    libgtest-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    # The icon's rendering, the checks of what is installed, and the Debian package.
    librsvg2-bin desktop-file-utils appstream groff-base dpkg-dev
    # Independent renderers that the tests make SVG and PDF exports into rasters with, and the
    # decoders the fuzzers check our PNG encoder and deflate stream walker against.
    poppler-utils libpng-dev zlib1g-dev
    # The window's keyboard tests under X11, and screenshots of the window.
    xvfb xauth
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
