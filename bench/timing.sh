# bench/timing.sh - the timing helpers of bench/area.sh and
# bench/coverage.sh, sourced by them.  Needs $lurov (the binary), $runs
# (runs per figure), die(), bash 5 (EPOCHREALTIME) and GNU time at
# /usr/bin/time; works in the current directory.

# Runs lurov with the arguments given once under GNU time; prints
# "wall_seconds cpu_seconds" and leaves its report in report.txt.
time_once() {
    local t0 t1
    t0=${EPOCHREALTIME/[.,]/}
    /usr/bin/time -f '%U %S' -o cpu.txt "$lurov" "$@" >report.txt 2>&1 || {
        cat report.txt >&2
        die "lurov failed: $*"
    }
    t1=${EPOCHREALTIME/[.,]/}
    awk -v us=$((t1 - t0)) '{ printf "%.3f %.3f\n", us / 1e6, $1 + $2 }' cpu.txt
}

# The fastest of $runs runs by wall time: "wall cpu".
fastest() {
    local best="" line
    for _ in $(seq "$runs"); do
        line=$(time_once "$@")
        if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
            best=$line
        fi
    done
    echo "$best"
}
