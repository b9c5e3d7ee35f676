// lurov.cpp - the run driver: option parsing, the help text and the
// parameter listing, reading the waypoint file, and the fixed order of
// the planning stages and writers.
//
// Every failure prints its message on standard output and ends the
// process with status 1; main returns 0 only after the last file is
// written.  Tests compile this file with LUROV_TEST, which leaves main
// out.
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

#include "calcs.hpp"
#include "lineInput.hpp"
#include "lurov_user_if.hpp"
#include "noGoZones.hpp"
#include "outputFile.hpp"
#include "routeExport.hpp"
#include "routeImport.hpp"
#include "routeMap.hpp"
#include "coastline.hpp"
#include "routeViews.hpp"
#include "seaFloor.hpp"
#include "shoreCheck.hpp"
#include "surveyArea.hpp"
#include "timeModel.hpp"
#include "writeMission.hpp"
#include "wptList.hpp"

MissionParams missionParams; // the one parameter record, with its defaults

// getopt codes of the options that have no letter of their own.
static const int OPT_MISSION_TIMER = 1000;

static const int QUOTE_MAX = 200; // longest piece of a bad line quoted back

static FILE *waypointFilePtr = nullptr; // the waypoint file while it is read
static std::string waypointBytes;       // the whole waypoint file, until it is parsed
static char *userInput = nullptr;        // waypoint file name typed in interactive mode
static int option_index = 0;             // row of the long option just matched
static const char *missionTimerArg = nullptr; // argument of --missionTimer, checked after parsing
static const char *routeArg = nullptr;   // the argument of --route, as given
static std::string readSource;           // what the waypoints were read as, for the "Read" line

// The getopt code of --route, beyond every character code.
static const int OPT_ROUTE = 1100;

// The survey-area options as given, for their messages: --lineSpacing,
// --swathMeters, --overlap, --lineHeading, --runIn, --crossSpacing.
static const int AREA_OPTIONS = 6;
static const char *areaOptionText[AREA_OPTIONS] = {}; // null: not given
static std::vector<AreaRing> areaRings; // --area: the polygon read from a document, holes after the outline

// --- No-go zones (--avoid FILE, up to NOGO_MAX_FILES times; --avoidMeters M) ---
static const int OPT_AVOID = 1400;
static const int OPT_AVOID_METERS = 1401;
static std::vector<const char *> avoidFiles;     // the --avoid arguments, in order
static const char *avoidMetersArg = nullptr;     // the --avoidMeters argument; null: not given
#ifndef LUROV_TEST
static void checkAvoidParams(void);
static void readAvoidFiles(void);
#endif

// The option table: one row per option, in the order of the help text.
// The parameter options return the letter of their row, --bathymetry a
// code beyond the letters; --verbose and --brief store 1 or 0 in
// verbose_flag themselves.
#ifndef LUROV_TEST
static struct option long_options[] = {
    {"verbose",                    no_argument,       &missionParams.verbose_flag, 1},
    {"brief",                      no_argument,       &missionParams.verbose_flag, 0},
    {"gpsHits",                    required_argument, nullptr, 'a'},
    {"gulperMission",              required_argument, nullptr, 'b'},
    {"abortOnTimeout",             required_argument, nullptr, 'c'},
    {"yoyoMission",                required_argument, nullptr, 'd'},
    {"yoyoMinAltitude",            required_argument, nullptr, 'e'},
    {"missionYoyoMinDepth",        required_argument, nullptr, 'f'},
    {"missionYoyoMaxDepth",        required_argument, nullptr, 'g'},
    {"missionYoyoMaxDepthShallow", required_argument, nullptr, 'h'},
    {"missionSpeed",               required_argument, nullptr, 'i'},
    {"missionSpeedSlow",           required_argument, nullptr, 'j'},
    {"maxLegMeters",               required_argument, nullptr, 'k'},
    {"minDepth",                   required_argument, nullptr, 'l'},
    {"maxDepth",                   required_argument, nullptr, 'm'},
    {"abortDepth",                 required_argument, nullptr, 'n'},
    {"abortAltitude",              required_argument, nullptr, 'o'},
    {"abortLockoutDepth",          required_argument, nullptr, 'p'},
    {"diveAngle",                  required_argument, nullptr, 'q'},
    {"wayPointDepth",              required_argument, nullptr, 'r'},
    {"shoreMeters",                required_argument, nullptr, 's'},
    {"coastline",                  required_argument, nullptr, 't'},
    {"missionTimer",               required_argument, nullptr, OPT_MISSION_TIMER},
    {"bathymetry",                 required_argument, nullptr, 1300},
    {"interactive",                no_argument,       nullptr, 'y'},
    {"check",                      no_argument,       &missionParams.check_flag, 1},
    {"svg",                        no_argument,       &missionParams.svg_flag, 1},
    {"geojson",                    no_argument,       &missionParams.geojson_flag, 1},
    {"gpx",                        no_argument,       &missionParams.gpx_flag, 1},
    {"route",                      required_argument, nullptr, OPT_ROUTE},
    {"area",                       no_argument,       nullptr, 1200},
    {"lineSpacing",                required_argument, nullptr, 1201},
    {"swathMeters",                required_argument, nullptr, 1202},
    {"overlap",                    required_argument, nullptr, 1203},
    {"lineHeading",                required_argument, nullptr, 1204},
    {"runIn",                      required_argument, nullptr, 1205},
    {"crossSpacing",               required_argument, nullptr, 1206},
    {"avoid",                      required_argument, nullptr, OPT_AVOID},        // no-go zones
    {"avoidMeters",                required_argument, nullptr, OPT_AVOID_METERS}, // no-go zones
    {"help",                       no_argument,       nullptr, 'z'},
    {"usage",                      no_argument,       nullptr, 'z'},
    {nullptr,                      0,                 nullptr, 0},
};
#endif

