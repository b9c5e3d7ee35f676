// test_dialogue.cpp - the interactive parameter dialogue.
//
// Most cases run the real program with --interactive and a scripted
// standard input, and compare the whole console transcript with the one
// written out here: the menus, prompts and questions word for word, and
// every value as the console must show it ("2" typed as a speed is listed
// as "2.000").  A few cases call the dialogue functions in-process to see the
// results that never reach the console, and a few cases drive the program
// on a pseudo-terminal to see the single-key read of the gulper notice
// (a key, a termination signal, Ctrl-Z and fg).
#include "lurov.hpp"
#include "read/lurov_user_if.hpp"
#include "run_lurov.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------
// Texts of the dialogue
// ---------------------------------------------------------------------

// Every value as the menus and prompts show it, starting at the
// defaults; each case changes them as its operator does, writing the
// text the console must show ("2" typed as a speed shows as "2.000").
struct Shown {
    std::string missionSpeed = "1.500";
    std::string missionSpeedSlow = "1.250";
    std::string gpsHits = "30";
    std::string maxLegMeters = "3600.0";
    std::string minDepth = "10.0";
    std::string maxDepth = "90.0";
    std::string abortDepth = "100.0";
    std::string abortAltitude = "2.5";
    std::string abortLockoutDepth = "8.0";
    std::string abortOnTimeout = "1";
    std::string yoyoMinAltitude = "15";
    std::string missionYoyoMinDepth = "10";
    std::string missionYoyoMaxDepth = "90";
    std::string missionYoyoMaxDepthShallow = "20";
    std::string diveAngle = "30.0";    // in the yoyo menu, one decimal
    std::string diveAngleWhole = "30"; // at its prompt, no decimals
    std::string wayPointDepth = "50.0";
};

std::string missionMenu(const Shown &p)
{
    return "\n"
           "\n"
           " Mission Parameters \n"
           "\n"
           " 1  MISSION_SPEED " + p.missionSpeed + "\n"
           " 2  MISSION_SPEED_SLOW " + p.missionSpeedSlow + "\n"
           " 3  GPS_HITS " + p.gpsHits + "\n"
           " 4  Meters between surfacings " + p.maxLegMeters + "\n"
           " 5  minDepth " + p.minDepth + "\n"
           " 6  maxDepth " + p.maxDepth + "\n"
           " 7  abortDepth " + p.abortDepth + "\n"
           " 8  abortAltitude " + p.abortAltitude + "\n"
           " 9  abortLockoutDepth " + p.abortLockoutDepth + "\n"
           "10  abortOnTimeout " + p.abortOnTimeout + "\n"
           "\n"
           " 0   All parameters are OK\n"
           "  Choose number of parameter to modify.\n"
           "  If parameters are OK, type 0 \n"
           "\n"
           " > ";
}

std::string yoyoMenu(const Shown &p)
{
    return "\n"
           "\n"
           " YOYO Mission Parameters \n"
           "\n"
           "1  YOYO_MIN_ALTITUDE " + p.yoyoMinAltitude + "\n"
           "2  MISSION_YOYO_MIN_DEPTH " + p.missionYoyoMinDepth + "\n"
           "3  MISSION_YOYO_MAX_DEPTH " + p.missionYoyoMaxDepth + "\n"
           "4  MISSION_YOYO_MAX_DEPTH_SHALLOW " + p.missionYoyoMaxDepthShallow + "\n"
           "5  MISSION_DIVE_ANGLE " + p.diveAngle + "\n"
           "0  All parameters are OK\n"
           "  Choose number of parameter to modify.\n"
           "  If parameters are OK, type 0 \n"
           "\n"
           " > ";
}

enum Prompt {
    SPEED, SPEED_SLOW, GPS_HITS, MAX_LEG, MIN_DEPTH, MAX_DEPTH, ABORT_DEPTH, ABORT_ALTITUDE,
    ABORT_LOCKOUT, ABORT_ON_TIMEOUT, YOYO_MIN_ALT, YOYO_MIN_DEPTH, YOYO_MAX_DEPTH,
    YOYO_MAX_SHALLOW, DIVE_ANGLE, WAYPOINT_DEPTH
};

// The prompt of one parameter, showing its current value.  Some end in
// "> " and some in ">".
std::string prompt(Prompt which, const Shown &p)
{
    switch (which) {
    case SPEED:
        return "mission Speed is " + p.missionSpeed + " meters per second\n"
               "Please enter new speed in meters per second \n\n >";
    case SPEED_SLOW:
        return "mission Speed Slow is " + p.missionSpeedSlow + " meters per second\n"
               "Please enter new speed in meters per second \n\n >";
    case GPS_HITS:
        return "Number of GPS hits per surfacing is " + p.gpsHits + " \n"
               "Please enter new number of hits \n\n > ";
    case MAX_LEG:
        return "Meters between AUV surfacings is " + p.maxLegMeters + " \n"
               "Please enter new distance in meters \n\n > ";
    case MIN_DEPTH:
        return "minDepth is " + p.minDepth + " meters\n"
               "Please enter new minDepth in meters \n\n >";
    case MAX_DEPTH:
        return "maxDepth is " + p.maxDepth + " meters\n"
               "Please enter new maxDepth in meters \n\n >";
    case ABORT_DEPTH:
        return "abortDepth is " + p.abortDepth + " meters\n"
               "Please enter new abortDepth in meters \n\n >";
    case ABORT_ALTITUDE:
        return "abortAltitude is " + p.abortAltitude + " meters\n"
               "Please enter new abortAltitude in meters \n\n >";
    case ABORT_LOCKOUT:
        return "abortLockoutDepth is " + p.abortLockoutDepth + " meters\n"
               "Please enter new abortLockoutDepth in meters \n\n >";
    case ABORT_ON_TIMEOUT:
        return "abortOnTimeout is " + p.abortOnTimeout + " \n"
               "Please enter new abortOnTimeout \n"
               "1 for TRUE, or 0 for FALSE \n\n >";
    case YOYO_MIN_ALT:
        return "YoYo Minimum Altitude is " + p.yoyoMinAltitude + " meters\n"
               "Please enter new altitude in meters \n\n > ";
    case YOYO_MIN_DEPTH:
        return "mission YoYo Min Depth is " + p.missionYoyoMinDepth + " meters\n"
               "Please enter new depth in meters \n\n > ";
    case YOYO_MAX_DEPTH:
        return "mission YoYo Max Depth is " + p.missionYoyoMaxDepth + " meters\n"
               "Please enter new depth in meters \n\n > ";
    case YOYO_MAX_SHALLOW:
        return "mission YoYo Max Depth Shallow is " + p.missionYoyoMaxDepthShallow + " meters\n"
               "Please enter new depth in meters \n\n > ";
    case DIVE_ANGLE:
        return "mission dive angle is " + p.diveAngleWhole + " degrees\n"
               "Please enter new dive angle in degrees \n\n >";
    case WAYPOINT_DEPTH:
        return "Default Waypoint Depth is " + p.wayPointDepth + " \n"
               "Please enter new depth \n\n > ";
    }
    return "";
}

