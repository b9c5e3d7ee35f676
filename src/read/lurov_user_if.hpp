// lurov_user_if.hpp - the interactive parameter dialogue.
//
// Two numbered menus (mission and yoyo), one prompt per parameter, the
// yoyo and gulper questions and the gulper notice.  Everything is read
// from standard input a line at a time and written to standard output.
// The menus and prompts write the fields of `missionParams` directly; the
// driver stores the results of queryYoyo, get_wayPointDepth and
// queryGulper.  End of standard input anywhere in the dialogue ends the
// run with a message and status 1: nothing is written then.
#ifndef LUROV_USER_IF_HPP
#define LUROV_USER_IF_HPP

extern int choice;  // menu selection; the integer prompts store their value here too
extern char reply;  // last yes/no answer, '0' at start
extern double spd;  // last speed typed, m/s, 1.5 at start

// Mission menu, items 1 to 10; returns choice, always 0.
int queryMissionParameters(void);
// Yoyo menu, items 1 to 5; returns choice, always 0.
int queryYoYoParameters(void);
// Yoyo question: 1 for yes, 0 for no.
int queryYoyo(void);
// Gulper question, with the arming notice after a yes: 1 for yes, 0 for no.
int queryGulper(void);

// Integer prompts: each stores the value read in `choice` and returns it.
int yoyoMinAlt(void);
int yoyoMinDepth(void);
int yoyoMaxDepth(void);
int yoyoMaxDepthShallow(void);
int gpsNum(void);

// Real-valued prompts that read straight into their field and return it.
double get_diveAngle(void);
double get_maxLegMeters(void);
double get_wayPointDepth(void);
double get_minDepth(void);
double get_maxDepth(void);
double get_abortDepth(void);
double get_abortAltitude(void);
double get_abortLockoutDepth(void);
// Speed prompts: store the value in `spd` and return it.
double Speed(void);
double SpeedSlow(void);
// Reads straight into abortOnTimeout and returns it as a double.
double get_abortOnTimeout(void);

// Waits for one key press: on a terminal one key without Enter and
// without echo, the terminal's settings restored afterwards and while the
// process is stopped by Ctrl-Z (single-key mode comes back when it is
// continued in the foreground); otherwise one character of standard
// input, if there is one.  Returns the key, or EOF.
int readKey(void);

// Returns choice, reply and spd to their starting values and releases
// the reply buffer (resetRunState).
void resetDialogue(void);

#endif
