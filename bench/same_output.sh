#!/usr/bin/env bash
# bench/same_output.sh - checks that two lurov binaries write the same bytes.
#
#   bench/same_output.sh OLD NEW
#
# Runs both binaries with the clock frozen at 2014-01-06 03:07:00 UTC on
# every route in examples/, on generated routes of 1,000 and 10,000
# waypoints (bench/gen_route.cpp) and on a few routes with awkward
# coordinates, each with several sets of options, and compares every
# file they write, their console output and their exit status with cmp.
# Prints each difference and exits 1 if there is any.  Meant for changes
# to the output code: build the earlier commit in a worktree, e.g.
#
#   git worktree add /tmp/lurov-before HEAD
#   cmake -S /tmp/lurov-before -B /tmp/lurov-before/build -DBUILD_TESTING=OFF
#   cmake --build /tmp/lurov-before/build --target lurov
#   bench/same_output.sh /tmp/lurov-before/build/lurov build/lurov
#
# Needs libfaketime (Debian package "faketime") and a C++17 compiler (CXX,
# default c++).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1

die() { echo "bench/same_output.sh: $*" >&2; exit 2; }
[ $# -eq 2 ] || die "usage: bench/same_output.sh OLD NEW"
[ -f "$faketime_lib" ] || die "needs libfaketime at $faketime_lib (apt-get install faketime)"
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
old=$(abs "$1")
new=$(abs "$2")
[ -x "$old" ] || die "no binary at $old"
[ -x "$new" ] || die "no binary at $new"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lurov-same.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

"${CXX:-c++}" -std=c++17 -O2 -o "$scratch/gen_route" "$here/gen_route.cpp"
"$scratch/gen_route" 1000 7 >"$scratch/route_1000.txt"
"$scratch/gen_route" 10000 >"$scratch/route_10000.txt"
# Southern and eastern positions, the equator, the poles and 180 degrees.
printf '%s\n' "-0.00001 -0.00001" "-25.96 32.58" "-25.9 32.6" "-26.0 33.9" \
    "-25.99995 179.99995" >"$scratch/south.txt"
printf '%s\n' "0.00005 0.00005" "0.00015 -0.00025" "89.99999 -179.99999" \
    "-89.99999 179.99999" "10.5 -10.25" "10.49995 -10.00005" >"$scratch/edges.txt"

option_sets=(
    ""
    "--yoyoMission 0"
    "--abortOnTimeout 0 --gulperMission 0"
    "--maxLegMeters 777.7 --yoyoMission 0 --diveAngle -12.5"
    "--svg --geojson"
    "--wayPointDepth 1e9 --minDepth -0.04 --maxDepth 123456789.05 --verbose"
)

# Runs binary $1 with the remaining arguments in the empty directory $2.
run_in() {
    local bin=$1 dir=$2
    shift 2
    mkdir "$dir"
    (cd "$dir" && FAKETIME="2014-01-06 03:07:00" LD_PRELOAD=$faketime_lib LC_ALL=C \
        ASAN_OPTIONS=verify_asan_link_order=0 "$bin" "$@" >console.txt 2>&1; echo $? >status.txt)
}

files=0
differences=0
for route in "$root"/examples/*.txt "$scratch"/*.txt; do
    for options in "${option_sets[@]}"; do
        # shellcheck disable=SC2086 # the options are words
        run_in "$old" "$scratch/old" --missionSpeed 10 $options "$route"
        # shellcheck disable=SC2086
        run_in "$new" "$scratch/new" --missionSpeed 10 $options "$route"
        if [ "$(ls "$scratch/old")" != "$(ls "$scratch/new")" ]; then
            echo "different files: $(basename "$route") $options"
            differences=$((differences + 1))
        fi
        for f in "$scratch/old"/*; do
            files=$((files + 1))
            if ! cmp -s "$f" "$scratch/new/$(basename "$f")"; then
                echo "differs: $(basename "$f") for $(basename "$route") $options"
                differences=$((differences + 1))
            fi
        done
        rm -rf "$scratch/old" "$scratch/new"
    done
done
echo "compared $files files: $differences differences"
[ "$differences" -eq 0 ]
