#!/usr/bin/env bash
# Draws the README gallery: every factory look as a 1080x1920 frame from the headless renderer
# (the built-in signal, fixed random draws, 2.55 s in: intros done, just after a kick), shrunk to
# a 180x320 thumbnail in docs/gallery/lookNN.jpg (JPEG: the film grain makes
# a PNG thumbnail eight times larger). Needs ImageMagick (scripts/setup.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j4 --target kado_render
frames="$(mktemp -d)"
trap 'rm -rf "$frames"' EXIT
mkdir -p docs/gallery

for look in $(seq 0 10); do
    name="$(printf 'look%02d' "$look")"
    build/bench/kado_render --out "$frames/$name" --look "$look" --size 1080x1920 --seed 1105 --start 152 --frames 1 > /dev/null
    convert "$frames/$name/frame_00000.png" -filter Lanczos -resize 180x320 -strip -quality 88 "jpg:docs/gallery/$name.jpg.part"
    mv "docs/gallery/$name.jpg.part" "docs/gallery/$name.jpg"
    echo "docs/gallery/$name.jpg"
done
