#!/usr/bin/env bash
# Saves a picture of every tab and window of both programs, taken under Xvfb at 96 dpi, into the
# folder given as the first argument (created when missing). The second argument names the build
# folder (default: build). The pictures are for people to look at, not test expectations.
set -euo pipefail
out=${1:?usage: tests/screenshots.sh OUTPUT_FOLDER [BUILD_FOLDER]}
build=${2:-build}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
cmake --build "$build" --target tst_x11_programs >/dev/null
QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 LC_ALL=C.UTF-8 \
  ASAN_OPTIONS=detect_leaks=0 \
  "$here/support/run-xvfb" "$build/tests/tst_x11_programs" --screenshots "$out"
