#!/usr/bin/env bash
# What the run database's journal costs a run, in one sitting: how long a sync takes here, then the run bench
# with the journal synced ("durable"), only handed to the system ("normal") and off, each way in turn:
#   bench/journal_bench.sh [BUILD_DIR] [TRIALS]
# first against the shop in the bench's process with 5 ms answers (10 sites at once), then against the sandbox
# shop in a process of its own with 20 ms answers (20 sites at once).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
trials=${2:-9}
bench="$build/bench/kc_run_bench"
courier="$build/src/app/kestrune-courier"

work=$(mktemp -d)
shop_pid=""
cleanup() {
    if [ -n "$shop_pid" ]; then
        kill "$shop_pid" 2>/dev/null || true
        wait "$shop_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

uptime
"$bench" fsync
for journal in durable normal off; do
    echo
    "$bench" compare --answer-ms 5 --trials "$trials" --journal "$journal" | grep -v '^  trial'
done

# Answers that name the article (as the in-process shop's do), each after 20 ms.
"$courier" demo-shop --article-answer address --delay-share 1 --delay-ms 20 >"$work/shop.out" 2>&1 &
shop_pid=$!
for _ in $(seq 100); do
    grep -q "后台：" "$work/shop.out" 2>/dev/null && break
    sleep 0.05
done
port=$(sed -n 's|.*网店： *http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/shop.out")
for journal in durable normal off; do
    echo
    "$bench" compare --concurrency 20 --trials "$trials" --journal "$journal" --domain "127.0.0.1:$port" \
        | grep -v '^  trial'
done
echo
"$bench" fsync
uptime
