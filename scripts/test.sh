#!/usr/bin/env bash
# Sets up, builds and runs every test. With an argument, in another configuration:
#   release (default)  GCC, optimised; the only one that also runs vexil serve in a headless browser
#                      and the Slurm job scripts on a one-host cluster of its own
#   sanitize           GCC with AddressSanitizer and UndefinedBehaviorSanitizer
#   clang              Clang, optimised
#   tsan               Clang with ThreadSanitizer, the module included; the tests that replace
#                      the global allocator are left out, and any report but one from inside
#                      TBB (tests/tsan/suppressions.txt) fails the run
#   libm               GCC, optimised, with the C library's cos (VEXIL_LIBM_COS): its battery
#                      against the column of glibc's variant, host/BatteryGolden.cpp, and the
#                      selftest under glibc's other variant, which its witness items see
#   m32                GCC, optimised, for 32-bit x86 (-m32 -msse2 -mfpmath=sse); the module,
#                      the loader and their tests (the image libraries of the vexil command
#                      are 64-bit only here)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh

config=${1:-release}
case "$config" in
    release)  dir=build;          args=(-DCMAKE_BUILD_TYPE=Release -DVEXIL_BROWSER_TESTS=ON -DVEXIL_SLURM_TESTS=ON) ;;
    sanitize) dir=build-sanitize; args=(-DCMAKE_BUILD_TYPE=Debug -DVEXIL_SANITIZE=ON) ;;
    libm)     dir=build-libm;     args=(-DCMAKE_BUILD_TYPE=Release -DVEXIL_LIBM_COS=ON) ;;
    clang)    dir=build-clang;    args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++) ;;
    tsan)     dir=build-tsan;     args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVEXIL_TSAN=ON
                                        -DVEXIL_BENCH=OFF) ;;
    m32)      dir=build-m32;      args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-m32 -DVEXIL_BENCH=OFF -DVEXIL_CLI=OFF
                                        -DVEXIL_GTEST_SOURCE=/usr/src/googletest) ;;
    *) echo "test.sh: unknown configuration '$config' (release, sanitize, clang, tsan, m32, libm)" >&2; exit 2 ;;
esac

# Under ThreadSanitizer the first report fails the run, except one from inside
# TBB, which is not instrumented; the symbolizer is Clang's, through a wrapper
# that keeps its complaints off the programs' standard error.
if [ "$config" = tsan ]; then
    VEXIL_SYMBOLIZER=$(clang++ -print-prog-name=llvm-symbolizer)
    export VEXIL_SYMBOLIZER
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan/suppressions.txt external_symbolizer_path=$PWD/tests/tsan/llvm-symbolizer"
fi

# CI sets VEXIL_WERROR=1: there a warning fails the build.
[ "${VEXIL_WERROR:-0}" = 1 ] && args+=(-DVEXIL_WARNINGS_AS_ERRORS=ON)
cmake -S . -B "$dir" "${args[@]}" >/dev/null
cmake --build "$dir" -j "$vexil_jobs"
ctest --test-dir "$dir" -j "$vexil_jobs" --output-on-failure
[ "$config" = release ] || echo "test.sh: serve_in_browser (vexil serve in headless Chromium) and slurm_farm (a one-host Slurm cluster) run in the release configuration only; skipped in $config"
