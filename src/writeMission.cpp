// writeMission.cpp - the mission script, waypoint, survey-line and CSV
// writers.
//
// All four files go through one output helper (outOpen, outPrintf,
// outClose).  It stores every line feed as CR LF, formats the writers'
// usual conversions itself (byte for byte as printf would), buffers the
// output in large blocks, detects every failed write and close, and
// writes into a temporary file beside the final name that is renamed onto
// it only once complete.  So a failed or interrupted run never leaves a
// truncated file under a final name, and an earlier run's file stays
// whole until its complete replacement exists.
#include "writeMission.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calcs.hpp"
#include "lurov.hpp"
#include "wptList.hpp"

static const size_t OUT_BUF_SIZE = 1 << 18; // bytes gathered per write
static const size_t LINE_SIZE = 512;        // usual longest formatted piece
static const size_t FAST_ROOM = 4096;       // buffer room kept for one planned piece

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
        printf("\n*** CANNOT READ THE SYSTEM CLOCK AS UTC: CANNOT NAME THE OUTPUT FILES ***\n");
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
    if (out.fd < 0 && errno == EEXIST) {
        // Left by a killed run that had this process id: no live process
        // owns it, so it goes.
        unlink(out.tmpName);
        out.fd = open(out.tmpName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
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

// Appends bytes as they are.
static void outPutRaw(const char *bytes, size_t len)
{
    while (len > OUT_BUF_SIZE - out.used) {
        const size_t room = OUT_BUF_SIZE - out.used;
        memcpy(out.buf + out.used, bytes, room);
        out.used += room;
        bytes += room;
        len -= room;
        outFlush();
    }
    memcpy(out.buf + out.used, bytes, len);
    out.used += len;
}

// Appends bytes, storing each line feed as CR LF.  The runs between line
// feeds are copied whole.
static void outPut(const char *text, size_t len)
{
    const char *const end = text + len;
    while (text < end) {
        const char *const lf =
            static_cast<const char *>(memchr(text, '\n', static_cast<size_t>(end - text)));
        if (lf == nullptr) {
            outPutRaw(text, static_cast<size_t>(end - text));
            return;
        }
        outPutRaw(text, static_cast<size_t>(lf - text));
        outPutRaw("\r\n", 2);
        text = lf + 1;
    }
}

static const uint64_t POW10[] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};
static const char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
static const size_t FAST_FAILED = static_cast<size_t>(-1);
static const int PLAN_MAX_CONV = 8;       // conversions a plan holds
static const size_t PLAN_MAX_TEXT = 256;  // literal bytes a plan holds, line ends doubled
static const int PLAN_MAX_WIDTH = 64;     // widest field a plan pads itself
static const int PLAN_MAX_PREC = 9;       // most decimals a plan prints itself
static const int PLAN_SLOTS = 1024;       // plans kept, one per format
static const size_t FIELD_ROOM = 96;       // most bytes of one %d or %f field
// Room for the parts of a planned piece that are not %c or %s: the
// literal text, what copyBlocks writes past it, and the number fields.
static const size_t FIXED_ROOM = PLAN_MAX_TEXT + 16 + PLAN_MAX_CONV * FIELD_ROOM;
static_assert(FAST_ROOM > FIXED_ROOM, "a planned piece must fit its room");

// A format taken apart once: its literal text with every line feed
// already CR LF, and its conversions (%d, %c, %s and %f, each with an
// optional width and %f with an optional precision, no flags or length
// modifiers).  Every caller passes a string literal (the format
// attribute of outPrintf lets the compiler check that), so a format's
// address names its text for the whole run.
struct FormatPlan {
    const char *fmt; // the format this plan was made from; null for an empty slot
    int usable;      // 0: the format holds something else, vsnprintf does it
    int count;       // conversions
    struct {
        unsigned short textEnd; // end of the literal text before it
        char conv;              // 'd', 'c', 's' or 'f'
        signed char width;      // 0 for none
        signed char prec;       // -1 for none
    } conv[PLAN_MAX_CONV];
    size_t textLen;
    char text[PLAN_MAX_TEXT + 16]; // room for copyBlocks to read past the end
};
static FormatPlan plans[PLAN_SLOTS];

// Takes fmt apart into plan.
static void makePlan(FormatPlan &plan, const char *fmt)
{
    plan.fmt = fmt;
    plan.usable = 0;
    plan.count = 0;
    plan.textLen = 0;
    for (const char *f = fmt; *f != '\0';) {
        if (*f != '%' || f[1] == '%') {
            const char c = *f;
            f += c == '%' ? 2 : 1;
            if (plan.textLen + 2 > PLAN_MAX_TEXT)
                return;
            if (c == '\n')
                plan.text[plan.textLen++] = '\r';
            plan.text[plan.textLen++] = c;
            continue;
        }
        f++;
        if (*f == '0' || plan.count == PLAN_MAX_CONV)
            return; // the zero-padding flag, or too many conversions
        int width = 0;
        while (*f >= '0' && *f <= '9') {
            width = width * 10 + (*f++ - '0');
            if (width > PLAN_MAX_WIDTH)
                return;
        }
        int prec = -1;
        if (*f == '.') {
            f++;
            prec = 0;
            while (*f >= '0' && *f <= '9') {
                prec = prec * 10 + (*f++ - '0');
                if (prec > PLAN_MAX_PREC)
                    return;
            }
        }
        const char conv = *f++;
        if (conv == 'f') {
            if (prec < 0)
                prec = 6;
        } else if (conv != 'd' && conv != 'c' && conv != 's') {
            return; // a flag, a length modifier, '*' or another conversion
        } else if (prec >= 0) {
            return;
        }
        plan.conv[plan.count].textEnd = static_cast<unsigned short>(plan.textLen);
        plan.conv[plan.count].conv = conv;
        plan.conv[plan.count].width = static_cast<signed char>(width);
        plan.conv[plan.count].prec = static_cast<signed char>(prec);
        plan.count++;
    }
    plan.usable = 1;
}

// The plan of fmt, made on first use, or null when every slot is taken.
static const FormatPlan *planOf(const char *fmt)
{
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(fmt));
    size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> 54) % PLAN_SLOTS;
    for (int probe = 0; probe < PLAN_SLOTS; probe++) {
        FormatPlan &plan = plans[slot];
        if (plan.fmt == fmt)
            return &plan;
        if (plan.fmt == nullptr) {
            makePlan(plan, fmt);
            return &plan;
        }
        slot = (slot + 1) % PLAN_SLOTS;
    }
    return nullptr;
}