const std::string ERROR_LINE = "Error ... please try again\n";
const std::string YOYO_QUESTION = " Will this be a YOYO Mission ? \n Please enter Y or N > ";
const std::string GULPER_QUESTION = " Will this be a GULPER Mission ? \n Please enter Y or N > ";
const std::string YES_OR_NO = " Please enter y or n ";
const std::string GULPER_NOTICE = " \n\n The Gulpers will be armed at mission start \n"
                                  " Remember to move the behavior if necessary \n"
                                  " Hit any key to continue \n";
const std::string AFTER_KEY = "\n\n";
const std::string END_OF_INPUT =
    "\n*** END OF INPUT: THE DIALOGUE WAS NOT FINISHED, NOTHING WRITTEN ***\n";
const std::string WROTE_ALL = wroteLines();

// The three waypoints of the example route, without its comment line.
std::string routeBytes()
{
    std::istringstream in(exampleFile("monterey3.txt"));
    std::string line, route;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            route += line + "\n";
    return route;
}

// What the program shows before it reads the file name, and after.
const std::string WELCOME = "\n\nWelcome to Waypoints to ZOV_UZA mission utility.\n"
                            "Waypoint lat/lon's must be in decimal degree format.\n"
                            "eg: 36.8167 -121.8170\n"
                            "What's the name of the waypoint file ? \n"
                            " > ";

std::string fileEcho(const std::string &name, const std::string &bytes)
{
    return "\n\nWaypoint filename: \n " + name + " \n\n\nWaypoint List:\n\n" + bytes;
}

// One scripted conversation: what the operator types, what the console
// shows in a pipe (no echo), and what a terminal shows (typed lines
// echoed, line feeds as CR LF).
struct Dialogue {
    Shown p;
    std::string in;
    std::string out;
    std::string tty;
    std::vector<std::pair<size_t, std::string>> replies; // tty offset of each echo, line typed

    Dialogue()
    {
        ask(WELCOME, "route.txt");
        say(fileEcho("route.txt", routeBytes()));
    }
    // The program writes `text` and then reads the line `typed`.
    void ask(const std::string &text, const std::string &typed)
    {
        out += text;
        in += typed + "\n";
        tty += text;
        replies.emplace_back(tty.size(), typed + "\n");
        tty += typed + "\n";
    }
    // The program writes `text` without reading.
    void say(const std::string &text)
    {
        out += text;
        tty += text;
    }
};

