#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

# Thread-safety: the state hand-over between host threads and the message thread, the snapshot
# ring between the audio and message threads, frames and text lines drawn in bands on worker
# threads (every look), halos blurred on the shared worker threads, the worker pool itself with
# several engines drawing at once, and pictures decoded on the engine's loader thread, built and
# run again under ThreadSanitizer in their own build folder.
# Any report fails the run.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKADO_TSAN=ON -DKADO_BUILD_BENCH=OFF > /dev/null
cmake --build build-tsan -j"$(nproc)" --target StateThreadingTest AudioAnalyserTest BandedFrameTest TextLinePainterTest GlowMaskTest PictureLoadingTest WorkerPoolTest SharedWorkerThreadsTest
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 abort_on_error=1" \
    ctest -R '^(StateThreadingTest|AudioAnalyserTest|BandedFrameTest|TextLinePainterTest|GlowMaskTest|PictureLoadingTest|WorkerPoolTest|SharedWorkerThreadsTest)$' --no-tests=error --output-on-failure)

# Each test program runs on a virtual display of its own (see tests/support).
(cd build && ctest --output-on-failure -j"$(nproc)")

