#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

# Tests that open windows or an OpenGL context need a display: one virtual display for all.
(cd build && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$(nproc)")

# Thread-safety: the state hand-over test again, built and run under ThreadSanitizer in its own
# build folder. Any report fails the run.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKADO_TSAN=ON -DKADO_BUILD_BENCH=OFF
cmake --build build-tsan -j"$(nproc)" --target StateThreadingTest
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 abort_on_error=1" \
    ctest -R '^StateThreadingTest$' --no-tests=error --output-on-failure)
