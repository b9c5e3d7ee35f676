#!/usr/bin/env bash
# bench/run.sh - times lurov on generated routes of growing size.
#
#   bench/run.sh [LUROV]
#
# LUROV is the binary to time (default: build/lurov of this tree, as
# `cmake --preset default && cmake --build --preset default` makes it).
# For each size the script generates a deterministic route with
# bench/gen_route.cpp, runs lurov on it in a scratch directory and prints
# one row of a Markdown table: waypoints in, nodes out, wall time,
# microseconds per output node, peak resident memory, bytes written and
# the write rate, and the floor, the time needed just to copy the four
# files that run wrote durably (cat each into a new file in the same
# directory, then sync the copy and the directory, as lurov syncs each
# file and its directory),
# with lurov's time as a multiple of it.  It ends with the targets.
#
# Settings, from the environment:
#   BENCH_SIZES  route sizes, waypoints (default "10 1000 10000 100000 1000000")
#   BENCH_RUNS   timed runs per size; the fastest counts (default 5)
#   BENCH_DIR    where the scratch directory goes (default ${TMPDIR:-/tmp});
#                the 1,000,000-waypoint size needs about 2.5 GB there
#   CXX          compiler for the route generator (default c++)
#
# Every run passes --missionSpeed 10: at the default speed a route of a
# million legs of 0.5 to 8 km has a 120% mission timer beyond 2^31 s,
# which lurov refuses.
#
# Needs bash 5 (EPOCHREALTIME), GNU time at /usr/bin/time (Debian package
# "time") for the peak memory, and a C++17 compiler.  Nothing here is
# part of the test suite.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
lurov=${1:-$root/build/lurov}
sizes=${BENCH_SIZES:-10 1000 10000 100000 1000000}
runs=${BENCH_RUNS:-5}
cxx=${CXX:-c++}

die() { echo "bench/run.sh: $*" >&2; exit 2; }
[ -x "$lurov" ] || die "no lurov binary at $lurov (build it first, or name it as the argument)"
[ -x /usr/bin/time ] || die "needs GNU time at /usr/bin/time (apt-get install time)"
[ -n "${EPOCHREALTIME:-}" ] || die "needs bash 5 or later (EPOCHREALTIME)"
lurov=$(cd "$(dirname "$lurov")" && pwd)/$(basename "$lurov")

scratch=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/lurov-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

"$cxx" -std=c++17 -O2 -o "$scratch/gen_route" "$here/gen_route.cpp"

# Times below come from EPOCHREALTIME, read without starting a process.

# Runs lurov on route $1 in the empty directory $2; prints its wall
# time in microseconds.
time_lurov() {
    local t0 t1
    cd "$2"
    t0=${EPOCHREALTIME/[.,]/}
    "$lurov" --missionSpeed 10 "$1" >"$scratch/console.txt" 2>&1 || {
        cat "$scratch/console.txt" >&2
        die "lurov failed on $1"
    }
    t1=${EPOCHREALTIME/[.,]/}
    cd "$scratch"
    echo $((t1 - t0))
}

