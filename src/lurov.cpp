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

#include "calcs.hpp"
#include "lineInput.hpp"
#include "lurov_user_if.hpp"
#include "outputFile.hpp"
#include "routeExport.hpp"
#include "routeMap.hpp"
#include "routeViews.hpp"
#include "timeModel.hpp"
#include "writeMission.hpp"
#include "wptList.hpp"

MissionParams missionParams; // the one parameter record, with its defaults

static const int QUOTE_MAX = 200; // longest piece of a bad line quoted back

static FILE *waypointFilePtr = nullptr; // the open waypoint file
static char *userInput = nullptr;        // waypoint file name typed in interactive mode
static int option_index = 0;             // row of the long option just matched

// The option table: one row per option, in the order of the help text.
// The parameter options return the letter of their row; --verbose and
// --brief store 1 or 0 in verbose_flag themselves.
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
    {"interactive",                no_argument,       nullptr, 'y'},
    {"check",                      no_argument,       &missionParams.check_flag, 1},
    {"svg",                        no_argument,       &missionParams.svg_flag, 1},
    {"geojson",                    no_argument,       &missionParams.geojson_flag, 1},
    {"gpx",                        no_argument,       &missionParams.gpx_flag, 1},
    {"help",                       no_argument,       nullptr, 'z'},
    {"usage",                      no_argument,       nullptr, 'z'},
    {nullptr,                      0,                 nullptr, 0},
};
#endif

#ifndef LUROV_TEST // the run itself; tests drive the modules directly
static void parseOptions(int argc, char **argv);
static void checkParams(void);
static void guardStandardStreams(void);
static FILE *openInteractive(void);
static FILE *openNamedFile(int argc, char **argv, const char **name);
static void readWaypoints(FILE *fp, const char *name, int interactive);
static void planRoute(void);
static void checkStdout(void);
[[noreturn]] static void outOfMemory(void);
static void checkClock(void);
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
}

void computeLegs(void)
{
    for (node *n = headNodePtr; n != nullptr && n->nextPtr != nullptr; n = n->nextPtr) {
        const node *const s = n->nextPtr;
        n->legMeters = dist(n->Lat, n->Lon, s->Lat, s->Lon);
        n->heading = heading(n->Lat, n->Lon, s->Lat, s->Lon);
    }
}

void resetRunState(void)
{
    missionParams = MissionParams();
    resetList();
    resetDialogue();
    resetWriters();
    resetOutputFile();
    if (waypointFilePtr != nullptr)
        fclose(waypointFilePtr);
    waypointFilePtr = nullptr;
    free(userInput);
    userInput = nullptr;
    option_index = 0;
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

    const char *name = nullptr;
    if (missionParams.interactive_flag == 1) {
        waypointFilePtr = openInteractive();
        name = userInput;
    } else {
        waypointFilePtr = openNamedFile(argc, argv, &name);
    }
    readWaypoints(waypointFilePtr, name, missionParams.interactive_flag == 1);
    if (headNodePtr == nullptr) {
        puts("list is empty");
        exit(1);
    }

    planRoute();
    const std::string kinds = nodeKinds();
    TimeModel model;
    buildTimeModel(&model); // planning has refused every route it cannot model
    if (missionParams.check_flag == 1) {
        printCheckReport(kinds, &model);
        printWarnings();
        printTimeWarnings(&model);
        checkStdout();
        return 0;
    }
    printWarnings();
    printTimeWarnings(&model);
    checkClock();
    writeMission();
    writeWaypoints();
    writeSurLine();
    write_csvFwd();
    if (missionParams.svg_flag == 1)
        writeSvgMap(name, kinds.c_str());
    if (missionParams.geojson_flag == 1)
        writeGeoJson(kinds.c_str());
    if (missionParams.gpx_flag == 1)
        writeGpx(name, kinds.c_str());

    fclose(waypointFilePtr);
    waypointFilePtr = nullptr;
    checkStdout();
    return 0;
}

