// lurov.cpp - the run driver: option parsing, the help text and the
// parameter listing, reading the waypoint file, and the fixed order of
// the planning stages and writers.
//
// Every failure prints its message on standard output and ends the
// process with status 1 (2 for --strict); lurovMain returns 0 only after
// the last file is written.  The program's main (main.cpp) calls
// lurovMain; the tests and the fuzz targets link this file as part of
// the library and run the program through it.
#include "lurov.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <getopt.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "geo/calcs.hpp"
#include "read/lineInput.hpp"
#include "sys/messages.hpp"
#include "read/lurov_user_if.hpp"
#include "write/outputFile.hpp"
#include "sys/report.hpp"
#include "write/routeExport.hpp"
#include "read/routeImport.hpp"
#include "read/routeForms.hpp"
#include "read/waypointFile.hpp"
#include "map/routeMap.hpp"
#include "data/coastline.hpp"
#include "plan/routeViews.hpp"
#include "checks/seaFloor.hpp"
#include "checks/shoreCheck.hpp"
#include "plan/coverage.hpp"
#include "plan/surveyArea.hpp"
#include "plan/missionRules.hpp"
#include "plan/noGoZones.hpp"
#include "plan/timeModel.hpp"
#include "write/writeMission.hpp"
#include "plan/wptList.hpp"

MissionParams missionParams; // the one parameter record, with its defaults

static const int QUOTE_MAX = 200; // longest piece of a bad line quoted back
static const int ARG_QUOTE_MAX = 80; // longest option argument quoted back in a refusal

// The listing's and the help text's dotted column: "gpsHits" and its
// dots fill LIST_COLUMN characters before the value.
static const int LIST_COLUMN = 34;
static const char DOTS[] = "..................................";

static FILE *waypointFilePtr = nullptr; // the waypoint file while it is read
static std::string waypointBytes;       // the whole waypoint file, until it is parsed
static char *userInput = nullptr;        // waypoint file name typed in interactive mode
static int option_index = 0;             // row of the long option just matched
static std::vector<const char *> avoidFiles; // every --avoid argument, in order

// getopt codes of the options that have no letter of their own, beyond
// every character code.
enum {
    OPT_MISSION_TIMER = 1000,
    OPT_ROUTE = 1100,
    OPT_AREA = 1200,
    OPT_LINE_SPACING,
    OPT_SWATH_METERS,
    OPT_OVERLAP,
    OPT_LINE_HEADING,
    OPT_RUN_IN,
    OPT_CROSS_SPACING,
    OPT_BATHYMETRY = 1300,
    OPT_SWATH_ANGLE,
    OPT_VERBOSE = 1400,
    OPT_BRIEF,
    OPT_CHECK,
    OPT_SVG,
    OPT_GEOJSON,
    OPT_GPX,
    OPT_REPORT = 1500,
    OPT_STRICT,
    OPT_AVOID = 1600,
    OPT_AVOID_METERS,
};

// Bounds of the options.
static const double INT_LO = -2147483648.0;      // a 32-bit parameter's range
static const double INT_HI = 2147483647.0;
static const double ROUTE_MAX = 1000000000.0;    // --route: a route number beyond any file
static const double AREA_METERS_MAX = 100000.0;  // --lineSpacing, --swathMeters, --crossSpacing
static const double RUN_IN_MAX = 10000.0;        // --runIn, meters
static const double OVERLAP_MAX = 99.0;          // --overlap, percent
static const double HEADING_MAX = 360.0;
static const double SWATH_ANGLE_MIN = 10.0;      // --swathAngle, degrees
static const double SWATH_ANGLE_MAX = 170.0;         // --lineHeading, degrees (h and h + 180 give the same lines)
#define ABOVE(x) std::nextafter(x, HUGE_VAL)     // the open bound "greater than x"
#define BELOW(x) std::nextafter(x, -HUGE_VAL)    // the open bound "less than x"

#define W(m) &MissionParams::m, nullptr, nullptr
#define R(m) nullptr, &MissionParams::m, nullptr
#define T(m) nullptr, nullptr, &MissionParams::m
#define NO_MEMBER nullptr, nullptr, nullptr

