#!/usr/bin/env python3
"""Derives the expected lurov output files of the golden cases.

This is an independent computation of what lurov writes for a route,
made straight from the program's planning and output rules:

  * geodesy on the 6371 km sphere with each function's own constants and
    order of operations (Python floats are IEEE doubles, and math.sin,
    cos, asin, atan2 and sqrt come from the same C library, so the same
    operations in the same order give the same doubles);
  * leg computation, splitting passes, placing of inserted waypoints,
    numbering, leg times, the launch waypoint and the run totals;
  * the four file formats, printed with Python's % operator (which
    rounds like C printf), every line feed stored as CR LF.

Run it from anywhere:  python3 tests/golden/derive.py
It checks itself against the worked examples first, then (re)writes
tests/golden/<case>.{cfg,wpt,pts,csv} for every case in CASES.  With
--check it writes nothing and reports whether the files on disk agree.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

STEM = "2014_5_37."   # 03:07 UTC on 6 January 2014 (day 5 of the year)
LAUNCH_OFFSET = 500

DEFAULTS = {
    "gpsHits": 30, "gulperMission": 1, "abortOnTimeout": 1, "yoyoMission": 1,
    "yoyoMinAltitude": 15, "missionYoyoMinDepth": 10, "missionYoyoMaxDepth": 90,
    "missionYoyoMaxDepthShallow": 20,
    "missionSpeed": 1.5, "missionSpeedSlow": 1.25, "maxLegMeters": 3600.0,
    "minDepth": 10.0, "maxDepth": 90.0, "abortDepth": 100.0,
    "abortAltitude": 2.5, "abortLockoutDepth": 8.0, "diveAngle": 30.0,
    "wayPointDepth": 50.0,
}
INT_PARAMS = {"gpsHits", "gulperMission", "abortOnTimeout", "yoyoMission",
              "yoyoMinAltitude", "missionYoyoMinDepth", "missionYoyoMaxDepth",
              "missionYoyoMaxDepthShallow"}
SHORT = {"-a": "gpsHits", "-b": "gulperMission", "-c": "abortOnTimeout",
         "-d": "yoyoMission", "-f": "missionYoyoMinDepth"}


# ---------------------------------------------------------------- geodesy

def dist(lat1, lon1, lat2, lon2):
    """Chord method, meters; constants and order as the program's dist."""
    lon1 = (lon1 - lon2) * 0.01745329252
    lat1 = lat1 * 0.01745329252
    lat2 = lat2 * 0.01745329252
    dz = math.sin(lat1) - math.sin(lat2)
    dx = math.cos(lat1) * math.cos(lon1) - math.cos(lat2)
    dy = math.cos(lat1) * math.sin(lon1)
    chord = math.sqrt(dx * dx + dy * dy + dz * dz)
    return 2 * math.asin(chord / 2) * 6371 * 1000


def heading(a, b, c, d):
    """Initial bearing, degrees in (0, 360], with pi taken as 3.14159."""
    lat1 = a * 3.14159 / 180
    lon1 = b * 3.14159 / 180
    lat2 = c * 3.14159 / 180
    lon2 = d * 3.14159 / 180
    londif = lon2 - lon1
    y = math.sin(londif) * math.cos(lat2)
    x = math.cos(lat1) * math.sin(lat2) - (math.sin(lat1) * math.cos(lat2)) * math.cos(londif)
    head = math.atan2(y, x)
    deg = head * 180 / 3.14159
    if deg <= 0:
        return deg + 360
    return deg


def newLatLon(curLat, curLon, headingDeg, distance):
    """Destination point; pi taken as 3.1415926536, R = 6371.0 km."""
    R = 6371.0
    PI = 3.1415926536
    latRad = (PI / 180) * curLat
    lonRad = (PI / 180) * curLon
    hRad = (PI / 180) * headingDeg
    distance = distance / 1000.0
    delta = distance / R
    nLat = math.asin(math.sin(latRad) * math.cos(delta)
                     + math.cos(hRad) * (math.cos(latRad) * math.sin(delta)))
    nLon = math.atan2(math.cos(latRad) * (math.sin(delta) * math.sin(hRad)),
                      math.cos(delta) - math.sin(latRad) * math.sin(nLat)) + lonRad
    return nLat * 57.29577951289617, nLon * 57.29577951289617


# ----------------------------------------------------------- conversions

