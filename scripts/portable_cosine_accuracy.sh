#!/usr/bin/env bash
# The portable cosine against MPFR on every float argument of the noise's form
# and the doubles beside each, on 10^9 random doubles of the fractal sums' form
# (or as many as $1), around pi/2 and pi, on 10^7 doubles of any magnitude
# (or $2), on 10^7 doubles in [3.5, 2^1024) (or $3) and around the doubles
# nearest multiples of pi/2: every one must be correctly rounded. `--huge
# [COUNT]` checks the huge ones alone. Over all cores: about ten
# minutes on 15 cores. Builds into ./build (the default configuration; the
# cosine is the same function in every configuration).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$vexil_jobs" --target portable_cosine_accuracy
build/bin/portable_cosine_accuracy "$@"