#ifndef LUROV_TEST // the run itself; tests drive the modules directly
static void expandClassicPrefixes(int argc, char **argv);
static const char *classicOptionFor(const char *name, size_t len);
static const struct option *optionNamed(const char *name, size_t len);
static void parseOptions(int argc, char **argv);
static void checkParams(void);
static int parseTimerSecs(const char *text);
static void guardStandardStreams(void);
static void openInteractive(void);
static void openNamedFile(int argc, char **argv, const char **name);
static int slurpWaypointFile(FILE *fp);
static void readWaypoints(const char *name);
static void readTextWaypoints(FILE *fp, const char *name);
static void planOrStop(void);
static void readDocumentWaypoints(const char *data, size_t len, int kind, const char *name);
[[noreturn]] static void refuseForm(const char *name, const char *what);
[[noreturn]] static void refuseRouteNumber(const std::string &why);
static int parseRouteNumber(const char *text);
static void checkAreaParams(void);
static void planArea(const char *name);
static void takeAreaPolygon(const RouteDocument &doc, const char *name);
static void checkStdout(void);
[[noreturn]] static void outOfMemory(void);
#endif

void help(void)
{
    puts("\nlurov Command Line Parameters:\n");
    puts("--verbose.......sets verbose mode");
    puts("--interactive...sets interactive mode");
    puts("--check.........sets check mode: plan and report, write no file");
    puts("--svg...........sets map mode: also write a map of the route");
    puts("--geojson.......sets GeoJSON mode: also write the route as GeoJSON");
    puts("--gpx...........sets GPX mode: also write the route as GPX");
    puts("--route N.......plans route N of a file that holds several");
    puts("                                    ( Default: )");
    puts("--gpsHits ..........................( 30 )");
    puts("--gulperMission.....................( 1 = true)");
    puts("--abortOnTimeout....................( 1 = true )");
    puts("--yoyoMission.......................( 1 = true )");
    puts("--yoyoMinAltitude...................( 15 )");
    puts("--missionYoyoMinDepth...............( 10 )");
    puts("--missionYoyoMaxDepth ..............( 90 )");
    puts("--missionYoyoMaxDepthShallow........( 20 )");
    puts("--missionSpeed......................( 1.5 )");
    puts("--missionSpeedSlow..................( 1.25)");
    puts("--maxLegMeters......................( 3600.0 )");
    puts("--minDepth..........................( 10.0 )");
    puts("--maxDepth..........................( 90.0 )");
    puts("--abortDepth........................( 100.0 )");
    puts("--abortAltitude.....................( 2.5 )");
    puts("--abortLockoutDepth.................( 8.0 )");
    puts("--diveAngle double..................( 30.0 )");
    puts("--wayPointDepth.....................( 50.0 )");
    puts("--missionTimer......................( 120% of mission time )");
    printf("--shoreMeters.......................( %g )\n", SHORE_METERS_DEFAULT);
    printf("--coastline.........................( %s )\n", COAST_DEFAULT_PATH);
    puts("--area..............................( the file holds the outline of a survey area )");
    puts("--lineSpacing meters................( with --area: this or --swathMeters )");
    puts("--swathMeters meters................( spacing = swath x (1 - overlap/100) )");
    puts("--overlap percent...................( 0 )");
    puts("--lineHeading degrees 0..180........( automatic )");
    puts("--runIn meters......................( 0 )");
    puts("--crossSpacing meters...............( no cross lines )");
    puts("--bathymetry........................( none )");
    puts("--avoid FILE........................( no-go zones, up to 100 files; legs go round them )");
    printf("--avoidMeters meters................( %g: keep this far from every no-go zone )\n", NOGO_METERS_DEFAULT);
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
    printf("gpsHits...........................%d\n", mp.gpsHits);
    printf("gulperMission.....................%d\n", mp.gulperMission);
    printf("abortOnTimeout....................%d\n", mp.abortOnTimeout);
    printf("yoyoMission.......................%d\n", mp.yoyoMission);
    printf("yoyoMinAltitude...................%d\n", mp.yoyoMinAltitude);
    printf("missionYoyoMinDepth...............%d\n", mp.missionYoyoMinDepth);
    printf("missionYoyoMaxDepth...............%d\n", mp.missionYoyoMaxDepth);
    printf("missionYoyoMaxDepthShallow........%d\n", mp.missionYoyoMaxDepthShallow);
    printf("missionSpeed......................%.3f\n", mp.missionSpeed);
    printf("missionSpeedSlow..................%.3f\n", mp.missionSpeedSlow);
    printf("maxLegMeters......................%.1f\n", mp.maxLegMeters);
    printf("minDepth..........................%.1f\n", mp.minDepth);
    printf("maxDepth..........................%.1f\n", mp.maxDepth);
    printf("abortDepth........................%.1f\n", mp.abortDepth);
    printf("abortAltitude.....................%.1f\n", mp.abortAltitude);
    printf("abortLockoutDepth.................%.1f\n", mp.abortLockoutDepth);
    printf("diveAngle.........................%.1f\n", mp.diveAngle);
    printf("wayPointDepth.....................%.1f\n", mp.wayPointDepth);
    if (mp.missionTimer > 0)
        printf("missionTimer......................%d\n", mp.missionTimer);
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
    if (waypointFilePtr != nullptr)
        fclose(waypointFilePtr);
    waypointFilePtr = nullptr;
    waypointBytes.clear();
    surveyAreaReset();
    areaRings.clear();
    noGoReset();
    avoidFiles.clear();
    avoidMetersArg = nullptr;
    for (const char *&text : areaOptionText)
        text = nullptr;
    free(userInput);
    userInput = nullptr;
    option_index = 0;
    missionTimerArg = nullptr;
    routeArg = nullptr;
    readSource.clear();
}

