#!/usr/bin/env bash
# VEXIL_JOBS, as the scripts read it (scripts/jobs.sh): unset or empty for
# every core, a positive integer for at most that many jobs, anything else a
# stop with exit status 2 and a line that names it. And every script that
# builds or tests takes its -j from there, before it does anything else.
set -uo pipefail
root=$1
cores=$(nproc)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

jobs_for() {  # prints "status|jobs|error" for VEXIL_JOBS=$1, or unset with no argument
    local out err status
    err=$(mktemp)
    if [ $# -eq 0 ]; then
        out=$(cd "$root" && env -u VEXIL_JOBS bash -c 'source scripts/jobs.sh; echo "$vexil_jobs"' 2>"$err")
    else
        out=$(cd "$root" && VEXIL_JOBS=$1 bash -c 'source scripts/jobs.sh; echo "$vexil_jobs"' 2>"$err")
    fi
    status=$?
    echo "$status|$out|$(cat "$err")"
    rm -f "$err"
}

expect_jobs() {  # value, expected jobs
    local got
    got=$(jobs_for "$1")
    [ "$got" = "0|$2|" ] || fail "VEXIL_JOBS='$1': expected $2 jobs, got '$got'"
}

got=$(jobs_for)
[ "$got" = "0|$cores|" ] || fail "unset: expected $cores jobs, got '$got'"
expect_jobs "" "$cores"
expect_jobs 1 1
expect_jobs "$cores" "$cores"
expect_jobs $((cores + 1)) "$cores"
expect_jobs 0001 1
expect_jobs 99999999999999999999 "$cores"
[ "$cores" -gt 2 ] && expect_jobs 2 2 && expect_jobs 02 2

for bad in 0 00 -1 +2 abc 1.5 " 2" "2 " 1e3 "2,3" $'2\n3'; do
    got=$(jobs_for "$bad")
    case "$got" in
        "2||"*"VEXIL_JOBS must be a positive integer"*) ;;
        *) fail "VEXIL_JOBS='$bad': expected exit status 2 and a message, got '$got'" ;;
    esac
done

# Each script reads VEXIL_JOBS first thing (so that a bad value stops it
# before it installs or builds anything), and no -j comes from elsewhere.
for script in test.sh main.sh determinism.sh fuzz.sh; do
    path=$root/scripts/$script
    first=$(grep -v '^#\|^set \|^cd \|^$' "$path" | head -n 1)
    if [ "$first" != "source scripts/jobs.sh" ]; then
        fail "$script: its first command is '$first', not 'source scripts/jobs.sh'"
        continue
    fi
    if grep -n -- '-j' "$path" | grep -v -- '-j "$vexil_jobs"' | grep -q -- ' -j'; then
        fail "$script: a -j other than \$vexil_jobs: $(grep -n -- ' -j' "$path" | grep -v vexil_jobs)"
    fi
    out=$(VEXIL_JOBS=many bash "$path" 2>&1)
    status=$?
    [ "$status" = 2 ] || fail "$script with VEXIL_JOBS=many: exit status $status, expected 2"
    [ "$out" = "$script: VEXIL_JOBS must be a positive integer (the most build and test jobs at once), not 'many'" ] ||
        fail "$script with VEXIL_JOBS=many said '$out'"
done
if grep -rn 'nproc' "$root/scripts" | grep -v '^'"$root"'/scripts/jobs.sh:'; then
    fail "a script counts cores itself instead of through scripts/jobs.sh"
fi

[ "$failures" = 0 ] && echo "VEXIL_JOBS: all cases as expected ($cores cores)"
exit $((failures > 0))
