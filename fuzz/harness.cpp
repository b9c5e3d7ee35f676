// harness.cpp - in-process runs of the whole program for the fuzz targets.
//
// See harness.hpp.  This file also holds the wrapped functions that the
// link options of fuzz/CMakeLists.txt route the program's calls through
// (-Wl,--wrap=NAME sends every call of NAME to __wrap_NAME, and
// __real_NAME reaches the original).
#include "harness.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "data/coastline.hpp"
#include "lurov.hpp"

#include <nlohmann/json.hpp>
#include "plan/wptList.hpp"


const char *const HARNESS_ROUTE = "route.txt";
const char *const HARNESS_SINGLE = "single.txt";
const char *const HARNESS_GRID = "grid.txt";
const char *const HARNESS_DIR = "adir";

// Largest file a run may write, bytes.  Routes of tens of thousands of
// waypoints (two waypoints far apart, split into short legs) are valid
// but take a second to write and would fill the disk at fuzzing speed;
// past this size (some thousands of waypoints) a write fails, which is
// one more path to exercise.
static const rlim_t FILE_SIZE_LIMIT = 1 << 20;
// Route nodes one run may make.  A route of half a million waypoints
// (a 9 km leg cut into legs of 2 cm) is valid, but its shoreline check
// and its files take a minute under the sanitizers; past this count the
// allocation of a node fails, as on a machine short of memory, and the
// run ends with the program's message for that: one more path to
// exercise.  Real missions have some hundreds of waypoints; the limit
// stays above the 3,500 or so whose mission script passes
// FILE_SIZE_LIMIT, so that a write can still fail after planning.
static const long MAX_NODES = 5000;
// Streams and buffers one run may hold at once.
static const int MAX_TRACKED = 64;
// Runs between two leak checks of the whole heap, unless
// LUROV_FUZZ_LEAK_EVERY says otherwise.
static const long LEAK_CHECK_RUNS = 2000;

static bool ready = false;              // the scratch directory is set up
static bool trace = false;              // LUROV_FUZZ_TRACE set: show each run
static char scratchDir[4096];           // absolute path of the scratch directory
static pthread_t runThread;             // the thread that runs the program
static std::vector<std::string> kept;   // names that stay between runs
static volatile bool inRun = false;     // lurovMain is running: exit comes back here
static volatile int exitStatus = 0;     // the status the run ended with
static volatile bool exited = false;    // the run ended through exit, not by returning
static const char *volatile runFrame;   // an address in harnessRun's frame, above the run's frames
static jmp_buf exitJump;                // where exit comes back to
static void *buffers[MAX_TRACKED];      // getline and file name buffers not yet freed
static int bufferCount = 0;
static FILE *streams[MAX_TRACKED];      // streams opened and not yet closed
static int streamCount = 0;
static bool resetting = false;          // harnessRun is in resetRunState
static long nodesMade = 0;              // nodes this run has made
static long shorelineRuns = 0;          // runs since the shoreline data was last opened afresh
static long leakCheckRuns = LEAK_CHECK_RUNS; // runs between two leak checks
static long runsSinceLeakCheck = 0;

static const char ROUTE_BYTES[] =
    "# Three-waypoint survey: a 9 km line east, then 2 km north.\n"
    "36.8000 -121.9000\n"
    "36.8000 -121.7989\n"
    "36.8180 -121.7989\n";
static const char SINGLE_BYTES[] = "36.8167 -121.8171\n";
static const char GRID_BYTES[] =
    "36.7500, -122.0000\n36.7500, -121.9330\n36.7635, -121.9330\n36.7635, -122.0000\n"
    "36.7770, -122.0000\n36.7770, -121.9330\n36.7905, -121.9330\n36.7905, -122.0000\n";

// ---------------------------------------------------------------------
// Tracking what a run holds

static bool onRunThread(void)
{
    return ready && pthread_equal(pthread_self(), runThread);
}

