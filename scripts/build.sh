#!/usr/bin/env bash
# Configures and builds the project into build/ (or $NUVA_BUILD).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${NUVA_BUILD:-"$here/build"}
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
