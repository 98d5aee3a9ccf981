#!/bin/bash
# One frame of a sequence through the texture's z per array task:
#   sbatch --array=1-240 frames.sbatch 'frames/vexil.####.exr' --size 1920x1080 --slice-step 0.01
# writes frames/vexil.0001.exr ... frames/vexil.0240.exr, frame F at
# z = --slice + F x --slice-step, making frames/ where it is missing.
# Finished frames are skipped on a retry.
#SBATCH --job-name=vexil-frames
#SBATCH --output=vexil-frames-%A_%a.log
#SBATCH --cpus-per-task=1
set -euo pipefail
if [ $# -lt 1 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "usage: sbatch --array=A-B frames.sbatch PATTERN [vexil render options...]" >&2
    exit 2
fi
pattern=$1
shift
# The output's folder, made here since the tool writes only into one that
# exists: the pattern's, with each run of '#' the frame as the tool names it.
folder=$(dirname -- "$pattern") made=
while [[ $folder =~ ^([^#]*)(#+)(.*)$ ]]; do
    made+=${BASH_REMATCH[1]}$(printf '%0*d' "${#BASH_REMATCH[2]}" "$SLURM_ARRAY_TASK_ID")
    folder=${BASH_REMATCH[3]}
done
mkdir -p -- "$made$folder"
task=("${VEXIL:-vexil}" render "$@" --threads "${SLURM_CPUS_PER_TASK:-0}" --frame "$SLURM_ARRAY_TASK_ID"
      --skip-existing -o "$pattern")
"${task[@]}" --quiet
# The task succeeds only once its frame reads back as a retried task would
# read it: its record and the digest of its pixels.
said=$("${task[@]}")
if [[ $said != *"holds this render already"* ]]; then
    echo "frames.sbatch: frame $SLURM_ARRAY_TASK_ID did not read back as rendered" >&2
    exit 1
fi
