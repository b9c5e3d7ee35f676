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
#include "lurov_user_if.hpp"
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
static int parseWaypointLine(const char *line, size_t len, double *lat, double *lon);
static void planRoute(void);
static void checkStdout(void);
[[noreturn]] static void outOfMemory(void);
static void checkClock(void);
static std::string nodeKinds(void);
static void printWarnings(void);
static void printCheckReport(const std::string &kinds);
#endif

void help(void)
{
    puts("\nlurov Command Line Parameters:\n");
    puts("--verbose.......sets verbose mode");
    puts("--interactive...sets interactive mode");
    puts("--check.........sets check mode: plan and report, write no file");
    puts("--svg...........sets map mode: also write a map of the route");
    puts("--geojson.......sets GeoJSON mode: also write the route as GeoJSON");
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
    if (missionParams.check_flag == 1) {
        printCheckReport(kinds);
        printWarnings();
        checkStdout();
        return 0;
    }
    printWarnings();
    checkClock();
    writeMission();
    writeWaypoints();
    writeSurLine();
    write_csvFwd();
    if (missionParams.svg_flag == 1)
        writeSvgMap(name, kinds.c_str());
    if (missionParams.geojson_flag == 1)
        writeGeoJson(kinds.c_str());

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
        case 0: break; // --verbose, --brief, --check, --svg, --geojson: flag already set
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
    ssize_t len = getline(&userInput, &cap, stdin);
    if (len < 0) {
        printf("\n*** END OF INPUT: NO WAYPOINT FILE NAME GIVEN, NOTHING WRITTEN ***\n");
        exit(1);
    }
    if (len > 0 && userInput[len - 1] == '\n')
        userInput[--len] = '\0';
    if (len > 0 && userInput[len - 1] == '\r')
        userInput[--len] = '\0';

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
    ssize_t len;
    long lineNo = 0;
    while ((errno = 0, len = getline(&line, &cap, fp)) >= 0) {
        lineNo++;
        size_t n = static_cast<size_t>(len);
        if (n > 0 && line[n - 1] == '\n')
            line[--n] = '\0';
        if (n > 0 && line[n - 1] == '\r')
            line[--n] = '\0';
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

// Skips white space; returns the first other character.
static const char *skipBlanks(const char *s)
{
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\v' || *s == '\f')
        s++;
    return s;
}

// Classifies one line of the waypoint file (without its line end):
// returns 1 for a blank or comment line, 0 for a waypoint line (latitude
// and longitude stored), -1 for anything else.  A waypoint line holds a
// latitude within -90..90 and a longitude within -180..180, separated by
// white space or one comma, followed by nothing but white space or a
// comment.
static int parseWaypointLine(const char *line, size_t len, double *lat, double *lon)
{
    if (memchr(line, '\0', len) != nullptr)
        return -1;
    const char *p = skipBlanks(line);
    if (*p == '\0' || *p == '#')
        return 1;
    p = scanDecimal(p, lat);
    if (p == nullptr)
        return -1;
    const char *const afterLat = p;
    p = skipBlanks(p);
    if (*p == ',')
        p = skipBlanks(p + 1);
    else if (p == afterLat)
        return -1; // no separator
    p = scanDecimal(p, lon);
    if (p == nullptr)
        return -1;
    const char *const afterLon = p;
    p = skipBlanks(p);
    if (*p != '\0' && !(*p == '#' && p > afterLon))
        return -1;
    if (!(*lat >= -90.0 && *lat <= 90.0 && *lon >= -180.0 && *lon <= 180.0))
        return -1;
    return 0;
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
    char *const stem = fileName();
    if (stem == nullptr) {
        printf("\n*** CANNOT READ THE SYSTEM CLOCK AS UTC: CANNOT NAME THE OUTPUT FILES ***\n");
        exit(1);
    }
    free(stem);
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

// One letter per node of the finished route, in list order: KIND_LAUNCH,
// KIND_WAYPOINT for the file's waypoints, KIND_INSERTED for the rest.
static std::string nodeKinds(void)
{
    std::string kinds;
    size_t next = 0; // next file waypoint to meet along the list
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr) {
        if (n == headNodePtr) {
            kinds += KIND_LAUNCH;
        } else if (next < fileNodes.size() && n == fileNodes[next]) {
            kinds += KIND_WAYPOINT;
            next++;
        } else {
            kinds += KIND_INSERTED;
        }
    }
    return kinds;
}

// Warns of two consecutive waypoints of the file at the same position,
// and of a split leg whose inserted waypoints, placed step by step along
// the leg's initial bearing and carried on for the last remainder, end
// more than PLACEMENT_WARN_METERS from the next waypoint of the file.
// Warnings never change a file.
static void printWarnings(void)
{
    for (size_t i = 0; i + 1 < fileNodes.size(); i++) {
        const node *const from = fileNodes[i];
        const node *const to = fileNodes[i + 1];
        if (dist(from->Lat, from->Lon, to->Lat, to->Lon) < SAME_POSITION_METERS) {
            printf("*** WARNING: waypoints %d and %d are at the same position: a zero-length leg\n",
                   from->wptNumber, to->wptNumber);
            continue;
        }
        const node *const last = to->prevPtr; // last piece of the leg
        if (last == from)
            continue; // not split
        double endLat = 0.0;
        double endLon = 0.0;
        newLatLon(last->Lat, last->Lon, last->heading, last->legMeters, &endLat, &endLon);
        const double miss = dist(endLat, endLon, to->Lat, to->Lon);
        if (miss > PLACEMENT_WARN_METERS)
            printf("*** WARNING: the split leg from waypoint %d to waypoint %d ends %.1f m from "
                   "waypoint %d: its inserted waypoints follow the leg's initial bearing\n",
                   from->wptNumber, to->wptNumber, miss, to->wptNumber);
    }
}

// The dry run's report: one row per node from the launch waypoint to the
// last, then the totals and the mission timer a real run would set.
static void printCheckReport(const std::string &kinds)
{
    printf("\n wpt    latitude    longitude  heading     leg m     leg s       cum m       cum s  kind\n");
    double cumMeters = 0.0;
    double cumSecs = 0.0;
    size_t i = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr, i++) {
        const char *const kind = kinds[i] == KIND_LAUNCH ? "launch"
                                 : kinds[i] == KIND_INSERTED ? "inserted" : "";
        printf("%4d %11.4f %12.4f %8.1f %9.1f %9.1f %11.1f %11.1f  %s\n", n->wptNumber, n->Lat,
               n->Lon, n->heading, n->legMeters, n->legSecs, cumMeters, cumSecs, kind);
        cumMeters += n->legMeters;
        cumSecs += n->legSecs;
    }
    const double missionTime = missionParams.missionTime;
    printf("\nSurvey line %.1f meters\n", missionParams.surveyLineMeters);
    printf("Mission time %.1f seconds (%.0f hours %d minutes), mission timer %d seconds\n",
           missionTime, wholeHours(missionTime), remainingMinutes(missionTime),
           static_cast<int>(missionTime * 1.2));
    printf("Check only: no file written\n");
}
#endif // LUROV_TEST
