// test_cli.cpp - the command line end to end: the help text, the
// parameter listing, every parameter option in each of its spellings,
// and every way the driver refuses its input.
//
// Each row runs the real binary in a fresh directory (clock frozen at
// 03:07 UTC on 6 January 2014, so outputs are 2014_5_37.<ext>) and checks
// exit status, standard output and the files left behind together.  A
// failed row keeps its directory and names it in the failure message.
#include "run_lurov.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The waypoint file as every run sees it in its directory.
const char *const ROUTE = "route.txt";

// Two legs of about 1112 m (north) and 892 m (east): no leg is split at
// the default maxLegMeters of 3600.
const std::string GOOD_ROUTE = "36.8000 -121.9000\n36.8100 -121.9000\n36.8100 -121.8900\n";

// The console report of a complete run: one line per file, in writer order.
const std::string WROTE = wroteLines();

// The time-model warnings of GOOD_ROUTE at gpsHits `hits` (the other
// parameters at their defaults), printed before WROTE.  Legs 500 (launch),
// 1111.949 and 890.256 m: transits at 1.299038 m/s of 384.9, 856.0 and
// 685.3 s, 1926.2 s in all, and a timer of 1926.2 x 1.2 = 2311 s.  One
// surfacing is hits + 30 + 6.667 + 171.530 s; the timeline (5 s of gulper
// arming, then per waypoint fix, setpoint and descent, leg, ascent) passes
// 2311 s on the leg to waypoint 3 for every row below: that leg starts at
// 5 + 3 x (hits + 36.667) + 384.9 + 856.0 + 2 x 171.530 s (1699.0 s for
// 0 hits, 1789.0 s for 30) and ends 685.3 s later.  The model is
// 1926.2 + 3 x surfacing + 300 + 5 s.
std::string goodRouteWarnings(int hits)
{
    struct Model {
        int hits;
        const char *surfacing, *modelled;
        int atLeast; // modelled x 1.2 rounded up
    };
    const Model models[] = {
        {30, "238.2", "2945.8", 3535}, // 3 x 238.197 = 714.59
        {12, "220.2", "2891.8", 3471}, // 3 x 220.197 = 660.59
        {6, "214.2", "2873.8", 3449},  // 3 x 214.197 = 642.59
        {0, "208.2", "2855.8", 3427},  // 3 x 208.197 = 624.59
    };
    for (const Model &m : models)
        if (m.hits == hits)
            return timerWarning(2311, m.modelled, "on the leg to waypoint 3", "1926.2", 3,
                                                        m.surfacing, true, ASCENT_YOYO_90, m.atLeast);
    ADD_FAILURE() << "no worked model of GOOD_ROUTE for gpsHits " << hits;
    return "";
}

// GOOD_ROUTE's warnings at the defaults.
const std::string WARNED = goodRouteWarnings(30);
// What --verbose prints once the file is read.
const std::string READ = "Read 3 waypoints from route.txt (text)\n";

const char *const OUTPUT_NAMES[] = {"2014_5_37.cfg", "2014_5_37.wpt", "2014_5_37.pts", "2014_5_37.csv"};

// The line "\n\n*** WAYPOINTS FILENAME IS MISSING ***".
const std::string MISSING = "\n\n*** WAYPOINTS FILENAME IS MISSING ***\n";

// The interactive opening up to the file-name prompt.
const std::string WELCOME = "\n\nWelcome to Waypoints to ZOV_UZA mission utility.\n"
                            "Waypoint lat/lon's must be in decimal degree format.\n"
                            "eg: 36.8167 -121.8170\n"
                            "What's the name of the waypoint file ? \n"
                            " > ";

// The help text: each of its lines followed by one line feed of its own,
// also where the line already ends in a line feed.
std::string helpText()
{
    const std::vector<std::string> lines = helpLines();
    std::string s;
    for (const auto &l : lines)
        s += l + "\n";
    return s;
}

// The rules of the option arguments as a refusal states them.
const char *const WHOLE_RULE = "be a whole number from -2147483648 to 2147483647";
const char *const POSITIVE_RULE = "be a finite number greater than 0";
const char *const FINITE_RULE = "be a finite number";
const char *const ANGLE_RULE = "lie strictly between -90 and 90";

// The whole output of a run that refuses the argument `shown` of the
// option `name`, which must follow `rule`.
std::string invalid(const std::string &name, const std::string &shown, const std::string &rule)
{
    return "\n*** INVALID PARAMETER " + name + " " + shown + ": it must " + rule + " ***\n";
}

// One mission parameter as the command line and the listing know it.
struct Param {
    const char *name;        // long option and listing label
    const char *shortOpt;    // "-a" etc., or null
    const char *prefix;      // a shortened long option that matches this row only, or null
    const char *shownDefault; // the default as the listing prints it
};

