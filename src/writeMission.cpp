// writeMission.cpp - the mission script, waypoint, survey-line and CSV
// writers.
//
// All four files go through one output helper (outOpen, outPrintf,
// outClose).  It stores every line feed as CR LF, buffers whole lines in
// large blocks, detects every failed write and close, and writes into a
// temporary file beside the final name that is renamed onto it only once
// complete.  So a failed or interrupted run never leaves a truncated file
// under a final name, and an earlier run's file stays whole until its
// complete replacement exists.
#include "writeMission.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calcs.hpp"
#include "lurov.hpp"
#include "wptList.hpp"

static const size_t OUT_BUF_SIZE = 1 << 16; // bytes gathered per write
static const size_t LINE_SIZE = 512;        // usual longest formatted piece

int missionTimeInt = 0;         // mission timer, whole seconds
int headingInt = 0;             // leg bearing of the line last written, degrees
int legSecsInt = 0;             // leg time of the line last written, seconds
double degreeOnly = 0.0;        // degree part of the coordinate last split
double degreeDecFraction = 0.0; // its fraction of a degree
double decMin = 0.0;            // that fraction in minutes

// The one output file open at a time.
static struct {
    int fd;                 // temporary file, -1 when none is open
    const char *finalName;  // name it gets once complete
    char tmpName[64];       // final name, ".", process id, ".tmp"
    int failed;             // a write has failed
    size_t used;            // bytes waiting in buf
    char buf[OUT_BUF_SIZE]; // pending bytes, line ends already CR LF
} out = {-1, nullptr, {0}, 0, 0, {0}};

static char *outputName(const char *ext);
static int outOpen(const char *finalName);
static void outPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static int outClose(void);
static void outDiscard(void);
static void writeDegMinComment(double lat, double lon);
static void writeWaypointGroup(const node *n, int isFinal);

