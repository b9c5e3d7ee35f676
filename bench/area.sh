#!/usr/bin/env bash
# bench/area.sh - times the survey-area layout (--area), whose automatic
# heading plans every whole degree from 0 to 179.
#
#   bench/area.sh [LUROV]
#
# LUROV is the binary to time (default: build/lurov of this tree).  Two
# areas, each with the heading chosen automatically and at the heading
# it chose (the cost of one layout):
#   - the README's area, examples/santa_cruz_area.txt, --lineSpacing 400
#     (95 square km against the coast of Santa Cruz);
#   - bench/monterey_bay_area.txt, --lineSpacing 100: Monterey Bay inside
#     the line from Point Santa Cruz to Point Pinos (1,466 square km of
#     outline, the bay's water and the land round it), 180 lines of up to
#     27 km.
# Every run is a dry run (--check) with the full-resolution shoreline at
# its default path and its index already in the cache (one untimed run
# first makes sure); the output is the run's, so the times include
# starting the program and the check.  For each it prints the fastest of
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

die() { echo "bench/area.sh: $*" >&2; exit 2; }
[ -x "$lurov" ] || die "no lurov binary at $lurov (build it first, or name it as the argument)"
[ -x /usr/bin/time ] || die "needs GNU time at /usr/bin/time (apt-get install time)"
[ -n "${EPOCHREALTIME:-}" ] || die "needs bash 5 or later (EPOCHREALTIME)"
lurov=$(cd "$(dirname "$lurov")" && pwd)/$(basename "$lurov")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lurov-area-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
cd "$scratch"

# shellcheck source=bench/timing.sh
. "$here/timing.sh"

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
echo "lurov: $lurov"
echo "machine: $(nproc) cores, ${cpu:-unknown CPU}, $(uname -sr), load $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "timed runs: $runs each (fastest shown)"
echo
printf '| area | spacing m | heading | wall s | CPU s | lines | transits |\n'
printf '|---|---:|---|---:|---:|---|---|\n'

for row in "README area:$root/examples/santa_cruz_area.txt:400" "Monterey Bay:$here/monterey_bay_area.txt:100"; do
    IFS=: read -r name file spacing <<<"$row"
    "$lurov" --check --area --lineSpacing "$spacing" "$file" >report.txt 2>&1 || die "lurov failed on $file"
    result=$(fastest --check --area --lineSpacing "$spacing" "$file")
    heading=$(sed -n 's/^Line heading: \([0-9]*\) degrees.*/\1/p' report.txt)
    lines=$(sed -n 's/^Survey lines: \(.*\), [0-9]* dropped.*/\1/p' report.txt)
    transits=$(sed -n 's/^Transits: \(.*\)$/\1/p' report.txt)
    printf '| %s | %s | automatic (%s) | %s | %s | %s | %s |\n' "$name" "$spacing" "$heading" "${result%% *}" \
        "${result##* }" "$lines" "$transits"
    result=$(fastest --check --area --lineSpacing "$spacing" --lineHeading "$heading" "$file")
    printf '| %s | %s | %s given | %s | %s | %s | %s |\n' "$name" "$spacing" "$heading" "${result%% *}" \
        "${result##* }" "$lines" "$transits"
done
echo
echo "Target: the automatic heading of each area within 2 s on the 2-core build machine."