// In listing order.  missionYoyoMaxDepth and missionSpeed have no shorter
// unambiguous spelling: every prefix of them is also one of the row below.
const Param PARAMS[] = {
    {"gpsHits", "-a", "gps", "30"},
    {"gulperMission", "-b", "gul", "1"},
    {"abortOnTimeout", "-c", "abortO", "1"},
    {"yoyoMission", "-d", "yoyoMis", "1"},
    {"yoyoMinAltitude", nullptr, "yoyoMin", "15"},
    {"missionYoyoMinDepth", "-f", "missionYoyoMi", "10"},
    {"missionYoyoMaxDepth", nullptr, nullptr, "90"},
    {"missionYoyoMaxDepthShallow", nullptr, "missionYoyoMaxDepthS", "20"},
    {"missionSpeed", nullptr, nullptr, "1.500"},
    {"missionSpeedSlow", nullptr, "missionSpeedS", "1.250"},
    {"maxLegMeters", nullptr, "maxL", "3600.0"},
    {"minDepth", nullptr, "min", "10.0"},
    {"maxDepth", nullptr, "maxD", "90.0"},
    {"abortDepth", nullptr, "abortD", "100.0"},
    {"abortAltitude", nullptr, "abortA", "2.5"},
    {"abortLockoutDepth", nullptr, "abortL", "8.0"},
    {"diveAngle", nullptr, "dive", "30.0"},
    {"wayPointDepth", nullptr, "way", "50.0"},
};

