#!/usr/bin/env bash
# Installs the Debian packages the build, the tools and the tests need, if any is missing.
set -euo pipefail

# slurm-wlm, munge: the farm test's one-host cluster; the test starts and stops its own daemons.
# libclang-rt-14-dev: libFuzzer for the Clang build's fuzz targets, and FuzzedDataProvider.h for every build's.
# libstb-dev: stb_perlin, a peer of the module in the benchmarks.
# nlohmann-json3-dev: the reader of the settings files that render and sweep take (--settings).
# python3-dev, pybind11-dev, python3-numpy, python3-pytest: the Python package and its tests, for Debian's python3.
# libopencolorio-dev: vexil render's colour conversions (tool/color) and their tests.
# blender: the Blender test renders with the package in Debian's Blender (about 150 packages, 87 MB installed).
packages=(cmake make g++ g++-multilib clang libclang-rt-14-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
          libcli11-dev llvm libpng-dev libopenexr-dev libtbb-dev libnoise-dev binutils python3 pkgconf libfreetype-dev
          fonts-dejavu-core libmpfr-dev libcpp-httplib-dev chromium libstb-dev slurm-wlm munge
          python3-dev pybind11-dev python3-numpy python3-pytest blender nlohmann-json3-dev
          openimageio-tools openexr libopencolorio-dev)
# The browser test's node; a node from elsewhere (with its own npm) will do.
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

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

# The browser test's puppeteer-core, at the version package-lock.json pins; it
# drives the system's chromium and downloads no browser of its own.
serve_tests="$(dirname "$0")/../tests/serve"
if ! cmp -s "$serve_tests/package-lock.json" "$serve_tests/node_modules/.vexil-installed-lock"; then
    echo "setup: installing the browser test's node packages (npm ci)"
    (cd "$serve_tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$serve_tests/package-lock.json" "$serve_tests/node_modules/.vexil-installed-lock"
fi
