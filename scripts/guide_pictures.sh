#!/usr/bin/env bash
# Makes the user guide's pictures (docs/images/) from the real windows and report pages: runs
# scripts/screenshot.sh into a temporary folder and copies the pictures the guide shows.
#   scripts/guide_pictures.sh [BUILD_DIR]           regenerates docs/images/
#   scripts/guide_pictures.sh [BUILD_DIR] --check   only checks that every picture can be made (CI)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
check=${2:-}
pictures=(
  main-window.png main-window-running.png main-window-wordpress.png category-tree-wordpress.png list-editor.png
  log-window.png completion-message.png failure-viewer.png run-directory-busy.png dry-run-report.png
  dry-run-report-wordpress.png history-dashboard.png service-settings.png batch-tool.png schedule.png
  captcha-switch.png pinyin.png random-text.png
)
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
"$root/scripts/screenshot.sh" "$build" "$shots" >/dev/null
for picture in "${pictures[@]}"; do
  # A PNG file begins with these eight bytes; an empty or broken grab is no picture.
  if [ "$(head -c 8 "$shots/$picture" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
    echo "guide pictures: $picture was not made" >&2
    exit 1
  fi
done
if [ "$check" = "--check" ]; then
  echo "guide pictures: all ${#pictures[@]} can be made"
  exit 0
fi
mkdir -p "$root/docs/images"
for picture in "${pictures[@]}"; do
  cp "$shots/$picture" "$root/docs/images/$picture"
done
echo "guide pictures: ${#pictures[@]} written to $root/docs/images"
