// lurov_user_if.cpp - the interactive parameter dialogue.
//
// Every reply is one line of standard input.  A menu selection or an
// integer value is a line holding one integer; a real value is a line
// holding one decimal number; white space around the number is allowed
// and a carriage return before the line feed is dropped.  Anything else
// gets "Error ... please try again" and the same menu or prompt again,
// so nothing of a bad reply is left over for the next question.  A yes/no
// answer is judged by the first character of its line.  End of standard
// input before the dialogue is complete ends the run (endOfInput).
#include "read/lurov_user_if.hpp"

#include "read/lineInput.hpp"
#include "sys/messages.hpp"
#include "lurov.hpp"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

int choice = 0;
char reply = '0';
double spd = 1.5;

// ---------------------------------------------------------------------
// Reading replies
// ---------------------------------------------------------------------

// The dialogue cannot go on without input: say so and stop.  Nothing has
// been written at this point, and nothing will be.
[[noreturn]] static void endOfInput(void)
{
    fail("END_OF_INPUT", "\n*** END OF INPUT: THE DIALOGUE WAS NOT FINISHED, NOTHING WRITTEN ***\n");
}

// The reply buffer: grown by readLine, kept for the whole run, released
// by resetDialogue.
static char *replyLine = nullptr;
static size_t replyCap = 0;

// One reply line, or the end of the run.
static std::string nextReply(void)
{
    size_t len = 0;
    fflush(stdout);
    if (readLine(stdin, &replyLine, &replyCap, &len) != 0)
        endOfInput();
    return std::string(replyLine, len);
}

// The line without the white space around it.
static std::string trimmed(const std::string &line)
{
    size_t b = 0;
    size_t e = line.size();
    while (b < e && isspace(static_cast<unsigned char>(line[b])))
        ++b;
    while (e > b && isspace(static_cast<unsigned char>(line[e - 1])))
        --e;
    return line.substr(b, e - b);
}

// A whole number that fits a 32-bit signed integer, white space around it
// allowed (the option grammar's parseWhole).
static bool parseInt(const std::string &line, int *value)
{
    long long v = 0;
    if (parseWhole(trimmed(line).c_str(), INT_MIN, INT_MAX, &v) != 0)
        return false;
    *value = static_cast<int>(v);
    return true;
}

static void tryAgain(void)
{
    printf("Error ... please try again\n");
}

// ---------------------------------------------------------------------
// Prompts
// ---------------------------------------------------------------------

// Each prompt shows its current value, asks, and repeats both lines until
// the reply is acceptable.  The show/ask texts are literal at each call
// site below; these helpers only read the reply.

static bool readIntReply(int *value)
{
    if (parseInt(nextReply(), value))
        return true;
    tryAgain();
    return false;
}

// A real reply within the bounds of the option named (the option
// table's, so a value refused on the command line is refused here too),
// white space around it allowed.
static bool readRealReply(double *value, const char *option)
{
    const OptionSpec *const o = optionSpecNamed(option);
    double v = 0.0;
    if (parseReal(trimmed(nextReply()).c_str(), o->lo, o->hi, &v) == 0) {
        *value = v;
        return true;
    }
    tryAgain();
    return false;
}

int yoyoMinAlt(void)
{
    int v = 0;
    do {
        printf("YoYo Minimum Altitude is %d meters\n", missionParams.yoyoMinAltitude);
        printf("Please enter new altitude in meters \n\n > ");
    } while (!readIntReply(&v));
    choice = v;
    return choice;
}

int yoyoMinDepth(void)
{
    int v = 0;
    do {
        printf("mission YoYo Min Depth is %d meters\n", missionParams.missionYoyoMinDepth);
        printf("Please enter new depth in meters \n\n > ");
    } while (!readIntReply(&v));
    choice = v;
    return choice;
}

int yoyoMaxDepth(void)
{
    int v = 0;
    do {
        printf("mission YoYo Max Depth is %d meters\n", missionParams.missionYoyoMaxDepth);
        printf("Please enter new depth in meters \n\n > ");
    } while (!readIntReply(&v));
    choice = v;
    return choice;
}

int yoyoMaxDepthShallow(void)
{
    int v = 0;
    do {
        printf("mission YoYo Max Depth Shallow is %d meters\n",
               missionParams.missionYoyoMaxDepthShallow);
        printf("Please enter new depth in meters \n\n > ");
    } while (!readIntReply(&v));
    choice = v;
    return choice;
}

int gpsNum(void)
{
    int v = 0;
    do {
        printf("Number of GPS hits per surfacing is %d \n", missionParams.gpsHits);
        printf("Please enter new number of hits \n\n > ");
    } while (!readIntReply(&v));
    choice = v;
    return choice;
}