#ifndef LUROV_TEST
int main(int argc, char **argv)
{
    guardStandardStreams();
    // A reader that goes away must not kill the run half way through
    // its files: a failed console write is noticed at the end instead.
    signal(SIGPIPE, SIG_IGN);
    std::set_new_handler(outOfMemory);

    parseOptions(argc, argv);
    if (missionParams.verbose_flag != 0)
        show_params();
    checkParams();
    checkAreaParams();
    checkAvoidParams();

    const char *name = nullptr;
    if (missionParams.interactive_flag == 1) {
        openInteractive();
        name = userInput;
    } else {
        openNamedFile(argc, argv, &name);
    }
    readWaypoints(name);
    if (headNodePtr == nullptr) {
        puts("list is empty");
        exit(1);
    }
    if (missionParams.area_flag == 1)
        planArea(name);
    if (!avoidFiles.empty()) { // no-go zones: detours before any leg is split
        readAvoidFiles();
        if (noGoPlanDetours(missionParams.maxLegMeters) != 0)
            exit(1);
    }

    planOrStop();
    const std::string kinds = nodeKinds();
    TimeModel model;
    buildTimeModel(&model); // planning has refused every route it cannot model
    const char *const coastPath = missionParams.coastlineFile != nullptr ? missionParams.coastlineFile : COAST_DEFAULT_PATH;
    ShoreSummary shore;
    SeaFloorSummary seaFloor;
    if (missionParams.check_flag == 1) {
        printCheckReport(kinds, &model);
        printWarnings();
        noGoPrintWarnings();
        printTimeWarnings(&model);
        shoreCheckRoute(coastPath, missionParams.shoreMeters, kinds, &shore);
        shoreCheckPrintSummary(&shore);
        if (missionParams.area_flag == 1)
            surveyAreaPrintSummary();
        if (!avoidFiles.empty())
            noGoPrintSummary(static_cast<int>(avoidFiles.size()));
        if (missionParams.bathymetryFile != nullptr) {
            seaFloorCheckRoute(missionParams.bathymetryFile, kinds, &seaFloor);
            seaFloorPrintSummary(&seaFloor);
        }
        printf("Check only: no file written\n");
        checkStdout();
        return 0;
    }
    printWarnings();
    noGoPrintWarnings();
    printTimeWarnings(&model);
    if (shoreCheckRoute(coastPath, missionParams.shoreMeters, kinds, &shore) != 0)
        shoreCheckPrintUnusable(&shore);
    if (missionParams.bathymetryFile != nullptr &&
        seaFloorCheckRoute(missionParams.bathymetryFile, kinds, &seaFloor) != 0)
        seaFloorPrintUnusable(&seaFloor);
    // One clock reading names all the files (a clock that cannot name
    // them stops the run here), and they are put in place together once
    // every one is complete.
    outBeginSet();
    writeMission();
    writeWaypoints();
    writeSurLine();
    write_csvFwd();
    if (missionParams.svg_flag == 1)
        writeSvgMap(name, kinds.c_str(), shore.checked ? shore.path.c_str() : nullptr,
                    missionParams.area_flag == 1 ? &surveyAreaRings() : nullptr,
                    seaFloor.checked ? seaFloor.path.c_str() : nullptr);
    if (missionParams.geojson_flag == 1)
        writeGeoJson(kinds.c_str());
    if (missionParams.gpx_flag == 1)
        writeGpx(name, kinds.c_str());
    outCommitSet();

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

// The row of long_options whose name is exactly name (len bytes), or null.
static const struct option *optionNamed(const char *name, size_t len)
{
    for (const struct option *o = long_options; o->name != nullptr; o++)
        if (strncmp(o->name, name, len) == 0 && o->name[len] == '\0')
            return o;
    return nullptr;
}

// Parses the options into missionParams.  Parsing stops at --interactive:
// nothing after it on the command line is used.
static void parseOptions(int argc, char **argv)
{
    MissionParams &mp = missionParams;
    expandClassicPrefixes(argc, argv);
    while (mp.interactive_flag == 0) {
        option_index = 0;
        const int c = getopt_long(argc, argv, "a:b:c:d:f:", long_options, &option_index);
        if (c == -1)
            break;
        switch (c) {
        case 0: break; // --verbose, --brief, --check, --svg, --geojson, --gpx: flag already set
        case 'a': mp.gpsHits = atoi(optarg); break;
        case 'b': mp.gulperMission = atoi(optarg); break;
        case 'c': mp.abortOnTimeout = atoi(optarg); break;
        case 'd': mp.yoyoMission = atoi(optarg); break;
        case 'e': mp.yoyoMinAltitude = atoi(optarg); break;
        case 'f': mp.missionYoyoMinDepth = atoi(optarg); break;
        case 'g': mp.missionYoyoMaxDepth = atoi(optarg); break;
        case 'h': mp.missionYoyoMaxDepthShallow = atoi(optarg); break;
        case 'i': mp.missionSpeed = atof(optarg); break;
        case 'j': mp.missionSpeedSlow = atof(optarg); break;
        case 'k': mp.maxLegMeters = atof(optarg); break;
        case 'l': mp.minDepth = atof(optarg); break;
        case 'm': mp.maxDepth = atof(optarg); break;
        case 'n': mp.abortDepth = atof(optarg); break;
        case 'o': mp.abortAltitude = atof(optarg); break;
        case 'p': mp.abortLockoutDepth = atof(optarg); break;
        case 'q': mp.diveAngle = atof(optarg); break;
        case 'r': mp.wayPointDepth = atof(optarg); break;
        case 's': mp.shoreMeters = atof(optarg); break;
        case 't': mp.coastlineFile = optarg; break;
        case OPT_MISSION_TIMER:
            missionTimerArg = optarg;
            mp.missionTimer = parseTimerSecs(optarg);
            break;
        case 1300: mp.bathymetryFile = optarg; break;
        case 'y': mp.interactive_flag = 1; break;
        case OPT_ROUTE:
            routeArg = optarg;
            mp.routeNumber = parseRouteNumber(optarg);
            break;
        case 1200: mp.area_flag = 1; break;
        case 1201: areaOptionText[0] = optarg; break;
        case 1202: areaOptionText[1] = optarg; break;
        case 1203: areaOptionText[2] = optarg; break;
        case 1204: areaOptionText[3] = optarg; break;
        case 1205: areaOptionText[4] = optarg; break;
        case 1206: areaOptionText[5] = optarg; break;
        case OPT_AVOID: avoidFiles.push_back(optarg); break;          // no-go zones
        case OPT_AVOID_METERS: avoidMetersArg = optarg; break;        // no-go zones
        case 'z': help(); break;
        default: help(); break; // unknown option or missing argument
        }
    }
}

// Refuses parameters that planning and the writers cannot work with: a
// maxLegMeters or missionSpeed not above 0 (splitting would never end,
// the mission time would be undefined), a diveAngle not strictly within
// -90..90, and any real value that is not finite.
static void checkParams(void)
{
    const MissionParams &mp = missionParams;
    if (missionTimerArg != nullptr && mp.missionTimer <= 0) {
        printf("\n*** INVALID PARAMETER missionTimer %s: it must be a whole number of seconds from 1 "
               "to 2147483647 ***\n", missionTimerArg);
        exit(1);
    }
    if (!(mp.maxLegMeters > 0.0) || !std::isfinite(mp.maxLegMeters)) {
        printf("\n*** INVALID PARAMETER maxLegMeters %g: it must be a finite number greater than 0 ***\n",
               mp.maxLegMeters);
        exit(1);
    }
    if (!(mp.missionSpeed > 0.0) || !std::isfinite(mp.missionSpeed)) {
        printf("\n*** INVALID PARAMETER missionSpeed %g: it must be a finite number greater than 0 ***\n",
               mp.missionSpeed);
        exit(1);
    }
    if (!(mp.diveAngle > -90.0 && mp.diveAngle < 90.0)) {
        printf("\n*** INVALID PARAMETER diveAngle %g: it must lie strictly between -90 and 90 ***\n",
               mp.diveAngle);
        exit(1);
    }
    if (mp.routeNumber < 0) {
        printf("\n*** INVALID PARAMETER route %s: it must be a whole number from 1 ***\n", routeArg);
        exit(1);
    }
    if (!(mp.shoreMeters >= 0.0 && mp.shoreMeters <= SHORE_METERS_MAX)) {
        printf("\n*** INVALID PARAMETER shoreMeters %g: it must be a number from 0 to %g ***\n", mp.shoreMeters,
               SHORE_METERS_MAX);
        exit(1);
    }
    const struct {
        const char *name;
        double value;
    } reals[] = {
        {"missionSpeedSlow", mp.missionSpeedSlow},   {"minDepth", mp.minDepth},
        {"maxDepth", mp.maxDepth},                   {"abortDepth", mp.abortDepth},
        {"abortAltitude", mp.abortAltitude},         {"abortLockoutDepth", mp.abortLockoutDepth},
        {"wayPointDepth", mp.wayPointDepth},
    };
    for (const auto &r : reals) {
        if (!std::isfinite(r.value)) {
            printf("\n*** INVALID PARAMETER %s %g: it must be a finite number ***\n", r.name, r.value);
            exit(1);
        }
    }
}

// The seconds of a --missionTimer argument: decimal digits only, from 1
// to 2^31 - 1.  Returns 0 for anything else (a sign, a fraction, white
// space, an empty argument, a value out of range).
static int parseTimerSecs(const char *text)
{
    long long v = 0;
    if (*text == '\0')
        return 0;
    for (const char *c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9')
            return 0;
        v = v * 10 + (*c - '0');
        if (v > 2147483647LL)
            return 0;
    }
    return static_cast<int>(v);
}

// Checks the survey-area options and sets them in missionParams: each a
// decimal number within its range, given only with --area; with --area,
// --lineSpacing or --swathMeters (not both), --overlap only with
// --swathMeters.  Anything else stops the run.
static void checkAreaParams(void)
{
    static const struct {
        const char *name;
        double lo;
        double hi;
        int loOpen; // 1: the lower bound itself is refused
        const char *range;
    } rows[AREA_OPTIONS] = {
        {"lineSpacing", 1.0, 100000.0, 0, "from 1 to 100000 meters"},
        {"swathMeters", 1.0, 100000.0, 0, "from 1 to 100000 meters"},
        {"overlap", 0.0, 99.0, 0, "from 0 to 99 percent"},
        {"lineHeading", 0.0, 180.0, 0, "from 0 to 180 degrees"},
        {"runIn", 0.0, 10000.0, 0, "from 0 to 10000 meters"},
        {"crossSpacing", 1.0, 100000.0, 0, "from 1 to 100000 meters"},
    };
    MissionParams &mp = missionParams;
    double value[AREA_OPTIONS] = {};
    for (int i = 0; i < AREA_OPTIONS; i++) {
        const char *const text = areaOptionText[i];
        if (text == nullptr)
            continue;
        if (mp.area_flag != 1) {
            printf("\n*** OPTION --%s APPLIES ONLY WITH --area ***\n", rows[i].name);
            exit(1);
        }
        char *end = nullptr;
        errno = 0;
        const double v = strtod(text, &end);
        const bool number = end != text && *end == '\0' && errno == 0 && std::isfinite(v) &&
                            strspn(text, "+-.0123456789eE") == strlen(text);
        if (!number || v < rows[i].lo || v > rows[i].hi || (rows[i].loOpen && v == rows[i].lo)) {
            printf("\n*** INVALID PARAMETER %s %.40s: it must be a number %s ***\n", rows[i].name, text,
                   rows[i].range);
            exit(1);
        }
        value[i] = v;
    }
    if (mp.area_flag != 1)
        return;
    if (mp.routeNumber != 0) {
        printf("\n*** OPTION --route DOES NOT APPLY WITH --area ***\n");
        exit(1);
    }
    if ((areaOptionText[0] == nullptr) == (areaOptionText[1] == nullptr)) {
        printf("\n*** --area NEEDS EITHER --lineSpacing OR --swathMeters (WITH --overlap), NOT %s ***\n",
               areaOptionText[0] == nullptr ? "NEITHER" : "BOTH");
        exit(1);
    }
    if (areaOptionText[2] != nullptr && areaOptionText[1] == nullptr) {
        printf("\n*** OPTION --overlap APPLIES ONLY WITH --swathMeters ***\n");
        exit(1);
    }
    mp.swathMeters = value[1];
    mp.overlap = value[2];
    mp.lineSpacing = areaOptionText[0] != nullptr ? value[0] : value[1] * (1.0 - value[2] / 100.0);
    mp.lineHeading = areaOptionText[3] != nullptr ? value[3] : -1.0;
    mp.runIn = value[4];
    mp.crossSpacing = value[5];
}

// --- No-go zones ---

// Checks --avoid and --avoidMeters: at most NOGO_MAX_FILES files, a
// margin from 0 to NOGO_METERS_MAX meters, --avoidMeters only with
// --avoid.  Sets the margin.
static void checkAvoidParams(void)
{
    if (avoidFiles.size() > static_cast<size_t>(NOGO_MAX_FILES)) {
        printf("\n*** INVALID PARAMETER avoid: it may be given at most %d times, not %zu ***\n", NOGO_MAX_FILES,
               avoidFiles.size());
        exit(1);
    }
    if (avoidMetersArg == nullptr)
        return;
    if (avoidFiles.empty()) {
        printf("\n*** OPTION --avoidMeters APPLIES ONLY WITH --avoid ***\n");
        exit(1);
    }
    const char *const text = avoidMetersArg;
    char *end = nullptr;
    errno = 0;
    const double v = strtod(text, &end);
    const bool number = end != text && *end == '\0' && errno == 0 && std::isfinite(v) &&
                        strspn(text, "+-.0123456789eE") == strlen(text);
    if (!number || v < 0.0 || v > NOGO_METERS_MAX) {
        printf("\n*** INVALID PARAMETER avoidMeters %.40s: it must be a number from 0 to %g meters ***\n", text,
               NOGO_METERS_MAX);
        exit(1);
    }
    noGoSetMargin(v);
}

// Reads every --avoid file into the zones; a bad one stops the run.
static void readAvoidFiles(void)
{
    for (const char *file : avoidFiles) {
        std::string why;
        if (noGoReadFile(file, &why) != 0) {
            printf("\n*** BAD NO-GO ZONE FILE %s: %s ***\n", file, why.c_str());
            exit(1);
        }
    }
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
        printf("\n*** END OF INPUT: NO WAYPOINT FILE NAME GIVEN, NOTHING WRITTEN ***\n");
        exit(1);
    }

    waypointFilePtr = fopen(userInput, "r");
    if (waypointFilePtr == nullptr) {
        printf("cannot open file %s ", userInput);
        exit(1);
    }
    printf("\n\nWaypoint filename: \n %s \n", userInput);
    puts("\n\nWaypoint List:\n");
    if (slurpWaypointFile(waypointFilePtr) != 0) {
        printf("cannot open file %s ", userInput);
        exit(1);
    }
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
        puts("\n\n*** WAYPOINTS FILENAME IS MISSING ***");
        help();
        exit(1);
    }
    *name = argv[optind];
    waypointFilePtr = fopen(*name, "r");
    if (waypointFilePtr == nullptr || slurpWaypointFile(waypointFilePtr) != 0) {
        printf("***CANNOT OPEN FILE %s ", *name);
        help();
        exit(1);
    }
    // A slip such as "--gpx old.gpx new.txt" must not go unseen.
    if (optind + 1 < argc) {
        std::string ignored;
        for (int i = optind + 1; i < argc; i++)
            ignored += std::string(" ") + argv[i];
        printf("*** WARNING: only the first file named is read, %s; ignored:%s\n", *name, ignored.c_str());
    }
}