size_t countOf(const std::string &hay, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

std::string fileOf(const LurovResult &r, const std::string &name)
{
    auto it = r.files.find(name);
    return it == r.files.end() ? std::string() : it->second;
}

// ---------------------------------------------------------------------
// Complete dialogues: transcript and the values in the mission script
// ---------------------------------------------------------------------

struct LineCount {
    std::string line; // a whole mission script line, CR LF included
    size_t times;     // how often it appears; 0: never
};

struct CompleteCase {
    const char *name;
    std::vector<std::string> args;       // the command line; --interactive somewhere
    std::function<void(Dialogue &)> talk; // the conversation after the file echo
    std::string keyInput;                // typed after the dialogue (the gulper key)
    std::vector<LineCount> script;       // checks of the mission script
    std::map<std::string, std::string> extraFiles;
    std::string warnings = "";           // printed after the dialogue, before the "Wrote" lines
};

// The time-model warnings of the example route (legs 500, 3600, 3600,
// 1801.667 and 2001.509 m; at the default speed and dive angle a transit
// of 8855.1 s and a timer of 10626 s) with the values a dialogue sets;
// the numbers are worked out at each case.  Without gulpers at the yoyo
// defaults, the model is 8855.1 + 5 x 238.197 + 300 = 10346.1 s, inside
// the timer: only the depth warning.
const std::string YOYO_NO_GULPERS_WARNINGS = "";

const std::vector<CompleteCase> &completeCases()
{
    static const std::vector<CompleteCase> cases = {
        {"AcceptsEverything", {"--interactive"},
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "n");
             d.ask(prompt(WAYPOINT_DEPTH, d.p), "50");
             d.ask(GULPER_QUESTION, "n");
         },
         "",
         {{"#define MISSION_SPEED 1.500\r\n", 1},
          {"#define MISSION_SPEED_SLOW 1.250\r\n", 1},
          {"#define MISSION_YOYO_MIN_DEPTH 10\r\n", 0},
          {"depth         = 50.0; \r\n", 5},
          {"minHits        = 30;\r\n", 5},
          {"#   *** GULPERS ARMED AT START OF MISSION ***\r\n", 0},
          {"# ***** FINAL WAYPOINT NUMBER: 5 ^ *****\r\n", 1}},
         {}},

        {"EditsEveryMissionItemPlainMission", {"--interactive"},
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "1");
             d.ask(prompt(SPEED, d.p), "2");
             d.p.missionSpeed = "2.000";
             d.ask(missionMenu(d.p), "2");
             d.ask(prompt(SPEED_SLOW, d.p), "1.1");
             d.p.missionSpeedSlow = "1.100";
             d.ask(missionMenu(d.p), "3");
             d.ask(prompt(GPS_HITS, d.p), "45");
             d.p.gpsHits = "45";
             d.ask(missionMenu(d.p), "4");
             d.ask(prompt(MAX_LEG, d.p), "5000");
             d.p.maxLegMeters = "5000.0";
             d.ask(missionMenu(d.p), "5");
             d.ask(prompt(MIN_DEPTH, d.p), "12.5");
             d.p.minDepth = "12.5";
             d.ask(missionMenu(d.p), "6");
             d.ask(prompt(MAX_DEPTH, d.p), "80");
             d.p.maxDepth = "80.0";
             d.ask(missionMenu(d.p), "7");
             d.ask(prompt(ABORT_DEPTH, d.p), "95.5");
             d.p.abortDepth = "95.5";
             d.ask(missionMenu(d.p), "8");
             d.ask(prompt(ABORT_ALTITUDE, d.p), "3");
             d.p.abortAltitude = "3.0";
             d.ask(missionMenu(d.p), "9");
             d.ask(prompt(ABORT_LOCKOUT, d.p), "7.5");
             d.p.abortLockoutDepth = "7.5";
             d.ask(missionMenu(d.p), "10");
             d.ask(prompt(ABORT_ON_TIMEOUT, d.p), "0");
             d.p.abortOnTimeout = "0";
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "n");
             d.ask(prompt(WAYPOINT_DEPTH, d.p), "42.5");
             d.ask(GULPER_QUESTION, "n");
         },
         "",
         {{"#define MISSION_SPEED 2.000\r\n", 1},
          {"#define MISSION_SPEED_SLOW 1.100\r\n", 1},
          {"#define YOYO_MIN_ALTITUDE 15\r\n", 0},
          {" minDepth          = 12.5;\r\n", 1},
          {" maxDepth          = 80.0;\r\n", 1},
          {" abortDepth        = 95.5;\r\n", 1},
          {" abortAltitude     = 3.0;\r\n", 1},
          {" abortLockoutDepth = 7.5;\r\n", 1},
          {"#             *** abortOnTimeout is False ***\r\n", 1},
          {"abortOnTimeout = True;\r\n", 0},
          // 5000 m legs: the 9 km line is cut once, so waypoints 1 to 4.
          {"# ***** FINAL WAYPOINT NUMBER: 4 ^ *****\r\n", 1},
          {"minHits        = 45;\r\n", 4},
          {"depth         = 42.5; \r\n", 4},
          {"depth         = 50.0; \r\n", 0}},
         {}},

        // The command line said no yoyo and no gulpers; the answers win.
        {"EditsEveryYoyoItemGulperYes", {"-d", "0", "-b", "0", "--interactive"},
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "y");
             d.ask(yoyoMenu(d.p), "1");
             d.ask(prompt(YOYO_MIN_ALT, d.p), "20");
             d.p.yoyoMinAltitude = "20";
             d.ask(yoyoMenu(d.p), "2");
             d.ask(prompt(YOYO_MIN_DEPTH, d.p), "12");
             d.p.missionYoyoMinDepth = "12";
             d.ask(yoyoMenu(d.p), "3");
             d.ask(prompt(YOYO_MAX_DEPTH, d.p), "80");
             d.p.missionYoyoMaxDepth = "80";
             d.ask(yoyoMenu(d.p), "4");
             d.ask(prompt(YOYO_MAX_SHALLOW, d.p), "25");
             d.p.missionYoyoMaxDepthShallow = "25";
             d.ask(yoyoMenu(d.p), "5");
             d.ask(prompt(DIVE_ANGLE, d.p), "20.5");
             d.p.diveAngle = "20.5";
             d.p.diveAngleWhole = "20";
             d.ask(yoyoMenu(d.p), "0");
             d.say("0\n");
             d.ask(GULPER_QUESTION, "y");
             d.say(GULPER_NOTICE + AFTER_KEY);
         },
         "k",
         {{"#define MISSION_YOYO_MIN_DEPTH 12\r\n", 1},
          {"#define MISSION_YOYO_MAX_DEPTH 80\r\n", 1},
          {"#define YOYO_MIN_ALTITUDE 20\r\n", 1},
          {"#   *** GULPERS ARMED AT START OF MISSION ***\r\n", 1},
          {"behavior waypoint_yoyo  {\r\n", 5},
          {"# ***** FINAL WAYPOINT NUMBER: 5 ^ *****\r\n", 1}},
         {}},

        // An integer prompt leaves its value as the menu selection: 0 ends
        // the menu at once, without the line "0"; 45 shows it again.
        {"NewValueZeroEndsTheMenu", {"--interactive"},
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "3");
             d.ask(prompt(GPS_HITS, d.p), "45");
             d.p.gpsHits = "45";
             d.ask(missionMenu(d.p), "3");
             d.ask(prompt(GPS_HITS, d.p), "0");
             d.p.gpsHits = "0";
             d.ask(YOYO_QUESTION, "Y");
             d.ask(yoyoMenu(d.p), "4");
             d.ask(prompt(YOYO_MAX_SHALLOW, d.p), "7");
             d.p.missionYoyoMaxDepthShallow = "7";
             d.ask(yoyoMenu(d.p), "1");
             d.ask(prompt(YOYO_MIN_ALT, d.p), "0");
             d.ask(GULPER_QUESTION, "N");
         },
         "",
         {{"minHits        = 0;\r\n", 5},
          {"#define YOYO_MIN_ALTITUDE 0\r\n", 1},
          {"#define MISSION_YOYO_MIN_DEPTH 10\r\n", 1}},
         {},
         // 0 hits: surfacings of 208.197 s, 8855.1 + 1041.0 + 300 = 10196.1 s,
         // inside the timer; a minimum altitude of 0 m is below 2.5 m.
         
             "*** WARNING: yoyoMinAltitude 0 m is at or below the depth envelope's abortAltitude 2.5 m: the "
             "vehicle reaches the abort altitude before a yoyo leg turns up\n"},

        {"SelectionsOutsideTheMenus", {"--interactive"},
         [](Dialogue &d) {
             for (const char *bad : {"11", "-1", "2147483647"}) {
                 d.ask(missionMenu(d.p), bad);
                 d.say(ERROR_LINE);
             }
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "y");
             for (const char *bad : {"6", "-1", "10"}) {
                 d.ask(yoyoMenu(d.p), bad);
                 d.say(ERROR_LINE);
             }
             d.ask(yoyoMenu(d.p), "0");
             d.say("0\n");
             d.ask(GULPER_QUESTION, "n");
         },
         "",
         {{"#define MISSION_SPEED 1.500\r\n", 1}, {"#define YOYO_MIN_ALTITUDE 15\r\n", 1}},
         {},
         YOYO_NO_GULPERS_WARNINGS},

        // Replies that are not one integer.  The first display of a menu
        // has 0 as its selection: a refused reply must not end it.
        {"MenusRefuseRepliesThatAreNoInteger", {"--interactive"},
         [](Dialogue &d) {
             for (const char *bad : {"", "abc", "2.5", "12m", "1 2", "nan", "+", "0x1",
                                     "99999999999", "\t"}) {
                 d.ask(missionMenu(d.p), bad);
                 d.say(ERROR_LINE);
             }
             d.ask(missionMenu(d.p), " 0 \r"); // white space and a CR LF line end
             d.say("0\n");
             d.ask(YOYO_QUESTION, "y");
             for (const char *bad : {"", "x", "5.0", "3 m"}) {
                 d.ask(yoyoMenu(d.p), bad);
                 d.say(ERROR_LINE);
             }
             d.ask(yoyoMenu(d.p), "+0");
             d.say("0\n");
             d.ask(GULPER_QUESTION, "n");
         },
         "",
         {{"#define MISSION_SPEED 1.500\r\n", 1}},
         {},
         YOYO_NO_GULPERS_WARNINGS},

        {"MissionPromptsRefuseBadValues", {"--interactive"},
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "4");
             for (const char *bad : {"", "abc", "12m", "nan", "inf", "-inf", "0x10", "1e999",
                                     "0", "-5", "1e", ".", "1..2"}) {
                 d.ask(prompt(MAX_LEG, d.p), bad);
                 d.say(ERROR_LINE);
             }
             d.ask(prompt(MAX_LEG, d.p), " 3600.5 ");
             d.p.maxLegMeters = "3600.5";
             d.ask(missionMenu(d.p), "1");
             for (const char *bad : {"0", "-1.5", "NaN", "fast"}) {
                 d.ask(prompt(SPEED, d.p), bad);
                 d.say(ERROR_LINE);
             }
             d.ask(prompt(SPEED, d.p), "1.75\r");
             d.p.missionSpeed = "1.750";
             // The slow speed only has to be a number.
             d.ask(missionMenu(d.p), "2");
             d.ask(prompt(SPEED_SLOW, d.p), "INF");
             d.say(ERROR_LINE);
             d.ask(prompt(SPEED_SLOW, d.p), "-0.5");
             d.p.missionSpeedSlow = "-0.500";
             d.ask(missionMenu(d.p), "5");
             d.ask(prompt(MIN_DEPTH, d.p), "ten");
             d.say(ERROR_LINE);
             d.ask(prompt(MIN_DEPTH, d.p), "-3");
             d.p.minDepth = "-3.0";
             d.ask(missionMenu(d.p), "3");
             for (const char *bad : {"2.5", "45m", "", "99999999999", "- 4"}) {
                 d.ask(prompt(GPS_HITS, d.p), bad);
                 d.say(ERROR_LINE);
             }
             d.ask(prompt(GPS_HITS, d.p), "+7");
             d.p.gpsHits = "7";
             d.ask(missionMenu(d.p), "10");
             d.ask(prompt(ABORT_ON_TIMEOUT, d.p), "1.0");
             d.say(ERROR_LINE);
             d.ask(prompt(ABORT_ON_TIMEOUT, d.p), "2");
             d.p.abortOnTimeout = "2";
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "n");
             for (const char *bad : {"deep", "inf", "5 0"}) {
                 d.ask(prompt(WAYPOINT_DEPTH, d.p), bad);
                 d.say(ERROR_LINE);
             }
             d.ask(prompt(WAYPOINT_DEPTH, d.p), "1e2");
             d.p.wayPointDepth = "100.0";
             d.ask(GULPER_QUESTION, "n");
         },
         "",
         {{"#define MISSION_SPEED 1.750\r\n", 1},
          {"#define MISSION_SPEED_SLOW -0.500\r\n", 1},
          {" minDepth          = -3.0;\r\n", 1},
          {"minHits        = 7;\r\n", 5},
          {"#             *** abortOnTimeout is False ***\r\n", 1}, // 2 is not set
          {"depth         = 100.0; \r\n", 5}},
         {},
         // 100 m is at abortDepth.  At 1.75 cos 30 = 1.515544 m/s the 11503.2 m
         // route takes 7590.1 s, timer 9108 s; surfacings of 7 + 30 + 6.667 +
         // 98 / 0.513030 = 234.687 s: 7590.1 + 1173.4 + 300 = 9063.6 s, inside.
         depthWarning("wayPointDepth 100.0 m", "abortDepth 100.0 m")},

        {"YoyoPromptsRefuseBadValues", {"--interactive"},
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "y");
             d.ask(yoyoMenu(d.p), "5");
             for (const char *bad : {"90", "-90", "135", "nan", "", "45deg"}) {
                 d.ask(prompt(DIVE_ANGLE, d.p), bad);
                 d.say(ERROR_LINE);
             }
             d.ask(prompt(DIVE_ANGLE, d.p), "-89.5");
             d.p.diveAngle = "-89.5";
             d.p.diveAngleWhole = "-90";
             d.ask(yoyoMenu(d.p), "2");
             for (const char *bad : {"12.5", "twelve"}) {
                 d.ask(prompt(YOYO_MIN_DEPTH, d.p), bad);
                 d.say(ERROR_LINE);
             }
             d.ask(prompt(YOYO_MIN_DEPTH, d.p), "-4"); // no range on depths
             d.p.missionYoyoMinDepth = "-4";
             d.ask(yoyoMenu(d.p), "5");
             d.ask(prompt(DIVE_ANGLE, d.p), "1e1");
             d.p.diveAngle = "10.0";
             d.p.diveAngleWhole = "10";
             d.ask(yoyoMenu(d.p), "0");
             d.say("0\n");
             d.ask(GULPER_QUESTION, "n");
         },
         "",
         {{"#define MISSION_YOYO_MIN_DEPTH -4\r\n", 1}},
         {},
         // At 1.5 cos 10 = 1.477212 m/s: 7787.1 s, timer 9344 s; 7787.1 +
         // 1191.0 + 300 = 9278.1 s, inside.  -4 m is above 90 m: no band warning.
         YOYO_NO_GULPERS_WARNINGS},

        // Only the first character of a yes/no line counts.
        {"YesNoQuestionsAskAgain", {"--interactive"},
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             for (const char *bad : {"x", "", " y", "1", "\r"}) {
                 d.ask(YOYO_QUESTION, bad);
                 d.say(YES_OR_NO);
             }
             d.ask(YOYO_QUESTION, "No thanks");
             d.ask(prompt(WAYPOINT_DEPTH, d.p), "50");
             for (const char *bad : {"maybe", "0"}) {
                 d.ask(GULPER_QUESTION, bad);
                 d.say(YES_OR_NO);
             }
             d.ask(GULPER_QUESTION, "Yes\r");
             d.say(GULPER_NOTICE + AFTER_KEY);
         },
         "\n",
         {{"#   *** GULPERS ARMED AT START OF MISSION ***\r\n", 1},
          {"#define YOYO_MIN_ALTITUDE 15\r\n", 0}},
         {}},

        // Input ends while the notice waits for its key: the dialogue is
        // complete by then, so the run goes on.
        {"InputEndsAtTheGulperKey", {"--interactive"},
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "n");
             d.ask(prompt(WAYPOINT_DEPTH, d.p), "50");
             d.ask(GULPER_QUESTION, "y");
             d.say(GULPER_NOTICE + AFTER_KEY);
         },
         "",
         {{"#   *** GULPERS ARMED AT START OF MISSION ***\r\n", 1}},
         {}},

        {"OptionsBeforeInteractiveShowInTheMenu",
         {"--maxLegMeters", "100", "--gpsHits=12", "--interactive"},
         [](Dialogue &d) {
             d.p.maxLegMeters = "100.0";
             d.p.gpsHits = "12";
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "n");
             d.ask(prompt(WAYPOINT_DEPTH, d.p), "50");
             d.ask(GULPER_QUESTION, "n");
         },
         "",
         {{"minHits        = 30;\r\n", 0},
          {"# ***** FINAL WAYPOINT NUMBER: 5 ^ *****\r\n", 0}},
         {},
         // 100 m legs: 1 + 91 + 21 = 113 waypoints; surfacings of 12 + 30 +
         // 6.667 + 93.562 = 142.229 s: 8855.1 + 16071.9 + 300 = 25227.0 s, x 1.2
         // = 30272.4.  Waypoint 1 is done at 48.667 + 384.9 + 93.562 = 527.1 s,
         // each 100 m leg after it takes 142.229 + 76.980 s: waypoint 47 is done
         // at 10610.8 s, and the surfacing before the leg to waypoint 48 runs
         // on to 10659.5 s, past the timer.
         timerWarning(10626, "25227.0", "at the surfacing before the leg to waypoint 48", "8855.1", 113, "142.2",
                      false, ASCENT_PLAIN_50, 30273)},

        // Nothing after --interactive is parsed: neither the options nor
        // the file name, whose two waypoints would end at waypoint 2.
        {"NothingAfterInteractiveCounts",
         {"--interactive", "--maxLegMeters", "100", "--gpsHits", "12", "other.txt"},
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "n");
             d.ask(prompt(WAYPOINT_DEPTH, d.p), "50");
             d.ask(GULPER_QUESTION, "n");
         },
         "",
         {{"minHits        = 30;\r\n", 5},
          {"# ***** FINAL WAYPOINT NUMBER: 5 ^ *****\r\n", 1}},
         {{"other.txt", "36.8000 -121.9000\n36.8010 -121.9000\n"}}},
    };
    return cases;
}

