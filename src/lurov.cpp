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
#include "outputFile.hpp"
#include "routeExport.hpp"
#include "routeImport.hpp"
#include "routeMap.hpp"
#include "coastline.hpp"
#include "routeViews.hpp"
#include "seaFloor.hpp"
#include "shoreCheck.hpp"
#include "timeModel.hpp"
#include "writeMission.hpp"
#include "wptList.hpp"

MissionParams missionParams; // the one parameter record, with its defaults

static const int QUOTE_MAX = 200; // longest piece of a bad line quoted back

static FILE *waypointFilePtr = nullptr; // the waypoint file while it is read
static std::string waypointBytes;       // the whole waypoint file, until it is parsed
static char *userInput = nullptr;        // waypoint file name typed in interactive mode
static int option_index = 0;             // row of the long option just matched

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
    {"bathymetry",                 required_argument, nullptr, 1300},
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
static void openInteractive(void);
static void openNamedFile(int argc, char **argv, const char **name);
static int slurpWaypointFile(FILE *fp);
static void readWaypoints(const char *name);
static void readTextWaypoints(FILE *fp, const char *name);
static void readXmlWaypoints(FILE *fp, const char *name);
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
    puts("--shoreMeters.......................( 500 )");
    puts("--coastline.........................( /usr/share/gmt-gshhg/binned_GSHHS_f.nc )");
    puts("--bathymetry........................( none )");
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
    coastReset();
    seaFloorReset();
    if (waypointFilePtr != nullptr)
        fclose(waypointFilePtr);
    waypointFilePtr = nullptr;
    waypointBytes.clear();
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

    planRoute();
    const std::string kinds = nodeKinds();
    TimeModel model;
    buildTimeModel(&model); // planning has refused every route it cannot model
    const char *const coastPath = missionParams.coastlineFile != nullptr ? missionParams.coastlineFile : COAST_DEFAULT_PATH;
    ShoreSummary shore;
    SeaFloorSummary seaFloor;
    if (missionParams.check_flag == 1) {
        printCheckReport(kinds, &model);
        printWarnings();
        printTimeWarnings(&model);
        shoreCheckRoute(coastPath, missionParams.shoreMeters, &shore);
        shoreCheckPrintSummary(&shore);
        if (missionParams.bathymetryFile != nullptr) {
            seaFloorCheckRoute(missionParams.bathymetryFile, kinds, &seaFloor);
            seaFloorPrintSummary(&seaFloor);
        }
        printf("Check only: no file written\n");
        checkStdout();
        return 0;
    }
    printWarnings();
    printTimeWarnings(&model);
    if (shoreCheckRoute(coastPath, missionParams.shoreMeters, &shore) != 0)
        shoreCheckPrintUnusable(&shore);
    if (missionParams.bathymetryFile != nullptr &&
        seaFloorCheckRoute(missionParams.bathymetryFile, kinds, &seaFloor) != 0)
        seaFloorPrintUnusable(&seaFloor);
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
        case 's': mp.shoreMeters = atof(optarg); break;
        case 't': mp.coastlineFile = optarg; break;
        case 1300: mp.bathymetryFile = optarg; break;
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
    if (!(mp.shoreMeters >= 0.0 && mp.shoreMeters <= SHORE_METERS_MAX)) {
        printf("\n*** INVALID PARAMETER shoreMeters %g: it must be a number from 0 to 10000 ***\n", mp.shoreMeters);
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
// GPX or KML document (told by its first element), or text.  A UTF-8 byte
// order mark is skipped.  Anything that is not a waypoint stops the run
// with a message naming the file, the line and what is wrong; nothing has
// been written then.
static void readWaypoints(const char *name)
{
    const size_t bom = skipByteOrderMark(waypointBytes.data(), waypointBytes.size());
    const char *const data = waypointBytes.data() + bom;
    const size_t len = waypointBytes.size() - bom;
    if (len == 0)
        return; // no waypoint: the driver says the list is empty
    FILE *const fp = fmemopen(const_cast<char *>(data), len, "r");
    if (fp == nullptr)
        outOfMemory();
    if (routeFileKind(data, len < 4096 ? len : 4096) == ROUTE_TEXT)
        readTextWaypoints(fp, name);
    else
        readXmlWaypoints(fp, name);
    fclose(fp);
    waypointBytes.clear();
    waypointBytes.shrink_to_fit();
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
}

// The GPX or KML form: the route's positions in order, every one checked
// before any node is made.
static void readXmlWaypoints(FILE *fp, const char *name)
{
    std::vector<RoutePoint> points;
    long errLine = 0;
    std::string why;
    if (readXmlRoute(fp, &points, &errLine, &why) != 0) {
        printf("\n*** BAD WAYPOINT FILE %s: %s ***\n", name, why.c_str());
        exit(1);
    }
    for (const RoutePoint &p : points)
        insertLatLonEnd(p.lat, p.lon);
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
