// lurov.hpp - the run driver: the mission parameters, the option table,
// the help text and parameter listing, and the fixed order of the run.
//
// Other modules read and write the parameter record `missionParams`
// directly; route planning writes its two run totals.  Nothing here is
// thread-safe: lurov is a single-threaded batch program.
#ifndef LUROV_HPP
#define LUROV_HPP

// Distance from the launch waypoint to the first waypoint, meters.
// No option and no prompt changes it.
constexpr int LAUNCH_OFFSET = 500;

// Every operator-settable mission parameter, the run-mode flags and the
// run totals.  There is exactly one instance, `missionParams`, filled
// with these defaults before anything runs.  The yes/no parameters count
// as set only when they hold exactly 1; every reader tests for 1.
struct MissionParams {
    int gpsHits = 30;                    // GPS hits required at each surfacing, count
    int gulperMission = 1;               // 1: arm the gulpers at mission start
    int abortOnTimeout = 1;              // 1: GPS behaviors abort on timeout
    int yoyoMission = 1;                 // 1: legs are yoyo legs between two depths
    int yoyoMinAltitude = 15;            // minimum altitude of a yoyo leg, meters
    int missionYoyoMinDepth = 10;        // minimum depth of a yoyo leg, meters
    int missionYoyoMaxDepth = 90;        // maximum depth of a yoyo leg, meters
    int missionYoyoMaxDepthShallow = 20; // shallow maximum yoyo depth, meters (listed only)
    double missionSpeed = 1.5;           // mission speed, m/s; > 0
    double missionSpeedSlow = 1.25;      // slow mission speed, m/s
    double maxLegMeters = 3600.0;        // longest leg between surfacings, meters; > 0
    double minDepth = 10.0;              // depth envelope: minimum depth, meters
    double maxDepth = 90.0;              // depth envelope: maximum depth, meters
    double abortDepth = 100.0;           // depth envelope: abort depth, meters
    double abortAltitude = 2.5;          // depth envelope: abort altitude, meters
    double abortLockoutDepth = 8.0;      // depth envelope: abort lockout depth, meters
    double diveAngle = 30.0;             // dive angle, degrees, strictly within -90..90
    double wayPointDepth = 50.0;         // leg depth of a mission that is not yoyo, meters
    int missionTimer = 0;                // mission timer set by the operator, seconds,
                                         // 1 to 2^31 - 1; 0: 120% of the mission time

    int verbose_flag = 0;     // not 0: print the parameter listing
    int interactive_flag = 0; // 1: ask for the file and parameters on the console
    int check_flag = 0;       // 1: plan and report on the console, write no file
    int svg_flag = 0;         // 1: also write a map of the route (.svg)
    int geojson_flag = 0;     // 1: also write the route as GeoJSON (.geojson)
    int gpx_flag = 0;         // 1: also write the route as GPX 1.1 (.gpx)
    double shoreMeters = 500.0;   // warn of a node or leg closer to the shore,
                                         // meters; 0: no distance warning; 0 to SHORE_METERS_MAX
    const char *coastlineFile = nullptr; // shoreline data file; null: the installed default
    int routeNumber = 0;      // --route: the route (or track) of the file to plan, from 1;
                              // 0: the first; -1: an argument that is no such number
    int area_flag = 0;          // 1: the waypoint file holds the outline of a survey area
    double lineSpacing = 0.0;   // distance between survey lines, meters; 0: not given
    double swathMeters = 0.0;   // sonar swath, meters; 0: not given
    double overlap = 0.0;       // overlap of neighbouring swaths, percent, 0 to below 100
    double lineHeading = -1.0;  // survey lines' bearing, degrees 0 to 180; -1: automatic
    double runIn = 0.0;         // run-in at both ends of a survey line, meters
    double crossSpacing = 0.0;  // distance between cross lines, meters; 0: none
    double swathAngle = 0.0;    // sonar's full across-track angle, degrees 10 to 170; 0: not given
    const char *bathymetryFile = nullptr; // bathymetry grid (netCDF) for the sea-floor check; null: none
    const char *reportFile = nullptr;     // --report: the JSON report's path, "-" for standard output; null: none
    int strict_flag = 0;        // 1: a plan with any warning writes no plan file and exits 2
    double avoidMeters = 100.0; // --avoid: the margin kept from every no-go zone, meters, 0 to 10000

