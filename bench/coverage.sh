#!/usr/bin/env bash
# bench/coverage.sh - times the survey lines that follow the depth
# (--swathAngle with --bathymetry and --area) and the coverage measure.
#
#   bench/coverage.sh [LUROV]
#
# LUROV is the binary to time (default: build/lurov of this tree).  The
# README's area, examples/santa_cruz_area.txt, over the README's made-up
# 1-arc-minute grid examples/made-up-slope.nc, a 120-degree swath flown
# 10 m deep (--yoyoMission 0 --wayPointDepth 10):
#   - the spacing following the depth, the heading chosen automatically
#     (every whole degree from 0 to 179 laid out) and at the heading it
#     chose (the cost of one layout);
#   - a fixed --lineSpacing 400 with --swathAngle (the coverage measure
#     alone) and without it.
# Every run is a dry run (--check) with the full-resolution shoreline at
# its default path and its index already in the cache (one untimed run
# first makes sure); the times include starting the program, planning,
# the shoreline and sea-floor checks.  For each it prints the fastest of
# BENCH_RUNS runs (default 5): wall time, and the CPU time (user +
# system) of that run, which a busy machine does not inflate.
#
# Needs bash 5 (EPOCHREALTIME) and GNU time at /usr/bin/time (Debian
# package "time").  Nothing here is part of the test suite.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
lurov=${1:-$root/build/lurov}
runs=${BENCH_RUNS:-5}

die() { echo "bench/coverage.sh: $*" >&2; exit 2; }
[ -x "$lurov" ] || die "no lurov binary at $lurov (build it first, or name it as the argument)"
[ -x /usr/bin/time ] || die "needs GNU time at /usr/bin/time (apt-get install time)"
[ -n "${EPOCHREALTIME:-}" ] || die "needs bash 5 or later (EPOCHREALTIME)"
lurov=$(cd "$(dirname "$lurov")" && pwd)/$(basename "$lurov")
area=$root/examples/santa_cruz_area.txt
grid=$root/examples/made-up-slope.nc

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lurov-coverage-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
cd "$scratch"

# shellcheck source=bench/timing.sh
. "$here/timing.sh"

# One row of the table: its label, then lurov's arguments.
row() {
    local label=$1
    shift
    local result coverage
    result=$(fastest "$@")
    coverage=$(sed -n 's/^Coverage: \([0-9.]* %\) of \([0-9.]* km²\) at sea.*spacing \([^ ]*\) m over \([0-9]*\) lines.*/\1 of \2, \3 m, \4 lines/p' report.txt)
    printf '| %s | %s | %s | %s |\n' "$label" "${result%% *}" "${result##* }" "${coverage:-none}"
}

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
echo "lurov: $lurov"
echo "machine: $(nproc) cores, ${cpu:-unknown CPU}, $(uname -sr), load $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "timed runs: $runs each (fastest shown)"
echo
swath=(--swathAngle 120 --bathymetry "$grid" --yoyoMission 0 --wayPointDepth 10)
"$lurov" --check --area "${swath[@]}" "$area" >report.txt 2>&1 || die "lurov failed on $area"
heading=$(sed -n 's/^Line heading: \([0-9]*\) degrees.*/\1/p' report.txt)
printf '| run | wall s | CPU s | coverage, spacing, lines |\n'
printf '|---|---:|---:|---|\n'
row "spacing by depth, automatic heading ($heading)" --check --area "${swath[@]}" "$area"
row "spacing by depth, $heading given" --check --area --lineHeading "$heading" "${swath[@]}" "$area"
row "--lineSpacing 400 with --swathAngle" --check --area --lineSpacing 400 "${swath[@]}" "$area"
row "--lineSpacing 400 without" --check --area --lineSpacing 400 --bathymetry "$grid" --yoyoMission 0 \
    --wayPointDepth 10 "$area"
echo
echo "Target: the layout by depth with the automatic heading within 2 s on the 2-core build machine."