int writeMission(void)
{
    char *const missionFileName = outputName("cfg");
    if (outOpen(missionFileName) != 0) {
        printf("cannot open mission output file %s ", missionFileName);
        exit(1);
    }
    const MissionParams &mp = missionParams;
    const node *const launch = headNodePtr;

    outPrintf("# Mission Filename: %s\n", missionFileName);
    outPrintf("#\n");
    outPrintf("#\n");
    outPrintf("#                   *** CAUTION *** \n");
    outPrintf("#   *** THIS MISSION GENERATED WITH UTILITY lurov ***\n");
    outPrintf("#               *** UNPROVEN CODE ***\n");
    outPrintf("#\n");
    outPrintf("#               *** LAUNCH WAYPOINT ***\n");
    outPrintf("#               LAT/LON: %3.4f %3.4f\n", launch->Lat, launch->Lon);
    outPrintf("#\n");
    outPrintf("#               *** INITIAL HEADING *** \n");
    outPrintf("#                        %3.1f  \n", launch->heading);
    outPrintf("#\n");
    if (mp.abortOnTimeout == 1)
        outPrintf("#             *** abortOnTimeout is True ***\n");
    else
        outPrintf("#             *** abortOnTimeout is False ***\n");
    outPrintf("#\n");
    if (mp.gulperMission == 1) {
        outPrintf("#   *** GULPERS ARMED AT START OF MISSION ***\n");
        outPrintf("# *** MOVE THE ARMING BEHAVIOR IF NECESSARY ***\n");
        outPrintf("#\n");
    }
    if (mp.yoyoMission == 1) {
        outPrintf("#define MISSION_YOYO_MIN_DEPTH %d\n", mp.missionYoyoMinDepth);
        outPrintf("#define MISSION_YOYO_MAX_DEPTH %d\n", mp.missionYoyoMaxDepth);
        outPrintf("#define YOYO_MIN_ALTITUDE %d\n", mp.yoyoMinAltitude);
    }
    outPrintf("#define MISSION_SPEED %.3f\n", mp.missionSpeed);
    outPrintf("#define MISSION_SPEED_SLOW %.3f\n", mp.missionSpeedSlow);

    outPrintf("\n# Expected survey line distance: %.1f meters\n", mp.surveyLineMeters);
    outPrintf("# Expected mission time: %.1f seconds\n", mp.missionTime);
    outPrintf("#    %.0f hours\n", wholeHours(mp.missionTime));
    outPrintf("#    %d minutes\n", remainingMinutes(mp.missionTime));
    // The driver has refused a mission time whose timer would not fit an int.
    missionTimeInt = static_cast<int>(mp.missionTime * 1.2);
    outPrintf("\n# mission timer set to 120%% of estimated time of mission\n");
    outPrintf("behavior missionTimer {\n");
    outPrintf("timeOut = %d;\n", missionTimeInt);
    outPrintf("}\n");

    outPrintf("\n# depth envelope set to commanded + 5 m, abort at commanded + 10\n");
    outPrintf("behavior depthEnvelope {\n");
    outPrintf(" minDepth          = %.1f;\n", mp.minDepth);
    outPrintf(" maxDepth          = %.1f;\n", mp.maxDepth);
    outPrintf(" abortDepth        = %.1f;\n", mp.abortDepth);
    outPrintf(" abortAltitude     = %.1f;\n", mp.abortAltitude);
    outPrintf(" abortLockoutDepth = %.1f;\n", mp.abortLockoutDepth);
    outPrintf("}\n");

    outPrintf("\nbehavior getgps {\n");
    outPrintf("duration       = 1800;\n");
    outPrintf("minHits        = 300;\n");
    if (mp.abortOnTimeout == 1)
        outPrintf("abortOnTimeout = True;\n");
    else
        outPrintf("abortOnTimeout = False;\n");
    outPrintf("}\n");
    outPrintf("\n# ***** Mission Ends ^ *****\n");

    // One group per waypoint, from the last back to waypoint 1; the
    // launch node at the head gets none.
    writeWaypointGroup(tailNodePtr, 1);
    for (const node *n = tailNodePtr->prevPtr; n->prevPtr != nullptr; n = n->prevPtr)
        writeWaypointGroup(n, 0);

    if (mp.gulperMission == 1) {
        outPrintf("\n#Arm UNFIRED gulpers for adaptive firing#\n");
        outPrintf("behavior ArmTheGulper{\n");
        outPrintf("duration = 5;\n");
        for (int gulper = 0; gulper < 20; gulper++)
            outPrintf("gulper%d = 1;\n", gulper);
        outPrintf("}\n");
    }

    outPrintf("\n# ***** LAUNCH WAYPOINT 0 *****\n");
    outPrintf("# LAT/LON: %.4f %.4f\n", launch->Lat, launch->Lon);
    writeDegMinComment(launch->Lat, launch->Lon);
    outPrintf("# INITIAL HEADING:  %.1f  \n", launch->heading);

    if (outClose() != 0) {
        printf("cannot write mission output file %s ", missionFileName);
        exit(1);
    }
    printf(" **** Wrote mission script: %s **** \n", missionFileName);
    free(missionFileName);
    return 0;
}

int writeWaypoints(void)
{
    char *const name = outputName("wpt");
    if (outOpen(name) != 0) {
        printf("cannot open waypoint output file %s ", name);
        exit(1);
    }
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr)
        outPrintf("%d,N%.4f,%.4f,5,250.000,0.0,0.0,255,0.000  \n", n->wptNumber, n->Lat, n->Lon);
    if (outClose() != 0) {
        printf("cannot write waypoint output file %s ", name);
        exit(1);
    }
    printf("\n **** Wrote waypoints file : %s ****\n", name);
    free(name);
    return 0;
}

int writeSurLine(void)
{
    char *const name = outputName("pts");
    if (outOpen(name) != 0) {
        printf("cannot open surveyline output file %s ", name);
        exit(1);
    }
    outPrintf("0,%s,0,0.000,0.000,1,3,255,0,0.200,0,0,1.000 \n", name);
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr)
        outPrintf("1,%.4f,%.4f,0.00m,0.00m,0.0,0.0,0.0  \n", n->Lat, n->Lon);
    if (outClose() != 0) {
        printf("cannot write surveyline output file %s ", name);
        exit(1);
    }
    printf("\n **** Wrote survey line : %s ****\n", name);
    free(name);
    return 0;
}

