#!/usr/bin/env bash
# Sets up the machine, builds, and starts the main program on the shipped
# default database in build/program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${NUVA_BUILD:-"$here/build"}
"$here/scripts/build.sh"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec "$build/program/Nuvasto" "$@"
