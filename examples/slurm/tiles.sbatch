#!/bin/bash
# One tile of a render per array task:
#   sbatch --array=0-15%8 tiles.sbatch 4x4 bake --size 65536 --set turbulence=0.6
# writes bake.tile-000-of-016.exr ... bake.tile-015-of-016.exr. The grid is
# given outright, never taken from the array's size: a resubmitted
# --array=3 is a job of one task whose tile is still the 4th of 16.
# A task that already finished (its output holds this very render) does
# nothing, so resubmitting a whole array only renders what is missing.
#SBATCH --job-name=vexil-tiles
#SBATCH --output=vexil-tiles-%A_%a.log
#SBATCH --cpus-per-task=1
set -euo pipefail
if [ $# -lt 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "usage: sbatch --array=0-N tiles.sbatch CxR PREFIX [vexil render options...]" >&2
    exit 2
fi
grid=$1 prefix=$2
shift 2
task=("${VEXIL:-vexil}" render "$@" --threads "${SLURM_CPUS_PER_TASK:-0}" --grid "$grid"
      --tile "$SLURM_ARRAY_TASK_ID" --skip-existing -o "$prefix.tile-{i}-of-{n}.exr")
"${task[@]}" --quiet
# The task succeeds only once its tile reads back as a retried task would read
# it: its record and the digest of its pixels.
said=$("${task[@]}")
if [[ $said != *"holds this render already"* ]]; then
    echo "tiles.sbatch: tile $SLURM_ARRAY_TASK_ID did not read back as rendered" >&2
    exit 1
fi
