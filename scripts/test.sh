#!/usr/bin/env bash
# Sets up, builds and runs every test. With an argument, in another configuration:
#   release (default)  GCC, optimised; the only one that also runs vexil serve in a headless browser
#   sanitize           GCC with AddressSanitizer and UndefinedBehaviorSanitizer
#   clang              Clang, optimised
#   m32                GCC, optimised, for 32-bit x86 (-m32 -msse2 -mfpmath=sse); the module,
#                      the loader and their tests (the image libraries of the vexil command
#                      are 64-bit only here)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

config=${1:-release}
case "$config" in
    release)  dir=build;          args=(-DCMAKE_BUILD_TYPE=Release -DVEXIL_BROWSER_TESTS=ON) ;;
    sanitize) dir=build-sanitize; args=(-DCMAKE_BUILD_TYPE=Debug -DVEXIL_SANITIZE=ON) ;;
    clang)    dir=build-clang;    args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++) ;;
    m32)      dir=build-m32;      args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-m32 -DVEXIL_BENCH=OFF -DVEXIL_CLI=OFF
                                        -DVEXIL_GTEST_SOURCE=/usr/src/googletest) ;;
    *) echo "test.sh: unknown configuration '$config' (release, sanitize, clang, m32)" >&2; exit 2 ;;
esac

# CI sets VEXIL_WERROR=1: there a warning fails the build.
[ "${VEXIL_WERROR:-0}" = 1 ] && args+=(-DVEXIL_WARNINGS_AS_ERRORS=ON)
cmake -S . -B "$dir" "${args[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure
[ "$config" = release ] || echo "test.sh: serve_in_browser (vexil serve in headless Chromium) runs in the release configuration only; skipped in $config"
