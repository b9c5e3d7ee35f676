// run_lurov.hpp - runs the real lurov binary for end-to-end tests.
//
// Each run happens in a fresh empty scratch directory, with LC_ALL=C and,
// unless told otherwise, the clock frozen by libfaketime at 03:07:00 UTC
// on 6 January 2014, so every output file is named 2014_5_37.<ext>.
#ifndef RUN_LUROV_HPP
#define RUN_LUROV_HPP

#include <gtest/gtest.h>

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
// to 7 are those of --check, --svg, --geojson, --gpx and --route.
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
// the depth envelope's <limit>" for abortDepth, "... is deeper than ..."
// for maxDepth (the defaults pair missionYoyoMaxDepth 90 m with maxDepth
// 90.0 m, which is no warning), e.g. commanded "missionYoyoMaxDepth 95 m"
// and limit "maxDepth 90.0 m".
std::string depthWarning(const std::string &commanded, const std::string &limit);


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
// prints between planning and the "Wrote" lines: nothing, as the timer
// covers the model and the default depths are within the envelope.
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

// Makes a fresh empty directory lurov-<tag>-XXXXXX under $TMPDIR (/tmp
// when it is unset or empty) and returns its path; on failure the current
// test fails and the path is empty.
std::string makeScratchDir(const std::string &tag);

// A scratch directory for the life of the object (made by
// makeScratchDir).  Destruction removes it with everything in it, unless
// the current test has failed by then: then it is kept and "kept run
// directory <path>" is printed, for a look at what the test left.
class ScratchDir {
public:
    explicit ScratchDir(const std::string &tag = "scratch");
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    // The directory's path; empty when it could not be made.
    const std::string &path() const { return path_; }
    // The path of name inside the directory.
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// What a helper tool printed on standard output, and its exit status
// (128 when it did not exit normally).
struct ToolResult {
    int status = -1;
    std::string out;
};

// True when the shell finds the command.
bool haveTool(const std::string &name);

// Success when the shell finds every command, else a failure naming the
// missing ones.  The test command installs every tool the tests use, so a
// missing one fails the test, the same way everywhere:
//     ASSERT_TRUE(needTools({"gpsbabel", "ogrinfo"}));
testing::AssertionResult needTools(std::initializer_list<const char *> names);

// Success when the file can be read, else a failure naming it and the
// Debian package that installs it.
testing::AssertionResult needFile(const std::string &path, const char *package);

// The text as one single-quoted shell word.
std::string quoted(const std::string &s);

// Runs a shell command; its standard output is returned, its error
// output goes to the test log.
ToolResult runTool(const std::string &cmd);

// A test that drives the modules in this process: the whole process-wide
// state goes back to its start (resetRunState) before and after each test.
class RunStateTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Runs lurov on a route given as the text of its waypoint file, stored as
// fileName in the run's directory and named last on the command line
// after options.  shoreDistance as in LurovRun.
LurovResult runRoute(const std::string &routeText, std::vector<std::string> options,
                     const std::string &fileName = "route.txt", bool shoreDistance = false);

// "%.4f" of v, as the files and the console print positions.
std::string fmt4(double v);

// Whether s starts, or ends, with the given text.
bool startsWith(const std::string &s, const std::string &prefix);
bool endsWith(const std::string &s, const std::string &suffix);

// The words of s, split at white space.
std::vector<std::string> words(const std::string &s);

// The text with every line feed stored as CR LF, as the output files are.
std::string withCrLf(const std::string &s);

// Expects the run's four files under the frozen clock's stem, each equal
// to tests/golden/<stem>.<ext> (cfg, wpt, pts, csv).
void expectGoldenFiles(const LurovResult &r, const std::string &stem);

// One option: its name and whether it takes an argument.
struct OptionRow {
    std::string name;
    bool takesArgument;
};

// The rows of the program's option table (optionSpecs).
std::vector<OptionRow> optionTable();

#endif