// Every option, in the order getopt_long searches them (its notice of an
// ambiguous prefix lists them in this order).  The help text shows them
// by helpRank.
const OptionSpec optionSpecs[] = {
    {"verbose", OPT_VERBOSE, OPT_SWITCH, W(verbose_flag), 1, 0, 0, RULE_FINITE, "", LIST_NONE,
     1, "--verbose.......sets verbose mode", HELP_TEXT_ONLY, ""},
    {"brief", OPT_BRIEF, OPT_SWITCH, W(verbose_flag), 0, 0, 0, RULE_FINITE, "", LIST_NONE, 0, "", HELP_HIDDEN, ""},
    {"gpsHits", 'a', OPT_WHOLE, W(gpsHits), 0, INT_LO, INT_HI, RULE_WHOLE, "", LIST_WHOLE,
     11, "--gpsHits ..........................( ", HELP_WHOLE, " )"},
    {"gulperMission", 'b', OPT_WHOLE, W(gulperMission), 0, INT_LO, INT_HI, RULE_WHOLE, "", LIST_WHOLE,
     12, "--gulperMission.....................( ", HELP_WHOLE, " = true)"},
    {"abortOnTimeout", 'c', OPT_WHOLE, W(abortOnTimeout), 0, INT_LO, INT_HI, RULE_WHOLE, "", LIST_WHOLE,
     13, "--abortOnTimeout....................( ", HELP_WHOLE, " = true )"},
    {"yoyoMission", 'd', OPT_WHOLE, W(yoyoMission), 0, INT_LO, INT_HI, RULE_WHOLE, "", LIST_WHOLE,
     14, "--yoyoMission.......................( ", HELP_WHOLE, " = true )"},
    {"yoyoMinAltitude", 'e', OPT_WHOLE, W(yoyoMinAltitude), 0, INT_LO, INT_HI, RULE_WHOLE, "", LIST_WHOLE,
     15, "--yoyoMinAltitude...................( ", HELP_WHOLE, " )"},
    {"missionYoyoMinDepth", 'f', OPT_WHOLE, W(missionYoyoMinDepth), 0, INT_LO, INT_HI, RULE_WHOLE, "", LIST_WHOLE,
     16, "--missionYoyoMinDepth...............( ", HELP_WHOLE, " )"},
    {"missionYoyoMaxDepth", 'g', OPT_WHOLE, W(missionYoyoMaxDepth), 0, INT_LO, INT_HI, RULE_WHOLE, "", LIST_WHOLE,
     17, "--missionYoyoMaxDepth ..............( ", HELP_WHOLE, " )"},
    {"missionYoyoMaxDepthShallow", 'h', OPT_WHOLE, W(missionYoyoMaxDepthShallow), 0, INT_LO, INT_HI, RULE_WHOLE, "",
     LIST_WHOLE, 18, "--missionYoyoMaxDepthShallow........( ", HELP_WHOLE, " )"},
    {"missionSpeed", 'i', OPT_REAL, R(missionSpeed), 0, ABOVE(0.0), HUGE_VAL, RULE_POSITIVE, "", LIST_REAL3,
     19, "--missionSpeed......................( ", HELP_G, " )"},
    {"missionSpeedSlow", 'j', OPT_REAL, R(missionSpeedSlow), 0, -HUGE_VAL, HUGE_VAL, RULE_FINITE, "", LIST_REAL3,
     20, "--missionSpeedSlow..................( ", HELP_REAL2, ")"},
    {"maxLegMeters", 'k', OPT_REAL, R(maxLegMeters), 0, ABOVE(0.0), HUGE_VAL, RULE_POSITIVE, "", LIST_REAL1,
     21, "--maxLegMeters......................( ", HELP_REAL1, " )"},
    {"minDepth", 'l', OPT_REAL, R(minDepth), 0, -HUGE_VAL, HUGE_VAL, RULE_FINITE, "", LIST_REAL1,
     22, "--minDepth..........................( ", HELP_REAL1, " )"},
    {"maxDepth", 'm', OPT_REAL, R(maxDepth), 0, -HUGE_VAL, HUGE_VAL, RULE_FINITE, "", LIST_REAL1,
     23, "--maxDepth..........................( ", HELP_REAL1, " )"},
    {"abortDepth", 'n', OPT_REAL, R(abortDepth), 0, -HUGE_VAL, HUGE_VAL, RULE_FINITE, "", LIST_REAL1,
     24, "--abortDepth........................( ", HELP_REAL1, " )"},
    {"abortAltitude", 'o', OPT_REAL, R(abortAltitude), 0, -HUGE_VAL, HUGE_VAL, RULE_FINITE, "", LIST_REAL1,
     25, "--abortAltitude.....................( ", HELP_REAL1, " )"},
    {"abortLockoutDepth", 'p', OPT_REAL, R(abortLockoutDepth), 0, -HUGE_VAL, HUGE_VAL, RULE_FINITE, "", LIST_REAL1,
     26, "--abortLockoutDepth.................( ", HELP_REAL1, " )"},
    {"diveAngle", 'q', OPT_REAL, R(diveAngle), 0, ABOVE(-90.0), BELOW(90.0), RULE_STRICTLY, "", LIST_REAL1,
     27, "--diveAngle double..................( ", HELP_REAL1, " )"},
    {"wayPointDepth", 'r', OPT_REAL, R(wayPointDepth), 0, -HUGE_VAL, HUGE_VAL, RULE_FINITE, "", LIST_REAL1,
     28, "--wayPointDepth.....................( ", HELP_REAL1, " )"},
    {"shoreMeters", 's', OPT_REAL, R(shoreMeters), 0, 0.0, SHORE_METERS_MAX, RULE_RANGE, "", LIST_NONE,
     30, "--shoreMeters.......................( ", HELP_G, " )"},
    {"coastline", 't', OPT_TEXT, T(coastlineFile), 0, 0, 0, RULE_FINITE, "", LIST_NONE,
     31, "--coastline.........................( ", HELP_PATH, " )"},
    {"missionTimer", OPT_MISSION_TIMER, OPT_WHOLE, W(missionTimer), 0, 1.0, INT_HI, RULE_SECONDS, "", LIST_IF_SET,
     29, "--missionTimer......................( 120% of mission time )", HELP_TEXT_ONLY, ""},
    {"bathymetry", OPT_BATHYMETRY, OPT_TEXT, T(bathymetryFile), 0, 0, 0, RULE_FINITE, "", LIST_NONE,
     39, "--bathymetry........................( none )", HELP_TEXT_ONLY, ""},
    {"swathAngle", OPT_SWATH_ANGLE, OPT_REAL, R(swathAngle), 0, SWATH_ANGLE_MIN, SWATH_ANGLE_MAX, RULE_RANGE,
     " degrees", LIST_NONE, 40, "--swathAngle degrees 10..170........( with --area and --bathymetry: spacing follows the depth )",
     HELP_TEXT_ONLY, ""},
    {"interactive", 'y', OPT_ACTION, NO_MEMBER, 0, 0, 0, RULE_FINITE, "", LIST_NONE,
     2, "--interactive...sets interactive mode", HELP_TEXT_ONLY, ""},
    {"check", OPT_CHECK, OPT_SWITCH, W(check_flag), 1, 0, 0, RULE_FINITE, "", LIST_NONE,
     3, "--check.........sets check mode: plan and report, write no file", HELP_TEXT_ONLY, ""},
    {"svg", OPT_SVG, OPT_SWITCH, W(svg_flag), 1, 0, 0, RULE_FINITE, "", LIST_NONE,
     4, "--svg...........sets map mode: also write a map of the route", HELP_TEXT_ONLY, ""},
    {"geojson", OPT_GEOJSON, OPT_SWITCH, W(geojson_flag), 1, 0, 0, RULE_FINITE, "", LIST_NONE,
     5, "--geojson.......sets GeoJSON mode: also write the route as GeoJSON", HELP_TEXT_ONLY, ""},
    {"gpx", OPT_GPX, OPT_SWITCH, W(gpx_flag), 1, 0, 0, RULE_FINITE, "", LIST_NONE,
     6, "--gpx...........sets GPX mode: also write the route as GPX", HELP_TEXT_ONLY, ""},
    {"strict", OPT_STRICT, OPT_SWITCH, W(strict_flag), 1, 0, 0, RULE_FINITE, "", LIST_NONE,
     7, "--strict........sets strict mode: a plan with warnings writes no file, status 2", HELP_TEXT_ONLY, ""},
    {"report", OPT_REPORT, OPT_TEXT, T(reportFile), 0, 0, 0, RULE_FINITE, "", LIST_NONE,
     8, "--report FILE...writes a JSON report of the run (- : standard output)", HELP_TEXT_ONLY, ""},
    {"route", OPT_ROUTE, OPT_WHOLE, W(routeNumber), 0, 1.0, ROUTE_MAX, RULE_FROM, "", LIST_NONE,
     9, "--route N.......plans route N of a file that holds several", HELP_TEXT_ONLY, ""},
    {"area", OPT_AREA, OPT_SWITCH, W(area_flag), 1, 0, 0, RULE_FINITE, "", LIST_NONE,
     32, "--area..............................( the file holds the outline of a survey area )", HELP_TEXT_ONLY, ""},
    {"lineSpacing", OPT_LINE_SPACING, OPT_REAL, R(lineSpacing), 0, 1.0, AREA_METERS_MAX, RULE_RANGE, " meters",
     LIST_NONE, 33, "--lineSpacing meters................( with --area: this, --swathMeters or --swathAngle )",
     HELP_TEXT_ONLY, ""},
    {"swathMeters", OPT_SWATH_METERS, OPT_REAL, R(swathMeters), 0, 1.0, AREA_METERS_MAX, RULE_RANGE, " meters",
     LIST_NONE, 34, "--swathMeters meters................( spacing = swath x (1 - overlap/100) )", HELP_TEXT_ONLY, ""},
    {"overlap", OPT_OVERLAP, OPT_REAL, R(overlap), 0, 0.0, OVERLAP_MAX, RULE_RANGE, " percent", LIST_NONE,
     35, "--overlap percent...................( ", HELP_G, " )"},
    {"lineHeading", OPT_LINE_HEADING, OPT_REAL, R(lineHeading), 0, 0.0, HEADING_MAX, RULE_RANGE, " degrees",
     LIST_NONE, 36, "--lineHeading degrees 0..360........( automatic )", HELP_TEXT_ONLY, ""},
    {"runIn", OPT_RUN_IN, OPT_REAL, R(runIn), 0, 0.0, RUN_IN_MAX, RULE_RANGE, " meters", LIST_NONE,
     37, "--runIn meters......................( ", HELP_G, " )"},
    {"crossSpacing", OPT_CROSS_SPACING, OPT_REAL, R(crossSpacing), 0, 1.0, AREA_METERS_MAX, RULE_RANGE, " meters",
     LIST_NONE, 38, "--crossSpacing meters...............( no cross lines )", HELP_TEXT_ONLY, ""},
    {"avoid", OPT_AVOID, OPT_FILES, NO_MEMBER, 0, 0, 0, RULE_FINITE, "", LIST_NONE,
     41, "--avoid FILE........................( no-go zones, up to 100 files; legs go round them )", HELP_TEXT_ONLY,
     ""},
    {"avoidMeters", OPT_AVOID_METERS, OPT_REAL, R(avoidMeters), 0, 0.0, NOGO_METERS_MAX, RULE_RANGE, " meters",
     LIST_NONE, 42, "--avoidMeters meters................( ", HELP_G, ": keep this far from every no-go zone )"},
    {"help", 'z', OPT_ACTION, NO_MEMBER, 0, 0, 0, RULE_FINITE, "", LIST_NONE, 0, "", HELP_HIDDEN, ""},
    {"usage", 'z', OPT_ACTION, NO_MEMBER, 0, 0, 0, RULE_FINITE, "", LIST_NONE, 0, "", HELP_HIDDEN, ""},
};
const int optionSpecCount = static_cast<int>(sizeof optionSpecs / sizeof optionSpecs[0]);

