// run_lurov.hpp - runs the real lurov binary for end-to-end tests.
//
// Each run happens in a fresh empty scratch directory, with LC_ALL=C and,
// unless told otherwise, the clock frozen by libfaketime at 03:07:00 UTC
// on 6 January 2014, so every output file is named 2014_5_37.<ext>.
#ifndef RUN_LUROV_HPP
#define RUN_LUROV_HPP

#include <map>
#include <string>
#include <vector>

struct LurovRun {
    std::vector<std::string> args;  // arguments after the program name
    std::string input;              // piped to standard input
    bool closeStdin = false;        // run with standard input closed instead
    std::map<std::string, std::string> inputFiles; // name -> bytes, placed in the directory first
    std::string fakeTime = "2014-01-06 03:07:00"; // frozen UTC clock; empty: the real clock
    std::string shellPrefix;        // shell commands run before exec (ulimit, chmod, trap)
    // false: "--shoreMeters 0" goes before args, so that a route near a
    // coast gets no shore-distance warnings in a test about something
    // else (a node or leg on land is still reported).  Tests of the
    // shoreline check and of documented commands set it.
    bool shoreDistance = false;
    // The shoreline index's cache directory (XDG_CACHE_HOME); empty: the
    // test binary's own, shared by its runs (testCacheDir).
    std::string cacheDir;
};

struct LurovResult {
    int status = -1;          // exit status, or 128 + signal number
    std::string out;          // standard output
    std::string err;          // standard error
    std::string dir;          // the scratch directory, kept when a test fails
    std::map<std::string, std::string> files; // every file left in dir but the inputs, name -> bytes
};

// Runs lurov as described and returns what it did.  Fails the current
// test (and keeps the directory) only through the caller's assertions.
LurovResult runLurov(const LurovRun &run);

// Reads a whole file; fails the test when it cannot be read.
std::string readFile(const std::string &path);

// Contents of a file under tests/golden.
std::string golden(const std::string &name);

// The typical three-waypoint route of the examples directory.
std::string exampleFile(const std::string &name);

// The help text's lines as lurov prints them, each to be followed by one
// line feed of its own (also where a line already ends in one).  Lines 3
// to 6 are those of --check, --svg, --geojson and --gpx.
std::vector<std::string> helpLines();

// Text with its line feeds, carriage returns and tabs shown as \n, \r
// and \t, for failure messages about console output and file lines.
std::string visible(const std::string &text);

// What a run prints as its first `files` writers finish (0 to 4, in
// writer order: mission script, waypoints, survey line, csv), with the
// frozen clock's file names 2014_5_37.<ext>.
std::string wroteLines(int files = 4);

// The time-model warnings a run prints after the plan warnings and before
// the "Wrote" lines (in a dry run, after "Check only: no file written").
// Each test works out the numbers of its own route by hand from the
// model's rules: per leg, transit = legMeters / (missionSpeed x
// cos(diveAngle)); per waypoint one surfacing = GPS fix (gpsHits s, within
// 0..300) + setpoint 30 s + descent 5 / (1.5 sin 30) = 6.667 s + ascent
// (D - 2) / (1.5 sin 20) s from D = missionYoyoMaxDepth on a yoyo mission,
// wayPointDepth otherwise (171.530 s from 90 m, 93.562 s from 50 m); the
// final fix 300 s; arming the gulpers 5 s; the timer is the mission time
// x 1.2 truncated.

// The ascent assumption as the warning and the report name it.
constexpr const char *ASCENT_YOYO_90 = "missionYoyoMaxDepth 90 m, the deepest point of a yoyo leg";
constexpr const char *ASCENT_PLAIN_50 = "wayPointDepth 50.0 m";

// "*** WARNING: the commanded depth, <commanded>, is at or deeper than
// the depth envelope's <limit>", e.g. commanded "missionYoyoMaxDepth 90 m"
// and limit "maxDepth 90.0 m".
std::string depthWarning(const std::string &commanded, const std::string &limit);

// The depth warning of every yoyo run at the default depths:
// missionYoyoMaxDepth 90 m is at maxDepth 90.0 m (and above abortDepth
// 100.0 m).
std::string defaultDepthWarning();

// The four lines of a mission timer shorter than the modelled mission:
// the timer (s), the modelled time ("%.1f"), where the timer ends the
// mission ("on the leg to waypoint 3", "in the ascent at waypoint 1",
// ...), the breakdown (transit "%.1f", surfacings, one surfacing "%.1f",
// whether the gulpers are armed), the ascent assumption (ASCENT_*) and
// the smallest covering timer, modelled time x 1.2 rounded up.
std::string timerWarning(int timer, const std::string &modelled, const std::string &where,
                         const std::string &transit, int surfacings, const std::string &surfacing, bool gulpers,
                         const std::string &ascentFrom, int atLeast);

// What every run of examples/monterey3.txt at the default parameters
// prints between planning and the "Wrote" lines: the default depth
// warning only, as the timer covers the model (see run_lurov.cpp).
std::string typicalRouteWarnings();

// What every run of a single waypoint at the default parameters prints
// between planning and the "Wrote" lines: the route is the 500 m launch
// leg alone, and the timer ends the mission in the ascent at waypoint 1
// (see run_lurov.cpp).
std::string loneWaypointWarnings();

// The cache directory the test binary and every run it starts use
// (XDG_CACHE_HOME), under the build tree, so that no test writes to the
// user's cache and the index of the installed shoreline file is built
// once for all tests.
std::string testCacheDir();

// Removes the scratch directory of a run that passed.
void removeRunDir(const LurovResult &result);

// What a helper tool printed on standard output, and its exit status
// (128 when it did not exit normally).
struct ToolResult {
    int status = -1;
    std::string out;
};

// True when the shell finds the command.
bool haveTool(const std::string &name);

// The text as one single-quoted shell word.
std::string quoted(const std::string &s);

// Runs a shell command; its standard output is returned, its error
// output goes to the test log.
ToolResult runTool(const std::string &cmd);

#endif
