#!/usr/bin/env bash
# Checks the Debian package as a user would meet it: builds it (scripts/package.sh), unpacks it into a
# temporary root (dpkg -x) and runs the unpacked executable there, with HOME a fresh temporary folder:
# --version, run --help, and demo, whose GBK shop must receive articles with keywords from the built-in
# word list (compiled into the executable, so nothing of the source tree is needed); the manual page
# (compressed as Debian installs it; man -l, no warning, a section per command), completions in bash, zsh and
# fish, and the schedule's systemd user unit; and the validators of the desktop's and Debian's conventions:
# desktop-file-validate, appstreamcli (the AppStream metadata) and lintian (no error).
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
metainfo=usr/share/metainfo/invalid.kestrune.courier.metainfo.xml
for file in usr/share/applications/kestrune-courier.desktop usr/share/icons/hicolor/48x48/apps/kestrune-courier.png \
  usr/share/doc/kestrune-courier/copyright usr/share/doc/kestrune-courier/changelog.gz "$metainfo" \
  usr/share/doc/kestrune-courier/docs/index.md usr/share/doc/kestrune-courier/docs/commands.md; do
  [ -f "$unpacked/$file" ] || { echo "package check: $file is missing from $deb" >&2; exit 1; }
done
desktop-file-validate "$unpacked/usr/share/applications/kestrune-courier.desktop"
# The metadata alone, then with the tree it describes (its desktop entry, its icon); no request leaves the machine.
appstreamcli validate --no-net "$unpacked/$metainfo" >"$home/appstream.txt" 2>&1 \
  || { cat "$home/appstream.txt" >&2; echo "package check: the AppStream metadata is not valid" >&2; exit 1; }
appstreamcli validate-tree --no-net "$unpacked" >"$home/appstream.txt" 2>&1 \
  || { cat "$home/appstream.txt" >&2; echo "package check: the AppStream metadata does not fit the package" >&2; exit 1; }
# Debian's own checks: an error fails; warnings are shown (its note that it runs as root is no finding).
lintian --fail-on error "$deb" >"$home/lintian.txt" 2>&1 \
  || { cat "$home/lintian.txt" >&2; echo "package check: lintian finds errors in $deb" >&2; exit 1; }
grep -v '^running with root privileges' "$home/lintian.txt" >&2 || true

# The manual page, the shells' completions and the schedule's systemd user unit.
page="$unpacked/usr/share/man/man1/kestrune-courier.1.gz"
bash_completion="$unpacked/usr/share/bash-completion/completions/kestrune-courier"
for file in "$page" "$bash_completion" "$unpacked/usr/share/zsh/vendor-completions/_kestrune-courier" \
  "$unpacked/usr/share/fish/vendor_completions.d/kestrune-courier.fish" \
  "$unpacked/usr/lib/systemd/user/kestrune-courier-schedule.service"; do
  [ -s "$file" ] || { echo "package check: ${file#"$unpacked"/} is missing from $deb" >&2; exit 1; }
done
# Compressed as dpkg installs manual pages, and only so.
[ "$(head -c 2 "$page" | od -An -tx1 | tr -d ' \n')" = 1f8b ] \
  || { echo "package check: the manual page is not compressed with gzip" >&2; exit 1; }
[ ! -e "${page%.gz}" ] || { echo "package check: the manual page is installed uncompressed too" >&2; exit 1; }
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
# Completion in zsh: the script is sourced as zsh's completion system autoloads it, with its helpers
# (_arguments, _describe) standing in to print what they were given, so that what the script offers for a
# command line shows without a terminal.
complete_in_zsh() {
  zsh -f -c 'source "$1"; shift
    _arguments() { print -rl -- "$@"; }
    _describe() { print -rl -- "${(@P)2}"; }
    _files() { :; }
    words=("$@"); CURRENT=$#; _kestrune_courier' _ "$zsh_completion" kestrune-courier "$@"
}
zsh_completion="$unpacked/usr/share/zsh/vendor-completions/_kestrune-courier"
zsh -n "$zsh_completion" || { echo "package check: the zsh completion does not parse" >&2; exit 1; }
grep -q '^\*--sites\[' <<<"$(complete_in_zsh run --si)" \
  || { echo "package check: zsh does not offer --sites after 'run'" >&2; exit 1; }
grep -q '^delete-articles:' <<<"$(complete_in_zsh batch delete-)" \
  || { echo "package check: zsh does not offer the batch operations" >&2; exit 1; }
grep -q '^\*--service\[.*(baidu iflytek 5118-words 5118-rewrite)' <<<"$(complete_in_zsh rewrite --service 5118)" \
  || { echo "package check: zsh does not offer the values of rewrite --service" >&2; exit 1; }
# Completion in fish: fish itself completes the command line from the sourced script.
complete_in_fish() {
  fish --no-config -c 'source $argv[1]; complete -C "kestrune-courier $argv[2]"' \
    "$unpacked/usr/share/fish/vendor_completions.d/kestrune-courier.fish" "$*" | cut -f1 | tr '\n' ' ' | sed 's/ $//'
}
[ "$(complete_in_fish run --si)" = "--sites" ] \
  || { echo "package check: fish does not complete 'run --si' to --sites" >&2; exit 1; }
[ "$(complete_in_fish batch delete-)" = "delete-articles delete-categories" ] \
  || { echo "package check: fish does not complete the batch operations" >&2; exit 1; }
[ "$(complete_in_fish rewrite --service 5118)" = "5118-rewrite 5118-words" ] \
  || { echo "package check: fish does not complete the values of rewrite --service" >&2; exit 1; }
grep -q '^ExecStart=/usr/bin/kestrune-courier schedule --home %h/.local/share/kestrune-courier$' \
  "$unpacked/usr/lib/systemd/user/kestrune-courier-schedule.service" \
  || { echo "package check: the schedule's unit does not start the installed schedule command" >&2; exit 1; }
# Whole outputs are read before grep looks (under pipefail, a grep -q that stops early fails its writer).
# The changelog's newest entry is this version (a release without its entry would show the last one's).
version=$(dpkg-deb -f "$deb" Version)
changes=$(zcat "$unpacked/usr/share/doc/kestrune-courier/changelog.gz")
[ "$(head -n 1 <<<"$changes")" = "kestrune-courier ($version) unstable; urgency=medium" ] \
  || { echo "package check: the changelog's newest entry is not version $version" >&2; exit 1; }
grep -q "<release version=\"$version\"" "$unpacked/$metainfo" \
  || { echo "package check: the AppStream metadata has no release entry for version $version" >&2; exit 1; }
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
keyworded=$(awk '/^  GBK 网店/ { inside = 1; next } /^  [^ ]/ { inside = 0 } inside && /（关键词：/ { n++ }
  END { print n + 0 }' "$out")
if [ "$keyworded" -lt 1 ]; then
  cat "$out"
  echo "package check: no article of the GBK shop got keywords from the built-in word list" >&2
  exit 1
fi
echo "package check: $(basename "$deb") unpacked and ran: --version, run --help, demo ($keyworded articles with built-in keywords); man page, completions and validators checked"
