#!/usr/bin/env bash
# Checks the Debian package as a user would meet it: builds it (scripts/package.sh), unpacks it into a
# temporary root (dpkg -x) and runs the unpacked executable there, with HOME a fresh temporary folder:
# --version, run --help, and demo, whose GBK shop must receive articles with keywords from the built-in
# word list (compiled into the executable, so nothing of the source tree is needed); and the manual page
# (man -l, no warning, a section per command), a bash completion, and the schedule's systemd user unit.
#   scripts/package_check.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/package.sh" "$build" >/dev/null
deb=$(ls "$build"/kestrune-courier_*.deb)
unpacked=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$unpacked" "$home"' EXIT
dpkg -x "$deb" "$unpacked"
exe="$unpacked/usr/bin/kestrune-courier"
for file in usr/share/applications/kestrune-courier.desktop usr/share/icons/hicolor/48x48/apps/kestrune-courier.png \
  usr/share/doc/kestrune-courier/copyright; do
  [ -f "$unpacked/$file" ] || { echo "package check: $file is missing from $deb" >&2; exit 1; }
done
desktop-file-validate "$unpacked/usr/share/applications/kestrune-courier.desktop"

# The manual page, the shells' completions and the schedule's systemd user unit.
page="$unpacked/usr/share/man/man1/kestrune-courier.1"
bash_completion="$unpacked/usr/share/bash-completion/completions/kestrune-courier"
for file in "$page" "$bash_completion" "$unpacked/usr/share/zsh/vendor-completions/_kestrune-courier" \
  "$unpacked/usr/share/fish/vendor_completions.d/kestrune-courier.fish" \
  "$unpacked/usr/lib/systemd/user/kestrune-courier-schedule.service"; do
  [ -s "$file" ] || { echo "package check: ${file#"$unpacked"/} is missing from $deb" >&2; exit 1; }
done
man_text=$(LANG=C.UTF-8 MANWIDTH=100 man --warnings -l "$page" 2>"$home/man-warnings.txt")
if [ -s "$home/man-warnings.txt" ]; then
  cat "$home/man-warnings.txt" >&2
  echo "package check: the manual page has formatting warnings" >&2
  exit 1
fi
for command in demo run history push categories batch rewrite schedule captcha pinyin random-text demo-shop; do
  grep -q "^COMMAND $command\$" <<<"$man_text" \
    || { echo "package check: the manual page has no section for $command" >&2; exit 1; }
done
# Completion in bash: the words after "kestrune-courier WORD... " that the script offers.
complete_in_bash() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _kestrune_courier; echo "${COMPREPLY[*]}"' \
    _ "$bash_completion" kestrune-courier "$@"
}
[ "$(complete_in_bash run --si)" = "--sites" ] \
  || { echo "package check: bash does not complete 'run --si' to --sites" >&2; exit 1; }
[ "$(complete_in_bash batch delete-)" = "delete-articles delete-categories" ] \
  || { echo "package check: bash does not complete the batch operations" >&2; exit 1; }
[ "$(complete_in_bash rewrite --service 5118)" = "5118-words 5118-rewrite" ] \
  || { echo "package check: bash does not complete the values of rewrite --service" >&2; exit 1; }
grep -q '^ExecStart=/usr/bin/kestrune-courier schedule --home %h/.local/share/kestrune-courier$' \
  "$unpacked/usr/lib/systemd/user/kestrune-courier-schedule.service" \
  || { echo "package check: the schedule's unit does not start the installed schedule command" >&2; exit 1; }
# Whole outputs are read before grep looks (under pipefail, a grep -q that stops early fails its writer).
depends=$(dpkg-deb -f "$deb" Depends)
grep -q libqt6widgets6 <<<"$depends" || { echo "package check: Depends lacks Qt" >&2; exit 1; }

# Run from a folder that is not the source tree, with nothing of the build's environment.
cd "$home"
run() { env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$exe" "$@"; }
run --version
run run --help >/dev/null
help=$(run --help)
grep -q "Now: $home/.local/share/kestrune-courier" <<<"$help" \
  || { echo "package check: the installed program does not use ~/.local/share/kestrune-courier" >&2; exit 1; }
out="$home/demo.txt"
run demo >"$out" 2>&1 || { cat "$out"; echo "package check: demo failed" >&2; exit 1; }
[ -f "$home/.local/share/kestrune-courier/demo/Kestrune Courier.ini" ] \
  || { cat "$out"; echo "package check: the demo run directory is not under ~/.local/share" >&2; exit 1; }
# The GBK shop's site takes its keywords from the built-in word list.
keyworded=$(awk '/^  GBK shop/ { inside = 1; next } /^  [^ ]/ { inside = 0 } inside && /\(keywords: / { n++ }
  END { print n + 0 }' "$out")
if [ "$keyworded" -lt 1 ]; then
  cat "$out"
  echo "package check: no article of the GBK shop got keywords from the built-in word list" >&2
  exit 1
fi
echo "package check: $(basename "$deb") unpacked and ran: --version, run --help, demo ($keyworded articles with built-in keywords); man page and bash completion read"