void PrintTo(const CompleteCase &c, std::ostream *os) { *os << c.name; }

class CompleteDialogue : public testing::TestWithParam<CompleteCase> {};

TEST_P(CompleteDialogue, TranscriptAndMissionScript)
{
    const CompleteCase &c = GetParam();
    Dialogue d;
    c.talk(d);
    d.say(c.warnings + WROTE_ALL);

    LurovRun run;
    run.args = c.args;
    run.input = d.in + c.keyInput;
    run.inputFiles = c.extraFiles;
    run.inputFiles["route.txt"] = routeBytes();
    const LurovResult r = runLurov(run);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, d.out);
    EXPECT_EQ(r.files.size(), 4u);
    const std::string cfg = fileOf(r, "2014_5_37.cfg");
    ASSERT_FALSE(cfg.empty());
    for (const LineCount &lc : c.script)
        EXPECT_EQ(countOf(cfg, lc.line), lc.times) << "mission script line: " << lc.line;
    if (!HasFailure())
        removeRunDir(r);
}

INSTANTIATE_TEST_SUITE_P(Dialogue, CompleteDialogue, testing::ValuesIn(completeCases()),
                         [](const testing::TestParamInfo<CompleteCase> &info) {
                             return std::string(info.param.name);
                         });

// The dive angle and the speed typed in the dialogue reach the mission
// time.
TEST(DialogueValues, DiveAngleAndSpeedReachTheMissionTime)
{
    Dialogue d;
    d.ask(missionMenu(d.p), "1");
    d.ask(prompt(SPEED, d.p), "2");
    d.p.missionSpeed = "2.000";
    d.ask(missionMenu(d.p), "0");
    d.say("0\n");
    d.ask(YOYO_QUESTION, "y");
    d.ask(yoyoMenu(d.p), "5");
    d.ask(prompt(DIVE_ANGLE, d.p), "60");
    d.p.diveAngle = "60.0";
    d.p.diveAngleWhole = "60";
    d.ask(yoyoMenu(d.p), "0");
    d.say("0\n");
    d.ask(GULPER_QUESTION, "n");

    LurovRun run;
    run.args = {"--interactive"};
    run.input = d.in;
    run.inputFiles["route.txt"] = routeBytes();
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0);
    // The model: 11503.2 + 5 x 238.197 + 300 = 12994.2 s, inside the timer
    // of 13803 s.  The cosine of 60 x 0.01745329252 (a hair above 60
    // degrees) is about 3e-12 below one half: each 3600 m leg (to
    // waypoints 2 and 3) takes about 2e-8 s over its yoyo duration of
    // 3600 s, far under the 0.05 s a short leg needs; no leg is short.
    EXPECT_EQ(r.out, d.out + WROTE_ALL);
    const std::string cfg = fileOf(r, "2014_5_37.cfg");
    // The route is 11503.2 m long, as at the defaults; at 2 m/s with a
    // dive angle of 60 degrees (cosine one half) it takes as many seconds
    // as it has meters, where the defaults give 8855.1 s.
    EXPECT_EQ(countOf(cfg, "# Expected survey line distance: 11503.2 meters\r\n"), 1u);
    EXPECT_EQ(countOf(cfg, "# Expected mission time: 11503.2 seconds\r\n"), 1u);
    if (!HasFailure())
        removeRunDir(r);
}

