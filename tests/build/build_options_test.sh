#!/usr/bin/env bash
# The build options as a user combines them, each configured in a build tree
# of its own: which targets each configuration has, and that the short build
# of the README (no tests, no benchmarks) builds a vexil that runs.
#   build_options_test.sh SOURCE_DIR BUILD_DIR CXX_COMPILER WARNINGS_AS_ERRORS
set -euo pipefail
source=$1 build=$2 cxx=$3 werror=$4

work=$(mktemp -d "$build/build-options-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Every step within one deadline, so that the temporary folder is removed
# whatever happens.
source "$(dirname "${BASH_SOURCE[0]}")/../support/steps.sh"
steps_within "build options test" 420
fail() { echo "build options test: $*" >&2; exit 1; }

# Configures the tree with options; its targets, one a line.
targets() {  # name, options...
    local dir=$work/$1
    shift
    step cmake -S "$source" -B "$dir" -G "Unix Makefiles" -DCMAKE_CXX_COMPILER="$cxx" \
        -DVEXIL_WARNINGS_AS_ERRORS="$werror" "$@" >"$dir.log" 2>&1 || { cat "$dir.log" >&2; fail "configuring $* failed"; }
    step make -C "$dir" help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p'
}
# The targets that each option brings, one of each kind.
check() {  # name, wanted targets, unwanted targets, options...
    local name=$1 want=$2 unwanted=$3 have
    shift 3
    have=$(targets "$name" "$@")
    for t in $want; do grep -qx "$t" <<<"$have" || fail "$* has no target $t"; done
    for t in $unwanted; do grep -qx "$t" <<<"$have" && fail "$* has the target $t"; done
    echo "$*: has $want; not $unwanted"
}

core="vexil_module vexil_host vexil_battery"
tests="cli_tests determinism_tests fuzz_targets"
# Benchmarks only where their libraries are installed, as bench/ decides.
bench=module_diff
check short "$core vexil" "$tests $bench" -DBUILD_TESTING=OFF -DVEXIL_BENCH=OFF
check bench-only "$core vexil $bench" "$tests" -DBUILD_TESTING=OFF
check tests-only "$core vexil $tests" "$bench" -DVEXIL_BENCH=OFF
check module-only "$core" "vexil $tests $bench" -DVEXIL_TOOLS=OFF

# The short build's tool, built and run: -O0, being only a check of the build.
step cmake -S "$source" -B "$work/short" -DCMAKE_BUILD_TYPE=None >/dev/null
step cmake --build "$work/short" -j 2 --target vexil >"$work/short.log" 2>&1 ||
    { tail -40 "$work/short.log" >&2; fail "building vexil without tests failed"; }
version=$(env -u VEXIL_MODULE "$work/short/bin/vexil" --version) || fail "vexil --version failed"
grep -q "^module Vexil Texture " <<<"$version" || fail "the short build's vexil has no module: $version"
ctest --test-dir "$work/short" -N | grep -qx "Total Tests: 0" || fail "the short build has tests"
echo "short build: vexil built and runs, no tests"
