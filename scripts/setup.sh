#!/usr/bin/env bash
# Installs the Debian packages the build, the tools and the tests need, if any is missing.
set -euo pipefail

# libclang-rt-14-dev: libFuzzer for the Clang build's fuzz targets, and FuzzedDataProvider.h for every build's.
packages=(cmake make g++ g++-multilib clang libclang-rt-14-dev libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev
          libpng-dev libopenexr-dev libtbb-dev libnoise-dev binutils python3)

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