def ctrunc(v):
    """C trunc(): toward zero, a double that keeps the sign (-0.5 -> -0.0)."""
    return math.copysign(float(math.trunc(v)), v)


def rint(v):
    """C rint() in the default mode: nearest, halves to even."""
    return int(round(v))


def split(v):
    """Degree-minute split: (degreeOnly, decMin)."""
    degreeOnly = ctrunc(v)
    degreeDecFraction = abs(v - degreeOnly)
    return degreeOnly, degreeDecFraction * 60


# ---------------------------------------------------------- route planning

class Node:
    def __init__(self, lat, lon):
        self.Lat = lat
        self.Lon = lon
        self.legMeters = 0.0
        self.heading = 0.0
        self.legSecs = 0.0
        self.wptNumber = 0


def read_waypoints(text):
    """One waypoint per line holding two numbers; other lines (the
    examples' comment heading) carry no waypoint."""
    nodes = []
    for line in text.split("\n"):
        parts = line.split()
        try:
            lat, lon = float(parts[0]), float(parts[1])
        except (IndexError, ValueError):
            continue
        nodes.append(Node(lat, lon))
    return nodes


def compute_legs(nodes):
    for a, b in zip(nodes, nodes[1:]):
        a.legMeters = dist(a.Lat, a.Lon, b.Lat, b.Lon)
        a.heading = heading(a.Lat, a.Lon, b.Lat, b.Lon)


def split_legs(nodes, maxLeg):
    """Passes from the head, at most one cut each, until a whole pass has
    seen no leg longer than maxLeg.  Returns the number of passes."""
    passes = 0
    while True:
        passes += 1
        big = 0.0
        for i, n in enumerate(nodes):
            if n.legMeters > big:
                big = n.legMeters
            if n.legMeters > maxLeg:
                smaller = n.legMeters - maxLeg
                n.legMeters = maxLeg
                x = Node(0.0, 0.0)
                x.legMeters = smaller
                x.heading = n.heading
                nodes.insert(i + 1, x)
                break
        if not big > maxLeg:
            return passes


def fill_blanks(nodes):
    for i in range(1, len(nodes)):
        if nodes[i].Lat == 0.0:
            p = nodes[i - 1]
            nodes[i].Lat, nodes[i].Lon = newLatLon(p.Lat, p.Lon, p.heading, p.legMeters)


def plan(nodes, prm):
    """Stages 1 to 7; returns (nodes with launch in front, surveyLine, missionTime)."""
    compute_legs(nodes)
    split_legs(nodes, prm["maxLegMeters"])
    fill_blanks(nodes)
    for i, n in enumerate(nodes):
        n.wptNumber = i + 1
    for n in nodes[:-1]:
        n.legSecs = n.legMeters          # timeToNextWayPoint: one meter per second
    first = nodes[0]
    h = first.heading
    hPass = h - 180.0 if h > 180.0 else h + 180.0
    if h == 180.0:
        hPass = 0.0
    launch = Node(0.0, 0.0)
    distance = float(LAUNCH_OFFSET)
    launch.Lat, launch.Lon = newLatLon(first.Lat, first.Lon, hPass, distance)
    launch.legMeters = distance
    launch.heading = h
    launch.legSecs = distance * 1.3
    launch.wptNumber = 0
    nodes.insert(0, launch)
    total = 0.0
    for n in nodes:
        total += n.legMeters
    cosDive = math.cos(prm["diveAngle"] * 0.01745329252)
    missionTime = total / (prm["missionSpeed"] * cosDive)
    return nodes, total, missionTime


# ---------------------------------------------------------------- writers

def crlf(text):
    return text.replace("\n", "\r\n").encode("ascii")


def hours_minutes(missionTime):
    hours = ctrunc(missionTime / 3600.0)
    whole = int(missionTime)                 # truncation toward zero
    minutes = int(math.fmod(whole, 3600) / 60)  # C remainder, integer division
    return hours, minutes


def dm_comment(lat, lon):
    dLat, mLat = split(lat)
    s = "# N%.0f %.4f" % (dLat, mLat)
    dLon, mLon = split(lon)
    s += " W%d %.4f\n" % (abs(int(dLon)), mLon)
    return s