#undef W
#undef R
#undef T
#undef NO_MEMBER

// The help text's header above the parameters: its rank sits between
// --route and --gpsHits.
static const int HELP_DEFAULTS_RANK = 10;

// The arguments of the number and text options as given, by row of
// optionSpecs (null: not given; the last occurrence counts).  They are
// checked and stored after parsing.
static const char *optionArg[sizeof optionSpecs / sizeof optionSpecs[0]] = {};

const OptionSpec *optionSpecNamed(const char *name)
{
    for (const OptionSpec &o : optionSpecs)
        if (strcmp(o.name, name) == 0)
            return &o;
    return nullptr;
}

static void expandClassicPrefixes(int argc, char **argv);
static const char *classicOptionFor(const char *name, size_t len);
static const struct option *optionNamed(const char *name, size_t len);
static void buildLongOptions(void);
static int parseOptions(int argc, char **argv);
static void takeOptionValues(void);
static void guardStandardStreams(void);
static void openInteractive(void);
static void openNamedFile(int argc, char **argv, const char **name);
static int slurpWaypointFile(FILE *fp);
static WaypointRead readWaypoints(const char *name);
static void planOrStop(void);
static void checkAreaParams(void);
static void checkAvoidParams(void);
static void readAvoidFiles(void);
static void planDetoursOrStop(void);
static void planArea(const char *name, const WaypointRead &file);
static void openSwathGrid(const AreaRing &outer);
static std::string gridReadError; // the first read error of the swath model's grid (gridDepth)
static AreaRing areaRing(const std::vector<RoutePoint> &points);
static void checkStdout(void);
[[noreturn]] static void outOfMemory(void);

// Prints the default of one option in the help text, from MissionParams{}.
static void printHelpDefault(const OptionSpec &o)
{
    static const MissionParams defaults;
    switch (o.help) {
    case HELP_WHOLE: printf("%d", defaults.*o.whole); break;
    case HELP_REAL1: printf("%.1f", defaults.*o.real); break;
    case HELP_REAL2: printf("%.2f", defaults.*o.real); break;
    case HELP_G: printf("%g", defaults.*o.real); break;
    case HELP_PATH: printf("%s", COAST_DEFAULT_PATH); break;
    case HELP_TEXT_ONLY:
    case HELP_HIDDEN: break;
    }
}

void help(void)
{
    puts("\nlurov Command Line Parameters:\n");
    for (int rank = 1; rank <= optionSpecCount; rank++) {
        if (rank == HELP_DEFAULTS_RANK)
            puts("                                    ( Default: )");
        for (const OptionSpec &o : optionSpecs) {
            if (o.helpRank != rank || o.help == HELP_HIDDEN)
                continue;
            fputs(o.helpLead, stdout);
            printHelpDefault(o);
            printf("%s\n", o.helpTail);
        }
    }
    puts("\nWaypoint filename must follow arguments:");
    puts("Latitude Longitude, Decimal Degrees format");
    puts("eg: ");
    puts("36.8167 -121.8171");
    puts("36.8215 -121.7986\n");
}

void show_params(void)
{
    const MissionParams &mp = missionParams;
    puts("\n\n Parameters Set:  ");
    for (const OptionSpec &o : optionSpecs) {
        const int dots = LIST_COLUMN - static_cast<int>(strlen(o.name));
        switch (o.list) {
        case LIST_WHOLE: printf("%s%.*s%d\n", o.name, dots, DOTS, mp.*o.whole); break;
        case LIST_REAL3: printf("%s%.*s%.3f\n", o.name, dots, DOTS, mp.*o.real); break;
        case LIST_REAL1: printf("%s%.*s%.1f\n", o.name, dots, DOTS, mp.*o.real); break;
        case LIST_IF_SET:
            if (mp.*o.whole != 0)
                printf("%s%.*s%d\n", o.name, dots, DOTS, mp.*o.whole);
            break;
        case LIST_NONE: break;
        }
    }
}

void resetRunState(void)
{
    missionParams = MissionParams();
    resetList();
    resetDialogue();
    resetWriters();
    resetOutputFile();
    coastReset();
    seaFloorReset();
    mapReset();
    coverageReset();
    if (waypointFilePtr != nullptr)
        fclose(waypointFilePtr);
    waypointFilePtr = nullptr;
    waypointBytes.clear();
    surveyAreaReset();
    noGoReset();
    avoidFiles.clear();
    for (const char *&text : optionArg)
        text = nullptr;
    free(userInput);
    userInput = nullptr;
    option_index = 0;
    messagesReset();
    reportReset();
}

