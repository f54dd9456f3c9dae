#!/usr/bin/env bash
# Renders the main window, the log window, the list editor and the tool windows under Xvfb into PNG files,
# and the history dashboard and the dry run's report (shops and a WordPress site) in headless Chromium, for
# review (not part of ctest):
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

# The history dashboard of a generated site group (40 sites, 45 days, five of them in trouble), as a browser
# shows it.
"$root/scripts/install-deps.sh" --screenshots
cmake --build "$build" --target kc_history_bench kestrune-courier >/dev/null
history=$(mktemp -d)
trap 'rm -rf "$history"' EXIT
"$build/bench/kc_history_bench" generate "$history" --sites 40 --days 45 --per-day 6 >/dev/null
page=$("$build/src/app/kestrune-courier" history --home "$history" --report | sed -n 's/^运行历史页：//p')
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$history/browser" --hide-scrollbars \
  --window-size=1280,2000 --screenshot="$out/history-dashboard.png" "file://$page" >/dev/null 2>&1
# The dry run's report over the demo's sites (three shops and a WordPress site), as a browser shows it: its top,
# and the WordPress site's part (reached through a page that frames the report at the site's heading).
"$build/src/app/kestrune-courier" demo --home "$history/demo" --quiet >/dev/null
report=$("$build/src/app/kestrune-courier" run --dry-run --home "$history/demo" --quiet | sed -n 's/^  试运行报告： *//p')
cp "$report" "$history/report.html"
echo '<html><body style="margin:0"><iframe src="report.html#site-4" style="width:1280px;height:1500px;border:0">'\
'</iframe></body></html>' >"$history/report-site-4.html"
for shot in "report.html dry-run-report.png" "report-site-4.html dry-run-report-wordpress.png"; do
  set -- $shot
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$history/browser" --hide-scrollbars \
    --allow-file-access-from-files --window-size=1280,1500 --screenshot="$out/$2" "file://$history/$1" >/dev/null 2>&1
done
echo "screenshots in $out"
