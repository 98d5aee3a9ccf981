#!/bin/bash
# The two jobs of a tiled render: the tiles as an array (at most 8 at once),
# then the stitch once all of them succeeded. Prints the two job ids.
#   render-and-stitch.sh 4x4 bake bake.exr --size 65536 --set turbulence=0.6
set -euo pipefail
if [ $# -lt 3 ]; then
    echo "usage: render-and-stitch.sh CxR PREFIX OUTPUT [vexil render options...]" >&2
    exit 2
fi
here=$(dirname "$0")
grid=$1 prefix=$2 output=$3
shift 3
tiles=$(( ${grid%x*} * ${grid#*x} ))
tilesJob=$(sbatch --parsable --array=0-$((tiles - 1))%8 "$here/tiles.sbatch" "$grid" "$prefix" "$@")
stitchJob=$(sbatch --parsable --dependency=afterok:"$tilesJob" "$here/stitch.sbatch" "$prefix" "$output")
echo "$tilesJob $stitchJob"