# Copies each of the four files in directory $1 into a new file beside
# it and puts it on the disk as lurov does (the file synced, then the
# directory); prints the wall time in microseconds.
time_copy() {
    local t0 t1 f
    t0=${EPOCHREALTIME/[.,]/}
    for f in "$1"/*.cfg "$1"/*.wpt "$1"/*.pts "$1"/*.csv; do
        cat "$f" >"$f.copy"
        sync "$f.copy" "$1"
    done
    t1=${EPOCHREALTIME/[.,]/}
    echo $((t1 - t0))
}

# The smallest of the numbers given.
smallest() {
    printf '%s\n' "$@" | sort -n | head -n 1
}

# Wall time of an empty program started the same way, microseconds.
start_us() {
    local t0 t1 best=""
    for _ in 1 2 3 4 5; do
        t0=${EPOCHREALTIME/[.,]/}
        /bin/true
        t1=${EPOCHREALTIME/[.,]/}
        best=$(smallest $best $((t1 - t0)))
    done
    echo "$best"
}

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
echo "lurov: $lurov"
echo "machine: $(nproc) cores, ${cpu:-unknown CPU}, $(uname -sr)"
echo "timed runs per size: $runs (fastest shown); every run: --missionSpeed 10"
echo

printf '| waypoints in | nodes out | wall s | us/node | peak RSS MiB | RSS bytes/node | bytes written | MB/s | copy s | lurov/copy |\n'
printf '|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'

declare -A us_per_node ratio rss_per_node wall_us
run="$scratch/run"
for n in $sizes; do
    route="$scratch/route_$n.txt"
    "$scratch/gen_route" "$n" >"$route"

    lurov_times=()
    copy_times=()
    for _ in $(seq "$runs"); do
        rm -rf "$run" && mkdir "$run" && sync
        t=$(time_lurov "$route" "$run")
        lurov_times+=("$t")
        sync
        t=$(time_copy "$run")
        copy_times+=("$t")
    done
    best=$(smallest "${lurov_times[@]}")
    floor=$(smallest "${copy_times[@]}")

    nodes=$(wc -l <"$run"/*.wpt)
    bytes=$(stat -c %s "$run"/*.cfg "$run"/*.wpt "$run"/*.pts "$run"/*.csv | awk '{ s += $1 } END { print s }')

    # Peak memory from one more run under GNU time.
    rm -rf "$run" && mkdir "$run"
    (cd "$run" && /usr/bin/time -f %M -o "$scratch/rss.txt" \
        "$lurov" --missionSpeed 10 "$route" >/dev/null 2>&1) || die "lurov failed on $route"
    rss_kb=$(tail -n 1 "$scratch/rss.txt")
    rm -rf "$run" "$route"

    wall_us[$n]=$best
    us_per_node[$n]=$(awk -v t="$best" -v k="$nodes" 'BEGIN { printf "%.3f", t / k }')
    ratio[$n]=$(awk -v t="$best" -v c="$floor" 'BEGIN { printf "%.2f", t / c }')
    rss_per_node[$n]=$(awk -v r="$rss_kb" -v k="$nodes" 'BEGIN { printf "%.0f", r * 1024 / k }')
    awk -v n="$n" -v k="$nodes" -v t="$best" -v r="$rss_kb" -v b="$bytes" -v c="$floor" \
        -v upn="${us_per_node[$n]}" -v rpn="${rss_per_node[$n]}" -v q="${ratio[$n]}" 'BEGIN {
        printf "| %d | %d | %.4f | %s | %.1f | %s | %.0f | %.0f | %.4f | %s |\n",
               n, k, t / 1e6, upn, r / 1024, rpn, b, b / t, c / 1e6, q
    }'
done

echo
start=$(start_us)
echo "An empty program (/bin/true) started the same way: $(awk -v s="$start" 'BEGIN { printf "%.2f", s / 1000 }') ms."
echo
echo "Targets:"
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "NOT met"; fi; }
if [ -n "${us_per_node[1000000]:-}" ] && [ -n "${us_per_node[10000]:-}" ]; then
    q=$(awk -v a="${us_per_node[1000000]}" -v b="${us_per_node[10000]}" 'BEGIN { printf "%.2f", a / b }')
    echo "- linear: us/node at 1,000,000 waypoints is $q times the figure at 10,000 (at most 1.5): $(verdict "$q <= 1.5")"
fi
if [ -n "${ratio[100000]:-}" ]; then
    echo "- floor: at 100,000 waypoints lurov takes ${ratio[100000]} times the copy (at most 4): $(verdict "${ratio[100000]} <= 4")"
fi
if [ -n "${rss_per_node[1000000]:-}" ]; then
    echo "- memory: peak RSS at 1,000,000 waypoints is ${rss_per_node[1000000]} bytes per node (below 200): $(verdict "${rss_per_node[1000000]} < 200")"
fi
if [ -n "${wall_us[10]:-}" ]; then
    ms=$(awk -v t="${wall_us[10]}" 'BEGIN { printf "%.2f", t / 1000 }')
    echo "- small: a 10-waypoint route takes $ms ms (a few, at most 5): $(verdict "$ms <= 5")"
fi