static void trackIn(void **set, int *count, void *p)
{
    if (p == nullptr || !inRun || !onRunThread())
        return;
    for (int i = 0; i < *count; i++)
        if (set[i] == p)
            return;
    if (*count == MAX_TRACKED) {
        fprintf(stderr, "fuzz harness: a run holds more than %d streams or buffers\n", MAX_TRACKED);
        abort();
    }
    set[(*count)++] = p;
}

static void untrackIn(void **set, int *count, void *p)
{
    if (*count == 0 || p == nullptr || !onRunThread())
        return;
    for (int i = 0; i < *count; i++) {
        if (set[i] == p) {
            set[i] = set[--*count];
            return;
        }
    }
}

extern "C" {

// From the sanitizer runtimes, when the build has them.
int __sanitizer_get_ownership(const volatile void *p) __attribute__((weak));
void __lsan_ignore_object(const void *p) __attribute__((weak));
int __lsan_do_recoverable_leak_check(void) __attribute__((weak));

}

// An ending process keeps the frames that called exit, and what they
// point to stays reachable to the end.  Here those frames are abandoned
// by the jump back, so the heap objects that words of the stack between
// exit and harnessRun point to are marked as no leak (the getline and
// file name buffers are released after the run instead).
__attribute__((no_sanitize_address, noinline)) static void keepAbandonedFrames(void)
{
    if (__sanitizer_get_ownership == nullptr || __lsan_ignore_object == nullptr)
        return;
    char here;
    const uintptr_t word = sizeof(void *);
    const uintptr_t top = reinterpret_cast<uintptr_t>(runFrame);
    for (uintptr_t at = (reinterpret_cast<uintptr_t>(&here) + word - 1) & ~(word - 1); at + word <= top;
         at += word) {
        const void *const p = *reinterpret_cast<const void *const *>(at);
        if (p != nullptr && __sanitizer_get_ownership(p))
            __lsan_ignore_object(p);
    }
}

extern "C" {

[[noreturn]] void __real_exit(int status);
void __real_free(void *p);
void *__real_calloc(size_t count, size_t size);
FILE *__real_fopen(const char *path, const char *mode);
int __real_fclose(FILE *fp);
ssize_t __real_getline(char **line, size_t *cap, FILE *fp);
ssize_t __real___getdelim(char **line, size_t *cap, int delim, FILE *fp);

// exit during a run returns to harnessRun; any other exit is the real one.
[[noreturn]] void __wrap_exit(int status)
{
    if (inRun && onRunThread()) {
        __builtin_unwind_init(); // registers that hold pointers go to the stack
        keepAbandonedFrames();
        inRun = false;
        exitStatus = status;
        exited = true;
        longjmp(exitJump, 1);
    }
    __real_exit(status);
}

// The program makes each route node with calloc(1, sizeof(node)).
void *__wrap_calloc(size_t count, size_t size)
{
    if (count == 1 && size == sizeof(node) && inRun && onRunThread() && ++nodesMade > MAX_NODES) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_calloc(count, size);
}

void __wrap_free(void *p)
{
    untrackIn(buffers, &bufferCount, p);
    __real_free(p);
}

FILE *__wrap_fopen(const char *path, const char *mode)
{
    FILE *const fp = __real_fopen(path, mode);
    trackIn(reinterpret_cast<void **>(streams), &streamCount, fp);
    return fp;
}

int __wrap_fclose(FILE *fp)
{
    untrackIn(reinterpret_cast<void **>(streams), &streamCount, fp);
    return __real_fclose(fp);
}

// getline may move the buffer (the old one is released inside the C
// library, not through free): follow it.
ssize_t __wrap_getline(char **line, size_t *cap, FILE *fp)
{
    char *const before = *line;
    const ssize_t n = __real_getline(line, cap, fp);
    if (*line != before) {
        untrackIn(buffers, &bufferCount, before);
        trackIn(buffers, &bufferCount, *line);
    }
    return n;
}

ssize_t __wrap___getdelim(char **line, size_t *cap, int delim, FILE *fp)
{
    char *const before = *line;
    const ssize_t n = __real___getdelim(line, cap, delim, fp);
    if (*line != before) {
        untrackIn(buffers, &bufferCount, before);
        trackIn(buffers, &bufferCount, *line);
    }
    return n;
}

// The syncs of the output files: no-ops here, as every file a run writes
// is removed after the run.  Writing to the disk's cache is all a run
// needs; waiting for the disk itself would make each run take tens of
// milliseconds.  A descriptor that is not open still fails.
int __wrap_fsync(int fd)
{
    return fcntl(fd, F_GETFD) == -1 ? -1 : 0;
}

int __wrap_sync_file_range(int fd, off64_t, off64_t, unsigned int)
{
    return fcntl(fd, F_GETFD) == -1 ? -1 : 0;
}

} // extern "C"

