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
#
#   bench/compare.sh start OLD NEW
#
# times a start-up table instead, everything in one run, each line from
# BENCH_PAIRS (default 21) alternating pairs and their median wall times:
#   - the typical plan (examples/monterey3.txt, a default run writing its
#     four files, the shoreline index in place) against the floor
#     program (bench/floor.cpp: four files of the plan's sizes, each a
#     temporary file, data sync and rename, then one directory sync);
#   - NEW --help, and NEW --check examples/monterey3.txt, against
#     /bin/true;
#   - the first run, which writes the shoreline index (median of
#     BENCH_FIRST_RUNS, default 5, the index deleted before each);
#   - 100,000 waypoints (bench/gen_route.cpp, --missionSpeed 10, the
#     shoreline check on) NEW against OLD;
# and the peak resident memory of the typical plan (GNU time).  NEW's
# shoreline index goes to a cache directory in the scratch directory.
# Needs bash 5 (EPOCHREALTIME) and a C++17 compiler (CXX).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
sizes=${BENCH_SIZES:-10000 100000 1000000}
runs=${BENCH_RUNS:-5}
die() { echo "bench/compare.sh: $*" >&2; exit 2; }
mode=sizes
if [ "${1:-}" = start ]; then
    mode=start
    shift
fi
[ $# -eq 2 ] || die "usage: bench/compare.sh [start] OLD NEW"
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

if [ "$mode" = start ]; then
    pairs=${BENCH_PAIRS:-21}
    firstRuns=${BENCH_FIRST_RUNS:-5}
    plan=$(realpath "$here/../examples/monterey3.txt")
    export XDG_CACHE_HOME="$scratch/cache"
    "${CXX:-c++}" -std=c++17 -O2 -o "$scratch/floor" "$here/floor.cpp"
    "$scratch/gen_route" 100000 >"$scratch/route_100000.txt"
    # One run writes the index and gives the sizes of the plan's files.
    rm -rf "$scratch/run" && mkdir "$scratch/run"
    (cd "$scratch/run" && "$new" "$plan" >/dev/null 2>&1) || die "$new failed on $plan"
    sizes=$(cd "$scratch/run" && stat -c %s -- *.cfg *.wpt *.pts *.csv | tr '\n' ' ')

    # Wall seconds of one command line, run in a fresh directory.
    once() {
        rm -rf "$scratch/run" && mkdir "$scratch/run"
        local t0 t1
        t0=$EPOCHREALTIME
        # shellcheck disable=SC2068
        (cd "$scratch/run" && $@ >/dev/null 2>&1) || true
        t1=$EPOCHREALTIME
        echo "$t0 $t1" | awk '{printf "%.6f", $2 - $1}'
    }
    median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
    # "| what | A ms | B ms | A/B |" from $pairs alternating runs of the
    # command lines A and B.
    pair() {
        local what=$1 a=$2 b=$3 ta="" tb=""
        for _ in $(seq "$pairs"); do
            ta="$ta $(once $a)"
            tb="$tb $(once $b)"
        done
        local ma mb
        ma=$(echo "$ta" | tr ' ' '\n' | grep . | median)
        mb=$(echo "$tb" | tr ' ' '\n' | grep . | median)
        echo "$what $ma $mb" | awk '{printf "| %s | %.2f | %.2f | %.2f |\n", $1, $2 * 1000, $3 * 1000, $2 / $3}' | tr '_' ' '
    }
    echo "| what (median of $pairs alternating pairs) | lurov ms | against ms | ratio |"
    echo "|---|---:|---:|---:|"
    # shellcheck disable=SC2086
    pair "typical_plan_against_the_floor" "$new $plan" "$scratch/floor . $sizes"
    pair "--help_against_/bin/true" "$new --help" "/bin/true"
    pair "--check_against_/bin/true" "$new --check $plan" "/bin/true"
    pair "100,000_waypoints_against_the_old_build" "$new --missionSpeed 10 $scratch/route_100000.txt" "$old --missionSpeed 10 $scratch/route_100000.txt"
    tf=""
    for _ in $(seq "$firstRuns"); do
        rm -rf "$XDG_CACHE_HOME"
        tf="$tf $(once "$new" "$plan")"
    done
    echo "$tf" | tr ' ' '\n' | grep . | median |
        awk -v n="$firstRuns" '{printf "\nThe first run, which writes the shoreline index: %.0f ms (median of %d).\n", $1 * 1000, n}'
    rm -rf "$scratch/run" && mkdir "$scratch/run"
    peak=$(cd "$scratch/run" && /usr/bin/time -f %M "$new" "$plan" 2>&1 >/dev/null | tail -1)
    echo "$peak" | awk '{printf "Peak resident memory of the typical plan: %.1f MiB.\n", $1 / 1024}'
    echo "Typical plan's files: $sizes bytes."
    exit 0
fi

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
