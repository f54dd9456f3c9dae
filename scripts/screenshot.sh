#!/usr/bin/env bash
# Renders the main window, the log window, the list editor and the tool windows under Xvfb into PNG files
# for review (not part of ctest):
#   scripts/screenshot.sh [BUILD_DIR] [OUT_DIR]
# KC_SCREEN=WIDTHxHEIGHT sets the virtual screen (default 1280x1024; 1600x1000 shows where the tool windows
# open on a common office screen).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$build/screenshots}
screen=${KC_SCREEN:-1280x1024}
cmake --build "$build" --target kc_gui_screenshot >/dev/null
mkdir -p "$out"
# A real X server (not the offscreen platform), so fonts and styles render as on a desktop, with a window
# manager when one is installed (openbox, from install-deps.sh), so that the screen shots show title bars.
if command -v openbox >/dev/null; then
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${screen}x24" \
    sh -c 'openbox >/dev/null 2>&1 & sleep 1; exec "$0" "$1"' "$build/tests/gui/kc_gui_screenshot" "$out"
else
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${screen}x24" "$build/tests/gui/kc_gui_screenshot" "$out"
fi