double get_diveAngle(void)
{
    do {
        printf("mission dive angle is %.0f degrees\n", missionParams.diveAngle);
        printf("Please enter new dive angle in degrees \n\n >");
    } while (!readRealReply(&missionParams.diveAngle, "diveAngle"));
    return missionParams.diveAngle;
}

double get_maxLegMeters(void)
{
    do {
        printf("Meters between AUV surfacings is %.1f \n", missionParams.maxLegMeters);
        printf("Please enter new distance in meters \n\n > ");
    } while (!readRealReply(&missionParams.maxLegMeters, "maxLegMeters"));
    return missionParams.maxLegMeters;
}

double get_wayPointDepth(void)
{
    do {
        printf("Default Waypoint Depth is %.1f \n", missionParams.wayPointDepth);
        printf("Please enter new depth \n\n > ");
    } while (!readRealReply(&missionParams.wayPointDepth, "wayPointDepth"));
    return missionParams.wayPointDepth;
}

double Speed(void)
{
    do {
        printf("mission Speed is %.3f meters per second\n", missionParams.missionSpeed);
        printf("Please enter new speed in meters per second \n\n >");
    } while (!readRealReply(&spd, "missionSpeed"));
    return spd;
}

double SpeedSlow(void)
{
    do {
        printf("mission Speed Slow is %.3f meters per second\n", missionParams.missionSpeedSlow);
        printf("Please enter new speed in meters per second \n\n >");
    } while (!readRealReply(&spd, "missionSpeedSlow"));
    return spd;
}

double get_minDepth(void)
{
    do {
        printf("minDepth is %.1f meters\n", missionParams.minDepth);
        printf("Please enter new minDepth in meters \n\n >");
    } while (!readRealReply(&missionParams.minDepth, "minDepth"));
    return missionParams.minDepth;
}

double get_maxDepth(void)
{
    do {
        printf("maxDepth is %.1f meters\n", missionParams.maxDepth);
        printf("Please enter new maxDepth in meters \n\n >");
    } while (!readRealReply(&missionParams.maxDepth, "maxDepth"));
    return missionParams.maxDepth;
}

double get_abortDepth(void)
{
    do {
        printf("abortDepth is %.1f meters\n", missionParams.abortDepth);
        printf("Please enter new abortDepth in meters \n\n >");
    } while (!readRealReply(&missionParams.abortDepth, "abortDepth"));
    return missionParams.abortDepth;
}

double get_abortAltitude(void)
{
    do {
        printf("abortAltitude is %.1f meters\n", missionParams.abortAltitude);
        printf("Please enter new abortAltitude in meters \n\n >");
    } while (!readRealReply(&missionParams.abortAltitude, "abortAltitude"));
    return missionParams.abortAltitude;
}

double get_abortLockoutDepth(void)
{
    do {
        printf("abortLockoutDepth is %.1f meters\n", missionParams.abortLockoutDepth);
        printf("Please enter new abortLockoutDepth in meters \n\n >");
    } while (!readRealReply(&missionParams.abortLockoutDepth, "abortLockoutDepth"));
    return missionParams.abortLockoutDepth;
}

double get_abortOnTimeout(void)
{
    do {
        printf("abortOnTimeout is %d \n", missionParams.abortOnTimeout);
        printf("Please enter new abortOnTimeout \n");
        printf("1 for TRUE, or 0 for FALSE \n\n >");
    } while (!readIntReply(&missionParams.abortOnTimeout));
    return static_cast<double>(missionParams.abortOnTimeout);
}

// ---------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------

// Reads a menu selection into `choice`.  A reply that is no integer gets
// the error line and leaves `choice` alone; the caller shows the menu
// again.
static bool readSelection(void)
{
    int v = 0;
    if (!readIntReply(&v))
        return false;
    choice = v;
    return true;
}