def group(N, P, prm, final):
    """One waypoint group: ascend, waypoint, descend, setpoint, getgps, marker."""
    o = []
    o.append("\nbehavior ascend {\n")
    o.append("duration         = 1200;\n")
    if final or abs(N.heading - P.heading) > 70:
        o.append("horizontalMode   = rudder;\n")
        o.append("horizontal       = 5;\n")
    else:
        o.append("horizontalMode   = heading;\n")
        o.append("horizontal       = %d;\n" % rint(P.heading))
    o.append("pitch            = 20;\n")
    o.append("speed            = 1.5;\n")
    o.append("endDepth         = 2;\n")
    o.append("}\n")
    if prm["yoyoMission"] == 1:
        o.append("\nbehavior waypoint_yoyo  {\n")
        o.append("# leg distance = %.1f;\n" % P.legMeters)
        o.append(dm_comment(N.Lat, N.Lon))
        o.append("latitude      = %.4f;\n" % N.Lat)
        o.append("longitude     = %.4f;\n" % N.Lon)
        o.append("captureRadius = 10;\n")
        o.append("duration      = %d;\n" % rint(P.legSecs))
        o.append("speed         = MISSION_SPEED;\n")
        o.append("minDepth      = MISSION_YOYO_MIN_DEPTH;\n")
        o.append("maxDepth      = MISSION_YOYO_MAX_DEPTH;\n")
        o.append("minAltitude   = YOYO_MIN_ALTITUDE;\n")
        o.append("maxCycles     = 2000;\n")
        o.append("}\n")
    else:
        o.append("\n# waypoint behavior\n")
        o.append("behavior waypoint {\n")
        o.append("# leg distance = %.1f;\n" % P.legMeters)
        o.append(dm_comment(N.Lat, N.Lon))
        o.append("latitude      = %.4f;\n" % N.Lat)
        o.append("longitude     = %.4f;\n" % N.Lon)
        o.append("captureRadius = 10; \n")
        o.append("duration      = %.1f;\n" % P.legSecs)
        o.append("speed         = MISSION_SPEED; \n")
        o.append("depth         = %.1f; \n" % prm["wayPointDepth"])
        o.append("}\n")
    h = rint(P.heading)
    o.append("\n# Descend behavior to 5 meters\n")
    o.append("behavior descend {\n")
    o.append("horizontalMode  = heading;\n")
    o.append("horizontal      = %d;\n" % h)
    o.append("pitch           = -30;\n")
    o.append("speed           = 1.5;\n")
    o.append("maxDepth        = 5;\n")
    o.append("minAltitude     = 9;\n")
    o.append("duration        = 60;\n")
    o.append("}\n")
    o.append("\n# setpoint on surface to gather momentum\n")
    o.append("behavior setpoint {\n")
    o.append("duration     = 30;\n")
    o.append("heading      = %d;\n" % h)
    o.append("speed        = 1.5;\n")
    o.append("verticalMode = pitch;\n")
    o.append("pitch        = 0;\n")
    o.append("}\n")
    o.append("\nbehavior getgps {\n")
    o.append("duration       = 300;\n")
    o.append("minHits        = %d;\n" % prm["gpsHits"])
    o.append("abortOnTimeout = True;\n" if prm["abortOnTimeout"] == 1
             else "abortOnTimeout = False;\n")
    o.append("}\n")
    if final:
        o.append("\n# ***** FINAL WAYPOINT NUMBER: %d ^ *****\n" % N.wptNumber)
    else:
        o.append("\n# ***** WAYPOINT NUMBER: %d ^ *****\n" % N.wptNumber)
    return "".join(o)