// coastReset() of coastline.cpp, as resetRunState calls it: the default
// shoreline data stays open, with the bins read so far, from one run to
// the next, as long as it read without error.  A run that names other data
// opens it itself (shoreCheckRoute opens the data when the path differs),
// so only the time to open the file and read its bins is saved.  Every
// SHORELINE_RUNS runs the data is opened afresh, which bounds the memory
// that the bins of routes all over the world take.
static const long SHORELINE_RUNS = 5000;

extern "C" void __real__Z10coastResetv(void);
extern "C" void __wrap__Z10coastResetv(void)
{
    if (resetting && strcmp(coastPath(), COAST_DEFAULT_PATH) == 0 && coastError()[0] == '\0' &&
        ++shorelineRuns < SHORELINE_RUNS)
        return;
    shorelineRuns = 0;
    __real__Z10coastResetv();
}

// fileName() of calcs.cpp: each writer frees its name buffer only after
// its file is complete.
extern "C" char *__real__Z8fileNamev(void);
extern "C" char *__wrap__Z8fileNamev(void)
{
    char *const name = __real__Z8fileNamev();
    trackIn(buffers, &bufferCount, name);
    return name;
}

// ---------------------------------------------------------------------
// The scratch directory

static void writeWhole(const char *name, const void *bytes, size_t size)
{
    FILE *const fp = __real_fopen(name, "wb");
    if (fp == nullptr || fwrite(bytes, 1, size, fp) != size || __real_fclose(fp) != 0) {
        fprintf(stderr, "fuzz harness: cannot write %s/%s\n", scratchDir, name);
        abort();
    }
}

static bool isKept(const char *name)
{
    for (const auto &k : kept)
        if (k == name)
            return true;
    return false;
}

// Removes everything a run left in the scratch directory.
static void removeRunFiles(void)
{
    DIR *const d = opendir(".");
    if (d == nullptr)
        abort();
    std::vector<std::string> names;
    while (const struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 && !isKept(e->d_name))
            names.push_back(e->d_name);
    closedir(d);
    for (const auto &n : names)
        if (unlink(n.c_str()) != 0 && rmdir(n.c_str()) != 0) {
            fprintf(stderr, "fuzz harness: cannot remove %s/%s\n", scratchDir, n.c_str());
            abort();
        }
}

static void removeScratchDir(void)
{
    if (!ready || chdir(scratchDir) != 0)
        return;
    kept.clear();
    removeRunFiles();
    if (chdir("/") == 0)
        rmdir(scratchDir);
}