// ---------------------------------------------------------------------
// End of input before the dialogue is complete
// ---------------------------------------------------------------------

struct EndCase {
    const char *name;
    std::function<void(Dialogue &)> talk; // the conversation before input runs out
    std::string tail;                     // bytes typed last, without a line feed
};

// Input runs out at the prompt of mission menu item `item`.
std::function<void(Dialogue &)> atMissionPrompt(const char *item, Prompt which)
{
    return [=](Dialogue &d) {
        d.ask(missionMenu(d.p), item);
        d.say(prompt(which, d.p));
    };
}

// Input runs out at the prompt of yoyo menu item `item`.
std::function<void(Dialogue &)> atYoyoPrompt(const char *item, Prompt which)
{
    return [=](Dialogue &d) {
        d.ask(missionMenu(d.p), "0");
        d.say("0\n");
        d.ask(YOYO_QUESTION, "y");
        d.ask(yoyoMenu(d.p), item);
        d.say(prompt(which, d.p));
    };
}

// Every question of the dialogue, and a few replies before the end that
// are refused or lack their line feed.
const std::vector<EndCase> &endCases()
{
    static const std::vector<EndCase> cases = {
        {"AtTheFirstMenu", [](Dialogue &d) { d.say(missionMenu(d.p)); }, ""},
        {"AfterARefusedSelection",
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "abc");
             d.say(ERROR_LINE + missionMenu(d.p));
         },
         ""},
        {"AtTheSpeedPrompt", atMissionPrompt("1", SPEED), ""},
        {"AtTheSlowSpeedPrompt", atMissionPrompt("2", SPEED_SLOW), ""},
        {"AtTheGpsHitsPrompt", atMissionPrompt("3", GPS_HITS), ""},
        {"AtTheMaxLegMetersPrompt", atMissionPrompt("4", MAX_LEG), ""},
        {"AtTheMinDepthPrompt", atMissionPrompt("5", MIN_DEPTH), ""},
        {"AtTheMaxDepthPrompt", atMissionPrompt("6", MAX_DEPTH), ""},
        {"AtTheAbortDepthPrompt", atMissionPrompt("7", ABORT_DEPTH), ""},
        {"AtTheAbortAltitudePrompt", atMissionPrompt("8", ABORT_ALTITUDE), ""},
        {"AtTheAbortLockoutDepthPrompt", atMissionPrompt("9", ABORT_LOCKOUT), ""},
        {"AtTheAbortOnTimeoutPrompt", atMissionPrompt("10", ABORT_ON_TIMEOUT), ""},
        {"AtARefusedIntegerPrompt",
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "3");
             d.ask(prompt(GPS_HITS, d.p), "x");
             d.say(ERROR_LINE + prompt(GPS_HITS, d.p));
         },
         ""},
        {"AtARefusedDoublePrompt",
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "4");
             d.ask(prompt(MAX_LEG, d.p), "0");
             d.say(ERROR_LINE + prompt(MAX_LEG, d.p));
         },
         ""},
        {"AtTheYoyoQuestion",
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "0");
             d.say("0\n" + YOYO_QUESTION);
         },
         ""},
        // The last reply lacks its line feed: it still counts.
        {"AfterALastLineWithoutLineFeed",
         [](Dialogue &d) { d.say(missionMenu(d.p) + "0\n" + YOYO_QUESTION); }, "0"},
        {"AtTheQuestionAskedAgain",
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "x");
             d.say(YES_OR_NO + YOYO_QUESTION);
         },
         ""},
        {"AtTheYoyoMenu",
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "y");
             d.say(yoyoMenu(d.p));
         },
         ""},
        {"AtTheYoyoMinAltitudePrompt", atYoyoPrompt("1", YOYO_MIN_ALT), ""},
        {"AtTheYoyoMinDepthPrompt", atYoyoPrompt("2", YOYO_MIN_DEPTH), ""},
        {"AtTheYoyoMaxDepthPrompt", atYoyoPrompt("3", YOYO_MAX_DEPTH), ""},
        {"AtTheYoyoMaxDepthShallowPrompt", atYoyoPrompt("4", YOYO_MAX_SHALLOW), ""},
        {"AtTheDiveAnglePrompt", atYoyoPrompt("5", DIVE_ANGLE), ""},
        {"AtTheWaypointDepthPrompt",
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "n");
             d.say(prompt(WAYPOINT_DEPTH, d.p));
         },
         ""},
        {"AtTheGulperQuestionAfterTheYoyoMenu",
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "y");
             d.ask(yoyoMenu(d.p), "0");
             d.say("0\n" + GULPER_QUESTION);
         },
         ""},
        {"AtTheGulperQuestion",
         [](Dialogue &d) {
             d.ask(missionMenu(d.p), "0");
             d.say("0\n");
             d.ask(YOYO_QUESTION, "n");
             d.ask(prompt(WAYPOINT_DEPTH, d.p), "50");
             d.say(GULPER_QUESTION);
         },
         ""},
    };
    return cases;
}

