#!/usr/bin/env bash
# The determinism battery where the test suite does not go: the module and
# vexil_battery alone, each run held to a column of the golden table.
#   - the default build (the noise's own cosine) with GCC and Clang at every
#     optimisation level, under each of glibc's x86-64 cos variants, for
#     32-bit x86 and for 64-bit ARM (under qemu): always the portable-cr column;
#   - the VEXIL_LIBM_COS build natively (glibc's FMA variant: libm-fused),
#     under glibc's AVX and SSE2 variants (libm-unfused, and the reference
#     column's verdict must then be "differs"), for 32-bit x86 (libm-unfused)
#     and for 64-bit ARM (libm-fused).
#
# Debian lets g++-multilib (the 32-bit configuration of scripts/test.sh) and
# the aarch64 cross compiler be installed one at a time: this script builds
# for 32-bit x86 first, then installs the cross compiler, so run it after the
# 32-bit tests (scripts/setup.sh puts g++-multilib back when the tests next run).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh

fused_cpu=0
grep -qw fma /proc/cpuinfo && grep -qw avx2 /proc/cpuinfo && fused_cpu=1
sse2_cos=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-FMA4
avx_cos=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4

# expect STATUS LABEL DIR COLUMN [command prefix...]: the battery of DIR's
# module against COLUMN (the module's own reference column when "-") must
# end with STATUS.
expect() {
    local status=$1 label=$2 dir=$3 column=$4
    shift 4
    local columns=()
    [ "$column" = - ] || columns=(--column "$column")
    echo "== $label (against ${column/#-/its reference column})"
    local got=0
    "$@" "$dir/bin/vexil_battery" "${columns[@]}" "$dir/bin/vexil_texture.so" || got=$?
    if [ "$got" != "$status" ]; then
        echo "determinism: $label ended with status $got, not $status" >&2
        exit 1
    fi
}

build() {  # build directory, then cmake arguments
    local dir=$1
    shift
    local werror=()
    [ "${VEXIL_WERROR:-0}" = 1 ] && werror=(-DVEXIL_WARNINGS_AS_ERRORS=ON)
    cmake -S . -B "$dir" -DVEXIL_TOOLS=OFF "${werror[@]}" "$@" >/dev/null
    cmake --build "$dir" -j "$vexil_jobs" --target vexil_module vexil_battery >/dev/null
}

# The default build: one column for every compiler, level and variant.
for compiler in g++ clang++; do
    for level in -O0 -O1 -O2 -Os "-O3 -march=native"; do
        dir=build-det-${compiler%++}${level//[ =]/_}
        build "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER=$compiler "-DCMAKE_CXX_FLAGS=$level"
        expect 0 "$compiler $level" "$dir" portable-cr
    done
done
native=build-det-g-O3_-march_native
expect 0 "g++ -O3 -march=native, glibc's AVX cos" "$native" portable-cr env GLIBC_TUNABLES=$avx_cos
expect 0 "g++ -O3 -march=native, glibc's SSE2 cos" "$native" portable-cr env GLIBC_TUNABLES=$sse2_cos

# The C library's cos: its variants' columns, and the reference column's
# verdict where the variant is not the reference's.
build build-det-libm -DCMAKE_BUILD_TYPE=Release -DVEXIL_LIBM_COS=ON
if [ "$fused_cpu" = 1 ]; then
    expect 0 "VEXIL_LIBM_COS, glibc's FMA cos" build-det-libm libm-fused
    expect 0 "VEXIL_LIBM_COS, glibc's FMA cos" build-det-libm -
else
    echo "determinism: this CPU has no FMA and AVX2; glibc's FMA cos is not run"
fi
expect 0 "VEXIL_LIBM_COS, glibc's AVX cos" build-det-libm libm-unfused env GLIBC_TUNABLES=$avx_cos
expect 0 "VEXIL_LIBM_COS, glibc's SSE2 cos" build-det-libm libm-unfused env GLIBC_TUNABLES=$sse2_cos
expect 1 "VEXIL_LIBM_COS, glibc's SSE2 cos" build-det-libm - env GLIBC_TUNABLES=$sse2_cos

# 32-bit x86 (g++-multilib, which the cross compiler below replaces).
build build-det-m32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-m32
expect 0 "g++ -m32" build-det-m32 portable-cr
build build-det-m32-libm -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-m32 -DVEXIL_LIBM_COS=ON
expect 0 "g++ -m32, VEXIL_LIBM_COS, glibc's i386 cos" build-det-m32-libm libm-unfused

missing=()
for p in g++-aarch64-linux-gnu qemu-user; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
    echo "determinism: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
qemu=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
build build-det-aarch64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
expect 0 "g++ aarch64 -O3, under qemu" build-det-aarch64 portable-cr "${qemu[@]}"
build build-det-aarch64-libm -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
    -DVEXIL_LIBM_COS=ON
expect 0 "g++ aarch64 -O3, VEXIL_LIBM_COS, under qemu" build-det-aarch64-libm libm-fused "${qemu[@]}"
