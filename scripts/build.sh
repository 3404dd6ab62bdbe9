#!/usr/bin/env bash
# Configures and builds the project into build/ (or $NUVA_BUILD): everything,
# or only the targets named in $NUVA_BUILD_TARGETS (separated by blanks).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${NUVA_BUILD:-"$here/build"}
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
if [ -n "${NUVA_BUILD_TARGETS:-}" ]; then
  read -r -a names <<< "$NUVA_BUILD_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
