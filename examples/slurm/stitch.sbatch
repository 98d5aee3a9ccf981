#!/bin/bash
# The tiles of tiles.sbatch into one image, after every tile task succeeded:
#   sbatch --dependency=afterok:TILES_JOB stitch.sbatch bake bake.exr
# Options after the output go to the stitch, for a texture a renderer loads:
#   sbatch --dependency=afterok:TILES_JOB stitch.sbatch bake bake.exr --mipmap -d half
# The stitch refuses (and writes nothing) when a tile is missing, overlaps
# another, or is of another render. Should a tile task fail, Slurm drops this
# job (its dependency can no longer be met): resubmit the failed tasks and
# this job after them (failed-tasks.sh). Its threads are its --cpus-per-task
# (sbatch --cpus-per-task=8 ...): the memory grows with them.
#SBATCH --job-name=vexil-stitch
#SBATCH --output=vexil-stitch-%j.log
#SBATCH --kill-on-invalid-dep=yes
#SBATCH --cpus-per-task=1
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: sbatch --dependency=afterok:JOB stitch.sbatch PREFIX OUTPUT [STITCH OPTION...]" >&2
    exit 2
fi
exec "${VEXIL:-vexil}" stitch --threads "${SLURM_CPUS_PER_TASK:-0}" --quiet "$1".tile-*-of-*.exr -o "$2" "${@:3}"