def mission_script(nodes, surveyLine, missionTime, prm):
    name = STEM + "cfg"
    L = nodes[0]
    o = []
    o.append("# Mission Filename: %s\n" % name)
    o.append("#\n")
    o.append("#\n")
    o.append("#                   *** CAUTION *** \n")
    o.append("#   *** THIS MISSION GENERATED WITH UTILITY lurov ***\n")
    o.append("#               *** UNPROVEN CODE ***\n")
    o.append("#\n")
    o.append("#               *** LAUNCH WAYPOINT ***\n")
    o.append("#               LAT/LON: %3.4f %3.4f\n" % (L.Lat, L.Lon))
    o.append("#\n")
    o.append("#               *** INITIAL HEADING *** \n")
    o.append("#                        %3.1f  \n" % L.heading)
    o.append("#\n")
    if prm["abortOnTimeout"] == 1:
        o.append("#             *** abortOnTimeout is True ***\n")
    else:
        o.append("#             *** abortOnTimeout is False ***\n")
    o.append("#\n")
    if prm["gulperMission"] == 1:
        o.append("#   *** GULPERS ARMED AT START OF MISSION ***\n")
        o.append("# *** MOVE THE ARMING BEHAVIOR IF NECESSARY ***\n")
        o.append("#\n")
    if prm["yoyoMission"] == 1:
        o.append("#define MISSION_YOYO_MIN_DEPTH %d\n" % prm["missionYoyoMinDepth"])
        o.append("#define MISSION_YOYO_MAX_DEPTH %d\n" % prm["missionYoyoMaxDepth"])
        o.append("#define YOYO_MIN_ALTITUDE %d\n" % prm["yoyoMinAltitude"])
    o.append("#define MISSION_SPEED %.3f\n" % prm["missionSpeed"])
    o.append("#define MISSION_SPEED_SLOW %.3f\n" % prm["missionSpeedSlow"])
    o.append("\n# Expected survey line distance: %.1f meters\n" % surveyLine)
    o.append("# Expected mission time: %.1f seconds\n" % missionTime)
    hours, minutes = hours_minutes(missionTime)
    o.append("#    %.0f hours\n" % hours)
    o.append("#    %d minutes\n" % minutes)
    missionTimeInt = int(missionTime * 1.2)
    o.append("\n# mission timer set to 120% of estimated time of mission\n")
    o.append("behavior missionTimer {\n")
    o.append("timeOut = %d;\n" % missionTimeInt)
    o.append("}\n")
    o.append("\n# depth envelope set to commanded + 5 m, abort at commanded + 10\n")
    o.append("behavior depthEnvelope {\n")
    o.append(" minDepth          = %.1f;\n" % prm["minDepth"])
    o.append(" maxDepth          = %.1f;\n" % prm["maxDepth"])
    o.append(" abortDepth        = %.1f;\n" % prm["abortDepth"])
    o.append(" abortAltitude     = %.1f;\n" % prm["abortAltitude"])
    o.append(" abortLockoutDepth = %.1f;\n" % prm["abortLockoutDepth"])
    o.append("}\n")
    o.append("\nbehavior getgps {\n")
    o.append("duration       = 1800;\n")
    o.append("minHits        = 300;\n")
    o.append("abortOnTimeout = True;\n" if prm["abortOnTimeout"] == 1
             else "abortOnTimeout = False;\n")
    o.append("}\n")
    o.append("\n# ***** Mission Ends ^ *****\n")
    # Groups from the tail back to waypoint 1; each takes its leg values
    # from its predecessor.
    last = len(nodes) - 1
    o.append(group(nodes[last], nodes[last - 1], prm, True))
    for i in range(last - 1, 0, -1):
        o.append(group(nodes[i], nodes[i - 1], prm, False))
    if prm["gulperMission"] == 1:
        o.append("\n#Arm UNFIRED gulpers for adaptive firing#\n")
        o.append("behavior ArmTheGulper{\n")
        o.append("duration = 5;\n")
        for g in range(20):
            o.append("gulper%d = 1;\n" % g)
        o.append("}\n")
    o.append("\n# ***** LAUNCH WAYPOINT 0 *****\n")
    o.append("# LAT/LON: %.4f %.4f\n" % (L.Lat, L.Lon))
    o.append(dm_comment(L.Lat, L.Lon))
    o.append("# INITIAL HEADING:  %.1f  \n" % L.heading)
    return "".join(o)


def waypoint_file(nodes):
    return "".join("%d,N%.4f,%.4f,5,250.000,0.0,0.0,255,0.000  \n"
                   % (n.wptNumber, n.Lat, n.Lon) for n in nodes)


def survey_line_file(nodes):
    o = ["0,%s,0,0.000,0.000,1,3,255,0,0.200,0,0,1.000 \n" % (STEM + "pts")]
    o += ["1,%.4f,%.4f,0.00m,0.00m,0.0,0.0,0.0  \n" % (n.Lat, n.Lon) for n in nodes]
    return "".join(o)


