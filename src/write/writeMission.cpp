// writeMission.cpp - the four output writers: the mission script, the
// waypoint file, the survey-line file and the CSV leg report.
//
// Each writer gives its own texts and opens, fills and completes its file
// through outputFile (outBegin, outPrintf, outEnd), which stores every
// line feed as CR LF and puts the file in place only once complete.
#include "write/writeMission.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lurov.hpp"
#include "write/outputFile.hpp"
#include "plan/wptList.hpp"

// The console texts of the four files.
static const OutputFileKind MISSION_FILE = {"cfg", "mission", " **** Wrote mission script: ", " **** \n"};
static const OutputFileKind WAYPOINT_FILE = {"wpt", "waypoint", "\n **** Wrote waypoints file : ", " ****\n"};
static const OutputFileKind SURVEY_LINE_FILE = {"pts", "surveyline", "\n **** Wrote survey line : ", " ****\n"};
static const OutputFileKind CSV_FILE = {"csv", "csv", "\n **** Wrote csv file : ", " ****\n"};

// These are globals, declared extern in the header, so each keeps the value from the last write
// after a writer returns. resetWriters zeroes all six.
int missionTimeInt = 0;         // mission timer, whole seconds
int headingInt = 0;             // leg bearing of the line last written, degrees
int legSecsInt = 0;             // leg time of the line last written, seconds
double degreeOnly = 0.0;        // degree part of the coordinate last split
double degreeDecFraction = 0.0; // its fraction of a degree
// Worked through splitDegrees(-122.5): degreeOnly is -122, degreeDecFraction is 0.5 and decMin is
// 30.
double decMin = 0.0;            // that fraction in minutes

static void writeDegMinComment(double lat, double lon);
static void writeWaypointGroup(const node *n, int isFinal);

int writeMission(void)
{
    // The name outBegin returns goes into the script's first line. launch is dereferenced below
    // without a check, so headNodePtr must not be null here.
    const char *const missionFileName = outBegin(MISSION_FILE);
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
    // Width 3 is narrower than any value with four decimals, so it never pads: 36.8 prints as
    // "36.8000".
    outPrintf("#               LAT/LON: %3.4f %3.4f\n", launch->Lat, launch->Lon);
    outPrintf("#\n");
    outPrintf("#               *** INITIAL HEADING *** \n");
    outPrintf("#                        %3.1f  \n", launch->heading);
    outPrintf("#\n");
    // Only the value 1 counts as true; any other value writes False here and in every getgps
    // block.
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
        // These names are read only by the waypoint_yoyo blocks. writeWaypointGroup writes those
        // blocks under the same yoyoMission == 1 test, so a name is never used without being
        // defined.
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
    missionTimeInt = missionTimerSecs(mp.missionTime);
    // The operator setting chooses only which comment line is written. The timeOut value comes
    // from missionTimerSecs either way.
    if (mp.missionTimer > 0)
        outPrintf("\n# mission timer set by the operator\n");
    else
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
    // The mission-end getgps takes its minHits from FINAL_FIX_SECS, printed with no decimals. The
    // per-waypoint getgps blocks use mp.gpsHits instead.
    outPrintf("minHits        = %.0f;\n", FINAL_FIX_SECS);
    if (mp.abortOnTimeout == 1)
        outPrintf("abortOnTimeout = True;\n");
    else
        outPrintf("abortOnTimeout = False;\n");
    outPrintf("}\n");
    outPrintf("\n# ***** Mission Ends ^ *****\n");

    // One group per waypoint, from the last back to waypoint 1; the
    // launch node at the head gets none.
    writeWaypointGroup(tailNodePtr, 1);
    // The loop stops at the node whose prevPtr is null, the head, so the launch node is never n
    // and every group's n->prevPtr exists. With a launch and a single waypoint the body never
    // runs. The call above it reads tailNodePtr->prevPtr, so the list must hold at least two
    // nodes.
    for (const node *n = tailNodePtr->prevPtr; n->prevPtr != nullptr; n = n->prevPtr)
        writeWaypointGroup(n, 0);

    if (mp.gulperMission == 1) {
        outPrintf("\n#Arm UNFIRED gulpers for adaptive firing#\n");
        outPrintf("behavior ArmTheGulper{\n");
        outPrintf("duration = %.0f;\n", GULPER_ARM_SECS);
        // Arms a fixed set of twenty gulpers, gulper0 through gulper19.
        for (int gulper = 0; gulper < 20; gulper++)
            outPrintf("gulper%d = 1;\n", gulper);
        outPrintf("}\n");
    }

    outPrintf("\n# ***** LAUNCH WAYPOINT 0 *****\n");
    outPrintf("# LAT/LON: %.4f %.4f\n", launch->Lat, launch->Lon);
    // This call overwrites degreeOnly and decMin with the launch longitude's split.
    writeDegMinComment(launch->Lat, launch->Lon);
    outPrintf("# INITIAL HEADING:  %.1f  \n", launch->heading);

    return outEnd(MISSION_FILE, 1);
}