// Number of decimal digits of v.
static int digitCount(uint64_t v)
{
    int n = 1;
    while (n < 20 && v >= POW10[n])
        n++;
    return n;
}

// Stores the last count decimal digits of v, leading zeros included, in
// the count bytes that end at end.  Returns v without those digits.
static uint64_t putDigits(char *end, uint64_t v, int count)
{
    while (count >= 2) {
        const unsigned pair = static_cast<unsigned>(v % 100);
        v /= 100;
        end -= 2;
        memcpy(end, DIGIT_PAIRS + 2 * pair, 2);
        count -= 2;
    }
    if (count == 1) {
        end[-1] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return v;
}

// Copies n bytes from src to d in 16-byte blocks: up to 15 bytes past
// either end are read and written, which the callers leave room for.
static void copyBlocks(char *d, const char *src, size_t n)
{
    for (size_t i = 0; i < n; i += 16)
        memcpy(d + i, src + i, 16);
}

// Stores text of len bytes at d, right-aligned in width with spaces, and
// returns the end.  The caller has checked the room.
static char *putPadded(char *d, int width, size_t len)
{
    if (static_cast<size_t>(width) > len) {
        memset(d, ' ', static_cast<size_t>(width) - len);
        d += static_cast<size_t>(width) - len;
    }
    return d;
}

// Stores %<width>d of v at d and returns the end (FIELD_ROOM bytes
// suffice).
char *putInt(char *d, int width, int v)
{
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(v))
                               : static_cast<uint64_t>(v);
    const int digits = digitCount(mag);
    const size_t len = static_cast<size_t>(digits + (v < 0 ? 1 : 0));
    d = putPadded(d, width, len);
    if (v < 0)
        *d++ = '-';
    putDigits(d + digits, mag, digits);
    return d + digits;
}