int write_csvFwd(void)
{
    char *const name = outputName("csv");
    if (outOpen(name) != 0) {
        printf("cannot open csv output file %s ", name);
        exit(1);
    }
    int result = 0;
    if (headNodePtr == nullptr) {
        puts("dll is empty");
        result = 1;
    } else {
        outPrintf("\nWpt #, Lat, Lon, Hdg, Mtrs, Secs");
        for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr) {
            outPrintf("\n\n%d,", n->wptNumber);
            outPrintf("%.4f,", n->Lat);
            outPrintf("%.4f,", n->Lon);
            outPrintf("%.1f,", rint(n->heading));
            outPrintf("%.1f,", rint(n->legMeters));
            outPrintf("%.1f,", rint(n->legSecs));
            splitDegrees(n->Lat);
            outPrintf("\n, %.0f %.4f", degreeOnly, decMin);
            splitDegrees(n->Lon);
            outPrintf(", %.0f %.4f", degreeOnly, decMin);
        }
        const double missionTime = missionParams.missionTime;
        outPrintf("\n\nExpected survey line %.1f meters", missionParams.surveyLineMeters);
        outPrintf("\n\nExpected mission time %.1f seconds\n", missionTime);
        outPrintf("    %.0f hours\n", wholeHours(missionTime));
        outPrintf("    %d minutes\n", remainingMinutes(missionTime));
    }
    if (outClose() != 0) {
        printf("cannot write csv output file %s ", name);
        exit(1);
    }
    if (result == 0)
        printf("\n **** Wrote csv file : %s ****\n", name);
    free(name);
    return result;
}

void splitDegrees(double v)
{
    degreeOnly = trunc(v);
    degreeDecFraction = fabs(v - degreeOnly);
    decMin = degreeDecFraction * 60;
}

int roundToInt(double v)
{
    return static_cast<int>(rint(v));
}

int turnNeedsRudder(double nHeading, double pHeading)
{
    return fabs(nHeading - pHeading) > 70 ? 1 : 0;
}

double wholeHours(double missionTime)
{
    return trunc(missionTime / 3600.0);
}

int remainingMinutes(double missionTime)
{
    return static_cast<int>(missionTime) % 3600 / 60;
}

bool missionTimeWritable(double missionTime)
{
    return std::isfinite(missionTime) && missionTime > 0.0 &&
           missionTime * 1.2 < 2147483648.0; // 2^31
}

void resetWriters(void)
{
    missionTimeInt = 0;
    headingInt = 0;
    legSecsInt = 0;
    degreeOnly = 0.0;
    degreeDecFraction = 0.0;
    decMin = 0.0;
    outDiscard();
}

// The group of blocks for waypoint n, whose leg values come from its
// predecessor p: ascend, waypoint (yoyo or plain), descend, setpoint,
// getgps, then the closing marker.
static void writeWaypointGroup(const node *n, int isFinal)
{
    const MissionParams &mp = missionParams;
    const node *const p = n->prevPtr;

    headingInt = roundToInt(p->heading);
    outPrintf("\nbehavior ascend {\n");
    outPrintf("duration         = 1200;\n");
    if (isFinal || turnNeedsRudder(n->heading, p->heading)) {
        outPrintf("horizontalMode   = rudder;\n");
        outPrintf("horizontal       = 5;\n");
    } else {
        outPrintf("horizontalMode   = heading;\n");
        outPrintf("horizontal       = %d;\n", headingInt);
    }
    outPrintf("pitch            = 20;\n");
    outPrintf("speed            = 1.5;\n");
    outPrintf("endDepth         = 2;\n");
    outPrintf("}\n");

    if (mp.yoyoMission == 1) {
        legSecsInt = roundToInt(p->legSecs);
        outPrintf("\nbehavior waypoint_yoyo  {\n");
        outPrintf("# leg distance = %.1f;\n", p->legMeters);
        writeDegMinComment(n->Lat, n->Lon);
        outPrintf("latitude      = %.4f;\n", n->Lat);
        outPrintf("longitude     = %.4f;\n", n->Lon);
        outPrintf("captureRadius = 10;\n");
        outPrintf("duration      = %d;\n", legSecsInt);
        outPrintf("speed         = MISSION_SPEED;\n");
        outPrintf("minDepth      = MISSION_YOYO_MIN_DEPTH;\n");
        outPrintf("maxDepth      = MISSION_YOYO_MAX_DEPTH;\n");
        outPrintf("minAltitude   = YOYO_MIN_ALTITUDE;\n");
        outPrintf("maxCycles     = 2000;\n");
        outPrintf("}\n");
    } else {
        outPrintf("\n# waypoint behavior\n");
        outPrintf("behavior waypoint {\n");
        outPrintf("# leg distance = %.1f;\n", p->legMeters);
        writeDegMinComment(n->Lat, n->Lon);
        outPrintf("latitude      = %.4f;\n", n->Lat);
        outPrintf("longitude     = %.4f;\n", n->Lon);
        outPrintf("captureRadius = 10; \n");
        outPrintf("duration      = %.1f;\n", p->legSecs);
        outPrintf("speed         = MISSION_SPEED; \n");
        outPrintf("depth         = %.1f; \n", mp.wayPointDepth);
        outPrintf("}\n");
    }

    outPrintf("\n# Descend behavior to 5 meters\n");
    outPrintf("behavior descend {\n");
    outPrintf("horizontalMode  = heading;\n");
    outPrintf("horizontal      = %d;\n", headingInt);
    outPrintf("pitch           = -30;\n");
    outPrintf("speed           = 1.5;\n");
    outPrintf("maxDepth        = 5;\n");
    outPrintf("minAltitude     = 9;\n");
    outPrintf("duration        = 60;\n");
    outPrintf("}\n");

    outPrintf("\n# setpoint on surface to gather momentum\n");
    outPrintf("behavior setpoint {\n");
    outPrintf("duration     = 30;\n");
    outPrintf("heading      = %d;\n", headingInt);
    outPrintf("speed        = 1.5;\n");
    outPrintf("verticalMode = pitch;\n");
    outPrintf("pitch        = 0;\n");
    outPrintf("}\n");

    outPrintf("\nbehavior getgps {\n");
    outPrintf("duration       = 300;\n");
    outPrintf("minHits        = %d;\n", mp.gpsHits);
    if (mp.abortOnTimeout == 1)
        outPrintf("abortOnTimeout = True;\n");
    else
        outPrintf("abortOnTimeout = False;\n");
    outPrintf("}\n");

    if (isFinal)
        outPrintf("\n# ***** FINAL WAYPOINT NUMBER: %d ^ *****\n", n->wptNumber);
    else
        outPrintf("\n# ***** WAYPOINT NUMBER: %d ^ *****\n", n->wptNumber);
}

