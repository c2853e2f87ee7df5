#!/bin/bash
# Time from process start to the first exposure of the main window, with the national list,
# against a bare Qt window of the same size showing one Japanese label (both start fontconfig
# and load a Japanese font); both measured alternately in the same run.
#   run_startup_bench.sh <startup_probe> <startup_bare> <national list> [runs]
# Without a display it re-runs itself under xvfb-run.
set -euo pipefail

probe=$1
bare_window=$2
national=$3
runs=${4:-21}

if [[ -z "${DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir -p "$folder/data"
cp "$national" "$folder/data/JIGYOSYO.CSV"
# The About box, made at start-up too, reads its text from beside the list.
about="$(dirname "$0")/../../dist/data/about.dat"
if [[ -f "$about" ]]; then cp "$about" "$folder/data/"; fi

# "<wall us> <processor us>" from process start to the first exposure.
measure() {
    local start out
    start=$(date +%s%N)
    out=$("$@" 2>/dev/null)
    set -- $out
    echo "$((($1 - start) / 1000)) $2"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# One warm-up of each, so both start with the libraries and the list in the page cache.
measure "$bare_window" >/dev/null
measure "$probe" "$folder" >/dev/null

bare=()
form=()
for ((i = 0; i < runs; i++)); do
    bare+=("$(measure "$bare_window")")
    form+=("$(measure "$probe" "$folder")")
done

column() { printf '%s\n' "${@:2}" | cut -d ' ' -f "$1" | median; }
bare_median=$(column 1 "${bare[@]}")
form_median=$(column 1 "${form[@]}")
bare_cpu=$(column 2 "${bare[@]}")
form_cpu=$(column 2 "${form[@]}")
printf 'runs per variant: %d\n' "$runs"
printf 'bare window shown:   median %6d us (processor time %6d us)\n' "$bare_median" "$bare_cpu"
printf 'search window shown: median %6d us (processor time %6d us; national list, %s lines)\n' \
    "$form_median" "$form_cpu" "$(wc -l <"$national")"
awk -v f="$form_median" -v b="$bare_median" -v fc="$form_cpu" -v bc="$bare_cpu" \
    'BEGIN { printf "ratio search/bare: %.2f (processor time %.2f)\n", f / b, fc / bc }'
