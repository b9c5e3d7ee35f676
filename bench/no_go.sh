#!/usr/bin/env bash
# bench/no_go.sh - times no-go zones (--avoid) at the size lurov promises:
# 100 zones of 1,000 vertices each and a route of 1,000 waypoints, under
# 1 s in all.
#
#   bench/no_go.sh [LUROV]
#
# LUROV is the binary to time (default build/lurov).  The route runs east
# along 20 N from 150 W in legs of 1 km; every 10th leg crosses a zone, a
# circle of 300 m radius drawn with 1,000 vertices on its middle, so 100
# legs go round.  Zones are written as one GeoJSON file of 100 Polygons.
# Prints the fastest of 3 runs (wall time, seconds) and the run's own
# "No-go zones" line from --check.  Needs python3 and bash 5.
set -euo pipefail
LUROV=${1:-build/lurov}
LUROV=$(readlink -f "$LUROV")
dir=$(mktemp -d "${TMPDIR:-/tmp}/lurov_nogo_bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
python3 - "$dir" <<'PY'
import math, sys, json
d = sys.argv[1]
R = 6371000.0
deg = R * math.pi / 180
lat0, lon0 = 20.0, -150.0
k = deg * math.cos(math.radians(lat0))
with open(d + "/route.txt", "w") as f:
    for i in range(1000):
        f.write("%.6f %.6f\n" % (lat0, lon0 + i * 1000.0 / k))
features = []
for z in range(100):
    cx = (10 * z + 5.5) * 1000.0
    ring = []
    for v in range(1000):
        a = 2 * math.pi * v / 1000
        ring.append([round(lon0 + (cx + 300 * math.cos(a)) / k, 7), round(lat0 + 300 * math.sin(a) / deg, 7)])
    ring.append(ring[0])
    features.append({"type": "Feature", "properties": {"name": "zone %d" % (z + 1)},
                     "geometry": {"type": "Polygon", "coordinates": [ring]}})
json.dump({"type": "FeatureCollection", "features": features}, open(d + "/zones.geojson", "w"))
PY
cd "$dir"
best=""
for run in 1 2 3; do
    t0=$EPOCHREALTIME
    "$LUROV" --shoreMeters 0 --maxLegMeters 100000 --avoid zones.geojson route.txt > out.txt
    t1=$EPOCHREALTIME
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    rm -f 20*.*
done
printf 'fastest of 3 runs: %.3f s (target: under 1 s)\n' "$best"
"$LUROV" --check --shoreMeters 0 --maxLegMeters 100000 --avoid zones.geojson route.txt | grep '^No-go zones:'