int queryMissionParameters(void)
{
    for (;;) {
        const MissionParams &p = missionParams;
        printf("\n\n Mission Parameters \n\n");
        printf(" 1  MISSION_SPEED %.3f\n", p.missionSpeed);
        printf(" 2  MISSION_SPEED_SLOW %.3f\n", p.missionSpeedSlow);
        printf(" 3  GPS_HITS %d\n", p.gpsHits);
        printf(" 4  Meters between surfacings %.1f\n", p.maxLegMeters);
        printf(" 5  minDepth %.1f\n", p.minDepth);
        printf(" 6  maxDepth %.1f\n", p.maxDepth);
        printf(" 7  abortDepth %.1f\n", p.abortDepth);
        printf(" 8  abortAltitude %.1f\n", p.abortAltitude);
        printf(" 9  abortLockoutDepth %.1f\n", p.abortLockoutDepth);
        printf("10  abortOnTimeout %d\n\n", p.abortOnTimeout);
        printf(" 0   All parameters are OK\n");
        printf("  Choose number of parameter to modify.\n");
        printf("  If parameters are OK, type 0 \n\n > ");
        if (!readSelection())
            continue;

        switch (choice) {
        case 0:
            printf("0\n");
            break;
        case 1:
            missionParams.missionSpeed = Speed();
            break;
        case 2:
            missionParams.missionSpeedSlow = SpeedSlow();
            break;
        case 3:
            missionParams.gpsHits = gpsNum();
            break;
        case 4:
            missionParams.maxLegMeters = get_maxLegMeters();
            break;
        case 5:
            missionParams.minDepth = get_minDepth();
            break;
        case 6:
            missionParams.maxDepth = get_maxDepth();
            break;
        case 7:
            missionParams.abortDepth = get_abortDepth();
            break;
        case 8:
            missionParams.abortAltitude = get_abortAltitude();
            break;
        case 9:
            missionParams.abortLockoutDepth = get_abortLockoutDepth();
            break;
        case 10:
            missionParams.abortOnTimeout = static_cast<int>(get_abortOnTimeout());
            break;
        default:
            tryAgain();
            break;
        }
        // The integer prompt of item 3 leaves its value in `choice`: a new
        // value of 0 ends the menu here, without the line "0".
        if (choice == 0)
            return choice;
    }
}

int queryYoYoParameters(void)
{
    for (;;) {
        const MissionParams &p = missionParams;
        printf("\n\n YOYO Mission Parameters \n\n");
        printf("1  YOYO_MIN_ALTITUDE %d\n", p.yoyoMinAltitude);
        printf("2  MISSION_YOYO_MIN_DEPTH %d\n", p.missionYoyoMinDepth);
        printf("3  MISSION_YOYO_MAX_DEPTH %d\n", p.missionYoyoMaxDepth);
        printf("4  MISSION_YOYO_MAX_DEPTH_SHALLOW %d\n", p.missionYoyoMaxDepthShallow);
        printf("5  MISSION_DIVE_ANGLE %.1f\n", p.diveAngle);
        printf("0  All parameters are OK\n");
        printf("  Choose number of parameter to modify.\n");
        printf("  If parameters are OK, type 0 \n\n > ");
        if (!readSelection())
            continue;

        switch (choice) {
        case 0:
            printf("0\n");
            break;
        case 1:
            missionParams.yoyoMinAltitude = yoyoMinAlt();
            break;
        case 2:
            missionParams.missionYoyoMinDepth = yoyoMinDepth();
            break;
        case 3:
            missionParams.missionYoyoMaxDepth = yoyoMaxDepth();
            break;
        case 4:
            missionParams.missionYoyoMaxDepthShallow = yoyoMaxDepthShallow();
            break;
        case 5:
            missionParams.diveAngle = get_diveAngle();
            break;
        default:
            tryAgain();
            break;
        }
        // Items 1 to 4 leave their new value in `choice`: 0 ends the menu.
        if (choice == 0)
            return choice;
    }
}

// ---------------------------------------------------------------------
// Yes/no questions and the gulper notice
// ---------------------------------------------------------------------

// Asks `question` until the first character of the reply is y, Y, n or
// N; returns 1 for yes, 0 for no.
static int askYesNo(const char *question)
{
    for (;;) {
        printf("%s\n", question);
        printf(" Please enter Y or N > ");
        const std::string line = nextReply();
        reply = line.empty() ? '\n' : line[0];
        switch (reply) {
        case 'n':
        case 'N':
            return 0;
        case 'y':
        case 'Y':
            return 1;
        default:
            printf(" Please enter y or n ");
            break;
        }
    }
}

int queryYoyo(void)
{
    return askYesNo(" Will this be a YOYO Mission ? ");
}

int queryGulper(void)
{
    if (askYesNo(" Will this be a GULPER Mission ? ") != 1)
        return 0;
    printf(" \n\n The Gulpers will be armed at mission start \n");
    printf(" Remember to move the behavior if necessary \n");
    printf(" Hit any key to continue \n");
    readKey();
    printf("\n\n");
    return 1;
}

// ---------------------------------------------------------------------
// One key press
// ---------------------------------------------------------------------