// The number of --route: a whole decimal number from 1 (at most
// 1000000000), or -1 for anything else.
static int parseRouteNumber(const char *text)
{
    long n = 0;
    const char *p = text;
    while (*p == ' ')
        p++;
    if (*p == '+')
        p++;
    if (*p < '0' || *p > '9')
        return -1;
    for (; *p >= '0' && *p <= '9'; p++) {
        n = n * 10 + (*p - '0');
        if (n > 1000000000L)
            return -1;
    }
    return *p == '\0' && n >= 1 ? static_cast<int>(n) : -1;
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

// Appends one node per waypoint of the file read into waypointBytes: a
// GPX, KML, KMZ or GeoJSON document (told by its first bytes), or text.
// A UTF-8 byte order mark is skipped, UTF-16 text is read as UTF-8 (an
// XML document in UTF-16 goes to expat as it is).  Anything that is not
// a waypoint stops the run with a message naming the file, the line and
// what is wrong; nothing has been written then.  With --check or
// --verbose one line says how many waypoints were read and as what.
static void readWaypoints(const char *name)
{
    bool utf16 = false;
    if (waypointBytes.compare(0, 2, "\xFF\xFE") == 0 || waypointBytes.compare(0, 2, "\xFE\xFF") == 0) {
        std::string utf8 = waypointBytes;
        utf16ToUtf8(&utf8);
        const size_t first = utf8.find_first_not_of(" \t\r\n");
        utf16 = first == std::string::npos || utf8[first] != '<'; // expat reads XML in UTF-16 itself
        if (utf16)
            waypointBytes.swap(utf8);
    }
    const size_t bom = skipByteOrderMark(waypointBytes.data(), waypointBytes.size());
    const char *const data = waypointBytes.data() + bom;
    const size_t len = waypointBytes.size() - bom;
    if (len == 0)
        return; // no waypoint: the driver says the list is empty
    const int kind = routeFileKind(data, len < 4096 ? len : 4096);
    if (kind == ROUTE_SHAPE)
        refuseForm(name, "it is an ESRI shapefile");
    if (kind == ROUTE_NMEA)
        refuseForm(name, "it holds NMEA 0183 sentences");
    if (kind == ROUTE_TEXT) {
        FILE *const fp = fmemopen(const_cast<char *>(data), len, "r");
        if (fp == nullptr)
            outOfMemory();
        readTextWaypoints(fp, name);
        fclose(fp);
        if (missionParams.routeNumber > 1) {
            char why[300];
            snprintf(why, sizeof why, "%.200s holds 1 route: --route takes 1, not %d", name,
                     missionParams.routeNumber);
            refuseRouteNumber(why);
        }
    } else {
        readDocumentWaypoints(data, len, kind, name);
    }
    waypointBytes.clear();
    waypointBytes.shrink_to_fit();
    if (utf16)
        readSource += ", UTF-16";
    if (missionParams.check_flag == 1 || missionParams.verbose_flag != 0) {
        int count = 0;
        for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr)
            count++;
        printf("Read %d waypoint%s from %s (%s)\n", count, count == 1 ? "" : "s", name, readSource.c_str());
    }
}

