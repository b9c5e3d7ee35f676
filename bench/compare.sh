#!/usr/bin/env bash
# bench/compare.sh - times two lurov binaries side by side on the same
# routes, alternating runs so that both see the same machine load.
#
#   bench/compare.sh OLD NEW
#
# For each size (BENCH_SIZES, default "10000 100000 1000000") it generates
# the deterministic route of bench/gen_route.cpp, runs OLD and NEW in
# turn BENCH_RUNS times (default 5) in one scratch directory, and prints
# the fastest wall time of each, microseconds per output node and the
# ratio NEW / OLD.  Every run passes --missionSpeed 10, as bench/run.sh
# does.  BENCH_ROUTES (waypoint files, space separated) times those files
# instead, with their own options in BENCH_OPTIONS (default none), e.g.
# the typical plan: BENCH_ROUTES=examples/monterey3.txt BENCH_RUNS=21.
# BENCH_NEW_OPTIONS go to NEW only, e.g. "--coastline none" to leave out
# a check that OLD does not make.
# Needs bash 5 (EPOCHREALTIME) and a C++17 compiler (CXX).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
sizes=${BENCH_SIZES:-10000 100000 1000000}
runs=${BENCH_RUNS:-5}
die() { echo "bench/compare.sh: $*" >&2; exit 2; }
[ $# -eq 2 ] || die "usage: bench/compare.sh OLD NEW"
old=$(realpath "$1")
new=$(realpath "$2")
[ -x "$old" ] && [ -x "$new" ] || die "both binaries must exist"

scratch=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/lurov-compare.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"${CXX:-c++}" -std=c++17 -O2 -o "$scratch/gen_route" "$here/gen_route.cpp"

# Wall seconds of one run of binary $1 on route $2, in a fresh directory.
timed() {
    rm -rf "$scratch/run" && mkdir "$scratch/run"
    local t0 t1
    t0=$EPOCHREALTIME
    # shellcheck disable=SC2086
    (cd "$scratch/run" && "$1" $options "$2" >/dev/null 2>&1) || die "$1 failed on $2"
    t1=$EPOCHREALTIME
    echo "$t0 $t1" | awk '{printf "%.4f", $2 - $1}'
}

if [ -n "${BENCH_ROUTES:-}" ]; then
    options=${BENCH_OPTIONS:-}
    routes=""
    for f in $BENCH_ROUTES; do routes="$routes $(realpath "$f")"; done
else
    options="--missionSpeed 10"
    routes=""
    for n in $sizes; do
        "$scratch/gen_route" "$n" >"$scratch/route_$n.txt"
        routes="$routes $scratch/route_$n.txt"
    done
fi

echo "| route | waypoints in | nodes out | old s | new s | old µs/node | new µs/node | new/old |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
for route in $routes; do
    n=$(grep -c '^[[:space:]]*[-+0-9.]' "$route" || true)
    bestOld=1e9; bestNew=1e9
    for _ in $(seq "$runs"); do
        t=$(timed "$old" "$route"); bestOld=$(awk -v a="$bestOld" -v b="$t" 'BEGIN {print (b < a) ? b : a}')
        t=$(options="$options ${BENCH_NEW_OPTIONS:-}" timed "$new" "$route"); bestNew=$(awk -v a="$bestNew" -v b="$t" 'BEGIN {print (b < a) ? b : a}')
    done
    nodes=$(($(wc -l <"$scratch"/run/*.wpt)))
    echo "$(basename "$route") $n $nodes $bestOld $bestNew" |
        awk '{printf "| %s | %d | %d | %.4f | %.4f | %.3f | %.3f | %.2f |\n", $1, $2, $3, $4, $5, $4 / $3 * 1e6, $5 / $3 * 1e6, $5 / $4}'
done
