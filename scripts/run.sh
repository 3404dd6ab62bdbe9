#!/usr/bin/env bash
# Sets up the machine, builds the program folder build/program (the three
# programs, the shipped default database and the manual; the tests are left
# to scripts/test.sh) and starts the main program on it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${NUVA_BUILD:-"$here/build"}
NUVA_BUILD_TARGETS="Nuvasto Uplinker Tagsmith default_database manual" "$here/scripts/build.sh"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec "$build/program/Nuvasto" "$@"
