#!/usr/bin/env bash
# Sets up, builds the module and the host tool, and shows what the module offers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target vexil vexil_module
build/bin/vexil info
echo
echo "module: $(pwd)/build/bin/vexil_texture.so"
