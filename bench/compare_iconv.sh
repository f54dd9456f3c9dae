#!/usr/bin/env bash
# Times LoadText and SaveText against iconv on the same files, in one sitting: UTF-8, UTF-16LE (with and without
# the byte-order mark) and Big5 into internal text (GB18030), and internal text out to each of them.
#   bench/compare_iconv.sh [BUILD_DIR] [RUNS]   (kc_bench must be built there; RUNS defaults to 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
bench="$build/bench/kc_bench"
[ -x "$bench" ] || { echo "no $bench: build the kc_bench target first" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# An article-like mix: Chinese (three-byte sequences), full-width punctuation, ASCII and line breaks, about 50 MB
# of UTF-8. Big5 holds traditional characters only, so its files carry the same paragraph in those.
simplified='<p>中文标题，Kestrune Courier 测试文章。网店后台发布的文章正文，含有数字 2024 和链接。</p>'
traditional='<p>中文標題，Kestrune Courier 測試文章。網店後台發佈的文章正文，含有數字 2024 和連結。</p>'
article() {
  local count=$((50 * 1024 * 1024 / ($(printf "%s" "$1" | wc -c) + 2)))
  LC_ALL=C awk -v p="$1" -v n="$count" 'BEGIN { for (i = 0; i < n; i++) printf "%s\r\n", p }'
}
article "$simplified" >"$dir/utf8.txt"
iconv -f UTF-8 -t UTF-16LE "$dir/utf8.txt" >"$dir/utf16-nobom.txt"
{ printf '\xFF\xFE'; cat "$dir/utf16-nobom.txt"; } >"$dir/utf16.txt"
iconv -f UTF-8 -t GB18030 "$dir/utf8.txt" >"$dir/internal.txt"
article "$traditional" >"$dir/utf8-traditional.txt"
iconv -f UTF-8 -t BIG5 "$dir/utf8-traditional.txt" >"$dir/big5.txt"
iconv -f UTF-8 -t GB18030 "$dir/utf8-traditional.txt" >"$dir/internal-big5.txt"
rm "$dir/utf8-traditional.txt"
for f in "$dir"/*.txt; do
  echo "$(basename "$f"): $(stat -c %s "$f") bytes"
  cat "$f" >/dev/null # into the page cache for both contenders
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# iconv FROM TO FILE: wall and CPU time (user + system) of RUNS runs in milliseconds; prints the CPU median last.
declare -A iconv_cpu
time_iconv() {
  local from=$1 to=$2 file=$3 walls=() cpus=() real user sys
  local TIMEFORMAT='%R %U %S'
  for ((r = 0; r < runs; r++)); do
    read -r real user sys < <({ time iconv -f "$from" -t "$to" "$file" >/dev/null; } 2>&1)
    walls+=("$(awk -v r="$real" 'BEGIN { printf "%d", r * 1000 }')")
    cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%d", (u + s) * 1000 }')")
  done
  echo "iconv -f $from -t $to $(basename "$file"), $runs runs: wall ms ${walls[*]} (median $(median "${walls[@]}")),"\
    "CPU ms ${cpus[*]} (median $(median "${cpus[@]}"))"
  iconv_cpu["$from>$to"]=$(median "${cpus[@]}")
}
time_iconv UTF-8 GB18030 "$dir/utf8.txt"
time_iconv UTF-16LE GB18030 "$dir/utf16.txt"
time_iconv BIG5 GB18030 "$dir/big5.txt"
time_iconv GB18030 UTF-8 "$dir/internal.txt"
time_iconv GB18030 UTF-16LE "$dir/internal.txt"
time_iconv GB18030 BIG5 "$dir/internal-big5.txt"

KC_BENCH_UTF8_FILE="$dir/utf8.txt" KC_BENCH_UTF16_FILE="$dir/utf16.txt" \
  KC_BENCH_UTF16_NOBOM_FILE="$dir/utf16-nobom.txt" KC_BENCH_BIG5_FILE="$dir/big5.txt" \
  KC_BENCH_INTERNAL_FILE="$dir/internal.txt" KC_BENCH_INTERNAL_BIG5_FILE="$dir/internal-big5.txt" \
  "$bench" --benchmark_filter='^BM_(Load|Save)Text[A-Za-z0-9]*File$' --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true --benchmark_out="$dir/kc.csv" --benchmark_out_format=csv

# The medians side by side: CPU time of LoadText or SaveText against iconv's on the same bytes.
echo
printf '%-28s %-22s %10s %10s %7s\n' benchmark "iconv" "kc CPU ms" "iconv CPU" ratio
while IFS=, read -r name _ _ cpu _; do
  name=${name//\"/}
  case $name in *_median) name=${name%_median} ;; *) continue ;; esac
  case $name in
  BM_LoadTextFile) pair="UTF-8>GB18030" ;;
  BM_LoadTextUtf16File | BM_LoadTextUtf16NoBomFile) pair="UTF-16LE>GB18030" ;;
  BM_LoadTextBig5File) pair="BIG5>GB18030" ;;
  BM_SaveTextUtf8File) pair="GB18030>UTF-8" ;;
  BM_SaveTextUtf16File | BM_SaveTextUtf16NoBomFile) pair="GB18030>UTF-16LE" ;;
  BM_SaveTextBig5File) pair="GB18030>BIG5" ;;
  *) continue ;;
  esac
  reference=${iconv_cpu[$pair]}
  printf '%-28s %-22s %10.0f %10s %7s\n' "$name" "$pair" "$cpu" "$reference" \
    "$(awk -v a="$cpu" -v b="$reference" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')"
done <"$dir/kc.csv"
