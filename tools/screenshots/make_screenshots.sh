#!/bin/sh
# Takes the pictures of the manual and the README again, after a window
# changed: starts the main program under Xvfb on a copy of the built program
# folder (the build's own stays untouched), walks it and writes the pictures
# into data/manual/NuvastoD/bilder/.
#   tools/screenshots/make_screenshots.sh [build folder] [display]
# Needs Xvfb (Debian package xvfb) and a build (ninja -C build nuvashots).
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$here/build"}
display=${2:-:66}
out="$here/data/manual/NuvastoD/bilder"
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM

cp -a "$build/program" "$work/program"
# A fresh user: no settings, no projects of an earlier try.
rm -f "$work/program/Nuvasto.ini"
# The help window shows the manual of this checkout with the pictures of this
# walk: the walk writes them into the copy's manual first (the pictures of
# the entry page are taken before the help window opens over it), and they
# go into the checkout only when the whole walk succeeded.
rm -rf "$work/program/NuvastoD"
cp -a "$here/data/manual/NuvastoD" "$work/program/NuvastoD"
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
sleep 1
mkdir -p "$out"
DISPLAY="$display" QTWEBENGINE_DISABLE_SANDBOX=1 NUVA_PROGRAM_DIR="$work/program" HOME="$work" \
  "$build/tools/nuvashots" "$work/program/NuvastoD/bilder"
cp "$work/program/NuvastoD/bilder/"*.png "$out/"
ls "$out/"*.png