def csv_file(nodes, surveyLine, missionTime):
    o = ["\nWpt #, Lat, Lon, Hdg, Mtrs, Secs"]
    for n in nodes:
        o.append("\n\n%d," % n.wptNumber)
        o.append("%.4f," % n.Lat)
        o.append("%.4f," % n.Lon)
        o.append("%.1f," % float(rint(n.heading)))
        o.append("%.1f," % float(rint(n.legMeters)))
        o.append("%.1f," % float(rint(n.legSecs)))
        o.append("\n, %.0f %.4f" % split(n.Lat))
        o.append(", %.0f %.4f" % split(n.Lon))
    o.append("\n\nExpected survey line %.1f meters" % surveyLine)
    o.append("\n\nExpected mission time %.1f seconds\n" % missionTime)
    hours, minutes = hours_minutes(missionTime)
    o.append("    %.0f hours\n" % hours)
    o.append("    %d minutes\n" % minutes)
    return "".join(o)


# ------------------------------------------------------------- arguments

def params_from_args(args):
    """Parameter values after the options the golden cases use (each
    option followed by its value); other words are ignored."""
    prm = dict(DEFAULTS)
    i = 0
    while i < len(args):
        a = args[i]
        if a.startswith("--"):
            key = a[2:]
        elif a in SHORT:
            key = SHORT[a]
        else:
            i += 1
            continue
        if key not in prm:
            raise SystemExit("derive.py: option %s not modelled" % a)
        v = args[i + 1]
        prm[key] = int(v) if key in INT_PARAMS else float(v)
        i += 2
    return prm


# ------------------------------------------------------------------ cases

# name of the golden stem, arguments (the waypoint file is "route.txt"),
# input file relative to the source tree.  Keep in step with the table in
# tests/test_writers_e2e.cpp.
CASES = [
    ("typical_plain", ["--yoyoMission", "0"], "examples/monterey3.txt"),
    ("typical_yoyo", [], "examples/monterey3.txt"),
    ("single", [], "tests/golden/single.txt"),
    ("abort_false", ["--abortOnTimeout", "0"], "examples/monterey3.txt"),
    ("gulper_off", ["--gulperMission", "0"], "examples/monterey3.txt"),
    ("south_east", ["-d", "0", "--wayPointDepth", "35.5", "-a", "12",
                    "--maxLegMeters", "2500", "--missionSpeed", "1.75",
                    "--diveAngle", "20"], "tests/golden/south_east.txt"),
]


def derive(args, input_path):
    with open(os.path.join(SOURCE, input_path), encoding="ascii") as f:
        text = f.read()
    prm = params_from_args(args)
    nodes, surveyLine, missionTime = plan(read_waypoints(text), prm)
    return {
        "cfg": crlf(mission_script(nodes, surveyLine, missionTime, prm)),
        "wpt": crlf(waypoint_file(nodes)),
        "pts": crlf(survey_line_file(nodes)),
        "csv": crlf(csv_file(nodes, surveyLine, missionTime)),
    }


# ------------------------------------------------------------ self-checks

