#!/usr/bin/env bash
# Builds the Debian package of the program: scripts/package.sh [BUILD_DIR] (default build) leaves
# BUILD_DIR/kestrune-courier_<version>_<arch>.deb. Install it with: apt install ./build/kestrune-courier_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build" -DKC_BUILD_APP=ON -DKC_BUILD_GUI=ON -- kestrune-courier kc_icons kc_command_docs kc_changelog
rm -f "$build"/kestrune-courier_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/kestrune-courier_*.deb
