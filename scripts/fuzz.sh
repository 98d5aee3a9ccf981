#!/usr/bin/env bash
# Builds the fuzz targets with Clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (everything instrumented, assertions on) in
# build-fuzz, and runs each for SECONDS (default 60) on its committed corpus,
# all at once, one core each. New inputs go to build-fuzz/finds/TARGET, never
# into the corpus; this run's crashes to build-fuzz/crashes/TARGET. Prints each target's
# executions and final coverage, and fails if any target crashed.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
# libFuzzer and FuzzedDataProvider.h ship with Clang's runtime libraries.
if ! dpkg -s libclang-rt-14-dev >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends libclang-rt-14-dev >/dev/null
fi

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(texture_parameters containers object_paths tool_parsers image_readers)

dir=build-fuzz
# -O1 -g without NDEBUG: assertions on, and the whole tree (the loaded module
# too) instrumented for coverage; the fuzz binaries themselves link libFuzzer.
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
      -DVEXIL_SANITIZE=ON -DVEXIL_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$vexil_jobs" --target fuzz_targets >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for t in "${targets[@]}"; do
    rm -rf "$dir/crashes/$t"  # this run's crashes only
    mkdir -p "$dir/finds/$t" "$dir/crashes/$t"
    # The largest image the tool makes (16384 x 16384 floats) is 3 GiB; the readers may allocate that much.
    limit=()
    [ "$t" = image_readers ] && limit=(-rss_limit_mb=8192 -malloc_limit_mb=4096)
    "$dir/bin/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 "${limit[@]}" \
        -artifact_prefix="$dir/crashes/$t/" "$dir/finds/$t" "fuzz/corpus/$t" >"$dir/fuzz-$t.log" 2>&1 &
    pids+=($!)
done

failed=0
for k in "${!targets[@]}"; do
    t=${targets[$k]}
    status=0
    wait "${pids[$k]}" || status=$?
    log="$dir/fuzz-$t.log"
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo "?")
    last=$(grep -E '^#[0-9]+' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "?")
    ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "?")
    crashes=$(find "$dir/crashes/$t" -type f | wc -l)
    printf '%-20s %12s executions  cov %6s  ft %7s  crashes %s\n' "$t" "$runs" "$cov" "$ft" "$crashes"
    if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
        failed=1
        echo "  $t failed (status $status); see $log and $dir/crashes/$t" >&2
    fi
done
exit $failed
