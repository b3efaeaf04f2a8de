#!/usr/bin/env bash
# Redraws the reference frames in tests/data/golden with today's painters. Run it only when a
# change of the pictures is meant; the golden-frame test compares every build against them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j4 --target kado_render
rm -f tests/data/golden/*.png
build/bench/kado_render --golden tests/data/golden