// The parameters as used, for the report: every option with a value,
// under its name; missionTimer only when given.
static nlohmann::ordered_json reportParameters(void)
{
    const MissionParams &mp = missionParams;
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    for (const OptionSpec &o : optionSpecs) {
        if (o.kind == OPT_WHOLE) {
            if (o.list == LIST_IF_SET && mp.*o.whole == 0)
                continue;
            p[o.name] = mp.*o.whole;
        } else if (o.kind == OPT_REAL) {
            if (o.real == &MissionParams::avoidMeters && avoidFiles.empty())
                continue; // no-go zones are reported only when asked for
            p[o.name] = mp.*o.real;
        } else if (o.kind == OPT_FILES) {
            if (!avoidFiles.empty())
                p[o.name] = avoidFiles;
        } else if (o.kind == OPT_TEXT && o.text != &MissionParams::reportFile) {
            if (mp.*o.text != nullptr)
                p[o.name] = mp.*o.text;
            else
                p[o.name] = nullptr;
        }
    }
    if (mp.coastlineFile == nullptr)
        p["coastline"] = COAST_DEFAULT_PATH;
    return p;
}

// The planned route for the report: every node in full precision, and
// the totals.
static nlohmann::ordered_json reportRoute(const std::string &kinds)
{
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    size_t i = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr, i++) {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        o["number"] = n->wptNumber;
        o["kind"] = kindName(i < kinds.size() ? kinds[i] : KIND_WAYPOINT);
        o["lat"] = n->Lat;
        o["lon"] = n->Lon;
        o["legMeters"] = n->legMeters;
        o["bearing"] = n->heading;
        o["legSecs"] = n->legSecs;
        nodes.push_back(o);
    }
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    r["nodes"] = nodes;
    r["surveyLineMeters"] = missionParams.surveyLineMeters;
    r["missionSecs"] = missionParams.missionTime;
    r["timerSecs"] = missionTimerSecs(missionParams.missionTime);
    return r;
}

// The shoreline check's summary for the report.
static nlohmann::ordered_json reportShore(const ShoreSummary &s)
{
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["path"] = s.path;
    o["checked"] = s.checked == 1;
    o["reason"] = s.checked == 1 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(s.reason);
    o["shoreMeters"] = s.shoreMeters;
    o["nodesOnLand"] = s.checked == 1 ? s.nodesOnLand : 0;
    o["legsCrossing"] = s.checked == 1 ? s.legsCrossing : 0;
    o["nodesNear"] = s.checked == 1 ? s.nodesNear : 0;
    o["legsNear"] = s.checked == 1 ? s.legsNear : 0;
    return o;
}

// The sea-floor check's summary for the report.
static nlohmann::ordered_json reportSeaFloor(const SeaFloorSummary &s)
{
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["path"] = s.path;
    o["checked"] = s.checked == 1;
    o["reason"] = s.checked == 1 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(s.reason);
    if (s.checked == 1) {
        o["shallowestMeters"] = s.shallowest;
        o["shallowestLat"] = s.shallowLat;
        o["shallowestLon"] = s.shallowLon;
        o["legsTooShallow"] = s.legsTooShallow;
        o["legsBandCut"] = s.legsBandCut;
        o["nodesNoData"] = s.nodesNoData;
        o["legsNoData"] = s.legsNoData;
    }
    return o;
}

// The survey area's figures (--area), as its --check summary prints them.
static nlohmann::ordered_json reportArea(void)
{
    const SurveyAreaFigures f = surveyAreaFigures();
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["squareMeters"] = f.squareMeters;
    o["vertices"] = f.vertices;
    o["holes"] = f.holes;
    o["heading"] = f.heading;
    o["headingHow"] = f.headingHow;
    o["spacing"] = f.spacing;
    o["lines"] = f.lines;
    o["segments"] = f.segments;
    o["dropped"] = f.dropped;
    if (f.crossLines > 0) {
        nlohmann::ordered_json c = nlohmann::ordered_json::object();
        c["lines"] = f.crossLines;
        c["spacing"] = f.crossSpacing;
        c["heading"] = f.crossHeading;
        c["segments"] = f.crossSegments;
        c["dropped"] = f.crossDropped;
        o["crossLines"] = c;
    } else {
        o["crossLines"] = nullptr;
    }
    o["coveredShare"] = f.coveredShare;
    o["surveyLineMeters"] = f.lineMeters;
    o["transitMeters"] = f.transitMeters;
    return o;
}

// The swaths' coverage of the survey area (--swathAngle), as its --check
// line prints it.
static nlohmann::ordered_json reportCoverage(void)
{
    const CoverageFigures &c = coverageFigures();
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["swathAngle"] = c.angle;
    o["overlap"] = c.overlap;
    o["followsDepth"] = missionParams.lineSpacing == 0.0;
    o["coveredShare"] = c.share;
    o["seaSquareMeters"] = c.seaSquareMeters;
    o["spacingMin"] = c.spacingLo;
    o["spacingMax"] = c.spacingHi;
    o["lines"] = c.lines;
    if (c.gap) {
        nlohmann::ordered_json g = nlohmann::ordered_json::object();
        g["squareMeters"] = c.gapSquareMeters;
        g["lat"] = c.gapLat;
        g["lon"] = c.gapLon;
        o["largestGap"] = g;
    } else {
        o["largestGap"] = nullptr;
    }
    return o;
}

// The no-go zones' figures (--avoid), as their --check line prints them.
static nlohmann::ordered_json reportZones(void)
{
    const NoGoFigures f = noGoFigures(static_cast<int>(avoidFiles.size()));
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["zones"] = f.zones;
    o["files"] = f.files;
    o["margin"] = f.margin;
    o["legsDetoured"] = f.legsDetoured;
    o["extraMeters"] = f.extraMeters;
    return o;
}

// --report: starts the report right after option parsing, so that every
// later stop writes it.  A path that cannot be written stops the run
// before anything else.
static void startReport(void)
{
    const char *path = nullptr;
    for (int i = 0; i < optionSpecCount; i++)
        if (optionSpecs[i].text == &MissionParams::reportFile)
            path = optionArg[i];
    if (path == nullptr)
        return;
    std::string why;
    if (reportBegin(path, &why) != 0)
        fail("CANNOT_WRITE_REPORT", "\n*** CANNOT WRITE REPORT FILE %s: %s ***\n", printable(path).c_str(),
             why.c_str());
}

// Writes the report of a run that got to its end; a report that cannot
// be written stops the run.
static void finishReport(void)
{
    std::string why;
    if (reportFinish(&why) != 0)
        fail("CANNOT_WRITE_REPORT", "\n*** CANNOT WRITE REPORT FILE %s: %s ***\n",
             printable(missionParams.reportFile).c_str(), why.c_str());
}

// --strict: a plan with warnings is refused with status 2 once all its
// warnings are printed; no plan file is written, the report is.
static void strictStop(void)
{
    if (missionParams.strict_flag != 1 || warnings().empty())
        return;
    printf("*** STRICT: %zu warnings: no file written ***\n", warnings().size());
    finishReport();
    checkStdout();
    exit(2);
}

