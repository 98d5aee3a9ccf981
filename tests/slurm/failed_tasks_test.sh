#!/bin/bash
# examples/slurm/failed-tasks.sh on recorded `scontrol -o show job` outputs,
# with no cluster: the list it prints, its status and its stderr for each
# record, what it asks scontrol (through a stand-in), and the README's
# resubmission recipe run as written with a stand-in sbatch.
# records/ holds outputs of Debian's Slurm 22.05 on the one-host cluster of
# slurm_farm_test.sh, taken with SLURM_BITSTR_LEN=0 (the cut-short one
# without); the records written inline below keep the fields that matter,
# in scontrol's order.
#   failed_tasks_test.sh SCRIPT README
set -uo pipefail
script=$1 readme=$2
records=$(dirname "$0")/records
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# No case reaches a real scontrol: those that ask one name a stand-in.
export SCONTROL=$tmp/no-scontrol-here

# NAME STATUS STDOUT STDERR [ARGS...]: runs the script on stdin (--from -
# without ARGS) and checks what it printed. STDERR is an extended regular
# expression the one line of stderr must match, or empty for no stderr.
check() {
    local name=$1 status=$2 out=$3 err=$4
    shift 4
    [ $# -gt 0 ] || set -- --from -
    local got=0
    bash "$script" "$@" >"$tmp/out" 2>"$tmp/err" || got=$?
    [ "$got" = "$status" ] || fail "$name: status $got, expected $status ($(cat "$tmp/err"))"
    [ "$(cat "$tmp/out")" = "$out" ] || fail "$name: printed '$(cat "$tmp/out")', expected '$out'"
    if [ -z "$err" ]; then
        [ ! -s "$tmp/err" ] || fail "$name: stderr '$(cat "$tmp/err")', expected none"
    elif [ "$(wc -l <"$tmp/err")" != 1 ] || ! grep -Eq -- "$err" "$tmp/err"; then
        fail "$name: stderr '$(cat "$tmp/err")', expected one line matching '$err'"
    fi
}

# Recorded from a real cluster.
check "three completed, one failed, one cancelled running, the pending range 5-15%2 cancelled" 0 2,4-15 "" <"$records/cancelled-mid-run.txt"
check "the same in scontrol's several-line form" 0 2,4-15 "" <"$records/cancelled-mid-run-multiline.txt"
check "the same read from a file" 0 2,4-15 "" --from "$records/cancelled-mid-run.txt"
check "one failed among completed tasks" 0 2 "" <"$records/one-failed.txt"
check "every task completed" 0 "" "" <"$records/all-completed.txt"
check "a job still running: its pending and running tasks are named on stderr, not listed" 0 2 \
    "^failed-tasks\.sh: note: tasks 4-15 of .* have not ended yet and are not listed$" <"$records/running.txt"
check "a held list with a throttle, cancelled before it started" 0 \
    1-2,4,7,11,16,22,29,37,46,56,67,79,92,106,121,137,154,172,191,211,232 "" <"$records/held-list-cancelled.txt"
check "a held range with a step, cancelled" 0 "$(seq -s, 0 3 399)" "" <"$records/held-steps-cancelled.txt"
check "a task list scontrol cut short" 1 "" "^failed-tasks\.sh: the task list of job 17 is cut short .*SLURM_BITSTR_LEN=0$" \
    <"$records/held-list-cut-short.txt"

# Written in scontrol's layout, for the forms and states the cluster did not give.
check "a cancelled pending range alone" 0 6-15 "" <<'EOF'
JobId=40 ArrayJobId=40 ArrayTaskId=6-15%2 ArrayTaskThrottle=2 JobName=vexil-tiles JobState=CANCELLED Reason=None ExitCode=0:0
EOF
check "every final state but COMPLETED is listed, in order, merged" 0 1-3,5-10,12 "" <<'EOF'
JobId=62 ArrayJobId=50 ArrayTaskId=12 JobName=vexil-tiles JobState=FAILED Reason=NonZeroExitCode ExitCode=1:0
JobId=61 ArrayJobId=50 ArrayTaskId=11 JobName=vexil-tiles JobState=COMPLETED Reason=None ExitCode=0:0
JobId=60 ArrayJobId=50 ArrayTaskId=10 JobName=vexil-tiles JobState=BOOT_FAIL Reason=None ExitCode=0:0
JobId=59 ArrayJobId=50 ArrayTaskId=9 JobName=vexil-tiles JobState=DEADLINE Reason=None ExitCode=0:0
JobId=58 ArrayJobId=50 ArrayTaskId=8 JobName=vexil-tiles JobState=PREEMPTED Reason=None ExitCode=0:15
JobId=57 ArrayJobId=50 ArrayTaskId=7 JobName=vexil-tiles JobState=CANCELLED Reason=None ExitCode=0:15
JobId=56 ArrayJobId=50 ArrayTaskId=6 JobName=vexil-tiles JobState=OUT_OF_MEMORY Reason=OutOfMemory ExitCode=0:125
JobId=55 ArrayJobId=50 ArrayTaskId=5 JobName=vexil-tiles JobState=NODE_FAIL Reason=NodeDown ExitCode=0:0
JobId=54 ArrayJobId=50 ArrayTaskId=4 JobName=vexil-tiles JobState=COMPLETED Reason=None ExitCode=0:0
JobId=53 ArrayJobId=50 ArrayTaskId=3 JobName=vexil-tiles JobState=TIMEOUT Reason=TimeLimit ExitCode=0:15
JobId=52 ArrayJobId=50 ArrayTaskId=2 JobName=vexil-tiles JobState=FAILED Reason=NonZeroExitCode ExitCode=1:0
JobId=51 ArrayJobId=50 ArrayTaskId=1 JobName=vexil-tiles JobState=OUT_OF_MEMORY Reason=OutOfMemory ExitCode=0:125
JobId=50 ArrayJobId=50 ArrayTaskId=0 JobName=vexil-tiles JobState=COMPLETED Reason=None ExitCode=0:0
EOF
check "a state this script does not know counts as not completed" 0 4 "" <<'EOF'
JobId=71 ArrayJobId=70 ArrayTaskId=4 JobName=vexil-tiles JobState=REVOKED Reason=None ExitCode=0:0
EOF
check "held, suspended and requeued tasks have not ended" 0 3 \
    "^failed-tasks\.sh: note: tasks 0-2,4-9 of .* have not ended yet and are not listed$" <<'EOF'
JobId=80 ArrayJobId=80 ArrayTaskId=5-9%2 ArrayTaskThrottle=2 JobName=vexil-tiles JobState=PENDING Reason=JobHeldUser ExitCode=0:0
JobId=85 ArrayJobId=80 ArrayTaskId=4 JobName=vexil-tiles JobState=SUSPENDED Reason=None ExitCode=0:0
JobId=84 ArrayJobId=80 ArrayTaskId=3 JobName=vexil-tiles JobState=FAILED Reason=NonZeroExitCode ExitCode=1:0
JobId=83 ArrayJobId=80 ArrayTaskId=2 JobName=vexil-tiles JobState=REQUEUE_HOLD Reason=None ExitCode=0:0
JobId=82 ArrayJobId=80 ArrayTaskId=1 JobName=vexil-tiles JobState=COMPLETING Reason=None ExitCode=0:0
JobId=81 ArrayJobId=80 ArrayTaskId=0 JobName=vexil-tiles JobState=RUNNING Reason=None ExitCode=0:0
EOF
check "a list, a stepped range and a range in one pending record, overlapping a task's record" 0 1,3,5-12,14,20-22 "" <<'EOF'
JobId=90 ArrayJobId=90 ArrayTaskId=1,3,5-9,10-14:2,20-22%3 ArrayTaskThrottle=3 JobName=vexil-tiles JobState=CANCELLED Reason=None ExitCode=0:0
JobId=91 ArrayJobId=90 ArrayTaskId=11 JobName=vexil-tiles JobState=FAILED Reason=NonZeroExitCode ExitCode=1:0
EOF
check "a task list it cannot read" 1 "" "^failed-tasks\.sh: cannot read ArrayTaskId=4-x of job 100$" <<'EOF'
JobId=100 ArrayJobId=100 ArrayTaskId=4-x JobName=vexil-tiles JobState=CANCELLED Reason=None ExitCode=0:0
EOF
check "a record it cannot read after one it could: nothing printed" 1 "" "^failed-tasks\.sh: cannot read ArrayTaskId=9-3 of job 110$" <<'EOF'
JobId=111 ArrayJobId=110 ArrayTaskId=2 JobName=vexil-tiles JobState=FAILED Reason=NonZeroExitCode ExitCode=1:0
JobId=110 ArrayJobId=110 ArrayTaskId=9-3 JobName=vexil-tiles JobState=CANCELLED Reason=None ExitCode=0:0
EOF
check "a job that is no array" 1 "" "^failed-tasks\.sh: job 120 is no job array$" <<'EOF'
JobId=120 JobName=vexil-stitch JobState=FAILED Reason=NonZeroExitCode ExitCode=2:0
EOF
check "no record at all" 1 "" "^failed-tasks\.sh: the record in - holds no job$" </dev/null
check "an unreadable file" 1 "" "cannot read $tmp/missing" --from "$tmp/missing"

# Usage mistakes: status 2.
status=0
bash "$script" >/dev/null 2>"$tmp/err" || status=$?
if [ $status != 2 ] || ! grep -qx "usage: failed-tasks\.sh JOB | failed-tasks\.sh --from FILE" "$tmp/err"; then
    fail "no job: status $status, '$(cat "$tmp/err")', expected the usage and status 2"
fi
check "two jobs" 2 "" "^usage:" 1 2
check "--from without a file" 2 "" "^usage:" --from
check "an option for a job" 2 "" "^usage:" --help

# scontrol through $SCONTROL: how it is asked, and how its failures read.
stand_in() {  # NAME: a stand-in scontrol whose body is stdin
    { echo '#!/bin/bash'; cat; } >"$tmp/$1"
    chmod +x "$tmp/$1"
}
stand_in answers <<EOF
[ "\$*" = "-o show job 42" ] || { echo "asked: \$*" >&2; exit 1; }
# Unless asked for the whole list, scontrol cuts it at 64 characters.
if [ "\${SLURM_BITSTR_LEN-}" = 0 ]; then cat "$records/held-list-cancelled.txt"; else cat "$records/held-list-cut-short.txt"; fi
EOF
stand_in forgot <<'EOF'
echo "slurm_load_jobs error: Invalid job id specified" >&2
exit 1
EOF
stand_in unreachable <<'EOF'
echo "slurm_load_jobs error: Unable to contact slurm controller (connect failure)" >&2
exit 1
EOF
stand_in silent <<'EOF'
exit 0
EOF
SCONTROL=$tmp/answers check "scontrol asked for one line a job, every task listed" 0 \
    1-2,4,7,11,16,22,29,37,46,56,67,79,92,106,121,137,154,172,191,211,232 "" 42
SCONTROL=$tmp/forgot check "a job Slurm does not know (purged)" 1 "" \
    "^failed-tasks\.sh: Slurm knows no job 42 .*: resubmit the whole array, whose outputs already done are skipped$" 42
SCONTROL=$tmp/silent check "scontrol printing nothing" 1 "" "^failed-tasks\.sh: Slurm knows no job 42 " 42
SCONTROL=$tmp/unreachable check "scontrol failing" 1 "" \
    "^failed-tasks\.sh: scontrol show job 42 failed: slurm_load_jobs error: Unable to contact slurm controller \(connect failure\)$" 42
SCONTROL=$tmp/missing check "no scontrol" 1 "" "^failed-tasks\.sh: scontrol show job 42 failed: .*No such file" 42

# The README's resubmission, as written, with a stand-in sbatch that notes
# its arguments and answers with job 43.
recipe=$(sed -n '/^failed=\$(examples\/slurm\/failed-tasks\.sh/,/^fi$/p' "$readme")
if [ -z "$recipe" ] || [ "$(tail -n 1 <<<"$recipe")" != "fi" ]; then
    fail "the README's resubmission (from 'failed=\$(examples/slurm/failed-tasks.sh' to 'fi') was not found"
else
    mkdir -p "$tmp/bin" "$tmp/root/examples/slurm"
    cp "$script" "$tmp/root/examples/slurm/failed-tasks.sh"
    { echo '#!/bin/bash'; echo "echo \"\$*\" >>\"$tmp/submitted\""; echo 'echo 43'; } >"$tmp/bin/sbatch"
    chmod +x "$tmp/bin/sbatch"
    run_recipe() {  # NAME SCONTROL EXPECTED-SUBMISSIONS
        rm -f "$tmp/submitted"
        (cd "$tmp/root" && tiles=42 PATH=$tmp/bin:$PATH SCONTROL=$2 bash -c "$recipe") >/dev/null 2>&1
        [ "$(cat "$tmp/submitted" 2>/dev/null)" = "$3" ] ||
            fail "README recipe, $1: submitted '$(cat "$tmp/submitted" 2>/dev/null)', expected '$3'"
    }
    stand_in all-done <<EOF
cat "$records/all-completed.txt"
EOF
    stand_in one-failed <<EOF
cat "$records/one-failed.txt"
EOF
    run_recipe "every tile completed" "$tmp/all-done" ""
    run_recipe "the job forgotten" "$tmp/forgot" ""
    run_recipe "tile 2 failed" "$tmp/one-failed" \
        "$(printf '%s\n' "--parsable --array=2%8 examples/slurm/tiles.sbatch 4x4 bake --size 65536 --set turbulence=0.6" \
            "--dependency=afterok:43 examples/slurm/stitch.sbatch bake bake.exr")"
fi

[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "failed-tasks.sh: every recorded job read as expected, and the README's resubmission"