int paramIndex(const std::string &name)
{
    for (size_t i = 0; i < sizeof PARAMS / sizeof PARAMS[0]; ++i)
        if (name == PARAMS[i].name)
            return static_cast<int>(i);
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

// The parameter listing with every parameter at its default, except the
// named ones, shown as given.  Each label is the name padded with dots
// to 34 characters.
std::string listing(const std::map<std::string, std::string> &changed = {})
{
    std::string s = "\n\n Parameters Set:  \n";
    for (const auto &p : PARAMS) {
        std::string label = p.name;
        label.resize(34, '.');
        const auto it = changed.find(p.name);
        s += label + (it == changed.end() ? p.shownDefault : it->second) + "\n";
    }
    return s;
}

std::string joined(const std::vector<std::string> &args)
{
    std::string s;
    for (const auto &a : args)
        s += (s.empty() ? "'" : " '") + a + "'";
    return s.empty() ? "(no arguments)" : s;
}

// Collects one row's checks; removes the run directory only when all
// passed, otherwise names it in every failure.
class RowCheck {
public:
    RowCheck(const LurovResult &r, std::string what) : r_(r), what_(std::move(what)) {}
    ~RowCheck()
    {
        if (ok_)
            removeRunDir(r_);
        else
            std::printf("kept run directory %s\n", r_.dir.c_str());
    }
    void that(bool cond, const std::string &msg)
    {
        if (cond)
            return;
        ok_ = false;
        ADD_FAILURE() << what_ << ": " << msg << "\n  run directory: " << r_.dir
                      << "\n  stdout: \"" << visible(r_.out) << "\"\n  stderr: \"" << visible(r_.err) << "\"";
    }
    void status(int want) { that(r_.status == want, "status " + std::to_string(r_.status) + ", want " + std::to_string(want)); }
    void out(const std::string &want)
    {
        size_t at = 0;
        while (at < want.size() && at < r_.out.size() && want[at] == r_.out[at])
            ++at;
        const size_t lineStart = want.rfind('\n', at == 0 ? 0 : at - 1);
        const size_t from = lineStart == std::string::npos || at == 0 ? 0 : lineStart + 1;
        that(r_.out == want, "stdout differs from byte " + std::to_string(at) + ": want \"" +
                                 visible(want.substr(from, at - from + 40)) + "\", got \"" +
                                 visible(r_.out.substr(std::min(from, r_.out.size()), at - from + 40)) +
                                 "\"\n  whole expected stdout: \"" + visible(want) + "\"");
    }
    void outStarts(const std::string &want)
    {
        that(r_.out.compare(0, want.size(), want) == 0, "stdout does not start with \"" + visible(want) + "\"");
    }
    void outLacks(const std::string &text) { that(r_.out.find(text) == std::string::npos, "stdout holds \"" + visible(text) + "\""); }
    void noFiles()
    {
        std::string names;
        for (const auto &f : r_.files)
            names += " " + f.first;
        that(r_.files.empty(), "files written:" + names);
    }
    void fourFiles()
    {
        for (const char *n : OUTPUT_NAMES)
            that(r_.files.count(n) == 1, std::string(n) + " missing");
        that(r_.files.size() == 4, "not exactly four files: " + std::to_string(r_.files.size()));
    }
    void diagnostic(bool want)
    {
        that(r_.err.empty() != want, want ? "no parser diagnostic on stderr" : "stderr not empty");
    }

private:
    const LurovResult &r_;
    std::string what_;
    bool ok_ = true;
};

// ---------------------------------------------------------------------
// Help text, missing file name, flag options, unknown options: whole
// standard output checked.

struct CliRow {
    const char *what;
    std::vector<std::string> args;
    std::string out;        // the whole standard output
    int status;
    bool complete;          // the four output files; otherwise none at all
    bool diagnostic;        // the option parser complains on stderr
    std::map<std::string, std::string> files = {{ROUTE, GOOD_ROUTE}};
    std::string shellPrefix = "";
};

void runRows(const std::vector<CliRow> &rows)
{
    for (const auto &row : rows) {
        LurovRun run;
        run.args = row.args;
        run.inputFiles = row.files;
        run.shellPrefix = row.shellPrefix;
        const LurovResult r = runLurov(run);
        RowCheck c(r, std::string(row.what) + " [" + joined(row.args) + "]");
        c.status(row.status);
        c.out(row.out);
        if (row.complete)
            c.fourFiles();
        else
            c.noFiles();
        c.diagnostic(row.diagnostic);
    }
}

TEST(CommandLine, HelpMissingFileAndFlags)
{
    const std::string H = helpText();
    const std::map<std::string, std::string> none;
    // A file name where a whole number belongs is no whole number.
    const std::string GPS_HITS_ROUTE = invalid("gpsHits", ROUTE, WHOLE_RULE);
    const std::vector<CliRow> rows = {
        {"no arguments", {}, MISSING + H, 1, false, false},
        {"--help alone: help for the option, then after the missing-file line", {"--help"}, H + MISSING + H, 1, false, false},
        {"--usage alone", {"--usage"}, H + MISSING + H, 1, false, false},
        {"--help shortened", {"--h"}, H + MISSING + H, 1, false, false},
        {"--help with a readable file", {"--help", ROUTE}, H + WARNED + WROTE, 0, true, false},
        {"--usage after the file name", {ROUTE, "--usage"}, H + WARNED + WROTE, 0, true, false},
        {"--verbose without a file: listing, then the missing-file line", {"--verbose"}, listing() + MISSING + H, 1, false, false},
        {"--verbose with defaults", {"--verbose", ROUTE}, listing() + READ + WARNED + WROTE, 0, true, false},
        {"--verbose shortened", {"--verb", ROUTE}, listing() + READ + WARNED + WROTE, 0, true, false},
        {"no options: no listing", {ROUTE}, WARNED + WROTE, 0, true, false},
        {"--verbose then --brief: no listing", {"--verbose", "--brief", ROUTE}, WARNED + WROTE, 0, true, false},
        {"--brief then --verbose: listing", {"--brief", "--verbose", ROUTE}, listing() + READ + WARNED + WROTE, 0, true, false},
        {"file name before the options", {ROUTE, "--verbose", "--gpsHits", "12"},
         listing({{"gpsHits", "12"}}) + READ + goodRouteWarnings(12) + WROTE, 0, true, false},
        {"file name between options", {"--gpsHits", "12", ROUTE, "--verbose"},
         listing({{"gpsHits", "12"}}) + READ + goodRouteWarnings(12) + WROTE, 0, true, false},
        {"a second file name is ignored, with a warning", {ROUTE, "nosuch.txt"},
         "*** WARNING: only the first file named is read, route.txt; ignored: nosuch.txt\n" + WARNED + WROTE, 0, true,
         false},
        {"later occurrence wins", {"--verbose", "-a", "5", "--gpsHits=6", ROUTE},
         listing({{"gpsHits", "6"}}) + READ + goodRouteWarnings(6) + WROTE, 0, true, false},
        {"--gpsHits takes the file name as its argument and refuses it", {"--gpsHits", ROUTE}, GPS_HITS_ROUTE, 1,
         false, false},
        {"-a takes the file name as its argument and refuses it", {"-a", ROUTE}, GPS_HITS_ROUTE, 1, false, false},
        {"the file name refused as --gpsHits's argument before the listing", {"--verbose", "--gpsHits", ROUTE},
         GPS_HITS_ROUTE, 1, false, false},
        {"option argument missing at the end: diagnostic, help, run goes on", {"--verbose", ROUTE, "--gpsHits"},
         H + listing() + READ + WARNED + WROTE, 0, true, true},
        {"unknown long option: diagnostic, help, run goes on", {"--bogus", ROUTE}, H + WARNED + WROTE, 0, true, true},
        {"ambiguous prefix: diagnostic, help, nothing set", {"--verbose", "--abort=5", ROUTE},
         H + listing() + READ + WARNED + WROTE, 0, true, true},
        {"-e is not a short option; its 5 is an extra file name", {"--verbose", ROUTE, "-e", "5"},
         H + listing() + "*** WARNING: only the first file named is read, route.txt; ignored: 5\n" + READ + WARNED + WROTE,
         0, true, true},
        {"-e is not a short option; its 5 becomes the file name", {"-e", "5", ROUTE}, H + "***CANNOT OPEN FILE 5 " + H, 1, false, true},
        {"-e5 is two unknown short options, e and 5", {"--verbose", "-e5", ROUTE},
         H + H + listing() + READ + WARNED + WROTE, 0, true, true},
        {"-g is not a short option", {"--verbose", "-g", "7", ROUTE}, H + listing() + "***CANNOT OPEN FILE 7 " + H, 1, false, true},
        {"unknown short option, file first", {ROUTE, "-x"}, H + WARNED + WROTE, 0, true, true},
    };
    runRows(rows);
}

TEST(CommandLine, FileThatCannotBeRead)
{
    const std::string H = helpText();
    std::vector<CliRow> rows = {
        {"no such file", {"nosuch.txt"}, "***CANNOT OPEN FILE nosuch.txt " + H, 1, false, false},
        {"no such file, name with a space", {"my route.txt"}, "***CANNOT OPEN FILE my route.txt " + H, 1, false, false},
        {"a directory: opens, cannot be read", {"wdir"}, "***CANNOT OPEN FILE wdir " + H, 1, false, false},
        {"zero bytes", {"empty.txt"}, "list is empty\n", 1, false, false},
        {"only blank and comment lines", {"blank.txt"}, "list is empty\n", 1, false, false},
    };
    rows[2].shellPrefix = "mkdir wdir &&";
    rows[3].files = {{"empty.txt", ""}};
    rows[4].files = {{"blank.txt", "\n   \n# comment only\n\t\r\n  # indented comment\n\n"}};
    runRows(rows);
}

// ---------------------------------------------------------------------
// Every parameter option, in every spelling the parser takes, shown
// through the listing of --verbose.

struct ValueCase {
    const char *param;
    const char *arg;      // the option argument
    const char *shown;    // how the listing prints the value it sets
    std::string warnings; // the time-model warnings of GOOD_ROUTE with that value
};

// GOOD_ROUTE's timer warning at the defaults; the depth warning goes
// before it.  The model's numbers of each other row are worked out in
// its comment (see goodRouteWarnings for the parts).
const std::string DEFAULT_TIMER =
    timerWarning(2311, "2945.8", "on the leg to waypoint 3", "1926.2", 3, "238.2", true, ASCENT_YOYO_90, 3535);

const ValueCase VALUES[] = {
    {"gpsHits", "12", "12", goodRouteWarnings(12)},
    {"gpsHits", "-0", "0", goodRouteWarnings(0)}, // a signed zero is zero
    // Without the 5 s of arming: 2940.8 s, x 1.2 = 3528.96.
    {"gulperMission", "0", "0",
     
         timerWarning(2311, "2940.8", "on the leg to waypoint 3", "1926.2", 3, "238.2", false, ASCENT_YOYO_90, 3529)},
    {"abortOnTimeout", "2", "2", WARNED},
    // Plain legs at 50 m: no depth warning; ascent 48 / 0.513030 = 93.562,
    // surfacing 160.2 s; 1926.2 + 480.7 + 305 = 2711.9 s, x 1.2 = 3254.3.
    // Leg 3 runs from 5 + 200.0 + 1240.9 + 187.1 = 1633.0 to 2318.4 s.
    {"yoyoMission", "0", "0",
     timerWarning(2311, "2711.9", "on the leg to waypoint 3", "1926.2", 3, "160.2", true, ASCENT_PLAIN_50, 3255)},
    {"yoyoMinAltitude", "7", "7", WARNED},
    {"yoyoMinAltitude", "+12", "12", WARNED}, // a whole number may carry a plus sign
    {"missionYoyoMinDepth", "25", "25", WARNED},
    // Above maxDepth: no depth warning; ascent 73 / 0.513030 = 142.29,
    // surfacing 208.96 s; 1926.2 + 626.9 + 305 = 2858.1 s, x 1.2 = 3429.7.
    // Leg 3 runs from 5 + 200.0 + 1240.9 + 284.6 = 1730.5 to 2415.8 s.
    {"missionYoyoMaxDepth", "75", "75",
     timerWarning(2311, "2858.1", "on the leg to waypoint 3", "1926.2", 3, "209.0", true,
                  "missionYoyoMaxDepth 75 m, the deepest point of a yoyo leg", 3430)},
    {"missionYoyoMaxDepthShallow", "33", "33", WARNED},
    // 2.25 cos 30 = 1.948557 m/s: transits 256.6, 570.7 and 456.9 s,
    // 1284.1 s in all, timer 1540 s; 1284.1 + 714.6 + 305 = 2303.7 s,
    // x 1.2 = 2764.5.  Leg 3 runs from 1375.3 to 1832.2 s.
    {"missionSpeed", "2.25", "2.250",
     
         timerWarning(1540, "2303.7", "on the leg to waypoint 3", "1284.1", 3, "238.2", true, ASCENT_YOYO_90, 2765)},
    {"missionSpeedSlow", "0.9", "0.900", WARNED},
    // 100 m pieces: the 1111.949 m leg becomes 12 legs, the 890.256 m one
    // 9, so 22 waypoints with the launch leg; 1926.2 + 22 x 238.197 + 305
    // = 7471.5 s, x 1.2 = 8965.8.  Waypoint 1 is done at 628.1 s, every
    // 100 m piece after it takes 238.2 + 77.0 s: waypoint 6 is done at
    // 2204.0 s, and the leg to waypoint 7 runs from 2270.7 to 2347.7 s.
    {"maxLegMeters", "100", "100.0",
     
         timerWarning(2311, "7471.5", "on the leg to waypoint 7", "1926.2", 22, "238.2", true, ASCENT_YOYO_90, 8966)},
    {"minDepth", "5.5", "5.5", WARNED},
    {"maxDepth", "7.55e1", "75.5", // a real number may carry an exponent
     depthWarning("missionYoyoMaxDepth 90 m", "maxDepth 75.5 m") + DEFAULT_TIMER},
    {"abortDepth", "120", "120.0", WARNED},
    {"abortAltitude", "3.5", "3.5", WARNED},
    {"abortLockoutDepth", "6", "6.0", WARNED},
    // 1.5 cos 45 = 1.060660 m/s: transits 471.4, 1048.3 and 839.3 s,
    // 2359.1 s in all, timer 2830 s; 2359.1 + 714.6 + 305 = 3378.7 s,
    // x 1.2 = 4054.4.  Leg 3 runs from 2067.8 to 2907.1 s.
    {"diveAngle", "45", "45.0",
     
         timerWarning(2830, "3378.7", "on the leg to waypoint 3", "2359.1", 3, "238.2", true, ASCENT_YOYO_90, 4055)},
    // 1.5 cos 15 = 1.448889 m/s: transits 345.1, 767.5 and 614.4 s,
    // 1727.0 s in all, timer 2072 s; 1727.0 + 714.6 + 305 = 2746.6 s,
    // x 1.2 = 3295.9.  Leg 3 runs from 1660.6 to 2275.0 s.
    {"diveAngle", "-1.5e1", "-15.0",
     
         timerWarning(2072, "2746.6", "on the leg to waypoint 3", "1727.0", 3, "238.2", true, ASCENT_YOYO_90, 3296)},
    {"wayPointDepth", "60.5", "60.5", WARNED}, // a yoyo mission: not used
};

TEST(CommandLine, EveryParameterOptionInEverySpelling)
{
    for (const auto &v : VALUES) {
        const Param &p = PARAMS[paramIndex(v.param)];
        const std::string arg = v.arg;
        const std::string name = std::string("--") + p.name;
        std::vector<std::vector<std::string>> spellings = {{name, arg}, {name + "=" + arg}};
        if (p.prefix != nullptr) {
            spellings.push_back({std::string("--") + p.prefix + "=" + arg});
            spellings.push_back({std::string("--") + p.prefix, arg});
        }
        if (p.shortOpt != nullptr) {
            spellings.push_back({p.shortOpt, arg});
            spellings.push_back({p.shortOpt + arg});
        }
        for (const auto &sp : spellings) {
            LurovRun run;
            run.args = {"--verbose"};
            run.args.insert(run.args.end(), sp.begin(), sp.end());
            run.args.push_back(ROUTE);
            run.inputFiles = {{ROUTE, GOOD_ROUTE}};
            const LurovResult r = runLurov(run);
            RowCheck c(r, std::string(v.param) + " [" + joined(run.args) + "]");
            c.status(0);
            c.out(listing({{v.param, v.shown}}) + READ + v.warnings + WROTE);
            c.fourFiles();
            c.diagnostic(false);
        }
    }
}

// ---------------------------------------------------------------------
// Options after --interactive are not parsed.  Standard input ends at
// once, so each run stops at the file-name prompt with status 1.

TEST(CommandLine, NothingAfterInteractiveIsParsed)
{
    struct Row {
        const char *what;
        std::vector<std::string> args;
        std::string start; // standard output starts with this
        bool listed;       // the listing appears
    };
    const std::vector<Row> rows = {
        {"--interactive --verbose: no listing", {"--interactive", "--verbose"}, WELCOME, false},
        {"--verbose --interactive: listing first", {"--verbose", "--interactive"}, listing() + WELCOME, true},
        {"a file name after --interactive is not used", {"--interactive", ROUTE}, WELCOME, false},
        {"--help after --interactive is not parsed", {"--interactive", "--help", ROUTE}, WELCOME, false},
        {"an unknown option after --interactive is not parsed", {"--interactive", "--bogus"}, WELCOME, false},
        {"--maxLegMeters after --interactive is not parsed", {"--verbose", "--interactive", "--maxLegMeters", "0"},
         listing() + WELCOME, true},
        {"--interactive shortened", {"--inter", "--verbose"}, WELCOME, false},
    };
    for (const auto &row : rows) {
        LurovRun run;
        run.args = row.args;
        run.inputFiles = {{ROUTE, GOOD_ROUTE}};
        const LurovResult r = runLurov(run);
        RowCheck c(r, std::string(row.what) + " [" + joined(row.args) + "]");
        c.status(1);
        c.outStarts(row.start);
        if (!row.listed)
            c.outLacks("Parameters Set");
        c.outLacks("Command Line Parameters");
        c.outLacks("Waypoint List");
        c.outLacks("INVALID");
        c.noFiles();
        c.diagnostic(false);
    }
}

// ---------------------------------------------------------------------
// Waypoint lines that are refused: the run stops before anything is
// written, naming the file and the line and quoting the line.

TEST(WaypointFile, RefusedLines)
{
    struct Row {
        const char *line;
        bool afterComment; // a comment line stands before it, so it is line 3
    };
    const Row rows[] = {
        {"36.8167", false},                 // one number
        {"36 49.002 -121 49.026", true},    // degrees and minutes
        {"-121.8171 36.8167", false},       // swapped: latitude out of range
        {"36.8167;-121.8171", true},        // no separator
        {"north 36.8", false},
        {"36.8167 -121.8171 12", true},     // a third number
        {"nan 5", false},
        {"5 inf", true},
        {"91 0", false},
        {"0 181", true},
    };
    const std::string name = "survey plan.txt";
    for (const auto &row : rows) {
        for (const bool crlf : {false, true}) {
            const std::string eol = crlf ? "\r\n" : "\n";
            std::string file = "36.8000 -121.9000" + eol;
            if (row.afterComment)
                file += "# second leg" + eol;
            file += std::string(row.line) + eol + "36.8100 -121.8900" + eol;
            LurovRun run;
            run.args = {name};
            run.inputFiles = {{name, file}};
            const LurovResult r = runLurov(run);
            RowCheck c(r, std::string("refused line \"") + row.line + "\"" + (crlf ? " (CR LF)" : ""));
            const int lineNo = row.afterComment ? 3 : 2;
            c.status(1);
            c.outStarts("\n*** BAD WAYPOINT LINE " + std::to_string(lineNo) + " IN FILE " + name + " ***\n" +
                        "    \"" + row.line + "\"\n");
            c.that(!r.out.empty() && r.out.back() == '\n', "message does not end with a line feed");
            c.outLacks("Wrote");
            c.noFiles();
            c.diagnostic(false);
        }
    }
}

// ---------------------------------------------------------------------
// Waypoint lines that are accepted: a complete run whose .wpt lists the
// launch waypoint and then exactly the file's waypoints.

// The .wpt line of waypoint number n at the given position, "%.4f" each.
std::string wptLine(int n, const std::string &lat, const std::string &lon)
{
    return std::to_string(n) + ",N" + lat + "," + lon + ",5,250.000,0.0,0.0,255,0.000  \r\n";
}

TEST(WaypointFile, AcceptedLines)
{
    struct Row {
        const char *what;
        std::string file;
        std::vector<std::pair<std::string, std::string>> points; // as the .wpt prints them
        std::string warnings; // the time-model warnings of the route, at the defaults
    };
    const std::string spaces(60, ' ');
    const std::vector<std::pair<std::string, std::string>> two = {{"36.8000", "-121.9000"}, {"36.8100", "-121.9000"}};
    // A leg of 0.01 degrees of latitude, 1111.949 m (also down from the
    // pole): 1611.949 m with the launch leg, 1240.9 s, timer 1489 s;
    // 1240.9 + 2 x 238.197 + 305 = 2022.3 s, x 1.2 = 2426.7.  The leg to
    // waypoint 2 runs from 5 + 66.667 + 384.9 + 171.530 + 66.667 = 694.8
    // to 1550.8 s.
    const std::string twoWarnings =
        
        timerWarning(1489, "2022.3", "on the leg to waypoint 2", "1240.9", 2, "238.2", true, ASCENT_YOYO_90, 2427);
    // 0.02 degrees on the equator, 2223.899 m: 2723.899 m, 2096.9 s, timer
    // 2516 s; 2096.9 + 2 x 238.197 + 305 = 2878.3 s, x 1.2 = 3453.9.  The
    // leg to waypoint 2 ends at 694.8 + 1712.0 = 2406.7 s, its ascent at
    // 2578.3 s.
    const std::string equatorWarnings =
        
        timerWarning(2516, "2878.3", "in the ascent at waypoint 2", "2096.9", 2, "238.2", true, ASCENT_YOYO_90, 3454);
    const std::vector<Row> rows = {
        {"white space", "36.8 -121.9\n36.81 -121.9\n", two, twoWarnings},
        {"comma", "36.8,-121.9\n36.81,-121.9\n", two, twoWarnings},
        {"comma between blanks", "36.8 , -121.9\n36.81 ,-121.9\n", two, twoWarnings},
        {"tab", "36.8\t-121.9\n36.81\t\t-121.9\n", two, twoWarnings},
        {"CR LF line ends", "36.8 -121.9\r\n36.81 -121.9\r\n", two, twoWarnings},
        {"no line feed at the end", "36.8 -121.9\n36.81 -121.9", two, twoWarnings},
        {"trailing comment", "36.8 -121.9 # start\n36.81 -121.9\t# end\n", two, twoWarnings},
        {"leading blanks", "   36.8 -121.9\n\t 36.81 -121.9\n", two, twoWarnings},
        {"signs and exponent", "+36.8 -121.9\n3.681e1 -1.219E2\n", two, twoWarnings},
        {"blank and comment lines around and between",
         "# survey\n\n36.8 -121.9\n\n   \n# turn\n36.81 -121.9\n\t\n# last\n36.81 -121.89\n\n# end\n",
         {{"36.8000", "-121.9000"}, {"36.8100", "-121.9000"}, {"36.8100", "-121.8900"}}, WARNED}, // GOOD_ROUTE
        {"line of 67 characters, blanks between the numbers", "36.80" + spaces + "-121.90\n36.81 -121.9\n", two,
         twoWarnings},
        {"line of 73 characters, many decimals",
         "36.800000000000000000000000000000000000000000 -121.900000000000000000000000\n36.81 -121.9\n", two,
         twoWarnings},
        {"long line at the end without line feed", "36.8 -121.9\n36.81" + spaces + "-121.9", two, twoWarnings},
        {"single waypoint", "36.8 -121.9\n", {{"36.8000", "-121.9000"}}, loneWaypointWarnings()},
        // In the open Gulf of Guinea, over 100 km from any shore (10 E is in
        // Gabon, on land).
        {"first waypoint at latitude 0.0 keeps its position", "0.0 5.0\n0.02 5.0\n",
         {{"0.0000", "5.0000"}, {"0.0200", "5.0000"}}, equatorWarnings},
        {"extreme latitude and longitude", "90 180\n89.99 180\n", {{"90.0000", "180.0000"}, {"89.9900", "180.0000"}},
         twoWarnings},
    };
    for (const auto &row : rows) {
        LurovRun run;
        run.args = {ROUTE};
        run.inputFiles = {{ROUTE, row.file}};
        const LurovResult r = runLurov(run);
        RowCheck c(r, std::string("accepted: ") + row.what + " \"" + visible(row.file) + "\"");
        c.status(0);
        c.out(row.warnings + WROTE);
        c.fourFiles();
        c.diagnostic(false);
        const auto it = r.files.find("2014_5_37.wpt");
        if (it == r.files.end())
            continue;
        const std::string &wpt = it->second;
        size_t lines = 0;
        for (size_t pos = wpt.find("\r\n"); pos != std::string::npos; pos = wpt.find("\r\n", pos + 2))
            ++lines;
        c.that(lines == row.points.size() + 1, ".wpt has " + std::to_string(lines) + " lines, want " +
                                                   std::to_string(row.points.size() + 1) + ": \"" + visible(wpt) + "\"");
        c.that(wpt.compare(0, 3, "0,N") == 0, ".wpt does not start with the launch waypoint");
        std::string tail;
        for (size_t i = 0; i < row.points.size(); ++i)
            tail += wptLine(static_cast<int>(i + 1), row.points[i].first, row.points[i].second);
        const size_t firstLineEnd = wpt.find("\r\n");
        c.that(firstLineEnd != std::string::npos && wpt.substr(firstLineEnd + 2) == tail,
               ".wpt waypoint lines differ; want \"" + visible(tail) + "\", got \"" + visible(wpt) + "\"");
    }
}

// ---------------------------------------------------------------------
// An argument that is no number of its option's grammar, or lies outside
// its bounds, is refused right after option parsing, even with a good
// waypoint file: the whole output is the one message, before the
// --verbose listing, and nothing is written.  The message names the
// option by its full name in every spelling.

TEST(CommandLine, RefusedParameters)
{
    struct Row {
        std::vector<std::string> args; // before the file name
        const char *param;
        const char *shown; // the argument as the message shows it
        const char *rule;
    };
    const Row rows[] = {
        // No number at all.
        {{"--gpsHits", "abc"}, "gpsHits", "abc", WHOLE_RULE},
        {{"-aabc"}, "gpsHits", "abc", WHOLE_RULE},
        {{"--gps=abc"}, "gpsHits", "abc", WHOLE_RULE},
        {{"--yoyoMinAltitude", "12.9"}, "yoyoMinAltitude", "12.9", WHOLE_RULE}, // a whole number has no point
        {{"--maxDepth", "75.5m"}, "maxDepth", "75.5m", FINITE_RULE},           // nor a unit
        {{"--maxLegMeters", "nan"}, "maxLegMeters", "nan", POSITIVE_RULE},
        {{"--minDepth", "inf"}, "minDepth", "inf", FINITE_RULE},
        {{"--wayPointDepth", "nan"}, "wayPointDepth", "nan", FINITE_RULE},
        // Numbers outside the bounds.
        {{"--maxLegMeters", "0"}, "maxLegMeters", "0", POSITIVE_RULE},
        {{"--maxLegMeters", "-5"}, "maxLegMeters", "-5", POSITIVE_RULE},
        {{"--missionSpeed", "0"}, "missionSpeed", "0", POSITIVE_RULE},
        {{"--missionSpeed", "-1"}, "missionSpeed", "-1", POSITIVE_RULE},
        {{"--diveAngle", "90"}, "diveAngle", "90", ANGLE_RULE},
        {{"--diveAngle", "-90"}, "diveAngle", "-90", ANGLE_RULE},
        {{"--diveAngle", "95"}, "diveAngle", "95", ANGLE_RULE},
    };
    for (const auto &row : rows) {
        for (const bool verbose : {false, true}) {
            LurovRun run;
            if (verbose)
                run.args.push_back("--verbose");
            run.args.insert(run.args.end(), row.args.begin(), row.args.end());
            run.args.push_back(ROUTE);
            run.inputFiles = {{ROUTE, GOOD_ROUTE}};
            const LurovResult r = runLurov(run);
            RowCheck c(r, "refused [" + joined(run.args) + "]");
            c.status(1);
            c.out(invalid(row.param, row.shown, row.rule));
            c.noFiles();
            c.diagnostic(false);
        }
    }
}

// A maxLegMeters so small that a 9 km leg would need 9,000,000 inserted
// waypoints is refused at once instead of filling memory.
TEST(CommandLine, RefusesSplittingIntoMillionsOfWaypoints)
{
    LurovRun run;
    run.args = {"--maxLegMeters", "0.001", ROUTE};
    run.inputFiles = {{ROUTE, "36.8000 -121.9000\n36.8000 -121.7989\n"}}; // about 9000 m east
    const LurovResult r = runLurov(run);
    RowCheck c(r, "maxLegMeters 0.001 on a 9 km leg");
    c.status(1);
    c.that(r.out.find("maxLegMeters") != std::string::npos, "message does not name maxLegMeters");
    c.outLacks("Wrote");
    c.noFiles();
}

// Runs that plan but must not write: a clock that has no four-digit UTC
// year, a mission time that the 32-bit timer cannot hold, an exhausted
// heap.  Each stops with its message and status 1 before any file.
TEST(CommandLine, StopsBeforeTheFirstFile)
{
    // 400,000 waypoints need about 32 MB of nodes: more than a 50 MB
    // address space leaves once the program is loaded (a few MB: the
    // shoreline library is loaded only to read a netCDF file, and the
    // shoreline index is mapped only after the waypoints are read).
    std::string many;
    for (int i = 0; i < 400000; i++)
        many += std::to_string(10 + (i % 100) * 0.001) + " " + std::to_string(20 + (i / 100) * 0.001) + "\n";
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string route;
        std::string fakeTime;
        std::string shellPrefix;
        std::string message;
    } rows[] = {
        {"year beyond 9999", {ROUTE}, GOOD_ROUTE, "+3000000d", "",
         "\n*** CANNOT READ THE SYSTEM CLOCK AS UTC: CANNOT NAME THE OUTPUT FILES ***\n"},
        {"year before 1000", {ROUTE}, GOOD_ROUTE, "0999-06-01 00:00:00", "",
         "\n*** CANNOT READ THE SYSTEM CLOCK AS UTC: CANNOT NAME THE OUTPUT FILES ***\n"},
        // 89.9999999999 degrees times 0.01745329252 is past pi / 2: the
        // cosine, and so the mission time, is negative.
        {"dive angle a hair below 90", {"--diveAngle", "89.9999999999", ROUTE}, GOOD_ROUTE,
         "2014-01-06 03:07:00", "", "SECONDS CANNOT BE WRITTEN"},
        {"heap exhausted while reading", {ROUTE}, many, "2014-01-06 03:07:00", "ulimit -v 50000;",
         "\n*** OUT OF MEMORY ***\n"},
    };
    for (const auto &row : rows) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's shadow memory cannot live in a 50 MB address space.
        if (!row.shellPrefix.empty())
            continue;
#endif
        LurovRun run;
        run.args = row.args;
        run.inputFiles = {{ROUTE, row.route}};
        run.fakeTime = row.fakeTime;
        run.shellPrefix = row.shellPrefix;
        const LurovResult r = runLurov(run);
        RowCheck c(r, row.what);
        c.status(1);
        c.that(r.out.find(row.message) != std::string::npos, "no message \"" + visible(row.message) + "\"");
        c.outLacks("Wrote");
        c.noFiles();
    }
}

} // namespace