// Stops the run on a file whose form carries no route lurov can read,
// naming what it holds.
[[noreturn]] static void refuseForm(const char *name, const char *what)
{
    printf("\n*** NO ROUTE IN WAYPOINT FILE %s: %s; lurov reads waypoints from plain text or CSV, "
           "GPX, KML, KMZ and GeoJSON files ***\n", name, what);
    exit(1);
}

// Stops the run on a --route beyond the routes of the file.
[[noreturn]] static void refuseRouteNumber(const std::string &why)
{
    printf("\n*** NO SUCH ROUTE: %s ***\n", why.c_str());
    exit(1);
}

// The text form: one waypoint a line ("36.8167 -121.8171"), or a header
// line naming the latitude and longitude columns and one row a line.
// The header, if any, is the first line that is not blank or a comment.
static void readTextWaypoints(FILE *fp, const char *name)
{
    char *line = nullptr;
    size_t cap = 0;
    size_t n = 0;
    long lineNo = 0;
    int seenData = 0;   // a line other than blank or comment has been read
    int hasHeader = 0;  // that line was a header
    ColumnLayout layout = {};
    while (readLine(fp, &line, &cap, &n) == 0) {
        lineNo++;
        double lat = 0.0;
        double lon = 0.0;
        int kind;
        if (hasHeader) {
            kind = parseColumnRow(line, n, layout, &lat, &lon);
        } else {
            kind = parseWaypointLine(line, n, &lat, &lon);
            if (kind < 0 && !seenData && parseHeaderLine(line, n, &layout) == 1) {
                hasHeader = 1;
                kind = 1;
            }
        }
        if (kind != 1)
            seenData = 1;
        if (kind == 0) {
            insertLatLonEnd(lat, lon);
        } else if (kind < 0) {
            for (size_t i = 0; i < n; i++)
                if (!isprint(static_cast<unsigned char>(line[i])))
                    line[i] = '?';
            printf("\n*** BAD WAYPOINT LINE %ld IN FILE %s ***\n", lineNo, name);
            printf("    \"%.*s%s\"\n", QUOTE_MAX, line, n > QUOTE_MAX ? "..." : "");
            if (hasHeader)
                puts("Under a header line, each row holds a latitude (-90 to 90) and a longitude (-180 to 180) "
                     "in decimal degrees in the columns the header names");
            else
                puts("A waypoint line holds a latitude (-90 to 90) and a longitude (-180 to 180) "
                     "in decimal degrees, separated by white space or one comma, e.g. 36.8167 -121.8171");
            exit(1);
        }
    }
    if (errno == ENOMEM)
        outOfMemory();
    free(line);
    readSource = !hasHeader ? "text"
                 : layout.latColumn == layout.lonColumn ? "text with a header line, WKT column"
                                                        : "text with a header line";
}

