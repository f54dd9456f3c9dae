#!/usr/bin/env bash
# Installs the Debian packages the project needs; quiet and quick when all are present.
#   scripts/install-deps.sh [--fuzz]
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang-format
  libicu-dev libpcre2-dev zlib1g-dev libssl-dev libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # The option parser of the commands (header-only).
  libcli11-dev
  # The pinyin phrase table is made at build time from Rime's pinyin dictionary (data/README.md) by a script.
  python3 rime-data-pinyin-simp
  # The windows: Qt 6 Widgets (with Qt Test), Qt's own translations (its dialogs in Chinese), a font with
  # Chinese characters, and an X server with a window manager for the screenshot script.
  qt6-base-dev qt6-translations-l10n fonts-wqy-microhei xvfb xauth openbox
  # The Debian package (scripts/package.sh): dpkg-shlibdeps, file, which CPack asks about executables, and the
  # desktop entry's checker (scripts/package_check.sh).
  dpkg-dev file desktop-file-utils
  # The package check reads the manual page with man.
  man-db
  # Real WordPress sites for the WordPress back end's tests (tests/wordpress/wordpress_fixture.sh): Debian's
  # WordPress with its default theme, PHP's command line (its built-in server) with MySQL support and the XML
  # parser its XML-RPC needs (only recommended by the package), MariaDB, and curl, which waits for the sites.
  wordpress wordpress-theme-twentytwentythree php-cli php-mysql php-xml mariadb-server curl
)
# With --fuzz also what the fuzzing build needs (scripts/fuzz.sh, CI): clang and its sanitizer and libFuzzer
# runtimes.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
# With --screenshots also the browser that renders the report pages (scripts/screenshot.sh).
if [ "${1:-}" = "--screenshots" ]; then
  packages+=(chromium)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