// Parses the options into missionParams.  Parsing stops at --interactive:
// nothing after it on the command line is used.
static void parseOptions(int argc, char **argv)
{
    MissionParams &mp = missionParams;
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
        case 'y': mp.interactive_flag = 1; break;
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

// The interactive opening: asks for the waypoint file name, echoes the
// file byte for byte, runs the dialogue and returns the file, set back
// to its start.
static FILE *openInteractive(void)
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

    FILE *const fp = fopen(userInput, "r");
    if (fp == nullptr) {
        printf("cannot open file %s ", userInput);
        exit(1);
    }
    printf("\n\nWaypoint filename: \n %s \n", userInput);
    puts("\n\nWaypoint List:\n");

    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        fwrite(buf, 1, n, stdout);
    if (ferror(fp) || fseek(fp, 0L, SEEK_SET) != 0) {
        printf("cannot open file %s ", userInput);
        exit(1);
    }

    queryMissionParameters();
    missionParams.yoyoMission = queryYoyo();
    if (missionParams.yoyoMission == 1)
        queryYoYoParameters();
    else
        missionParams.wayPointDepth = get_wayPointDepth();
    missionParams.gulperMission = queryGulper();
    return fp;
}

// Opens the waypoint file named by the first argument that is not an
// option; further such arguments are ignored.
static FILE *openNamedFile(int argc, char **argv, const char **name)
{
    if (optind >= argc) {
        puts("\n\n*** WAYPOINTS FILENAME IS MISSING ***");
        help();
        exit(1);
    }
    *name = argv[optind];
    FILE *const fp = fopen(*name, "r");
    if (fp == nullptr) {
        printf("***CANNOT OPEN FILE %s ", *name);
        help();
        exit(1);
    }
    return fp;
}

// Reads every line of the waypoint file, appending one node per waypoint
// line.  Blank lines and comment lines are skipped; any other line that
// is not a waypoint stops the run, naming the file and the line.  A file
// that cannot be read (a directory, a read error) stops the run like a
// file that cannot be opened.
static void readWaypoints(FILE *fp, const char *name, int interactive)
{
    char *line = nullptr;
    size_t cap = 0;
    size_t n = 0;
    long lineNo = 0;
    while (readLine(fp, &line, &cap, &n) == 0) {
        lineNo++;
        double lat = 0.0;
        double lon = 0.0;
        const int kind = parseWaypointLine(line, n, &lat, &lon);
        if (kind == 0) {
            insertLatLonEnd(lat, lon);
        } else if (kind < 0) {
            for (size_t i = 0; i < n; i++)
                if (!isprint(static_cast<unsigned char>(line[i])))
                    line[i] = '?';
            printf("\n*** BAD WAYPOINT LINE %ld IN FILE %s ***\n", lineNo, name);
            printf("    \"%.*s%s\"\n", QUOTE_MAX, line, n > QUOTE_MAX ? "..." : "");
            puts("A waypoint line holds a latitude (-90 to 90) and a longitude (-180 to 180) "
                 "in decimal degrees, separated by white space or one comma, e.g. 36.8167 -121.8171");
            exit(1);
        }
    }
    if (errno == ENOMEM)
        outOfMemory();
    const int failed = ferror(fp);
    free(line);
    if (failed) {
        if (interactive) {
            printf("cannot open file %s ", name);
        } else {
            printf("***CANNOT OPEN FILE %s ", name);
            help();
        }
        exit(1);
    }
}

// Route planning, in its fixed order, with the two checks that keep an
// impossible plan from reaching the writers.
static void planRoute(void)
{
    computeLegs();
    if (countInsertions(missionParams.maxLegMeters) > MAX_INSERTED_WAYPOINTS) {
        printf("\n*** maxLegMeters %g IS TOO SMALL FOR THIS ROUTE: SPLITTING WOULD INSERT MORE "
               "THAN 1000000 WAYPOINTS ***\n", missionParams.maxLegMeters);
        exit(1);
    }
    insertIfBig_legMeters();
    fillBlankLatLons();
    itemizeList();
    calcWaypointTimes();
    launch_waypoint();
    missionParams.missionTime = calcMissionTime();
    normalizeLongitudes();
    if (!missionTimeWritable(missionParams.missionTime)) {
        printf("\n*** MISSION TIME %.1f SECONDS CANNOT BE WRITTEN: IT MUST BE POSITIVE AND ITS "
               "120%% MISSION TIMER BELOW 2147483648 SECONDS ***\n", missionParams.missionTime);
        exit(1);
    }
}

// An exhausted heap ends the run with a message, not an abort.  Nothing
// is allocated once the writers have begun, so no file is written then.
[[noreturn]] static void outOfMemory(void)
{
    printf("\n*** OUT OF MEMORY ***\n");
    exit(1);
}

// Every output file is named after the UTC time: a clock that cannot be
// read as UTC stops the run before the first file is opened.
static void checkClock(void)
{
    if (!outClockReadable()) {
        printf("\n*** CANNOT READ THE SYSTEM CLOCK AS UTC: CANNOT NAME THE OUTPUT FILES ***\n");
        exit(1);
    }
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