void PrintTo(const EndCase &c, std::ostream *os) { *os << c.name; }

class DialogueEndOfInput : public testing::TestWithParam<EndCase> {};

// The whole transcript, status 1, no new file, and the files of an
// earlier run under this run's names left as they were.
TEST_P(DialogueEndOfInput, StopsWithStatusOneAndWritesNothing)
{
    const EndCase &c = GetParam();
    Dialogue d;
    c.talk(d);
    d.say(END_OF_INPUT);

    const std::map<std::string, std::string> earlier = {
        {"2014_5_37.cfg", "# an earlier mission\r\n"},
        {"2014_5_37.csv", "an earlier report\r\n"},
    };
    LurovRun run;
    run.args = {"--interactive"};
    run.input = d.in + c.tail;
    run.inputFiles = earlier;
    run.inputFiles["route.txt"] = routeBytes();
    const LurovResult r = runLurov(run);

    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, d.out) << "got:  \"" << visible(r.out) << "\"\nwant: \"" << visible(d.out) << "\"";
    EXPECT_EQ(r.err, "");
    for (const auto &f : r.files)
        ADD_FAILURE() << "file written: " << f.first;
    for (const auto &f : earlier)
        EXPECT_EQ(readFile(r.dir + "/" + f.first), f.second) << "the earlier " << f.first << " was changed";
    if (!HasFailure())
        removeRunDir(r);
}