// The degree-minute comment of a position.  "N" and "W" are fixed text:
// a southern latitude prints its sign after the N, and an eastern
// longitude prints after the W like a western one.
static void writeDegMinComment(double lat, double lon)
{
    splitDegrees(lat);
    outPrintf("# N%.0f %.4f", degreeOnly, decMin);
    splitDegrees(lon);
    outPrintf(" W%d %.4f\n", abs(static_cast<int>(degreeOnly)), decMin);
}

// A new name buffer holding the current stem and the extension ext.  A
// clock that cannot be read as UTC ends the run before the file is
// opened.
static char *outputName(const char *ext)
{
    char *const name = fileName();
    if (name == nullptr) {
        printf("\n*** CANNOT READ THE SYSTEM CLOCK AS UTC: NO FILE WRITTEN ***\n");
        exit(1);
    }
    strcat(name, ext); // the 25-byte buffer holds stem and extension with room to spare
    return name;
}

// Opens a temporary file beside finalName for writing.  Returns 1, and
// leaves nothing behind, when the file cannot be created there: the
// directory is not writable, or a directory of the final name is in the
// way.
static int outOpen(const char *finalName)
{
    struct stat st;
    if (stat(finalName, &st) == 0 && S_ISDIR(st.st_mode))
        return 1;
    snprintf(out.tmpName, sizeof out.tmpName, "%s.%ld.tmp", finalName,
             static_cast<long>(getpid()));
    out.fd = open(out.tmpName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out.fd < 0)
        return 1;
    out.finalName = finalName;
    out.failed = 0;
    out.used = 0;
    return 0;
}

// Writes out the pending bytes; marks the file failed on any error.
static void outFlush(void)
{
    size_t done = 0;
    while (done < out.used && !out.failed) {
        const ssize_t n = write(out.fd, out.buf + done, out.used - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            out.failed = 1;
        else
            done += static_cast<size_t>(n);
    }
    out.used = 0;
}

// Appends bytes, storing each line feed as CR LF.
static void outPut(const char *text, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        if (out.used + 2 > OUT_BUF_SIZE)
            outFlush();
        if (text[i] == '\n')
            out.buf[out.used++] = '\r';
        out.buf[out.used++] = text[i];
    }
}