int writeWaypoints(void)
{
    outBegin(WAYPOINT_FILE);
    // Every node is written, the launch node included. The "N" is fixed text, so a southern
    // latitude of -12.34 prints as "N-12.3400".
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr)
        outPrintf("%d,N%.4f,%.4f,5,250.000,0.0,0.0,255,0.000  \n", n->wptNumber, n->Lat, n->Lon);
    return outEnd(WAYPOINT_FILE, 1);
}

int writeSurLine(void)
{
    const char *const name = outBegin(SURVEY_LINE_FILE);
    outPrintf("0,%s,0,0.000,0.000,1,3,255,0,0.200,0,0,1.000 \n", name);
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr)
        outPrintf("1,%.4f,%.4f,0.00m,0.00m,0.0,0.0,0.0  \n", n->Lat, n->Lon);
    return outEnd(SURVEY_LINE_FILE, 1);
}

int write_csvFwd(void)
{
    outBegin(CSV_FILE);
    int result = 0;
    // The file is opened before this test, so an empty list still completes a report with no rows.
    if (headNodePtr == nullptr) {
        puts("dll is empty");
        result = 1;
    } else {
        // Each row starts with line feeds rather than ending with them, so the report begins with
        // a blank line.
        outPrintf("\nWpt #, Lat, Lon, Hdg, Mtrs, Secs");
        for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr) {
            outPrintf("\n\n%d,", n->wptNumber);
            outPrintf("%.4f,", n->Lat);
            outPrintf("%.4f,", n->Lon);
            // rint rounds before printing, so every one of these fields ends in ".0". Under the
            // default rounding mode, 71.5 becomes 72.0 and 72.5 also becomes 72.0.
            outPrintf("%.1f,", rint(n->heading));
            outPrintf("%.1f,", rint(n->legMeters));
            outPrintf("%.1f,", rint(n->legSecs));
            // A second row gives degrees and minutes. The degree keeps its sign and the minutes
            // never do: -122.5 prints as "-122 30.0000".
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
    // Returns result, not outEnd's value, so an empty list yields 1.
    outEnd(CSV_FILE, result == 0);
    return result;
}

void splitDegrees(double v)
{
    // Truncation toward zero plus fabs keeps the fraction non-negative for either sign: 45.25
    // gives 45, 0.25 and 15 minutes.
    degreeOnly = trunc(v);
    degreeDecFraction = fabs(v - degreeOnly);
    decMin = degreeDecFraction * 60;
}

int roundToInt(double v)
{
    // rint follows the current floating-point rounding mode. Under the default mode it rounds to
    // nearest, with ties going to even.
    return static_cast<int>(rint(v));
}

int turnNeedsRudder(double nHeading, double pHeading)
{
    // The raw difference is not wrapped around 360. 100 against 171 differs by 71 and takes the
    // rudder; 100 against 170 differs by 70 and keeps the heading form.
    return fabs(nHeading - pHeading) > 70 ? 1 : 0;
}

void resetWriters(void)
{
    missionTimeInt = 0;
    headingInt = 0;
    legSecsInt = 0;
    degreeOnly = 0.0;
    degreeDecFraction = 0.0;
    decMin = 0.0;
}

// The group of blocks for waypoint n, whose leg values come from its
// predecessor p: ascend, waypoint (yoyo or plain), descend, setpoint,
// getgps, then the closing marker.
static void writeWaypointGroup(const node *n, int isFinal)
{
    // p is the previous node, and its heading, legMeters and legSecs describe the leg into n.
    const MissionParams &mp = missionParams;
    const node *const p = n->prevPtr;

    // The rounded bearing of p is reused by the ascend heading form, the descend block and the
    // setpoint block of this group.
    headingInt = roundToInt(p->heading);
    outPrintf("\nbehavior ascend {\n");
    outPrintf("duration         = 1200;\n");
    // The final waypoint always gets the rudder form, whatever its turn angle.
    if (isFinal || turnNeedsRudder(n->heading, p->heading)) {
        outPrintf("horizontalMode   = rudder;\n");
        outPrintf("horizontal       = 5;\n");
    } else {
        outPrintf("horizontalMode   = heading;\n");
        outPrintf("horizontal       = %d;\n", headingInt);
    }
    outPrintf("pitch            = %.0f;\n", ASCEND_PITCH);
    outPrintf("speed            = %.1f;\n", ASCEND_SPEED);
    outPrintf("endDepth         = %.0f;\n", ASCEND_END_DEPTH);
    outPrintf("}\n");

    if (mp.yoyoMission == 1) {
        // Only the yoyo block rounds the leg time: a legSecs of 412.5 prints as 412 here, while
        // the plain block prints 412.5.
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

    // DESCEND_DEPTH is printed with no decimals, both in the comment and as maxDepth.
    outPrintf("\n# Descend behavior to %.0f meters\n", DESCEND_DEPTH);
    outPrintf("behavior descend {\n");
    outPrintf("horizontalMode  = heading;\n");
    outPrintf("horizontal      = %d;\n", headingInt);
    outPrintf("pitch           = -%.0f;\n", DESCEND_PITCH);
    outPrintf("speed           = %.1f;\n", DESCEND_SPEED);
    outPrintf("maxDepth        = %.0f;\n", DESCEND_DEPTH);
    outPrintf("minAltitude     = 9;\n");
    outPrintf("duration        = 60;\n");
    outPrintf("}\n");

    outPrintf("\n# setpoint on surface to gather momentum\n");
    outPrintf("behavior setpoint {\n");
    outPrintf("duration     = %.0f;\n", SETPOINT_SECS);
    outPrintf("heading      = %d;\n", headingInt);
    outPrintf("speed        = %.1f;\n", SETPOINT_SPEED);
    outPrintf("verticalMode = pitch;\n");
    outPrintf("pitch        = 0;\n");
    outPrintf("}\n");

    outPrintf("\nbehavior getgps {\n");
    outPrintf("duration       = %d;\n", GETGPS_DURATION);
    // Each waypoint's fix needs mp.gpsHits hits, unlike the fixed count in the mission-end getgps.
    outPrintf("minHits        = %d;\n", mp.gpsHits);
    if (mp.abortOnTimeout == 1)
        outPrintf("abortOnTimeout = True;\n");
    else
        outPrintf("abortOnTimeout = False;\n");
    outPrintf("}\n");

    // The marker carries n's own number. Only the group written first, for the tail node, is
    // marked FINAL.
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
    // Each split overwrites the shared scratch values. A latitude of 36.75 writes "# N36 45.0000",
    // and -12.5 writes "# N-12 30.0000".
    splitDegrees(lat);
    outPrintf("# N%.0f %.4f", degreeOnly, decMin);
    splitDegrees(lon);
    // abs drops the longitude's sign, so -122.5 and 122.5 both write " W122 30.0000". The int cast
    // loses nothing, because degreeOnly is already whole.
    outPrintf(" W%d %.4f\n", abs(static_cast<int>(degreeOnly)), decMin);
}