INSTANTIATE_TEST_SUITE_P(Dialogue, DialogueEndOfInput, testing::ValuesIn(endCases()),
                         [](const testing::TestParamInfo<EndCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------
// Results that do not reach the console, in-process
// ---------------------------------------------------------------------

// Runs `call` with standard input reading `input` and standard output
// captured; the parameters and the dialogue state start afresh.
template <typename F> auto withInput(const std::string &input, F call) -> decltype(call())
{
    const ScratchDir scratch("dialogue");
    const std::string path = scratch.file("input");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fd);
    EXPECT_NE(freopen(path.c_str(), "r", stdin), nullptr);
    missionParams = MissionParams{};
    resetDialogue();
    testing::internal::CaptureStdout();
    auto result = call();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(freopen("/dev/null", "r", stdin), nullptr);
    return result;
}

struct StateCase {
    const char *name;
    std::string input;
    std::function<double()> call;
    double result;              // what the call returns
    std::function<bool()> state; // the state it leaves
};

const std::vector<StateCase> &stateCases()
{
    static const std::vector<StateCase> cases = {
        {"SpeedKeepsTheValueInSpd", "abc\n2\n", [] { return Speed(); }, 2.0,
         [] { return spd == 2.0 && missionParams.missionSpeed == 1.5; }},
        {"SpeedSlowKeepsTheValueInSpd", "0.75\n", [] { return SpeedSlow(); }, 0.75,
         [] { return spd == 0.75 && missionParams.missionSpeedSlow == 1.25; }},
        {"GpsNumStoresInChoice", "45\n", [] { return static_cast<double>(gpsNum()); }, 45.0,
         [] { return choice == 45 && missionParams.gpsHits == 30; }},
        {"YoyoMinAltStoresInChoice", "-3\n", [] { return static_cast<double>(yoyoMinAlt()); },
         -3.0, [] { return choice == -3 && missionParams.yoyoMinAltitude == 15; }},
        {"AbortOnTimeoutReadsIntoItsField", "2\n", [] { return get_abortOnTimeout(); }, 2.0,
         [] { return missionParams.abortOnTimeout == 2; }},
        {"DiveAngleReadsIntoItsField", "90\n45.5\n", [] { return get_diveAngle(); }, 45.5,
         [] { return missionParams.diveAngle == 45.5; }},
        {"MaxLegMetersReadsIntoItsField", "-1\n250\n", [] { return get_maxLegMeters(); }, 250.0,
         [] { return missionParams.maxLegMeters == 250.0; }},
        {"WayPointDepthReadsIntoItsField", "12.5\n", [] { return get_wayPointDepth(); }, 12.5,
         [] { return missionParams.wayPointDepth == 12.5; }},
        {"MissionMenuEndsWithZero", "1\n2\n0\n",
         [] { return static_cast<double>(queryMissionParameters()); }, 0.0,
         [] { return choice == 0 && spd == 2.0 && missionParams.missionSpeed == 2.0; }},
        {"YoyoMenuEndsWithZero", "3\n70\n1\n0\n",
         [] { return static_cast<double>(queryYoYoParameters()); }, 0.0,
         [] {
             return choice == 0 && missionParams.missionYoyoMaxDepth == 70 &&
                    missionParams.yoyoMinAltitude == 0;
         }},
        {"YoyoQuestionYes", "x\nY\n", [] { return static_cast<double>(queryYoyo()); }, 1.0,
         [] { return reply == 'Y'; }},
        {"YoyoQuestionNo", "n\n", [] { return static_cast<double>(queryYoyo()); }, 0.0,
         [] { return reply == 'n'; }},
        {"GulperQuestionYesTakesOneKey", "y\nkz",
         [] { return static_cast<double>(queryGulper()); }, 1.0,
         [] { return reply == 'y' && getchar() == 'z'; }},
        {"GulperQuestionNoTakesNoKey", "N\nkz",
         [] { return static_cast<double>(queryGulper()); }, 0.0,
         [] { return reply == 'N' && getchar() == 'k'; }},
    };
    return cases;
}

void PrintTo(const StateCase &c, std::ostream *os) { *os << c.name; }

class DialogueState : public testing::TestWithParam<StateCase> {};

TEST_P(DialogueState, ResultAndState)
{
    const StateCase &c = GetParam();
    bool stateOk = false;
    const double result = withInput(c.input, [&] {
        const double v = c.call();
        stateOk = c.state();
        return v;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(stateOk);
    missionParams = MissionParams{};
    resetDialogue();
}

INSTANTIATE_TEST_SUITE_P(Dialogue, DialogueState, testing::ValuesIn(stateCases()),
                         [](const testing::TestParamInfo<StateCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------
// The gulper notice on a terminal
// ---------------------------------------------------------------------

const char *const FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

using Clock = std::chrono::steady_clock;

// Reads what the program wrote to the terminal until `out` holds at
// least `want` bytes, the child has ended (want 0: until it has), or the
// deadline passes.  Returns true when the wish was met.
bool readTerminal(int master, std::string &out, size_t want, pid_t pid, int *status,
                  Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
        if (want != 0 && out.size() >= want)
            return true;
        struct pollfd pfd = {master, POLLIN, 0};
        if (poll(&pfd, 1, 50) > 0 && (pfd.revents & POLLIN)) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0)
                out.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (want == 0 && *status == -1) {
            int ws = 0;
            if (waitpid(pid, &ws, WNOHANG) == pid)
                *status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        } else if (want == 0) {
            return true; // ended, and nothing more to read
        }
    }
    return false;
}

// Waits until the terminal is (raw) or is not (!raw) in the single-key
// mode: neither ICANON nor ECHO.
bool waitForMode(int slave, bool raw, Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
        struct termios t;
        if (tcgetattr(slave, &t) == 0) {
            const bool isRaw = (t.c_lflag & (ICANON | ECHO)) == 0;
            if (isRaw == raw)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct TerminalCase {
    const char *name;
    int signal;          // 0: press the key; else send this signal while it waits
    int status;          // expected exit status
    bool completes;      // the run goes on to write its files
    bool suspend = false; // Ctrl-Z while it waits, then fg, then the key
};

// What the job-control shell of the suspend case prints when lurov stops,
// and what is typed to it then.
const std::string JOB_STOPPED = "[stopped]\n";
const std::string FG = "fg\n";

// In the forked child, as a job-control shell does: runs lurov as a job
// of its own in the terminal's foreground; when the job stops, takes the
// terminal back, says JOB_STOPPED, reads a line (the echo shows whether
// the terminal is in line mode again), gives the terminal back and
// continues the job.  Ends with the job's status.
[[noreturn]] void runAsJob(const char *const *argv)
{
    signal(SIGTTOU, SIG_IGN); // a shell sets the foreground group from the background
    const pid_t job = fork();
    if (job < 0)
        _exit(125);
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(0, getpgrp());
        signal(SIGTTOU, SIG_DFL);
        execv(argv[0], const_cast<char *const *>(argv));
        _exit(127);
    }
    setpgid(job, job);
    tcsetpgrp(0, job);
    for (;;) {
        int ws = 0;
        if (waitpid(job, &ws, WUNTRACED) != job)
            _exit(125);
        if (!WIFSTOPPED(ws))
            _exit(WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws));
        tcsetpgrp(0, getpgrp());
        if (write(1, JOB_STOPPED.data(), JOB_STOPPED.size()) < 0)
            _exit(125);
        char c = 0;
        while (read(0, &c, 1) == 1 && c != '\n') {
        }
        tcsetpgrp(0, job);
        kill(-job, SIGCONT);
    }
}

void PrintTo(const TerminalCase &c, std::ostream *os) { *os << c.name; }

class GulperKeyOnTerminal : public testing::TestWithParam<TerminalCase> {};

TEST_P(GulperKeyOnTerminal, OneKeyWithoutEnterOrEcho)
{
    const TerminalCase &c = GetParam();
    const ScratchDir scratch("pty");
    const std::string dir = scratch.path();
    ASSERT_FALSE(dir.empty());
    {
        FILE *f = fopen((dir + "/route.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(routeBytes().c_str(), f);
        fclose(f);
    }

    Dialogue d;
    d.ask(missionMenu(d.p), "0");
    d.say("0\n");
    d.ask(YOYO_QUESTION, "n");
    d.ask(prompt(WAYPOINT_DEPTH, d.p), "50");
    d.ask(GULPER_QUESTION, "y");
    d.say(GULPER_NOTICE);

    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_EQ(before.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("LC_ALL", "C", 1);
        setenv("LD_PRELOAD", FAKETIME_LIB, 1);
        setenv("FAKETIME", "2014-01-06 03:07:00", 1);
        setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1); // a sanitized build under the preloaded clock
        // As runLurov does: no shore-distance lines for this route near
        // the coast in a test of the key.
        const char *const argv[] = {LUROV_BIN, "--shoreMeters", "0", "--interactive", nullptr};
        if (c.suspend)
            runAsJob(argv);
        execv(LUROV_BIN, const_cast<char *const *>(argv));
        _exit(127);
    }

    // Type each reply only once its question is on the screen.
    const std::string expectedTty = withCrLf(d.tty);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    std::string seen;
    int status = -1;
    bool ok = true;
    for (const auto &r : d.replies) {
        // Where the echo of this reply starts on the screen.
        const size_t at = withCrLf(d.tty.substr(0, r.first)).size();
        ok = readTerminal(master, seen, at, pid, &status, deadline) &&
             write(master, r.second.data(), r.second.size()) ==
                 static_cast<ssize_t>(r.second.size());
        if (!ok)
            break;
    }
    EXPECT_TRUE(ok) << "the dialogue stalled; seen so far:\n" << seen;
    // The notice is up; the key is awaited without ICANON and ECHO.
    ok = ok && readTerminal(master, seen, expectedTty.size(), pid, &status, deadline);
    bool raw = ok && waitForMode(slave, true, deadline);
    EXPECT_TRUE(raw) << "the terminal never left line mode; seen:\n" << seen;
    std::string afterNotice; // what the screen shows between the notice and the key
    if (raw && c.suspend) {
        // Ctrl-Z: the terminal is in line mode while lurov is stopped,
        // and in single-key mode again once it is continued.
        afterNotice = withCrLf(JOB_STOPPED);
        EXPECT_EQ(write(master, "\x1a", 1), 1);
        const bool stopped = readTerminal(master, seen, expectedTty.size() + afterNotice.size(), pid, &status, deadline);
        EXPECT_TRUE(stopped) << "lurov did not stop; seen:\n" << seen;
        struct termios whileStopped;
        ASSERT_EQ(tcgetattr(slave, &whileStopped), 0);
        EXPECT_EQ(whileStopped.c_lflag, before.c_lflag) << "not in line mode while stopped";
        afterNotice += withCrLf(FG); // echoed: typed in line mode
        EXPECT_EQ(write(master, FG.data(), FG.size()), static_cast<ssize_t>(FG.size()));
        const bool continued = stopped &&
                               readTerminal(master, seen, expectedTty.size() + afterNotice.size(), pid, &status, deadline) &&
                               waitForMode(slave, true, deadline);
        EXPECT_TRUE(continued) << "not in single-key mode after fg; seen:\n" << seen;
        raw = continued;
    }
    if (raw) {
        if (c.signal == 0)
            EXPECT_EQ(write(master, "k", 1), 1);
        else
            kill(pid, c.signal);
    }
    if (!readTerminal(master, seen, 0, pid, &status, deadline)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ADD_FAILURE() << "lurov did not end; seen:\n" << seen;
    }

    EXPECT_EQ(status, c.status);
    const std::string expected =
        expectedTty + afterNotice + (c.completes ? withCrLf(AFTER_KEY + WROTE_ALL) : std::string());
    EXPECT_EQ(seen, expected); // no "k" anywhere: the key is not echoed
    struct termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    close(master);
    close(slave);
    if (c.completes) {
        EXPECT_EQ(access((dir + "/2014_5_37.csv").c_str(), F_OK), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogue, GulperKeyOnTerminal,
                         testing::Values(TerminalCase{"KeyPress", 0, 0, true},
                                         TerminalCase{"TerminatedWhileWaiting", SIGTERM,
                                                      128 + SIGTERM, false},
                                         TerminalCase{"SuspendedAndContinued", 0, 0, true, true}),
                         [](const testing::TestParamInfo<TerminalCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