// The document forms: every route, track, waypoint and area read and
// checked before any node is made; then the route chosen, what is left
// out named in warnings, and its positions appended in order.
static void readDocumentWaypoints(const char *data, size_t len, int kind, const char *name)
{
    RouteDocument doc;
    long errLine = 0;
    std::string why;
    const int status = readRouteDocument(data, len, kind, &doc, &errLine, &why);
    if (status == 3)
        refuseForm(name, why.c_str());
    if (status != 0) {
        printf("\n*** BAD WAYPOINT FILE %s: %s ***\n", name, why.c_str());
        exit(1);
    }
    if (missionParams.area_flag == 1 && !doc.polygons.empty()) {
        takeAreaPolygon(doc, name);
        return;
    }
    RouteChoice choice;
    const int chosen = chooseRoute(doc, name, missionParams.routeNumber, &choice, &why);
    if (chosen == 2)
        refuseForm(name, why.c_str());
    if (chosen != 0)
        refuseRouteNumber(why);
    for (const std::string &w : choice.warnings)
        printf("*** WARNING: %s\n", w.c_str());
    readSource = choice.source;
    for (const RoutePoint &p : choice.points)
        insertLatLonEnd(p.lat, p.lon);
}

// An --area document with polygons (KML Polygon, GeoJSON Polygon or
// MultiPolygon): the first is the survey area, its inner rings holes; a
// warning names the others.  Its outer ring's vertices become the nodes
// that planArea reads back.
static void takeAreaPolygon(const RouteDocument &doc, const char *name)
{
    const RoutePolygon &first = doc.polygons[0];
    if (doc.polygons.size() > 1)
        printf("*** WARNING: %s holds %zu polygons: the first is the survey area, the others are not surveyed\n",
               name, doc.polygons.size());
    areaRings.clear();
    for (const std::vector<RoutePoint> &ring : first.rings) {
        AreaRing r;
        for (const RoutePoint &p : ring) {
            r.lat.push_back(p.lat);
            r.lon.push_back(p.lon);
        }
        areaRings.push_back(r);
    }
    for (const RoutePoint &p : first.rings[0])
        insertLatLonEnd(p.lat, p.lon);
    char source[100];
    snprintf(source, sizeof source, "%s polygon 1 of %zu, %zu hole%s",
             doc.kind == ROUTE_GEOJSON ? "GeoJSON" : "KML", doc.polygons.size(), first.rings.size() - 1,
             first.rings.size() == 2 ? "" : "s");
    readSource = source;
}

