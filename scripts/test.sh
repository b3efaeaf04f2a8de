#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

# Tests that open windows or an OpenGL context need a display: one virtual display for all.
(cd build && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$(nproc)")