static void setUp(void)
{
    if (ready)
        return;
    const char *tmp = getenv("TMPDIR");
    snprintf(scratchDir, sizeof scratchDir, "%s/lurov-fuzz-XXXXXX", tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    if (mkdtemp(scratchDir) == nullptr || chdir(scratchDir) != 0) {
        perror("fuzz harness: scratch directory");
        abort();
    }
    runThread = pthread_self();
    ready = true;
    atexit(removeScratchDir);

    // The program's console goes nowhere, unless LUROV_FUZZ_TRACE is set;
    // its standard input is never a terminal (the gulper key would switch
    // a terminal to raw mode).
    trace = getenv("LUROV_FUZZ_TRACE") != nullptr;
    const char *const every = getenv("LUROV_FUZZ_LEAK_EVERY");
    if (every != nullptr && atol(every) > 0)
        leakCheckRuns = atol(every);
    if (!trace && freopen("/dev/null", "w", stdout) == nullptr) {
        perror("fuzz harness: /dev/null");
        abort();
    }
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, 0) != 0) {
        perror("fuzz harness: /dev/null");
        abort();
    }
    close(null);

    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur > FILE_SIZE_LIMIT) {
        limit.rlim_cur = FILE_SIZE_LIMIT;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    signal(SIGXFSZ, SIG_IGN);

    writeWhole(HARNESS_ROUTE, ROUTE_BYTES, sizeof ROUTE_BYTES - 1);
    writeWhole(HARNESS_SINGLE, SINGLE_BYTES, sizeof SINGLE_BYTES - 1);
    writeWhole(HARNESS_GRID, GRID_BYTES, sizeof GRID_BYTES - 1);
    if (mkdir(HARNESS_DIR, 0755) != 0) {
        perror("fuzz harness: mkdir");
        abort();
    }
    kept = {HARNESS_ROUTE, HARNESS_SINGLE, HARNESS_GRID, HARNESS_DIR};
}

void harnessKeepFile(const char *name, const uint8_t *bytes, size_t size)
{
    setUp();
    writeWhole(name, bytes, size);
    if (!isKept(name))
        kept.push_back(name);
}

// ---------------------------------------------------------------------
// Checks on what a run left

[[noreturn]] static void broken(const char *what, const char *name)
{
    fprintf(stderr, "fuzz harness: %s: %s\n", what, name);
    abort();
}

static bool endsWith(const std::string &s, const char *tail)
{
    const size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The last line of each complete output file, as far as it is fixed.
static bool completeFile(const std::string &ext, const std::string &bytes)
{
    if (ext == "cfg") {
        const size_t last = bytes.rfind("\r\n", bytes.size() - 3);
        return last != std::string::npos &&
               bytes.compare(last + 2, 20, "# INITIAL HEADING:  ") == 0;
    }
    if (ext == "wpt")
        return endsWith(bytes, ",5,250.000,0.0,0.0,255,0.000  \r\n");
    if (ext == "pts")
        return endsWith(bytes, ",0.00m,0.00m,0.0,0.0,0.0  \r\n");
    if (ext == "csv")
        return endsWith(bytes, " minutes\r\n");
    if (ext == "svg")
        return endsWith(bytes, "</svg>\r\n");
    if (ext == "geojson")
        return endsWith(bytes, "]}\r\n");
    return false;
}

// The files a run left, by extension: name and bytes.
struct RunFile {
    std::string name;
    std::string bytes;
};

static std::map<std::string, RunFile> checkRunFiles(int status)
{
    DIR *const d = opendir(".");
    if (d == nullptr)
        abort();
    std::map<std::string, RunFile> files;
    int mainFiles = 0; // .cfg, .wpt, .pts and .csv present
    while (const struct dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || isKept(name.c_str()))
            continue;
        const size_t dot = name.rfind('.');
        const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
        if (ext == "tmp")
            broken("temporary file left behind", name.c_str());
        FILE *const fp = __real_fopen(name.c_str(), "rb");
        if (fp == nullptr)
            broken("output file cannot be read", name.c_str());
        std::string bytes;
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
            bytes.append(buf, n);
        __real_fclose(fp);
        // The run report (--report) is one JSON document with plain line
        // feeds, beside the plan files: it must parse whole.
        static const std::string reportStart = "{\n  \"lurov\":";
        if (bytes.compare(0, reportStart.size(), reportStart) == 0) {
            if (!nlohmann::json::accept(bytes))
                broken("incomplete run report", name.c_str());
            continue;
        }
        for (size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1))
            if (i == 0 || bytes[i - 1] != '\r')
                broken("line feed without carriage return", name.c_str());
        if (!completeFile(ext, bytes))
            broken("incomplete or unexpected file", name.c_str());
        if (ext == "cfg" || ext == "wpt" || ext == "pts" || ext == "csv")
            mainFiles++;
        if (trace)
            fprintf(stderr, "  wrote %s, %zu bytes\n", name.c_str(), bytes.size());
        files[ext] = {name, bytes};
    }
    closedir(d);
    if (status == 0 && mainFiles != 0 && mainFiles != 4)
        broken("complete run without its four files", ".");
    return files;
}

