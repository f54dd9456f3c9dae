#!/usr/bin/env bash
# How a whole run grows with the size of the site group: for each count N, a run directory of N sites on domains
# of their own (one article each), a real run against a sandbox shop in a process of its own (every domain,
# "sN.localhost", reaches it on loopback) and a dry run of the same directory against its stand-ins, each timed
# (wall, CPU, peak RSS) with /usr/bin/time; then the growth per doubling of the sites between two counts.
#   bench/scale_bench.sh [BUILD_DIR] [SITE_COUNTS...]     (default: build, 1000 5000 10000 20000)
# KC_SCALE_AT_ONCE sets the sites updated at once (default 10); KC_SCALE_LIMIT_S the longest a run may take
# (default 900 s). With kc_gui_probe built (KC_BUILD_GUI), the window's start-up with N sites is timed too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
counts=("$@")
[ "${#counts[@]}" -eq 0 ] && counts=(1000 5000 10000 20000)
at_once=${KC_SCALE_AT_ONCE:-10}
limit=${KC_SCALE_LIMIT_S:-900}
courier="$build/src/app/kestrune-courier"
bench="$build/bench/kc_run_bench"
probe="$build/tests/gui/kc_gui_probe"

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

# The sandbox shop in a process of its own (it takes every host name), without keeping the requests; sets port.
start_shop() {
    "$courier" demo-shop >"$work/shop.out" 2>&1 &
    shop_pid=$!
    # Up to a minute: on a loaded machine the shop may take seconds to start, and without its port every site
    # would be written with an empty one and publish nothing.
    for _ in $(seq 1200); do
        grep -q "Admin:" "$work/shop.out" 2>/dev/null && break
        sleep 0.05
    done
    port=$(sed -n 's|.*Shop: *http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/shop.out")
    if [ -z "$port" ]; then
        echo "the sandbox shop did not start:" >&2
        cat "$work/shop.out" >&2
        exit 1
    fi
}
stop_shop() {
    kill "$shop_pid"
    wait "$shop_pid" 2>/dev/null || true
    shop_pid=""
}

# Runs a command under /usr/bin/time; sets wall, cpu, rss (KiB) and status, and keeps its last line of errors.
measure() {
    local out="$1"
    shift
    set +e
    timeout "$limit" /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >"$out" 2>"$out.err"
    status=$?
    set -e
    read -r wall user sys rss <<<"$(tail -n 1 "$work/time")"
    cpu=$(echo "$user + $sys" | bc)
}

# The lines of every file in a folder: the addresses a run wrote (too many files for one command line).
count_lines() {
    find "$1" -type f -exec cat {} + 2>/dev/null | grep -c . || true
}

# (b / a) ^ (1 / log2(nb / na)): how much a figure grows when the sites double.
per_doubling() {
    echo "e(l($2 / $1) / (l($4 / $3) / l(2)))" | bc -l | xargs printf "%.2f"
}

declare -A real_wall real_cpu real_rss dry_wall dry_cpu dry_rss
printf "%-7s %-5s %9s %9s %10s %9s  %s\n" sites run "wall s" "CPU s" "max RSS" published "exit status"
for n in "${counts[@]}"; do
    start_shop
    home="$work/home-$n"
    "$bench" make-home --home "$home" --domain "127.0.0.1:$port" --sites "$n" --articles 1 \
        --concurrency "$at_once" --distinct-domains on

    measure "$work/real.out" "$courier" run --home "$home" --quiet
    published=$(count_lines "$home/文章地址")
    printf "%-7s %-5s %9.2f %9.2f %7d MiB %9d  %s\n" "$n" real "$wall" "$cpu" $((rss / 1024)) "$published" "$status"
    real_wall[$n]=$wall real_cpu[$n]=$cpu real_rss[$n]=$rss
    stop_shop

    measure "$work/dry.out" "$courier" run --dry-run --home "$home" --quiet
    published=$(count_lines "$home/试运行/文章地址")
    printf "%-7s %-5s %9.2f %9.2f %7d MiB %9d  %s\n" "$n" dry "$wall" "$cpu" $((rss / 1024)) "$published" "$status"
    if [ "$status" -ne 0 ]; then
        echo "        dry run's last words: $(tail -n 2 "$work/dry.out.err" | tr '\n' ' ')"
    fi
    dry_wall[$n]=$wall dry_cpu[$n]=$cpu dry_rss[$n]=$rss

    if [ -x "$probe" ]; then
        QT_QPA_PLATFORM=offscreen "$probe" startup "$n" 2>/dev/null | sed -n 's/^start-up/        window: start-up/p'
    fi
    rm -rf "$home"
done

echo
echo "growth per doubling of the sites (1.00: constant, 2.00: linear, 4.00: square):"
printf "%-13s %9s %9s %9s %9s %9s %9s\n" sites "real wall" "real CPU" "real RSS" "dry wall" "dry CPU" "dry RSS"
for ((i = 1; i < ${#counts[@]}; ++i)); do
    a=${counts[i - 1]} b=${counts[i]}
    printf "%-13s %9s %9s %9s %9s %9s %9s\n" "$a → $b" \
        "$(per_doubling "${real_wall[$a]}" "${real_wall[$b]}" "$a" "$b")" \
        "$(per_doubling "${real_cpu[$a]}" "${real_cpu[$b]}" "$a" "$b")" \
        "$(per_doubling "${real_rss[$a]}" "${real_rss[$b]}" "$a" "$b")" \
        "$(per_doubling "${dry_wall[$a]}" "${dry_wall[$b]}" "$a" "$b")" \
        "$(per_doubling "${dry_cpu[$a]}" "${dry_cpu[$b]}" "$a" "$b")" \
        "$(per_doubling "${dry_rss[$a]}" "${dry_rss[$b]}" "$a" "$b")"
done
