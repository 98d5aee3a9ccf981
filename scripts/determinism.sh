#!/usr/bin/env bash
# The determinism battery where the test suite does not go: the module and
# vexil_battery alone, built at -O0, at -O3 -march=native, and for 64-bit ARM
# (run under qemu), each checked against the golden hashes. Also the native
# release build's battery with glibc's portable SSE2 cos forced.
#
# Debian lets g++-multilib (the 32-bit configuration of scripts/test.sh) and
# the aarch64 cross compiler be installed one at a time: this script installs
# the cross compiler, so run it after the 32-bit tests (scripts/setup.sh puts
# g++-multilib back when the tests next run).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh

run_battery() {  # label, build directory, then the command prefix
    local label=$1 dir=$2
    shift 2
    echo "== $label"
    "$@" "$dir/bin/vexil_battery" "$dir/bin/vexil_texture.so"
}

build() {  # build directory, then cmake arguments
    local dir=$1
    shift
    local werror=()
    [ "${VEXIL_WERROR:-0}" = 1 ] && werror=(-DVEXIL_WARNINGS_AS_ERRORS=ON)
    cmake -S . -B "$dir" -DVEXIL_TOOLS=OFF "${werror[@]}" "$@" >/dev/null
    cmake --build "$dir" -j "$vexil_jobs" --target vexil_module vexil_battery >/dev/null
}

build build-o0 -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O0
run_battery "GCC -O0" build-o0
build build-native -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O3 -march=native"
run_battery "GCC -O3 -march=native" build-native
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-FMA4 run_battery "GCC -O3 -march=native, glibc's SSE2 cos" build-native

missing=()
for p in g++-aarch64-linux-gnu qemu-user; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
    echo "determinism: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
build build-aarch64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
run_battery "GCC aarch64 -O3, under qemu" build-aarch64 qemu-aarch64 -L /usr/aarch64-linux-gnu
