#!/bin/bash
# The array tasks of a finished job that did not succeed, as a list for
# sbatch --array (empty when all succeeded):
#   failed=$(failed-tasks.sh TILES_JOB)
#   [ -z "$failed" ] || retry=$(sbatch --parsable --array="$failed" tiles.sbatch ...)
# Slurm keeps finished jobs for MinJobAge seconds (300 by default); with
# accounting on, `sacct -X -n -j JOB -s F,TO,NF,OOM,CA -o JobID` lasts longer.
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: failed-tasks.sh JOB" >&2
    exit 2
fi
scontrol -o show job "$1" | awk '
    { state = ""; task = "" }
    match($0, /JobState=[A-Z_]+/) { state = substr($0, RSTART + 9, RLENGTH - 9) }
    match($0, /ArrayTaskId=[0-9]+/) { task = substr($0, RSTART + 12, RLENGTH - 12) }
    task != "" && state != "COMPLETED" && state != "PENDING" && state != "RUNNING" { list = list (list ? "," : "") task }
    END { print list }'