int lurovMain(int argc, char **argv)
{
    guardStandardStreams();
    // A reader that goes away must not kill the run half way through
    // its files: a failed console write is noticed at the end instead.
    signal(SIGPIPE, SIG_IGN);
    std::set_new_handler(outOfMemory);

    const int helps = parseOptions(argc, argv);
    startReport();
    for (int i = 0; i < helps; i++)
        help();
    takeOptionValues();
    if (missionParams.verbose_flag != 0)
        show_params();
    checkAreaParams();
    checkAvoidParams();
    reportSetParameters(reportParameters());

    const char *name = nullptr;
    if (missionParams.interactive_flag == 1) {
        openInteractive();
        name = userInput;
        reportSetParameters(reportParameters()); // as the dialogue left them
    } else {
        openNamedFile(argc, argv, &name);
    }
    {
        // The list is filled once: from the file's points, or from the
        // survey laid out over them.
        const WaypointRead file = readWaypoints(name);
        if (file.points.empty())
            fail("EMPTY_ROUTE", "list is empty\n");
        readAvoidFiles();
        if (missionParams.area_flag == 1) {
            planArea(name, file);
        } else {
            for (const RoutePoint &p : file.points)
                insertLatLonEnd(p.lat, p.lon);
        }
    }
    planDetoursOrStop();

    planOrStop();
    const std::string kinds = nodeKinds();
    if (reportWanted())
        reportSetRoute(reportRoute(kinds)); // a node costs the report about a kilobyte: only when asked
    TimeModel model;
    buildTimeModel(&model); // planning has refused every route it cannot model
    const char *const coastPath = missionParams.coastlineFile != nullptr ? missionParams.coastlineFile : COAST_DEFAULT_PATH;
    const int check = missionParams.check_flag == 1;
    ShoreSummary shore;
    SeaFloorSummary seaFloor;
    if (check)
        printCheckReport(kinds, &model);
    printWarnings();
    noGoWarnDetours();
    printTimeWarnings(&model);
    const int shoreUnusable = shoreCheckRoute(coastPath, missionParams.shoreMeters, kinds, &shore) != 0;
    reportSetCheck("shore", reportShore(shore));
    // A check that could not be done is a warning in either mode (so that
    // --strict stops on it), said once: in place of --check's summary.
    if (shoreUnusable)
        shoreCheckPrintUnusable(&shore);
    else if (check)
        shoreCheckPrintSummary(&shore);
    if (missionParams.area_flag == 1)
        reportSetCheck("area", reportArea());
    if (coverageFigures().measured)
        reportSetCheck("coverage", reportCoverage());
    if (check && missionParams.area_flag == 1) {
        surveyAreaPrintSummary();
        coveragePrintLine();
    }
    if (!avoidFiles.empty())
        reportSetCheck("zones", reportZones());
    if (check && !avoidFiles.empty())
        noGoPrintSummary(static_cast<int>(avoidFiles.size()));
    if (missionParams.bathymetryFile != nullptr) {
        const int gridUnusable = seaFloorCheckRoute(missionParams.bathymetryFile, kinds, &seaFloor) != 0;
        reportSetCheck("seaFloor", reportSeaFloor(seaFloor));
        if (gridUnusable)
            seaFloorPrintUnusable(&seaFloor);
        else if (check)
            seaFloorPrintSummary(&seaFloor);
    }
    if (check) {
        printf("Check only: no file written\n");
        strictStop();
        finishReport();
        checkStdout();
        return 0;
    }
    strictStop();
    // One clock reading names all the files (a clock that cannot name
    // them stops the run here), and they are put in place together once
    // every one is complete.
    outBeginSet();
    writeMission();
    writeWaypoints();
    writeSurLine();
    write_csvFwd();
    for (const int leg : seaFloor.shallowLegs)
        mapMarkShallowLeg(leg);
    for (const Footprint &f : coverageFootprints())
        mapAddFootprint(f.lat, f.lon);
    if (missionParams.svg_flag == 1)
        writeSvgMap(name, kinds.c_str(), shore.checked ? shore.path.c_str() : nullptr,
                    missionParams.area_flag == 1 ? &surveyAreaRings() : nullptr,
                    seaFloor.checked ? seaFloor.path.c_str() : nullptr);
    if (missionParams.geojson_flag == 1)
        writeGeoJson(kinds.c_str());
    if (missionParams.gpx_flag == 1)
        writeGpx(name, kinds.c_str());
    outCommitSet();
    for (const std::string &file : outSetNames())
        reportAddFile(file);
    finishReport();

    checkStdout();
    return 0;
}

// The long options of the first release.  A shortened long option that
// named one of them then still names it, whatever options were added
// since: "--gp 8" stays "--gpsHits 8" beside "--gpx".
static const char *const CLASSIC_OPTIONS[] = {
    "verbose", "brief", "gpsHits", "gulperMission", "abortOnTimeout", "yoyoMission",
    "yoyoMinAltitude", "missionYoyoMinDepth", "missionYoyoMaxDepth", "missionYoyoMaxDepthShallow",
    "missionSpeed", "missionSpeedSlow", "maxLegMeters", "minDepth", "maxDepth", "abortDepth",
    "abortAltitude", "abortLockoutDepth", "diveAngle", "wayPointDepth", "interactive", "help",
    "usage",
};

static std::vector<std::string> expandedArgs; // the rewritten arguments argv points into

// Rewrites, in place, every long option of argv that is not the full name
// of an option but a prefix of exactly one classic option into that
// option's full name ("--gp=8" becomes "--gpsHits=8").  Any other
// prefix is left for getopt_long to resolve or refuse as it always does.
// Option arguments given as the next argument, and everything after
// "--", are left alone.
static void expandClassicPrefixes(int argc, char **argv)
{
    expandedArgs.reserve(static_cast<size_t>(argc));
    for (int i = 1; i < argc; i++) {
        const char *const arg = argv[i];
        if (strcmp(arg, "--") == 0)
            return;
        if (arg[0] == '-' && arg[1] != '-' && arg[1] != '\0') {
            // -a12 holds its argument, -a takes the next one.
            if (strchr("abcdf", arg[1]) != nullptr && arg[2] == '\0')
                i++;
            continue;
        }
        if (arg[0] != '-' || arg[1] != '-')
            continue;
        const char *const name = arg + 2;
        const char *const eq = strchr(name, '=');
        const size_t len = eq != nullptr ? static_cast<size_t>(eq - name) : strlen(name);
        const struct option *full = optionNamed(name, len);
        if (full == nullptr) {
            const char *const classic = classicOptionFor(name, len);
            if (classic == nullptr)
                continue;
            expandedArgs.push_back(std::string("--") + classic + (eq != nullptr ? eq : ""));
            argv[i] = &expandedArgs.back()[0];
            full = optionNamed(classic, strlen(classic));
        }
        if (full != nullptr && full->has_arg == required_argument && eq == nullptr)
            i++; // its argument is the next one
    }
}