// Route planning; a route that cannot be planned or written stops the run
// before any file is opened.
static void planOrStop(void)
{
    switch (planRoute()) {
    case PLAN_TOO_MANY_INSERTIONS:
        printf("\n*** maxLegMeters %g IS TOO SMALL FOR THIS ROUTE: SPLITTING WOULD INSERT MORE "
               "THAN 1000000 WAYPOINTS ***\n", missionParams.maxLegMeters);
        exit(1);
    case PLAN_TIME_UNWRITABLE:
        printf("\n*** MISSION TIME %.1f SECONDS CANNOT BE WRITTEN: IT MUST BE POSITIVE AND ITS "
               "120%% MISSION TIMER BELOW 2147483648 SECONDS ***\n", missionParams.missionTime);
        exit(1);
    default:
        break;
    }
}

// The waypoint list read from an --area file is the outline: lays out the
// survey over it and puts its nodes (segment ends, transit turning points,
// the points that split long legs) in its place, to be planned as the
// waypoints of a file.  A refused area stops the run.
static void planArea(const char *name)
{
    if (areaRings.empty()) {
        AreaRing outer;
        for (const node *n : fileNodes) {
            outer.lat.push_back(n->Lat);
            outer.lon.push_back(n->Lon);
        }
        areaRings.push_back(outer);
    }
    resetList();
    surveyAreaSetOutline(areaRings);
    const MissionParams &mp = missionParams;
    // The speed along the dive as calcMissionTime divides by it, so that
    // the layout's mission times are the .csv's to the digit.
    const double speedFactor = mp.missionSpeed * cos(mp.diveAngle * 0.01745329252);
    const SurveySettings settings = {mp.lineSpacing, mp.lineHeading, mp.runIn, mp.crossSpacing, mp.shoreMeters,
                                     mp.coastlineFile != nullptr ? mp.coastlineFile : COAST_DEFAULT_PATH,
                                     mp.maxLegMeters, speedFactor};
    std::string why;
    if (surveyAreaLayout(settings, &why) != 0) {
        printf("\n*** BAD SURVEY AREA %s: %s ***\n", name, why.c_str());
        exit(1);
    }
    // Every node comes from the layout with its kind, every leg already
    // cut to --maxLegMeters along its great circle: planning splits none.
    for (const AreaPoint &p : surveyAreaPoints())
        insertLatLonEndAs(p.lat, p.lon, p.kind);
}

// An exhausted heap ends the run with a message, not an abort.  Nothing
// is allocated once the writers have begun, so no file is written then.
[[noreturn]] static void outOfMemory(void)
{
    printf("\n*** OUT OF MEMORY ***\n");
    exit(1);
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

#endif // LUROV_TEST
