#!/usr/bin/env bash
# Sets up, builds the module and the vexil tool, and renders the default texture
# on a plane and on a lit sphere.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$vexil_jobs" --target vexil vexil_module
mkdir -p build/out
build/bin/vexil render -o build/out/defaults.png --quiet
build/bin/vexil render --scene sphere --aa 3 --size 384 -o build/out/sphere.png --quiet
echo "module:  $(pwd)/build/bin/vexil_texture.so"
echo "images:  $(pwd)/build/out/defaults.png (512x512, the default texture on the XY plane)"
echo "         $(pwd)/build/out/sphere.png (384x384, the default texture on a lit sphere)"