// The classic option of which name (len bytes) is a prefix, when it is a
// prefix of exactly one; null otherwise.
static const char *classicOptionFor(const char *name, size_t len)
{
    const char *found = nullptr;
    if (len == 0)
        return nullptr;
    for (const char *const c : CLASSIC_OPTIONS) {
        if (strncmp(c, name, len) == 0) {
            if (found != nullptr)
                return nullptr;
            found = c;
        }
    }
    return found;
}

static std::vector<struct option> long_options; // getopt_long's table, made from optionSpecs

// Fills long_options from optionSpecs, ending with the row of zeros.
static void buildLongOptions(void)
{
    long_options.clear();
    for (const OptionSpec &o : optionSpecs) {
        const bool takesArg = o.kind == OPT_WHOLE || o.kind == OPT_REAL || o.kind == OPT_TEXT || o.kind == OPT_FILES;
        long_options.push_back({o.name, takesArg ? required_argument : no_argument, nullptr, o.code});
    }
    long_options.push_back({nullptr, 0, nullptr, 0});
}

// The row of long_options whose name is exactly name (len bytes), or null.
static const struct option *optionNamed(const char *name, size_t len)
{
    for (const struct option *o = long_options.data(); o->name != nullptr; o++)
        if (strncmp(o->name, name, len) == 0 && o->name[len] == '\0')
            return o;
    return nullptr;
}

// Parses the options: switches take effect at once, number and text
// arguments are kept as given for takeOptionValues.  --help, --usage, an
// unknown option and a missing argument each ask for the help text, and
// parsing goes on; returns how many times it was asked for (the driver
// prints it once the report, which may take standard output, is set up).  Parsing stops at --interactive: nothing after it on the
// command line is used.
static int parseOptions(int argc, char **argv)
{
    MissionParams &mp = missionParams;
    int helps = 0;
    buildLongOptions();
    expandClassicPrefixes(argc, argv);
    while (mp.interactive_flag == 0) {
        option_index = 0;
        const int c = getopt_long(argc, argv, "a:b:c:d:f:", long_options.data(), &option_index);
        if (c == -1)
            break;
        int row = -1;
        for (int i = 0; i < optionSpecCount && row < 0; i++)
            if (optionSpecs[i].code == c)
                row = i;
        if (row < 0 || c == 'z') { // unknown option, missing argument, --help, --usage
            helps++;
            continue;
        }
        const OptionSpec &o = optionSpecs[row];
        if (o.kind == OPT_SWITCH)
            mp.*o.whole = o.switchValue;
        else if (o.kind == OPT_ACTION)
            mp.interactive_flag = 1; // the one action besides help
        else if (o.kind == OPT_FILES)
            avoidFiles.push_back(optarg);
        else
            optionArg[row] = optarg;
    }
    return helps;
}

// The refusal of an option's argument: what the value must be, from the
// option's rule and bounds.
[[noreturn]] static void refuseOptionArg(const OptionSpec &o, const char *text)
{
    const std::string shown = printable(std::string(text).substr(0, ARG_QUOTE_MAX)) +
                              (strlen(text) > static_cast<size_t>(ARG_QUOTE_MAX) ? "..." : "");
    const char *const t = shown.c_str();
    switch (o.rule) {
    case RULE_WHOLE:
        fail("INVALID_PARAMETER", "\n*** INVALID PARAMETER %s %s: it must be a whole number from %.0f to %.0f ***\n",
             o.name, t, o.lo, o.hi);
    case RULE_SECONDS:
        fail("INVALID_PARAMETER",
             "\n*** INVALID PARAMETER %s %s: it must be a whole number of seconds from %.0f to %.0f ***\n", o.name, t,
             o.lo, o.hi);
    case RULE_FROM:
        fail("INVALID_PARAMETER", "\n*** INVALID PARAMETER %s %s: it must be a whole number from %.0f ***\n", o.name,
             t, o.lo);
    case RULE_FINITE:
        fail("INVALID_PARAMETER", "\n*** INVALID PARAMETER %s %s: it must be a finite number ***\n", o.name, t);
    case RULE_POSITIVE:
        fail("INVALID_PARAMETER", "\n*** INVALID PARAMETER %s %s: it must be a finite number greater than 0 ***\n",
             o.name, t);
    case RULE_STRICTLY:
        fail("INVALID_PARAMETER", "\n*** INVALID PARAMETER %s %s: it must lie strictly between %g and %g ***\n",
             o.name, t, BELOW(o.lo), ABOVE(o.hi));
    case RULE_RANGE:
        fail("INVALID_PARAMETER", "\n*** INVALID PARAMETER %s %s: it must be a number from %g to %g%s ***\n", o.name,
             t, o.lo, o.hi, o.unit);
    }
    fail("INVALID_PARAMETER", "\n*** INVALID PARAMETER %s %s ***\n", o.name, t);
}

// Checks every number argument given against its option's grammar and
// bounds and stores it, in the order of optionSpecs; the first bad one
// stops the run.  File names are stored as given.
static void takeOptionValues(void)
{
    MissionParams &mp = missionParams;
    for (int i = 0; i < optionSpecCount; i++) {
        const OptionSpec &o = optionSpecs[i];
        const char *const text = optionArg[i];
        if (text == nullptr)
            continue;
        if (o.kind == OPT_TEXT) {
            mp.*o.text = text;
        } else if (o.kind == OPT_WHOLE) {
            long long v = 0;
            if (parseWhole(text, static_cast<long long>(o.lo), static_cast<long long>(o.hi), &v) != 0)
                refuseOptionArg(o, text);
            mp.*o.whole = static_cast<int>(v);
        } else if (o.kind == OPT_REAL) {
            double v = 0.0;
            if (parseReal(text, o.lo, o.hi, &v) != 0)
                refuseOptionArg(o, text);
            mp.*o.real = v;
        }
    }
}

// True when the option named was given an argument on the command line.
static bool given(const char *name)
{
    for (int i = 0; i < optionSpecCount; i++)
        if (strcmp(optionSpecs[i].name, name) == 0)
            return optionArg[i] != nullptr;
    return false;
}

