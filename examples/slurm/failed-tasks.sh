#!/bin/bash
# The array tasks of a job that ended without completing, as one list for
# sbatch --array (ranges merged: 2,4-15), and nothing when there are none:
#   failed=$(failed-tasks.sh TILES_JOB)
#   [ -z "$failed" ] || retry=$(sbatch --parsable --array="$failed" tiles.sbatch ...)
#   failed-tasks.sh --from FILE    the same from a recorded `scontrol -o show job` (-: stdin)
# It reads every record scontrol prints for the array: one per task that
# started, and one for the tasks that never did (ArrayTaskId=6-15%2), which a
# cancelled job leaves CANCELLED. A task that ended in any state but COMPLETED
# is listed; one that has not ended (pending, running, suspended, held or
# requeued) is not, and a note on stderr names those.
# Exit 1 with one line on stderr when scontrol fails or the job is unknown:
# Slurm forgets a finished job MinJobAge after it ended (300 s by default),
# and then resubmitting the whole array is the way, since the job scripts
# skip every output that already holds its render. Exit 2 for a usage
# mistake. $SCONTROL replaces scontrol.
set -euo pipefail
usage() {
    echo "usage: failed-tasks.sh JOB | failed-tasks.sh --from FILE" >&2
    exit 2
}
fail() {
    echo "failed-tasks.sh: $*" >&2
    exit 1
}

if [ $# -eq 2 ] && [ "$1" = --from ]; then
    what="the record in $2"
    records=$(cat -- "$2" 2>/dev/null) || fail "cannot read $2"
elif [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; then
    what="job $1"
    err=$(mktemp)
    trap 'rm -f "$err"' EXIT
    # Without SLURM_BITSTR_LEN=0 scontrol cuts a task list at 64 characters.
    status=0
    records=$(SLURM_BITSTR_LEN=0 "${SCONTROL:-scontrol}" -o show job "$1" 2>"$err") || status=$?
    if [ $status -ne 0 ] || [ -z "$records" ]; then
        if [ $status -eq 0 ] || grep -q "Invalid job id" "$err"; then
            fail "Slurm knows no job $1 (it forgets a job some minutes after it ended): resubmit the whole array, whose outputs already done are skipped"
        fi
        fail "scontrol show job $1 failed: $(grep . "$err" | tail -n 1 || echo "exit status $status")"
    fi
else
    usage
fi

# Each record becomes lines "L FIRST LAST" (listed) or "A FIRST LAST" (not
# ended), printed only once every record has been read, so that a record it
# cannot read leaves nothing on stdout.
printf '%s\n' "$records" | awk -v source="$what" '
    function die(message) {
        print "failed-tasks.sh: " message > "/dev/stderr"
        dead = 1
        exit 1
    }
    function active(state) {
        return state ~ /^(PENDING|RUNNING|CONFIGURING|COMPLETING|SUSPENDED|STOPPED|RESIZING|SIGNALING|STAGE_OUT|REQUEUED|REQUEUE_FED|REQUEUE_HOLD|RESV_DEL_HOLD|SPECIAL_EXIT)$/
    }
    function finish(    expression, items, n, k, kind, range, bounds, step, id) {
        if (job == "") return
        if (tasks == "") die("job " job " is no job array")
        if (state == "") die("job " job " has no JobState in " source)
        if (state == "COMPLETED") return
        kind = active(state) ? "A" : "L"
        expression = tasks
        sub(/%[0-9]+$/, "", expression)
        if (expression ~ /\.\.\./)
            die("the task list of job " job " is cut short (ArrayTaskId=" tasks "): record it with SLURM_BITSTR_LEN=0")
        n = split(expression, items, ",")
        for (k = 1; k <= n; ++k) {
            if (items[k] ~ /^[0-9]+$/) {
                lines[++count] = kind " " items[k] + 0 " " items[k] + 0
            } else if (items[k] ~ /^[0-9]+-[0-9]+(:[0-9]+)?$/) {
                split(items[k], range, ":")
                split(range[1], bounds, "-")
                step = (2 in range) ? range[2] + 0 : 1
                if (bounds[1] + 0 > bounds[2] + 0 || step < 1) die("cannot read ArrayTaskId=" tasks " of job " job)
                if (step == 1) {
                    lines[++count] = kind " " bounds[1] + 0 " " bounds[2] + 0
                } else {
                    for (id = bounds[1] + 0; id <= bounds[2] + 0; id += step) lines[++count] = kind " " id " " id
                }
            } else {
                die("cannot read ArrayTaskId=" tasks " of job " job)
            }
        }
    }
    {
        for (i = 1; i <= NF; ++i) {
            if ($i ~ /^JobId=/) {
                finish()
                job = substr($i, 7)
                tasks = ""
                state = ""
                ++records
            } else if (job != "" && tasks == "" && $i ~ /^ArrayTaskId=/) {
                tasks = substr($i, 13)
            } else if (job != "" && state == "" && $i ~ /^JobState=/) {
                state = substr($i, 10)
            }
        }
    }
    END {
        if (dead) exit 1
        finish()
        if (dead) exit 1
        if (!records) die(source " holds no job")
        for (k = 1; k <= count; ++k) print lines[k]
    }' | LC_ALL=C sort -k1,1 -k2,2n -k3,3n | awk -v source="$what" '
    # Lines come sorted, the not-ended ones (A) first: each merged range is
    # written as soon as it closes, the note to stderr and the list to stdout.
    function end_note() {
        if (notes && !noted++) print " of " source " have not ended yet and are not listed" > "/dev/stderr"
    }
    function close_range(    range) {
        if (kind == "") return
        range = first == last ? first : first "-" last
        if (kind == "A") {
            printf "%s%s", (notes++ ? "," : "failed-tasks.sh: note: tasks "), range > "/dev/stderr"
        } else {
            printf "%s%s", (listed++ ? "," : ""), range
        }
        kind = ""
    }
    {
        if ($1 == kind && $2 + 0 <= last + 1) {
            if ($3 + 0 > last) last = $3 + 0
        } else {
            close_range()
            if ($1 == "L") end_note()
            kind = $1
            first = $2 + 0
            last = $3 + 0
        }
    }
    END {
        close_range()
        end_note()
        if (listed) print ""
    }'