// Formats one piece of a file and appends it.
static void outPrintf(const char *fmt, ...)
{
    char line[LINE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    const int len = vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (len < 0) {
        out.failed = 1;
        return;
    }
    if (static_cast<size_t>(len) < sizeof line) {
        outPut(line, static_cast<size_t>(len));
        return;
    }
    // A huge value printed in full: format it again into a buffer that fits.
    char *const big = static_cast<char *>(malloc(static_cast<size_t>(len) + 1));
    if (big == nullptr) {
        out.failed = 1;
        return;
    }
    va_start(ap, fmt);
    vsnprintf(big, static_cast<size_t>(len) + 1, fmt, ap);
    va_end(ap);
    outPut(big, static_cast<size_t>(len));
    free(big);
}

// Completes the file: writes what is pending, closes it and renames it
// onto its final name.  Returns 0, or 1 after removing the temporary
// file when anything failed.
static int outClose(void)
{
    outFlush();
    if (close(out.fd) != 0)
        out.failed = 1;
    out.fd = -1;
    if (!out.failed && rename(out.tmpName, out.finalName) != 0)
        out.failed = 1;
    if (out.failed) {
        unlink(out.tmpName);
        return 1;
    }
    return 0;
}

// Drops an open temporary file without renaming it.
static void outDiscard(void)
{
    if (out.fd >= 0) {
        close(out.fd);
        unlink(out.tmpName);
    }
    out.fd = -1;
    out.used = 0;
    out.failed = 0;
}

// ---------------------------------------------------------------------
// Route map (.svg) and GeoJSON (.geojson), written only on request.

static const double SVG_SIZE = 800.0;       // drawing area, px square
static const double SVG_MARGIN = 60.0;      // around the drawing area, px
static const double SVG_TITLE = 90.0;       // title block height, px
static const double METERS_PER_DEGREE = 111194.9266; // one degree on the 6371 km sphere
static const int SVG_MAX_LABELS = 60;       // waypoint numbers drawn at most

// Where the map puts a position: a local plan view, east scaled by the
// cosine of the mean latitude, longitudes relative to the launch
// waypoint across 180.
struct MapView {
    double lon0;       // launch longitude, degrees
    double eastScale;  // meters per degree of longitude
    double cx, cy;     // center of the route, meters east and north
    double pxPerMeter; // drawing scale
    double left, top;  // drawing area's corner, px
};

static double wrapLon(double lon);

static double mapX(const MapView &v, const node *n)
{
    return v.left + SVG_SIZE / 2 + (wrapLon(n->Lon - v.lon0) * v.eastScale - v.cx) * v.pxPerMeter;
}

static double mapY(const MapView &v, const node *n)
{
    return v.top + SVG_SIZE / 2 - (n->Lat * METERS_PER_DEGREE - v.cy) * v.pxPerMeter;
}

// Longitude brought into -180..180 (180 itself becomes -180).
static double wrapLon(double lon)
{
    double w = fmod(lon + 180.0, 360.0);
    if (w < 0.0)
        w += 360.0;
    return w - 180.0;
}

static const char *kindName(char kind)
{
    return kind == KIND_LAUNCH ? "launch" : kind == KIND_INSERTED ? "inserted" : "waypoint";
}

// Writes the text with XML's five special characters escaped.
static void outXmlText(const char *text)
{
    for (const char *c = text; *c != '\0'; c++) {
        switch (*c) {
        case '&': outPrintf("&amp;"); break;
        case '<': outPrintf("&lt;"); break;
        case '>': outPrintf("&gt;"); break;
        case '"': outPrintf("&quot;"); break;
        case '\'': outPrintf("&apos;"); break;
        default:
            if (static_cast<unsigned char>(*c) >= 0x20)
                outPrintf("%c", *c);
            break;
        }
    }
}

// A round length, meters, of about a quarter of span: 1, 2 or 5 times a
// power of ten.
static double scaleBarMeters(double span)
{
    const double target = span / 4.0;
    double step = pow(10.0, floor(log10(target)));
    if (step * 5.0 <= target)
        step *= 5.0;
    else if (step * 2.0 <= target)
        step *= 2.0;
    return step;
}

int writeSvgMap(const char *waypointFileName, const char *kinds)
{
    char *const name = outputName("svg");
    if (outOpen(name) != 0) {
        printf("cannot open map output file %s ", name);
        exit(1);
    }

    // Local plan view: east scaled by the cosine of the mean latitude,
    // longitudes taken relative to the launch waypoint across 180.
    const double lon0 = headNodePtr->Lon;
    double latSum = 0.0;
    int nodes = 0;
    int fileWaypoints = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr) {
        latSum += n->Lat;
        if (kinds[nodes] == KIND_WAYPOINT)
            fileWaypoints++;
        nodes++;
    }
    const double eastScale = cos(latSum / nodes * 3.1415926536 / 180.0) * METERS_PER_DEGREE;
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr) {
        const double x = wrapLon(n->Lon - lon0) * eastScale;
        const double y = n->Lat * METERS_PER_DEGREE;
        if (n == headNodePtr || x < minX) minX = x;
        if (n == headNodePtr || x > maxX) maxX = x;
        if (n == headNodePtr || y < minY) minY = y;
        if (n == headNodePtr || y > maxY) maxY = y;
    }
    double span = fmax(maxX - minX, maxY - minY);
    if (!(span > 1.0))
        span = 1.0;
    const double pxPerMeter = SVG_SIZE / span;
    const double left = SVG_MARGIN;
    const MapView view = {lon0, eastScale, (minX + maxX) / 2.0, (minY + maxY) / 2.0, pxPerMeter,
                          left, SVG_MARGIN + SVG_TITLE};
    const double width = SVG_SIZE + 2 * SVG_MARGIN;
    const double height = SVG_SIZE + 2 * SVG_MARGIN + SVG_TITLE;

    outPrintf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    outPrintf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
              "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n", width, height, width, height);
    outPrintf("<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"#f4f8fb\"/>\n", width, height);

    // Title block.
    const double missionTime = missionParams.missionTime;
    outPrintf("<text x=\"%.0f\" y=\"34\" font-size=\"20\" font-weight=\"bold\">", left);
    outXmlText(waypointFileName);
    outPrintf("</text>\n");
    outPrintf("<text x=\"%.0f\" y=\"60\" font-size=\"14\">%d waypoints (%d from the file, %d inserted) "
              "and launch waypoint 0</text>\n", left, nodes - 1, fileWaypoints, nodes - 1 - fileWaypoints);
    outPrintf("<text x=\"%.0f\" y=\"82\" font-size=\"14\">survey line %.2f km, mission time %.0f h %d min</text>\n",
              left, missionParams.surveyLineMeters / 1000.0, wholeHours(missionTime),
              remainingMinutes(missionTime));

    // The route.
    const double stroke = nodes > 200 ? 1.0 : 2.0;
    outPrintf("<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"%.1f\" points=\"", stroke);
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr)
        outPrintf("%.2f,%.2f ", mapX(view, n), mapY(view, n));
    outPrintf("\"/>\n");

    // Waypoints: the file's as numbered dots, inserted ones as small
    // marks, every k-th number drawn so that labels stay legible.
    const double dot = fileWaypoints > 200 ? 2.0 : 5.0;
    const int labelEvery = fileWaypoints > SVG_MAX_LABELS ? (fileWaypoints + SVG_MAX_LABELS - 1) / SVG_MAX_LABELS : 1;
    int i = 0;
    int fileIndex = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr, i++) {
        const double x = mapX(view, n);
        const double y = mapY(view, n);
        if (kinds[i] == KIND_INSERTED) {
            outPrintf("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.1f\" height=\"%.1f\" fill=\"#7a8a99\"/>\n",
                      x - dot / 2, y - dot / 2, dot, dot);
        } else if (kinds[i] == KIND_WAYPOINT) {
            outPrintf("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.1f\" fill=\"#d9480f\"/>\n", x, y, dot);
            if (fileIndex % labelEvery == 0 || n->nextPtr == nullptr)
                outPrintf("<text x=\"%.2f\" y=\"%.2f\" font-size=\"12\">%d</text>\n", x + dot + 2, y - dot - 2,
                          n->wptNumber);
            fileIndex++;
        }
    }

    // Launch waypoint: a triangle, and an arrow along the initial heading.
    const node *const launch = headNodePtr;
    const double lx = mapX(view, launch);
    const double ly = mapY(view, launch);
    const double headRad = launch->heading * 3.1415926536 / 180.0;
    const double ax = lx + 40.0 * sin(headRad);
    const double ay = ly - 40.0 * cos(headRad);
    outPrintf("<path d=\"M %.2f %.2f L %.2f %.2f L %.2f %.2f Z\" fill=\"#2b8a3e\"/>\n", lx, ly - 9, lx - 8,
              ly + 6, lx + 8, ly + 6);
    outPrintf("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#2b8a3e\" stroke-width=\"2\"/>\n",
              lx, ly, ax, ay);
    outPrintf("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"3\" fill=\"#2b8a3e\"/>\n", ax, ay);
    outPrintf("<text x=\"%.2f\" y=\"%.2f\" font-size=\"12\" fill=\"#2b8a3e\">launch 0</text>\n", lx + 10, ly + 16);

    // Scale bar in kilometres, bottom left.
    const double barMeters = scaleBarMeters(span);
    const double barPx = barMeters * pxPerMeter;
    const double by = height - SVG_MARGIN / 2;
    outPrintf("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.2f\" y2=\"%.0f\" stroke=\"#000\" stroke-width=\"3\"/>\n",
              left, by, left + barPx, by);
    outPrintf("<text x=\"%.0f\" y=\"%.0f\" font-size=\"12\">%g km</text>\n", left, by - 8, barMeters / 1000.0);

    // North arrow, top right.
    const double nx = width - SVG_MARGIN / 2 - 10;
    const double ny = SVG_MARGIN / 2 + 10;
    outPrintf("<path d=\"M %.0f %.0f L %.0f %.0f L %.0f %.0f Z\" fill=\"#000\"/>\n", nx, ny, nx - 8, ny + 30,
              nx + 8, ny + 30);
    outPrintf("<text x=\"%.0f\" y=\"%.0f\" font-size=\"14\" text-anchor=\"middle\">N</text>\n", nx, ny + 46);
    outPrintf("</svg>\n");

    if (outClose() != 0) {
        printf("cannot write map output file %s ", name);
        exit(1);
    }
    printf("\n **** Wrote route map : %s ****\n", name);
    free(name);
    return 0;
}