// Checks how the survey-area options go together: each only with
// --area; --swathAngle only with --bathymetry; with --area,
// --lineSpacing or --swathMeters (not both), or neither with
// --swathAngle (the spacing then follows the depth); --overlap only with
// --swathMeters or --swathAngle.  Then sets the line spacing from the
// swath where that was given; a spacing below the smallest --lineSpacing
// is refused as that option would be.  Anything else stops the run.
static void checkAreaParams(void)
{
    static const char *const AREA_ONLY[] = {"lineSpacing", "swathMeters",  "overlap",   "lineHeading",
                                            "runIn",       "crossSpacing", "swathAngle"};
    MissionParams &mp = missionParams;
    for (const char *name : AREA_ONLY)
        if (mp.area_flag != 1 && given(name))
            fail("OPTION_NEEDS_AREA", "\n*** OPTION --%s APPLIES ONLY WITH --area ***\n", name);
    if (mp.area_flag != 1)
        return;
    if (given("swathAngle") && mp.bathymetryFile == nullptr)
        fail("INVALID_PARAMETER", "\n*** INVALID PARAMETER swathAngle %g: it needs the sea-floor grid of --bathymetry "
             "***\n", mp.swathAngle);
    const bool byDepth = given("swathAngle") && !given("lineSpacing") && !given("swathMeters");
    if (given("lineSpacing") == given("swathMeters") && !byDepth)
        fail("AREA_NEEDS_SPACING", "\n*** --area NEEDS EITHER --lineSpacing OR --swathMeters (WITH --overlap), NOT %s ***\n",
             given("lineSpacing") ? "BOTH" : "NEITHER");
    if (given("overlap") && !given("swathMeters") && !given("swathAngle"))
        fail("OPTION_NEEDS_SWATH", "\n*** OPTION --overlap APPLIES ONLY WITH --swathMeters OR --swathAngle ***\n");
    if (!given("swathMeters"))
        return;
    mp.lineSpacing = mp.swathMeters * (1.0 - mp.overlap / 100.0);
    const OptionSpec &spacing = *optionSpecNamed("lineSpacing");
    if (!(mp.lineSpacing >= spacing.lo))
        fail("INVALID_PARAMETER", "\n*** INVALID PARAMETER lineSpacing %g: --swathMeters %g with --overlap %g gives "
             "it, and it must be a number from %g to %g%s ***\n", mp.lineSpacing, mp.swathMeters, mp.overlap,
             spacing.lo, spacing.hi, spacing.unit);
}

// Checks how the no-go options go together: --avoid at most
// NOGO_MAX_FILES times, --avoidMeters only with --avoid.  Sets the
// margin.
static void checkAvoidParams(void)
{
    if (avoidFiles.size() > static_cast<size_t>(NOGO_MAX_FILES))
        fail("INVALID_PARAMETER", "\n*** INVALID PARAMETER avoid: it may be given at most %d times, not %zu ***\n",
             NOGO_MAX_FILES, avoidFiles.size());
    if (avoidFiles.empty() && given("avoidMeters"))
        fail("OPTION_NEEDS_AVOID", "\n*** OPTION --avoidMeters APPLIES ONLY WITH --avoid ***\n");
    noGoSetMargin(missionParams.avoidMeters);
}

// Reads every --avoid file into the zones; a bad one stops the run.
static void readAvoidFiles(void)
{
    for (const char *file : avoidFiles) {
        std::string why;
        if (noGoReadFile(file, &why) != 0)
            fail("BAD_NO_GO_FILE", "\n*** BAD NO-GO ZONE FILE %s: %s ***\n", shownName(file, 0).c_str(),
                 why.c_str());
    }
}

// No-go zones: detours before any leg is split; a waypoint in a zone or
// a leg with no way round stops the run.
static void planDetoursOrStop(void)
{
    if (avoidFiles.empty())
        return;
    NoGoStop stop;
    if (noGoPlanDetours(missionParams.maxLegMeters, &stop) != 0)
        fail(stop.code.c_str(), "%s", stop.message.c_str());
}

// Makes sure descriptors 0 to 2 are open, so that no output file can
// take the place of a closed standard stream.  A closed standard output
// ends the run at once: nothing could report on it.
static void guardStandardStreams(void)
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            exit(1);
        if (fd == 1) {
            fprintf(stderr, "lurov: standard output is closed: nothing written\n");
            exit(1);
        }
    }
}

// The interactive opening: asks for the waypoint file name, reads the
// file and echoes it byte for byte, and runs the dialogue.
static void openInteractive(void)
{
    puts("\n\nWelcome to Waypoints to ZOV_UZA mission utility.");
    puts("Waypoint lat/lon's must be in decimal degree format.");
    puts("eg: 36.8167 -121.8170");
    puts("What's the name of the waypoint file ? ");
    printf(" > ");
    fflush(stdout);

    size_t cap = 0;
    size_t len = 0;
    if (readLine(stdin, &userInput, &cap, &len) != 0) {
        fail("END_OF_INPUT", "\n*** END OF INPUT: NO WAYPOINT FILE NAME GIVEN, NOTHING WRITTEN ***\n");
    }

    waypointFilePtr = fopen(userInput, "r");
    if (waypointFilePtr == nullptr)
        fail("CANNOT_OPEN_FILE", "cannot open file %s ", userInput);
    printf("\n\nWaypoint filename: \n %s \n", userInput);
    puts("\n\nWaypoint List:\n");
    if (slurpWaypointFile(waypointFilePtr) != 0)
        fail("CANNOT_OPEN_FILE", "cannot open file %s ", userInput);
    fwrite(waypointBytes.data(), 1, waypointBytes.size(), stdout);

    queryMissionParameters();
    missionParams.yoyoMission = queryYoyo();
    if (missionParams.yoyoMission == 1)
        queryYoYoParameters();
    else
        missionParams.wayPointDepth = get_wayPointDepth();
    missionParams.gulperMission = queryGulper();
}

// Opens and reads the waypoint file named by the first argument that is
// not an option; further such arguments are ignored.  A file that cannot
// be opened or read (a directory, a read error) stops the run.
static void openNamedFile(int argc, char **argv, const char **name)
{
    if (optind >= argc) {
        noteFailure("FILENAME_MISSING", "\n\n*** WAYPOINTS FILENAME IS MISSING ***\n");
        help();
        failExit();
    }
    *name = argv[optind];
    waypointFilePtr = fopen(*name, "r");
    if (waypointFilePtr == nullptr || slurpWaypointFile(waypointFilePtr) != 0) {
        noteFailure("CANNOT_OPEN_FILE", "***CANNOT OPEN FILE %s ", shownName(*name, 0).c_str());
        help();
        failExit();
    }
    // A slip such as "--gpx old.gpx new.txt" must not go unseen.
    if (optind + 1 < argc) {
        std::string ignored;
        char **const extra = argv + optind + 1;
        appendList(&ignored, static_cast<size_t>(argc - optind - 1),
                   [extra](size_t i) { return shownName(extra[i], static_cast<size_t>(QUOTE_MAX)); }, " ");
        warn(warnFacts("EXTRA_ARGUMENTS"), "only the first file named is read, %s; ignored:%s\n",
             shownName(*name, 0).c_str(), ignored.c_str());
    }
}

// Reads the whole waypoint file into waypointBytes and closes it.
// Returns 0, or 1 on a read error.
static int slurpWaypointFile(FILE *fp)
{
    struct stat st;
    if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        waypointBytes.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        waypointBytes.append(buf, n);
    const int failed = ferror(fp);
    fclose(fp);
    waypointFilePtr = nullptr;
    return failed ? 1 : 0;
}

