#!/usr/bin/env bash
# Installs what is missing, builds, and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/targets/KADO_artefacts/Release/Standalone/KADO "$@"