def self_check():
    # Geodesy, against the stated values.
    assert dist(0, 0, 0, 0) == 0.0 and heading(0, 0, 0, 0) == 360
    assert heading(0, 0, 1, 0) == 360
    assert "%.6f" % heading(1, 0, 0, 0) == "180.000152"
    assert "%.6f" % heading(0, 0, 0, 1) == "90.000076"
    assert "%.6f" % heading(0, 0, 0, -1) == "269.999924"
    assert "%.4f" % dist(0, 0, 1, 0) == "111194.9266"
    assert "%.4f" % dist(0, 0, 0, 1) == "111194.9266"
    la, lo = newLatLon(0, 0, 0, 111194.9266)
    assert "%.4f %.4f" % (la, lo) == "1.0000 0.0000"
    la, lo = newLatLon(0, 179.999, 90, 1000)
    assert "%.4f" % lo == "180.0080"

    # Splitting: 9000 m with 3600 -> 3600, 3600, 1800 in three passes.
    ns = [Node(1, 1), Node(2, 2), Node(3, 3)]
    ns[0].legMeters, ns[0].heading = 9000.0, 77.0
    ns[1].legMeters, ns[1].heading = 2000.0, 5.0
    assert split_legs(ns, 3600.0) == 3
    assert [n.legMeters for n in ns] == [3600.0, 3600.0, 1800.0, 2000.0, 0.0]
    assert [n.heading for n in ns] == [77.0, 77.0, 77.0, 5.0, 0.0]
    ns = [Node(1, 1), Node(2, 2)]
    ns[0].legMeters = 7200.0
    split_legs(ns, 3600.0)
    assert [n.legMeters for n in ns] == [3600.0, 3600.0, 0.0]
    ns = [Node(1, 1), Node(2, 2)]
    ns[0].legMeters = 3600.0
    split_legs(ns, 3600.0)
    assert len(ns) == 2

    # Launch leg 500 m, 650 s; a lone waypoint is launched along 180.
    nodes, total, t = plan([Node(36.8, -121.9)], DEFAULTS)
    assert nodes[0].legMeters == 500.0 and nodes[0].legSecs == 650.0
    assert nodes[0].heading == 0.0 and nodes[0].wptNumber == 0
    assert nodes[0].Lat < 36.8 and "%.4f" % nodes[0].Lon == "-121.9000"
    assert total == 500.0
    assert t == 500.0 / (1.5 * math.cos(30.0 * 0.01745329252))

    # Worked route: the monterey example splits into 3600, 3600, ~1800
    # and numbers 0 to 5.
    with open(os.path.join(SOURCE, "examples/monterey3.txt"), encoding="ascii") as f:
        nodes, total, t = plan(read_waypoints(f.read()), DEFAULTS)
    assert [n.wptNumber for n in nodes] == [0, 1, 2, 3, 4, 5]
    assert nodes[1].legMeters == 3600.0 and nodes[2].legMeters == 3600.0
    assert 1790 < nodes[3].legMeters < 1810, nodes[3].legMeters
    assert 1990 < nodes[4].legMeters < 2010, nodes[4].legMeters
    assert nodes[5].legMeters == 0.0 and nodes[5].legSecs == 0.0
    assert all(n.legSecs == n.legMeters for n in nodes[1:])
    assert abs(total - (500 + 3600 + 3600 + nodes[3].legMeters + nodes[4].legMeters)) < 1e-9

    # The example group of the plain waypoint block.
    N = Node(36.8215, -121.7986)
    N.wptNumber, N.heading = 2, 95.0
    P = Node(36.8, -121.8)
    P.legMeters, P.heading, P.legSecs = 1743.7, 71.6, 1743.7
    prm = dict(DEFAULTS, yoyoMission=0)
    g = group(N, P, prm, False)
    for want in ["horizontalMode   = heading;\nhorizontal       = 72;\n",
                 "# leg distance = 1743.7;\n",
                 "# N36 49.2900 W121 47.9160\n",
                 "latitude      = 36.8215;\nlongitude     = -121.7986;\n",
                 "duration      = 1743.7;\n",
                 "depth         = 50.0; \n",
                 "horizontal      = 72;\n", "heading      = 72;\n",
                 "minHits        = 30;\nabortOnTimeout = True;\n",
                 "\n# ***** WAYPOINT NUMBER: 2 ^ *****\n"]:
        assert want in g, want
    assert "duration      = 1744;\n" in group(N, P, DEFAULTS, False)

    # Degree-minute split and the CSV example line.
    assert "%.0f %.4f" % split(36.8167) == "36 49.0020"
    assert "%.0f %.4f" % split(-121.8171) == "-121 49.0260"
    assert "%.0f %.4f" % split(-0.5) == "-0 30.0000"
    assert dm_comment(-12.5, 45.25) == "# N-12 30.0000 W45 15.0000\n"

    # Rounding and the hours/minutes rules.
    assert [rint(v) for v in (71.5, 72.5, 359.6, 1754.5, 1755.5)] == [72, 72, 360, 1754, 1756]
    assert "%.1f" % float(rint(1234.5)) == "1234.0" and "%.1f" % float(rint(1235.5)) == "1236.0"
    assert hours_minutes(5400.7) == (1.0, 30) and hours_minutes(7200.0) == (2.0, 0)
    assert hours_minutes(3599.96) == (0.0, 59) and "%.1f" % 3599.96 == "3600.0"
    assert hours_minutes(7384.5) == (2.0, 3) and int(7384.5 * 1.2) == 8861


def main():
    self_check()
    check_only = "--check" in sys.argv[1:]
    bad = 0
    for stem, args, input_path in CASES:
        files = derive(args + ["route.txt"], input_path)
        for ext, data in files.items():
            path = os.path.join(HERE, "%s.%s" % (stem, ext))
            if check_only:
                with open(path, "rb") as f:
                    if f.read() != data:
                        print("differs: %s" % path)
                        bad = 1
            else:
                with open(path, "wb") as f:
                    f.write(data)
    return bad


if __name__ == "__main__":
    sys.exit(main())
