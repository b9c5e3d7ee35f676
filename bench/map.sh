#!/usr/bin/env bash
# bench/map.sh - times the route map (--svg) against the same run without
# it, side by side.
#
#   bench/map.sh [LUROV]
#
# LUROV is the binary to time (default: build/lurov of this tree).  For
# each size (BENCH_SIZES, default "8000 32000 100000") the script
# generates the deterministic route of bench/gen_route.cpp and runs lurov
# on it in a fresh scratch directory, alternately with and without --svg,
# BENCH_RUNS times each (default 5); both keep the fastest.  Every run
# passes --missionSpeed 10, as bench/run.sh does, and the shoreline check
# is on in both.  It prints one row per size: waypoints in, nodes out,
# the two wall times, the map's share (with / without) and the map's own
# time (the difference), and ends with the target: at 100,000 waypoints a
# run with the map takes at most 3 times the run without it.
#
# Needs bash 5 (EPOCHREALTIME) and a C++17 compiler (CXX, default c++).
# Nothing here is part of the test suite.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
lurov=${1:-$root/build/lurov}
sizes=${BENCH_SIZES:-8000 32000 100000}
runs=${BENCH_RUNS:-5}

die() { echo "bench/map.sh: $*" >&2; exit 2; }
[ -x "$lurov" ] || die "no lurov binary at $lurov (build it first, or name it as the argument)"
[ -n "${EPOCHREALTIME:-}" ] || die "needs bash 5 or later (EPOCHREALTIME)"
lurov=$(cd "$(dirname "$lurov")" && pwd)/$(basename "$lurov")

scratch=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/lurov-map.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
"${CXX:-c++}" -std=c++17 -O2 -o "$scratch/gen_route" "$here/gen_route.cpp"

# Wall microseconds of one run of lurov on route $1 with the options that
# follow, in a fresh directory.
timed() {
    local route=$1 t0 t1
    shift
    rm -rf "$scratch/run" && mkdir "$scratch/run"
    cd "$scratch/run"
    t0=${EPOCHREALTIME/[.,]/}
    "$lurov" --missionSpeed 10 "$@" "$route" >"$scratch/console.txt" 2>&1 || {
        cat "$scratch/console.txt" >&2
        die "lurov failed on $route"
    }
    t1=${EPOCHREALTIME/[.,]/}
    cd "$scratch"
    echo $((t1 - t0))
}

smallest() {
    printf '%s\n' "$@" | sort -n | head -n 1
}

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
echo "lurov: $lurov"
echo "machine: $(nproc) cores, ${cpu:-unknown CPU}, $(uname -sr)"
echo "timed runs of each kind per size: $runs, alternating (fastest shown); every run: --missionSpeed 10"
echo
echo "| waypoints in | nodes out | without --svg s | with --svg s | with / without | map s |"
echo "|---:|---:|---:|---:|---:|---:|"

ratio100k=""
for n in $sizes; do
    route="$scratch/route_$n.txt"
    "$scratch/gen_route" "$n" >"$route"
    plain=()
    map=()
    for _ in $(seq "$runs"); do
        plain+=("$(timed "$route")")
        map+=("$(timed "$route" --svg)")
    done
    nodes=$(wc -l <"$scratch"/run/*.wpt)
    a=$(smallest "${plain[@]}")
    b=$(smallest "${map[@]}")
    row=$(awk -v n="$n" -v k="$nodes" -v a="$a" -v b="$b" 'BEGIN {
        printf "| %d | %d | %.3f | %.3f | %.2f | %.3f |", n, k, a / 1e6, b / 1e6, b / a, (b - a) / 1e6 }')
    echo "$row"
    [ "$n" = 100000 ] && ratio100k=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", b / a }')
    rm -f "$route"
done

if [ -n "$ratio100k" ]; then
    echo
    verdict=$(awk -v q="$ratio100k" 'BEGIN { print (q <= 3) ? "met" : "NOT met" }')
    echo "Target: at 100,000 waypoints --svg takes at most 3 times the run without it: $ratio100k times, $verdict."
fi