// Writes the route's line: a LineString, or a MultiLineString split at
// 180 degrees wherever a leg crosses it.
static void writeGeoJsonLine(void)
{
    int parts = 1;
    for (const node *n = headNodePtr; n->nextPtr != nullptr; n = n->nextPtr)
        if (fabs(wrapLon(n->nextPtr->Lon) - wrapLon(n->Lon)) > 180.0)
            parts++;
    outPrintf("{\"type\": \"Feature\", \"properties\": {\"name\": \"route\"}, \"geometry\": ");
    outPrintf(parts == 1 ? "{\"type\": \"LineString\", \"coordinates\": [" :
                           "{\"type\": \"MultiLineString\", \"coordinates\": [[");
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr) {
        const double lon = wrapLon(n->Lon);
        outPrintf("%s[%.7f, %.7f]", n == headNodePtr ? "" : ", ", lon, n->Lat);
        const node *const s = n->nextPtr;
        if (s == nullptr || !(fabs(wrapLon(s->Lon) - lon) > 180.0))
            continue;
        // Crosses 180: end this part on it and start the next from it.
        const double edge = lon > 0.0 ? 180.0 : -180.0;
        const double sLon = wrapLon(s->Lon) + 2.0 * edge;
        const double lat = n->Lat + (edge - lon) / (sLon - lon) * (s->Lat - n->Lat);
        outPrintf(", [%.7f, %.7f]], [[%.7f, %.7f]", edge, lat, -edge, lat);
    }
    outPrintf(parts == 1 ? "]}},\n" : "]]}},\n");
}

int writeGeoJson(const char *kinds)
{
    char *const name = outputName("geojson");
    if (outOpen(name) != 0) {
        printf("cannot open geojson output file %s ", name);
        exit(1);
    }
    outPrintf("{\"type\": \"FeatureCollection\", \"features\": [\n");
    writeGeoJsonLine();
    int i = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr, i++) {
        outPrintf("{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [%.7f, %.7f]}, ",
                  wrapLon(n->Lon), n->Lat);
        outPrintf("\"properties\": {\"number\": %d, \"kind\": \"%s\", \"legMeters\": %.1f, "
                  "\"bearing\": %.6f, \"legSecs\": %.1f}}%s\n",
                  n->wptNumber, kindName(kinds[i]), n->legMeters, n->heading, n->legSecs,
                  n->nextPtr != nullptr ? "," : "");
    }
    outPrintf("]}\n");
    if (outClose() != 0) {
        printf("cannot write geojson output file %s ", name);
        exit(1);
    }
    printf("\n **** Wrote GeoJSON file : %s ****\n", name);
    free(name);
    return 0;
}