// Stores %<width>.<prec>f of v at d, exactly as printf gives it in the C
// locale under the default rounding: the exact binary value rounded to
// prec decimals, to nearest, a tie to the even last digit, and a minus
// sign whenever the sign bit is set (-0.0 and small negative values
// print as "-0.0...").  Returns the end (FIELD_ROOM bytes suffice), or null,
// storing nothing of use, when v is not finite or v times 10^prec does
// not fit 64 bits; printf itself then formats it.
char *putFixed(char *d, int width, int prec, double v)
{
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    uint64_t mant = bits & ((1ULL << 52) - 1);
    if (biased == 0x7ff)
        return nullptr; // infinity or not a number
    int exp2 = -1074;
    if (biased != 0) {
        mant |= 1ULL << 52;
        exp2 = biased - 1075;
    }
    // |v| = mant * 2^exp2; q = |v| * 10^prec rounded to an integer.
    unsigned __int128 q;
    if (exp2 >= 0) {
        if (exp2 > 11)
            return nullptr;
        q = static_cast<unsigned __int128>(mant << exp2) * POW10[prec];
    } else {
        const int shift = -exp2;
        const unsigned __int128 exact = static_cast<unsigned __int128>(mant) * POW10[prec];
        if (shift >= 128) {
            q = 0; // exact < 2^83, so |v| * 10^prec < 2^-45
        } else {
            q = exact >> shift;
            const unsigned __int128 rest = exact - (q << shift);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
            if (rest > half || (rest == half && (q & 1) != 0))
                q++;
        }
    }
    if ((q >> 64) != 0)
        return nullptr;
    const uint64_t scaled = static_cast<uint64_t>(q);

    // Digits: at least one before the point, prec after it.
    const int count = digitCount(scaled);
    const int digits = count > prec ? count : prec + 1;
    const int negative = static_cast<int>(bits >> 63);
    const size_t len = static_cast<size_t>(negative + digits + (prec > 0 ? 1 : 0));
    d = putPadded(d, width, len);
    if (negative)
        *d++ = '-';
    char *const end = d + len - negative;
    if (prec == 0) {
        putDigits(end, scaled, digits);
    } else {
        const uint64_t whole = putDigits(end, scaled, prec);
        end[-prec - 1] = '.';
        putDigits(end - prec - 1, whole, digits - prec);
    }
    return end;
}

// Stores len bytes of text at d, right-aligned in width, each line feed
// as CR LF, and takes the room that may need from *budget; returns the
// end, or null when *budget is short.
static char *putText(char *d, size_t *budget, int width, const char *text, size_t len)
{
    const size_t pad = static_cast<size_t>(width) > len ? static_cast<size_t>(width) - len : 0;
    const size_t need = pad + 2 * len;
    if (need > *budget)
        return nullptr;
    *budget -= need;
    d = putPadded(d, width, len);
    for (size_t i = 0; i < len; i++) {
        if (text[i] == '\n')
            *d++ = '\r';
        *d++ = text[i];
    }
    return d;
}