// While a key is awaited on a terminal, the terminal is in single-key
// mode.  The settings found before are put back by restoreTerminal, which
// the exit path and the usual termination signals also reach.  Ctrl-Z
// (SIGTSTP) puts them back before the process stops, so the shell gets
// the terminal as it left it; SIGCONT brings single-key mode back once
// the process is continued in the foreground.  The handlers make only
// async-signal-safe calls.
static struct termios savedTermios;           // the settings before the key read
static struct termios rawTermios;             // single-key mode: no ICANON, no ECHO
static volatile sig_atomic_t keyAwaited = 0;  // readKey waits for a key on a terminal
static volatile sig_atomic_t terminalRaw = 0; // the terminal is in single-key mode
static bool exitHookInstalled = false;

static const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
static struct sigaction savedActions[sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0]];
static struct sigaction suspendAction;  // onSuspend, for SIGTSTP
static struct sigaction savedSuspend;   // SIGTSTP's action before readKey
static struct sigaction savedContinue;  // SIGCONT's action before readKey
static bool suspendHandled = false;     // readKey handles SIGTSTP (it was not ignored)

static void restoreTerminal(void)
{
    if (terminalRaw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
        terminalRaw = 0;
    }
}

// Single-key mode again while a key is awaited, once the process is in
// the terminal's foreground (a job continued in the background gets it
// when it is brought to the foreground: SIGCONT comes again then).
static void enterRaw(void)
{
    if (keyAwaited && !terminalRaw && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        terminalRaw = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &rawTermios);
    }
}

// A termination signal while the terminal is raw: put the settings back,
// then let the signal do what it would have done.
static void onStopSignal(int sig)
{
    restoreTerminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Ctrl-Z while a key is awaited: put the settings back, stop as SIGTSTP
// would have stopped the process, and go on from here when continued.
// In a process group that the system does not stop (an orphaned one) the
// stop does not happen and single-key mode comes back at once.
static void onSuspend(int sig)
{
    const int savedErrno = errno;
    restoreTerminal();
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig); // pending until unblocked: the handler runs with it blocked
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr); // stopped here until SIGCONT
    sigaction(sig, &suspendAction, nullptr);
    enterRaw();
    errno = savedErrno;
}

static void onContinue(int)
{
    const int savedErrno = errno;
    enterRaw();
    errno = savedErrno;
}

static void setStopHandlers(void)
{
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0]; ++i)
        sigaction(STOP_SIGNALS[i], &sa, &savedActions[i]);

    // The read of the key goes on after either handler (SA_RESTART); each
    // holds the other back until it is done.
    suspendAction = {};
    suspendAction.sa_handler = onSuspend;
    suspendAction.sa_flags = SA_RESTART;
    sigemptyset(&suspendAction.sa_mask);
    sigaddset(&suspendAction.sa_mask, SIGCONT);
    sigaction(SIGTSTP, nullptr, &savedSuspend);
    suspendHandled = savedSuspend.sa_handler != SIG_IGN;
    if (suspendHandled)
        sigaction(SIGTSTP, &suspendAction, nullptr);
    struct sigaction cont = {};
    cont.sa_handler = onContinue;
    cont.sa_flags = SA_RESTART;
    sigemptyset(&cont.sa_mask);
    sigaddset(&cont.sa_mask, SIGTSTP);
    sigaction(SIGCONT, &cont, &savedContinue);
}

static void clearStopHandlers(void)
{
    for (size_t i = 0; i < sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0]; ++i)
        sigaction(STOP_SIGNALS[i], &savedActions[i], nullptr);
    if (suspendHandled)
        sigaction(SIGTSTP, &savedSuspend, nullptr);
    sigaction(SIGCONT, &savedContinue, nullptr);
}

int readKey(void)
{
    fflush(stdout);
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTermios) != 0)
        return getchar(); // not a terminal: one character, EOF at once at the end

    rawTermios = savedTermios;
    rawTermios.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    rawTermios.c_cc[VMIN] = 1;
    rawTermios.c_cc[VTIME] = 0;
    if (!exitHookInstalled) {
        atexit(restoreTerminal);
        exitHookInstalled = true;
    }
    setStopHandlers();
    keyAwaited = 1;
    terminalRaw = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &rawTermios) != 0) {
        keyAwaited = 0;
        terminalRaw = 0;
        clearStopHandlers();
        return getchar();
    }
    // Through stdio, so that input already buffered there is not lost.
    const int key = getchar();
    keyAwaited = 0;
    restoreTerminal();
    clearStopHandlers();
    return key;
}

void resetDialogue(void)
{
    free(replyLine);
    replyLine = nullptr;
    replyCap = 0;
    choice = 0;
    reply = '0';
    spd = 1.5;
}
