#!/usr/bin/env bash
# Installs what the builds, the tests, the demo and the benchmark need on
# Debian 12 (libcurl4-openssl-dev only for the benchmark's to-memory peer;
# the product never links it).
# Quick and silent when everything is already there.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev libgtest-dev googletest
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev
  wine wine32:i386 xvfb xauth x11-utils xdotool x11-apps imagemagick
  nginx-light curl procps file time
  libssl-dev openssl libcurl4-openssl-dev
)
command -v node > /dev/null 2>&1 || packages+=(nodejs)
# The JDK's SSL server is the secure engine's peer in the tests; openssl and
# xxd make its certificates.
packages+=(default-jdk-headless openssl xxd)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  need_update=1
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi

# Wine needs its prefix made once before the first program runs.
export WINEDEBUG=-all
if [ ! -f "${WINEPREFIX:-$HOME/.wine}/system.reg" ]; then
  echo "initialising the Wine prefix"
  wineboot -i > /dev/null 2>&1 || true
  wineserver -w || true
fi