// Formats a usable plan with the arguments ap into dst (room bytes, more
// than FIXED_ROOM), as vsnprintf would with each line feed stored as
// CR LF.  Returns the bytes stored, or FAST_FAILED when a value is out of
// its reach (a %f that is not a number of moderate size, %c and %s text
// beyond room); the caller then leaves the work to vsnprintf.
static size_t formatFast(char *dst, size_t room, const FormatPlan &plan, va_list ap)
{
    char *d = dst;
    size_t textBudget = room - FIXED_ROOM; // for %c and %s
    size_t textAt = 0;
    for (int i = 0; i < plan.count; i++) {
        const auto &c = plan.conv[i];
        copyBlocks(d, plan.text + textAt, c.textEnd - textAt);
        d += c.textEnd - textAt;
        textAt = c.textEnd;
        switch (c.conv) {
        case 'f':
            d = putFixed(d, c.width, c.prec, va_arg(ap, double));
            break;
        case 'd':
            d = putInt(d, c.width, va_arg(ap, int));
            break;
        case 'c': {
            const char ch = static_cast<char>(va_arg(ap, int));
            d = putText(d, &textBudget, c.width, &ch, 1);
            break;
        }
        default: { // 's'
            const char *const s = va_arg(ap, const char *);
            d = s == nullptr ? nullptr : putText(d, &textBudget, c.width, s, strlen(s));
            break;
        }
        }
        if (d == nullptr)
            return FAST_FAILED;
    }
    copyBlocks(d, plan.text + textAt, plan.textLen - textAt);
    d += plan.textLen - textAt;
    return static_cast<size_t>(d - dst);
}

// Formats one piece of a file and appends it, each line feed stored as
// CR LF.  A format of the usual kind is formatted by its plan straight
// into the buffer; anything else goes through vsnprintf.
static void outPrintf(const char *fmt, ...)
{
    const FormatPlan *const plan = planOf(fmt);
    if (plan != nullptr && plan->usable) {
        if (OUT_BUF_SIZE - out.used < FAST_ROOM)
            outFlush();
        va_list ap;
        va_start(ap, fmt);
        const size_t stored = formatFast(out.buf + out.used, FAST_ROOM, *plan, ap);
        va_end(ap);
        if (stored != FAST_FAILED) {
            out.used += stored;
            return;
        }
    }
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
                outPrintf("<text x=\"%.2f\" y=\"%.2f\" font-size=\"12\" stroke=\"#f4f8fb\" stroke-width=\"3\" "
                          "paint-order=\"stroke\">%d</text>\n", x + dot + 2, y - dot - 2,
                          n->wptNumber);
            fileIndex++;
        }
    }

    // Launch waypoint: a ring, and an arrow along the initial heading.
    const node *const launch = headNodePtr;
    const double lx = mapX(view, launch);
    const double ly = mapY(view, launch);
    const double headRad = launch->heading * 3.1415926536 / 180.0;
    const double dx = sin(headRad);  // the heading on the page, x right
    const double dy = -cos(headRad); // and y down
    const double tipX = lx + 50.0 * dx;
    const double tipY = ly + 50.0 * dy;
    outPrintf("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"8\" fill=\"none\" stroke=\"#2b8a3e\" stroke-width=\"3\"/>\n",
              lx, ly);
    outPrintf("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#2b8a3e\" stroke-width=\"2\"/>\n",
              lx + 8.0 * dx, ly + 8.0 * dy, tipX - 10.0 * dx, tipY - 10.0 * dy);
    outPrintf("<path d=\"M %.2f %.2f L %.2f %.2f L %.2f %.2f Z\" fill=\"#2b8a3e\"/>\n", tipX, tipY,
              tipX - 12.0 * dx - 6.0 * dy, tipY - 12.0 * dy + 6.0 * dx, tipX - 12.0 * dx + 6.0 * dy,
              tipY - 12.0 * dy - 6.0 * dx);
    outPrintf("<text x=\"%.2f\" y=\"%.2f\" font-size=\"12\" fill=\"#2b8a3e\">launch 0</text>\n", lx + 10, ly + 20);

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