// Reads the waypoint file held in waypointBytes (readWaypointFile) and
// frees it: prints the warnings, stops the run on a file that is not
// waypoints, then, with --check or --verbose, prints one line saying how
// many waypoints were read and as what.  Every message shows name as
// shownName does.  Returns what was read; the caller fills the list.
static WaypointRead readWaypoints(const char *fileName)
{
    const std::string shown = shownName(fileName, 0);
    const char *const name = shown.c_str();
    WaypointReadOptions options;
    options.routeNumber = missionParams.routeNumber;
    options.area = missionParams.area_flag == 1;
    WaypointRead file = readWaypointFile(waypointBytes, name, options);
    waypointBytes.clear();
    waypointBytes.shrink_to_fit();
    for (const WarnLine &w : file.warnings)
        warn(warnFacts(w.code), "%s\n", w.text.c_str());
    if (file.outOfMemory)
        outOfMemory();
    if (!file.error.code.empty()) {
        noteFailure(file.error.code.c_str(), "%s", file.error.message.c_str());
        fputs(file.error.detail.c_str(), stdout);
        failExit();
    }
    if (!file.read)
        return file; // no waypoint: the driver says the list is empty
    const int count = static_cast<int>(file.points.size());
    if (missionParams.check_flag == 1 || missionParams.verbose_flag != 0)
        printf("Read %d waypoint%s from %s (%s)\n", count, count == 1 ? "" : "s", name, file.source.c_str());
    reportSetInput(name, file.source, count);
    return file;
}

// Route planning; a route that cannot be planned or written stops the run
// before any file is opened.
static void planOrStop(void)
{
    switch (planRoute()) {
    case PLAN_TOO_MANY_INSERTIONS:
        fail("TOO_MANY_INSERTIONS", "\n*** maxLegMeters %g IS TOO SMALL FOR THIS ROUTE: SPLITTING WOULD INSERT MORE "
             "THAN %.0f WAYPOINTS ***\n", missionParams.maxLegMeters, MAX_INSERTED_WAYPOINTS);
    case PLAN_TIME_UNWRITABLE:
        fail("MISSION_TIME_UNWRITABLE", "\n*** MISSION TIME %.1f SECONDS CANNOT BE WRITTEN: IT MUST BE POSITIVE AND ITS "
             "120%% MISSION TIMER BELOW %.0f SECONDS ***\n", missionParams.missionTime, TIMER_SECS_LIMIT);
    default:
        break;
    }
}

// The waypoints read from an --area file are the outline (an area
// document's polygon gives its rings, holes after the outline): lays out
// the survey over it and puts the segment ends in the waypoint list, to
// be planned as the waypoints of a file.  A refused area stops the run.
static void planArea(const char *name, const WaypointRead &file)
{
    std::vector<AreaRing> rings;
    if (file.rings.empty())
        rings.push_back(areaRing(file.points));
    for (const std::vector<RoutePoint> &ring : file.rings)
        rings.push_back(areaRing(ring));
    surveyAreaSetOutline(rings);
    const MissionParams &mp = missionParams;
    // The speed along the dive as calcMissionTime divides by it, so that
    // the layout's mission times are the .csv's to the digit.
    const double speedFactor = horizontalSpeed(mp.missionSpeed, mp.diveAngle);
    SurveySettings settings = {mp.lineSpacing, mp.lineHeading, mp.runIn, mp.crossSpacing, mp.shoreMeters,
                               mp.coastlineFile != nullptr ? mp.coastlineFile : COAST_DEFAULT_PATH,
                               mp.maxLegMeters, speedFactor};
    settings.followDepth = mp.swathAngle > 0.0 && mp.lineSpacing == 0.0;
    if (mp.swathAngle > 0.0)
        openSwathGrid(rings[0]);
    std::string why;
    const int refused = surveyAreaLayout(settings, &why);
    if (mp.swathAngle > 0.0) {
        seaFloorClose();
        if (!gridReadError.empty())
            fail("INVALID_PARAMETER", "\n*** INVALID PARAMETER swathAngle %g: the grid %s could not be read: %s ***\n",
                 mp.swathAngle, printable(mp.bathymetryFile).c_str(), gridReadError.c_str());
    }
    if (refused != 0) {
        fail("BAD_SURVEY_AREA", "\n*** BAD SURVEY AREA %s: %s ***\n", name, why.c_str());
    }
    // Every node comes from the layout with its kind, every leg already
    // cut to --maxLegMeters along its great circle: planning splits none.
    for (const AreaPoint &p : surveyAreaPoints())
        insertLatLonEndAs(p.lat, p.lon, p.kind);
}

// The swath model's depth at a point: the sea-floor check's depth
// (seaFloorDepth) in the grid opened by openSwathGrid.  A read error
// counts as no data and is kept in gridReadError, for planArea to stop
// the run once the layout returns.
static int gridDepth(double lat, double lon, double *meters)
{
    std::string why;
    const int status = seaFloorDepth(lat, lon, meters, &why);
    if (status < 0 && gridReadError.empty())
        gridReadError = why;
    return status == 0 ? 0 : 1;
}

// Opens the grid of --bathymetry for the layout (--swathAngle) and sets
// the swath model from the mission's parameters, its depth samples half
// a grid cell apart (the cell's shorter side at the outline's first
// vertex).  A grid that cannot be used stops the run.
static void openSwathGrid(const AreaRing &outer)
{
    const MissionParams &mp = missionParams;
    gridReadError.clear();
    std::string why;
    double south = 0.0, north = 0.0, west = 0.0, east = 0.0, cellLat = 0.0, cellLon = 0.0;
    if (seaFloorOpen(mp.bathymetryFile, &why) != 0 ||
        seaFloorExtent(&south, &north, &west, &east, &cellLat, &cellLon) != 0)
        fail("INVALID_PARAMETER", "\n*** INVALID PARAMETER swathAngle %g: the grid %s cannot be used: %s ***\n",
             mp.swathAngle, printable(mp.bathymetryFile).c_str(), why.c_str());
    const double lat = outer.lat.empty() ? 0.0 : outer.lat[0];
    const double degree = EARTH_RADIUS_M * M_PI / 180.0;
    const double cell = std::min(cellLat * degree, cellLon * degree * std::max(0.01, cos(lat * M_PI / 180.0)));
    SwathModel m;
    m.angle = mp.swathAngle;
    m.overlap = mp.overlap;
    m.yoyo = mp.yoyoMission == 1;
    m.wayPointDepth = mp.wayPointDepth;
    m.yoyoMinAltitude = mp.yoyoMinAltitude;
    m.yoyoMaxDepth = mp.missionYoyoMaxDepth;
    m.sampleMeters = std::max(cell / 2.0, 0.01);
    m.depthAt = gridDepth;
    swathSetModel(m);
}

// One ring of the outline: the positions' vertices in order.
static AreaRing areaRing(const std::vector<RoutePoint> &points)
{
    AreaRing r;
    for (const RoutePoint &p : points) {
        r.lat.push_back(p.lat);
        r.lon.push_back(p.lon);
    }
    return r;
}

// An exhausted heap ends the run with a message, not an abort.  Nothing
// is allocated once the writers have begun, so no file is written then.
[[noreturn]] static void outOfMemory(void)
{
    failOutOfMemory();
}

// A console that could not take the run's report fails the run, although
// its files are complete.
static void checkStdout(void)
{
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "lurov: cannot write to standard output\n");
        exit(1);
    }
}

