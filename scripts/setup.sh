#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and benchmarking need.
# Safe to run again: it does nothing when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git patch
    juce-modules-source
    libasound2-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig1-dev fonts-dejavu-core
    fonts-droid-fallback fonts-nanum fonts-symbola
    libx11-dev libxtst-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl1-mesa-dev libgl1-mesa-dri mesa-utils
    libcurl4-openssl-dev
    libgtest-dev libgmock-dev
    libebur128-dev
    libpng-dev libjpeg62-turbo-dev libgif-dev libwebp-dev
    xvfb xauth
    imagemagick
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