    double surveyLineMeters = 0.0; // run total: all legs, launch leg included, meters
    double missionTime = 0.0;      // run total: estimated mission time, seconds
};

extern MissionParams missionParams;

// What an option does with its argument.
enum OptionKind {
    OPT_SWITCH, // no argument: stores switchValue in its int member
    OPT_WHOLE,  // a whole number into its int member (parseWhole)
    OPT_REAL,   // a real number into its double member (parseReal)
    OPT_TEXT,   // a file name into its text member, as given
    OPT_ACTION, // no argument: acted on by the driver (--interactive, --help, --area)
    OPT_FILES,  // a file name, every occurrence kept in order by the driver (--avoid)
};

// How the refusal of a number out of its range or grammar states the
// rule: "*** INVALID PARAMETER <name> <text>: it must <rule> ***".
enum RuleKind {
    RULE_WHOLE,     // be a whole number from lo to hi
    RULE_SECONDS,   // be a whole number of seconds from lo to hi
    RULE_FROM,      // be a whole number from lo
    RULE_FINITE,    // be a finite number
    RULE_POSITIVE,  // be a finite number greater than 0
    RULE_STRICTLY,  // lie strictly between loText and hiText
    RULE_RANGE,     // be a number from lo to hi, then unit
};

// How the --verbose listing prints an option's value, if at all.
enum ListKind {
    LIST_NONE,      // not listed
    LIST_WHOLE,     // %d
    LIST_REAL3,     // %.3f
    LIST_REAL1,     // %.1f
    LIST_IF_SET,    // %d, and only when not 0
};

// How the help text prints an option's default, between helpLead and
// helpTail.
enum HelpKind {
    HELP_TEXT_ONLY, // helpLead is the whole line (no default printed)
    HELP_WHOLE,     // %d of the default
    HELP_REAL1,     // %.1f of the default
    HELP_REAL2,     // %.2f of the default
    HELP_G,         // %g of the default
    HELP_PATH,      // the installed shoreline data file
    HELP_HIDDEN,    // not in the help text
};

// One option: its name, where its value goes, its number rule and bounds
// (inclusive: an open bound is the next double inside it), and how the
// listing and help text show it.  optionSpecs lists every option once, in
// the order getopt_long searches them; option parsing, the number checks,
// the listing, the help text and the dialogue's limits are all made from
// it, and the defaults come from MissionParams{}.
struct OptionSpec {
    const char *name;                 // the long option, without "--"
    int code;                         // getopt's code: a short letter, or beyond the characters
    OptionKind kind;
    int MissionParams::*whole;        // OPT_WHOLE, OPT_SWITCH: the member set
    double MissionParams::*real;      // OPT_REAL: the member set
    const char *MissionParams::*text; // OPT_TEXT: the member set
    int switchValue;                  // OPT_SWITCH: the value stored
    double lo;                        // smallest value accepted
    double hi;                        // largest value accepted
    RuleKind rule;
    const char *unit;                 // RULE_RANGE: after the range, e.g. " meters"
    ListKind list;
    int helpRank;                     // place in the help text, from 1; 0: not there
    const char *helpLead;             // help line up to the default
    HelpKind help;
    const char *helpTail;             // help line after the default
};

extern const OptionSpec optionSpecs[];
extern const int optionSpecCount;

// The row of optionSpecs named name, or null.
const OptionSpec *optionSpecNamed(const char *name);

// The whole run: parses argv, plans and writes the files.  Returns 0
// after a complete run; every failure ends the process (status 1, or 2
// for --strict) before returning.
int lurovMain(int argc, char **argv);

// Prints the help text on standard output.
void help(void);

// Prints the parameter listing on standard output.
void show_params(void);

// Returns the whole process-wide state (parameters, totals, waypoint
// list, dialogue and writer scratch values, the open output file, the
// shoreline data and the bathymetry grid) to its state at process
// start, releasing the list's nodes.  Used by tests only; a run never
// resets anything.
void resetRunState(void);

#endif