// ---------------------------------------------------------------------
// The numbers of the files against printf
//
// After a complete run the route is still in memory.  The waypoint,
// survey-line and CSV files are formatted again here from it with the C
// library's printf, line for line, and must come out the same; the
// mission script must hold its numbered lines in order.  The program
// formats its numbers itself, so this checks its digits against printf.

static std::string formatted(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static std::string formatted(const char *fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    const int len = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (len < 0 || static_cast<size_t>(len) >= sizeof buf)
        broken("reference line too long", fmt);
    return std::string(buf, static_cast<size_t>(len));
}

[[noreturn]] static void differs(const RunFile &f, const std::string &want, size_t at)
{
    fprintf(stderr, "fuzz harness: %s differs from printf at byte %zu\n  printf: \"%.*s\"\n  file:   \"%.*s\"\n",
            f.name.c_str(), at, 120, want.c_str() + (at < want.size() ? at : want.size()), 120,
            f.bytes.c_str() + (at < f.bytes.size() ? at : f.bytes.size()));
    abort();
}

static void expectSame(const RunFile &f, const std::string &want)
{
    if (f.bytes == want)
        return;
    size_t at = 0;
    while (at < want.size() && at < f.bytes.size() && want[at] == f.bytes[at])
        at++;
    differs(f, want, at);
}

// The pieces must occur in the file in this order.
static void expectInOrder(const RunFile &f, const std::vector<std::string> &pieces)
{
    size_t at = 0;
    for (const auto &piece : pieces) {
        const size_t found = f.bytes.find(piece, at);
        if (found == std::string::npos)
            differs(f, piece, at);
        at = found + piece.size();
    }
}

// Degree-minute parts: degrees truncated toward zero, minutes of the
// rest, never negative.
static double wholeDegrees(double v)
{
    return trunc(v);
}

static double minutesOf(double v)
{
    return fabs(v - trunc(v)) * 60;
}

static void checkNumbers(const std::map<std::string, RunFile> &files)
{
    const MissionParams &mp = missionParams;
    const double t = mp.missionTime;
    const node *const launch = headNodePtr;

    std::string wpt;
    std::string pts = formatted("0,%s,0,0.000,0.000,1,3,255,0,0.200,0,0,1.000 \r\n", files.at("pts").name.c_str());
    std::string csv = "\r\nWpt #, Lat, Lon, Hdg, Mtrs, Secs";
    for (const node *n = launch; n != nullptr; n = n->nextPtr) {
        wpt += formatted("%d,N%.4f,%.4f,5,250.000,0.0,0.0,255,0.000  \r\n", n->wptNumber, n->Lat, n->Lon);
        pts += formatted("1,%.4f,%.4f,0.00m,0.00m,0.0,0.0,0.0  \r\n", n->Lat, n->Lon);
        csv += formatted("\r\n\r\n%d,%.4f,%.4f,%.1f,%.1f,%.1f,", n->wptNumber, n->Lat, n->Lon, rint(n->heading),
                         rint(n->legMeters), rint(n->legSecs));
        csv += formatted("\r\n, %.0f %.4f, %.0f %.4f", wholeDegrees(n->Lat), minutesOf(n->Lat),
                         wholeDegrees(n->Lon), minutesOf(n->Lon));
    }
    csv += formatted("\r\n\r\nExpected survey line %.1f meters", mp.surveyLineMeters);
    csv += formatted("\r\n\r\nExpected mission time %.1f seconds\r\n", t);
    csv += formatted("    %.0f hours\r\n", trunc(t / 3600.0));
    csv += formatted("    %d minutes\r\n", static_cast<int>(t) % 3600 / 60);
    expectSame(files.at("wpt"), wpt);
    expectSame(files.at("pts"), pts);
    expectSame(files.at("csv"), csv);

    std::vector<std::string> cfg = {
        formatted("# Mission Filename: %s\r\n", files.at("cfg").name.c_str()),
        formatted("#               LAT/LON: %3.4f %3.4f\r\n", launch->Lat, launch->Lon),
        formatted("#                        %3.1f  \r\n", launch->heading),
    };
    if (mp.yoyoMission == 1) {
        cfg.push_back(formatted("#define MISSION_YOYO_MIN_DEPTH %d\r\n", mp.missionYoyoMinDepth));
        cfg.push_back(formatted("#define MISSION_YOYO_MAX_DEPTH %d\r\n", mp.missionYoyoMaxDepth));
        cfg.push_back(formatted("#define YOYO_MIN_ALTITUDE %d\r\n", mp.yoyoMinAltitude));
    }
    cfg.push_back(formatted("#define MISSION_SPEED %.3f\r\n", mp.missionSpeed));
    cfg.push_back(formatted("#define MISSION_SPEED_SLOW %.3f\r\n", mp.missionSpeedSlow));
    cfg.push_back(formatted("# Expected survey line distance: %.1f meters\r\n", mp.surveyLineMeters));
    cfg.push_back(formatted("# Expected mission time: %.1f seconds\r\n", t));
    cfg.push_back(formatted("#    %.0f hours\r\n", trunc(t / 3600.0)));
    cfg.push_back(formatted("#    %d minutes\r\n", static_cast<int>(t) % 3600 / 60));
    cfg.push_back(formatted("timeOut = %d;\r\n", static_cast<int>(t * 1.2)));
    cfg.push_back(formatted(" minDepth          = %.1f;\r\n", mp.minDepth));
    cfg.push_back(formatted(" maxDepth          = %.1f;\r\n", mp.maxDepth));
    cfg.push_back(formatted(" abortDepth        = %.1f;\r\n", mp.abortDepth));
    cfg.push_back(formatted(" abortAltitude     = %.1f;\r\n", mp.abortAltitude));
    cfg.push_back(formatted(" abortLockoutDepth = %.1f;\r\n", mp.abortLockoutDepth));
    // One group per waypoint, from the last to waypoint 1.
    for (const node *n = tailNodePtr; n != nullptr && n != launch; n = n->prevPtr) {
        const node *const p = n->prevPtr;
        cfg.push_back(formatted("# leg distance = %.1f;\r\n", p->legMeters));
        cfg.push_back(formatted("# N%.0f %.4f W%d %.4f\r\n", wholeDegrees(n->Lat), minutesOf(n->Lat),
                                abs(static_cast<int>(wholeDegrees(n->Lon))), minutesOf(n->Lon)));
        cfg.push_back(formatted("latitude      = %.4f;\r\n", n->Lat));
        cfg.push_back(formatted("longitude     = %.4f;\r\n", n->Lon));
        if (mp.yoyoMission == 1)
            cfg.push_back(formatted("duration      = %d;\r\n", static_cast<int>(rint(p->legSecs))));
        else
            cfg.push_back(formatted("duration      = %.1f;\r\n", p->legSecs));
        if (mp.yoyoMission != 1)
            cfg.push_back(formatted("depth         = %.1f; \r\n", mp.wayPointDepth));
        cfg.push_back(formatted("horizontal      = %d;\r\n", static_cast<int>(rint(p->heading))));
        cfg.push_back(formatted("heading      = %d;\r\n", static_cast<int>(rint(p->heading))));
        cfg.push_back(formatted("minHits        = %d;\r\n", mp.gpsHits));
        cfg.push_back(formatted(n == tailNodePtr ? "\r\n# ***** FINAL WAYPOINT NUMBER: %d ^ *****\r\n"
                                                 : "\r\n# ***** WAYPOINT NUMBER: %d ^ *****\r\n",
                                n->wptNumber));
    }
    cfg.push_back(formatted("# LAT/LON: %.4f %.4f\r\n", launch->Lat, launch->Lon));
    cfg.push_back(formatted("# N%.0f %.4f W%d %.4f\r\n", wholeDegrees(launch->Lat), minutesOf(launch->Lat),
                            abs(static_cast<int>(wholeDegrees(launch->Lon))), minutesOf(launch->Lon)));
    cfg.push_back(formatted("# INITIAL HEADING:  %.1f  \r\n", launch->heading));
    expectInOrder(files.at("cfg"), cfg);
}

// ---------------------------------------------------------------------
// Leaks
//
// The harness keeps memory from one run to the next on purpose: what the
// abandoned frames of an exit point to, the shoreline data's bins, the
// capacity of the modules' vectors.  libFuzzer's own leak check, which
// scans the whole heap after every input that allocated more than it
// freed, would then run after nearly every input and take most of the
// time; fuzz/run-campaign turns it off (-detect_leaks=0).  Instead the
// whole heap is checked here every leakCheckRuns runs, and at the end of
// the process by the sanitizer itself.  A leak found aborts the run in
// progress, which need not be the one that leaked:
// LUROV_FUZZ_LEAK_EVERY=1 checks after every run and so names it.

static void checkLeaks(void)
{
    if (__lsan_do_recoverable_leak_check == nullptr || ++runsSinceLeakCheck < leakCheckRuns)
        return;
    runsSinceLeakCheck = 0;
    if (__lsan_do_recoverable_leak_check() != 0) {
        fprintf(stderr, "fuzz harness: memory leaked in one of the last %ld runs "
                        "(LUROV_FUZZ_LEAK_EVERY=1 checks after each run)\n", leakCheckRuns);
        abort();
    }
}

// ---------------------------------------------------------------------
// One run

int harnessRun(const std::vector<std::string> &args, const std::string &input)
{
    setUp();

    // Standard input reads a copy of `input`.
    std::vector<char> inputCopy(input.begin(), input.end());
    inputCopy.push_back('\0');
    FILE *const consoleIn = stdin;
    FILE *const memIn = input.empty() ? __real_fopen("/dev/null", "r")
                                      : fmemopen(inputCopy.data(), input.size(), "r");
    if (memIn == nullptr) {
        perror("fuzz harness: standard input");
        abort();
    }
    stdin = memIn;

    std::vector<std::string> argStrings;
    argStrings.push_back("lurov");
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : argStrings)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    // getopt keeps its place between calls: 0 starts it afresh.
    optind = 0;
    bufferCount = 0;
    streamCount = 0;
    nodesMade = 0;
    exited = false;
    char frameMark;
    runFrame = &frameMark;
    inRun = true;
    if (setjmp(exitJump) == 0) {
        exitStatus = lurovMain(static_cast<int>(argStrings.size()), argv.data());
        inRun = false;
    }
    const int status = exitStatus;
    fflush(stdout);
    clearerr(stdout);

    if (trace)
        fprintf(stderr, "\n  exit status %d%s\n", status, exited ? " (exit)" : "");
    const std::map<std::string, RunFile> files = checkRunFiles(status);
    if (status != 0 && status != 1) {
        fprintf(stderr, "fuzz harness: exit status %d\n", status);
        abort();
    }
    if (status == 0 && !exited && files.count("cfg") != 0)
        checkNumbers(files);

    // The program's own state goes through its reset path first: what a
    // module releases there (the dialogue's reply buffer among them) is
    // no longer tracked.
    resetting = true;
    resetRunState();
    resetting = false;
    // What the ended process would have released.  After a run that
    // returned, a buffer still held is a real leak: forget it here, so
    // that the leak checker finds it unreachable.
    if (exited) {
        while (bufferCount > 0)
            __real_free(buffers[--bufferCount]);
    }
    memset(buffers, 0, sizeof buffers);
    bufferCount = 0;
    while (streamCount > 0)
        __real_fclose(streams[--streamCount]);

    stdin = consoleIn;
    __real_fclose(memIn);
    removeRunFiles();
    checkLeaks();
    return status;
}
