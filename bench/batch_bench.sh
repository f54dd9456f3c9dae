#!/usr/bin/env bash
# The batch command over many sites, one at a time against N at once:
#   bench/batch_bench.sh [BUILD_DIR] [SITES] [AT_ONCE]
# Starts a sandbox shop that answers every request after 20 ms (a shop across a network), gives a run
# directory SITES sites of it (each with a session of its own: access method 2), and times
# `batch delete-articles --ids 1-300` (a login and three batches per site) with --sites 1 and --sites AT_ONCE.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
sites=${2:-200}
at_once=${3:-8}
courier="$build/src/app/kestrune-courier"
[ -x "$courier" ] || { echo "build the program first: scripts/build.sh $build" >&2; exit 2; }

home=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
"$courier" demo-shop --port "$port" --delay-share 1 --delay-ms 20 >/dev/null &
shop=$!
trap 'kill $shop 2>/dev/null; rm -rf "$home"' EXIT
for _ in $(seq 50); do
  (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break
  sleep 0.1
done

# The settings file: access method 2, and SITES sites of the one shop.
printf '[基本配置]\r\n组合框访问方式=1\r\n' | iconv -f UTF-8 -t GBK >"$home/Kestrune Courier.ini"
for _ in $(seq "$sites"); do echo "127.0.0.1:$port|admin|admin123|0|admin"; done >"$home/sites.txt"
"$courier" batch import-sites --home "$home" --lines "$home/sites.txt" --allow-duplicates >/dev/null

run() {
  local start end
  start=$(date +%s.%N)
  "$courier" batch delete-articles --home "$home" --all --ids 1-300 --yes --sites "$1" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }' 
}
one=$(run 1)
many=$(run "$at_once")
echo "sites: $sites; one at a time: ${one}s; $at_once at once: ${many}s; speed-up: $(awk -v a="$one" -v b="$many" 'BEGIN { printf "%.1f", a / b }')x"
