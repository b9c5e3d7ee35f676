// run_lurov.cpp - runs the real lurov binary in a scratch directory.
#include "run_lurov.hpp"

#include "lurov.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

// Preloaded into the child only when a run sets fakeTime; it is the x86-64 multiarch path of
// libfaketime.
static const char *const FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

std::string testCacheDir()
{
    return LUROV_TEST_CACHE_DIR;
}

// Before any test runs: the in-process tests of the shoreline module use
// the same cache directory as the runs of the binary.
static const int cacheSet = setenv("XDG_CACHE_HOME", LUROV_TEST_CACHE_DIR, 1);

// Writes in binary mode, so the bytes land unchanged, CR LF included. Nothing here creates
// subdirectories, so an input named with a directory part needs that directory to exist already.
static void writeWhole(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // The check does not stop the test: on an unreadable path the test is marked failed and an
    // empty string comes back, so the caller's own comparisons still run and report.
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string golden(const std::string &name)
{
    return readFile(std::string(LUROV_GOLDEN_DIR) + "/" + name);
}

std::string exampleFile(const std::string &name)
{
    return readFile(std::string(LUROV_SOURCE_DIR) + "/examples/" + name);
}

// Reads fd to end of file, retrying reads interrupted by a signal, then closes it. Any other read
// error ends the loop quietly with what was read so far. runLurov runs one of these per output
// pipe, each on its own thread.
static void drain(int fd, std::string *into)
{
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            into->append(buf, static_cast<size_t>(n));
    close(fd);
}

// Collects the regular files directly inside dir (rel "" is the top level), keyed by relative
// name. It leaves out entries in skip, directories, and symlinks, since lstat does not follow
// them. An unopenable directory adds nothing, and the loop never descends into subdirectories.
static void listFiles(const std::string &dir, const std::string &rel,
                      const std::set<std::string> &skip,
                      std::map<std::string, std::string> *files)
{
    DIR *d = opendir((dir + "/" + rel).c_str());
    if (d == nullptr)
        return;
    while (struct dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string relName = rel.empty() ? name : rel + "/" + name;
        if (skip.count(relName))
            continue;
        struct stat st;
        const std::string full = dir + "/" + relName;
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            (*files)[relName] = readFile(full);
    }
    closedir(d);
}

LurovResult runLurov(const LurovRun &run)
{
    LurovResult r;
    // Without a scratch directory nothing runs, and the result keeps status -1 and an empty dir,
    // which a caller's status check catches.
    r.dir = makeScratchDir("e2e");
    if (r.dir.empty())
        return r;
    const char *dir = r.dir.c_str();
    // Input names are remembered so that listFiles leaves them out of r.files, even if the program
    // rewrote them.
    std::set<std::string> inputs;
    for (const auto &f : run.inputFiles) {
        writeWhole(r.dir + "/" + f.first, f.second);
        inputs.insert(f.first);
    }

    int inPipe[2], outPipe[2], errPipe[2];
    // All three pipes exist before fork, so the child inherits both ends of each; if one cannot be
    // made, nothing is forked.
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return r;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The child must never return into the test process. Failures here and after exec end it
        // with _exit: status 126 for the chdir and 127 for the exec. The parent reads these like
        // any exit code of lurov.
        if (chdir(dir) != 0)
            _exit(126);
        if (run.closeStdin)
            close(0);
        else
            dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // Closing the originals after dup2 matters most for inPipe[1]: if lurov kept a write end
        // of its own standard input, it would never see end of file.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        setenv("LC_ALL", "C", 1);
        // This runs in the child only, so a per-run cacheDir overrides the directory set at
        // start-up without touching the parent's environment.
        setenv("XDG_CACHE_HOME", run.cacheDir.empty() ? LUROV_TEST_CACHE_DIR : run.cacheDir.c_str(), 1);
        // A non-empty fakeTime freezes the wall clock by preloading libfaketime, while
        // FAKETIME_DONT_FAKE_MONOTONIC leaves the monotonic clock running.
        if (!run.fakeTime.empty()) {
            setenv("LD_PRELOAD", FAKETIME_LIB, 1);
            setenv("FAKETIME", run.fakeTime.c_str(), 1);
            setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
            // File times stay real (later than the frozen clock), so an
            // earlier file under a final name is never taken for one of
            // another minute; faked, they would wobble around the frozen
            // second.
            setenv("NO_FAKE_STAT", "1", 1);
            // A sanitized build must accept the preloaded clock library.
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        }
        // sh -c takes the word after the command string as $0 and the rest as $@. So the prefix
        // runs first, then exec replaces the shell with lurov, passing every argument unsplit and
        // unexpanded. For example, prefix "ulimit -f 0;" gives ulimit -f 0; exec "$0" "$@". An
        // empty prefix leaves only the exec.
        std::string cmd = run.shellPrefix + " exec \"$0\" \"$@\"";
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>("/bin/sh"));
        argv.push_back(const_cast<char *>("-c"));
        argv.push_back(cmd.data());
        argv.push_back(const_cast<char *>(LUROV_BIN));
        // These two words go before the test's args, so an args list that ends in the waypoint
        // file still ends in it.
        if (!run.shoreDistance) {
            argv.push_back(const_cast<char *>("--shoreMeters"));
            argv.push_back(const_cast<char *>("0"));
        }
        for (const auto &a : run.args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv("/bin/sh", argv.data());
        _exit(127);
    }
    // The parent drops its copies of the child's ends. While it held outPipe[1] or errPipe[1],
    // drain would never see end of file and the joins would hang.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // Both outputs are drained on threads while this thread writes stdin. Otherwise, if lurov
    // filled an output pipe while its input was still being written, each side would wait on the
    // other.
    std::thread outReader(drain, outPipe[0], &r.out);
    std::thread errReader(drain, errPipe[0], &r.err);
    // The program may stop before reading all its input: never die of SIGPIPE here.
    signal(SIGPIPE, SIG_IGN);
    // The loop resumes after partial writes and interrupts. Any other error, such as EPIPE once
    // lurov has closed its input, stops it and leaves the rest unsent.
    size_t done = 0;
    while (done < run.input.size()) {
        const ssize_t n = write(inPipe[1], run.input.data() + done, run.input.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // Closing the write end gives lurov end of file on its standard input.
    close(inPipe[1]);
    // A reader ends only when every holder of its pipe's write end has closed it, normally when
    // lurov exits. waitpid then reaps the child, retrying after interrupts.
    outReader.join();
    errReader.join();
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    // A normal exit gives its code; a death by signal gives 128 plus the signal number, e.g.
    // SIGSEGV (11) gives 139.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    // The listing comes after the child has been reaped, so every file it wrote is closed by then.
    listFiles(r.dir, "", inputs, &r.files);
    return r;
}

std::vector<std::string> helpLines()
{
    // The heading row is padded with 36 spaces so that "( Default: )" stands above the
    // parenthesized defaults of the rows below.
    return {
        "\nlurov Command Line Parameters:\n",
        "--verbose.......sets verbose mode",
        "--interactive...sets interactive mode",
        // The dry run, the map, the GeoJSON and the GPX options, in the
        // style of the two lines before them.
        "--check.........sets check mode: plan and report, write no file",
        "--svg...........sets map mode: also write a map of the route",
        "--geojson.......sets GeoJSON mode: also write the route as GeoJSON",
        "--gpx...........sets GPX mode: also write the route as GPX",
        "--strict........sets strict mode: a plan with warnings writes no file, status 2",
        "--report FILE...writes a JSON report of the run (- : standard output)",
        "--route N.......plans route N of a file that holds several",
        std::string(36, ' ') + "( Default: )",
        "--gpsHits ..........................( 30 )",
        "--gulperMission.....................( 1 = true)",
        "--abortOnTimeout....................( 1 = true )",
        "--yoyoMission.......................( 1 = true )",
        "--yoyoMinAltitude...................( 15 )",
        "--missionYoyoMinDepth...............( 10 )",
        "--missionYoyoMaxDepth ..............( 90 )",
        "--missionYoyoMaxDepthShallow........( 20 )",
        "--missionSpeed......................( 1.5 )",
        "--missionSpeedSlow..................( 1.25)",
        "--maxLegMeters......................( 3600.0 )",
        "--minDepth..........................( 10.0 )",
        "--maxDepth..........................( 90.0 )",
        "--abortDepth........................( 100.0 )",
        "--abortAltitude.....................( 2.5 )",
        "--abortLockoutDepth.................( 8.0 )",
        "--diveAngle double..................( 30.0 )",
        "--wayPointDepth.....................( 50.0 )",
        // The operator's mission timer, seconds; without it the rule.
        "--missionTimer......................( 120% of mission time )",
        // The shoreline check's distance (meters) and data file, their
        // defaults in the same column as the rows above.
        "--shoreMeters.......................( 500 )",
        "--coastline.........................( /usr/share/gmt-gshhg/binned_GSHHS_f.nc )",
        // The survey-area options.
        "--area..............................( the file holds the outline of a survey area )",
        "--lineSpacing meters................( with --area: this, --swathMeters or --swathAngle )",
        "--swathMeters meters................( spacing = swath x (1 - overlap/100) )",
        "--overlap percent...................( 0 )",
        "--lineHeading degrees 0..360........( automatic )",
        "--runIn meters......................( 0 )",
        "--crossSpacing meters...............( no cross lines )",
        // The bathymetry grid of the sea-floor check: none by default.
        "--bathymetry........................( none )",
        // The sonar's swath angle: with a grid, the spacing follows the depth.
        "--swathAngle degrees 10..170........( with --area and --bathymetry: spacing follows the depth )",
        // No-go zones: none by default, a margin of 100 m.
        "--avoid FILE........................( no-go zones, up to 100 files; legs go round them )",
        "--avoidMeters meters................( 100: keep this far from every no-go zone )",
        "\nWaypoint filename must follow arguments:",
        "Latitude Longitude, Decimal Degrees format",
        "eg: ",
        "36.8167 -121.8171",
        "36.8215 -121.7986\n",
    };
}

std::string visible(const std::string &text)
{
    // Only line feed, carriage return and tab are rewritten, each into a backslash and a letter;
    // e.g. "ok\r\n" becomes six printable characters. Other control bytes pass through unchanged.
    std::string s;
    for (char c : text) {
        if (c == '\n')
            s += "\\n";
        else if (c == '\r')
            s += "\\r";
        else if (c == '\t')
            s += "\\t";
        else
            s += c;
    }
    return s;
}

std::string wroteLines(int files)
{
    // Every line after the first starts with its own line feed, so joining the first `files`
    // entries gives the console text. Counts above 4 stop at 4, and 0 or less gives "".
    static const char *const lines[] = {
        " **** Wrote mission script: 2014_5_37.cfg **** \n",
        "\n **** Wrote waypoints file : 2014_5_37.wpt ****\n",
        "\n **** Wrote survey line : 2014_5_37.pts ****\n",
        "\n **** Wrote csv file : 2014_5_37.csv ****\n",
    };
    std::string s;
    for (int i = 0; i < files && i < 4; ++i)
        s += lines[i];
    return s;
}

std::string depthWarning(const std::string &commanded, const std::string &limit)
{
    // The wording follows the limit's first word. A limit starting "maxDepth " (space included),
    // e.g. "maxDepth 90.0 m", gives "is deeper than". Any other, such as "abortDepth 100.0 m",
    // gives "is at or deeper than".
    const bool maxDepth = limit.compare(0, 9, "maxDepth ") == 0;
    return "*** WARNING: the commanded depth, " + commanded + (maxDepth ? ", is deeper than" : ", is at or deeper than") +
           " the depth envelope's " + limit + "\n";
}


std::string timerWarning(int timer, const std::string &modelled, const std::string &where,
                         const std::string &transit, int surfacings, const std::string &surfacing, bool gulpers,
                         const std::string &ascentFrom, int atLeast)
{
    // Lines are built in a fixed order. The final fix always reads 300.0 s, and the gulper term
    // appears only when gulpers is true; every other figure is pasted exactly as the caller
    // formatted it.
    return "*** WARNING: the mission timer of " + std::to_string(timer) +
           " s is shorter than the modelled mission time of " + modelled + " s: it ends the mission " + where +
           "\n" + "    modelled time: transit " + transit + " s + surfacings " + std::to_string(surfacings) + " x " +
           surfacing + " s + final fix 300.0 s" + (gulpers ? " + arming the gulpers 5.0 s" : "") + "\n" +
           "    (one GPS hit per second; every ascent from " + ascentFrom + ")\n" +
           "    a mission timer of at least " + std::to_string(atLeast) +
           " s would cover it with the same 20% margin\n";
}

// examples/monterey3.txt at the defaults: legs 500 (launch), 3600, 3600,
// 1801.667 and 2001.509 m, 11503.2 m in all; at 1.5 cos 30 = 1.299038 m/s
// the transit is 8855.1 s and the timer 10626 s.  Five surfacings of
// 30 + 30 + 6.667 + 171.530 = 238.2 s, the final fix and the gulpers:
// 8855.1 + 1191.0 + 300 + 5 = 10351.1 s, inside the timer.
std::string typicalRouteWarnings()
{
    return "";
}

// The launch leg alone: 500 m, a transit of 384.9 s and a timer of
// 461 s.  Arming takes 5 s, the fix, setpoint and descent 66.667 s, the
// leg ends at 456.6 s and the ascent (171.530 s) at 628.1 s: past the
// timer.  384.9 + 238.197 + 300 + 5 = 928.1 s, x 1.2 = 1113.7.
std::string loneWaypointWarnings()
{
    // The arguments map onto the figures above: timer 461, modelled 928.1, one surfacing of 238.2
    // s with gulpers armed, the ascent from the 90 m yoyo depth, and 1114 as 1113.7 rounded up.
    return timerWarning(461, "928.1", "in the ascent at waypoint 1", "384.9", 1, "238.2", true, ASCENT_YOYO_90, 1114);
}

void removeRunDir(const LurovResult &result)
{
    if (result.dir.empty())
        return;
    // The path is wrapped in single quotes. A non-zero status from system, whether rm failed or
    // the shell could not run, fails the test.
    const std::string cmd = "rm -rf '" + result.dir + "'";
    if (std::system(cmd.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << result.dir;
}

std::string makeScratchDir(const std::string &tag)
{
    const char *tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; e.g. tag "e2e" gives the template
    // /tmp/lurov-e2e-XXXXXX.
    std::string tmpl = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/lurov-" + tag + "-XXXXXX";
    // mkdtemp replaces the six X characters in place and creates the directory with mode 0700, so
    // it needs the string's own writable buffer.
    if (mkdtemp(&tmpl[0]) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch directory " << tmpl << ": " << strerror(errno);
        return "";
    }
    return tmpl;
}

ScratchDir::ScratchDir(const std::string &tag) : path_(makeScratchDir(tag)) {}

ScratchDir::~ScratchDir()
{
    if (path_.empty())
        return;
    // HasFailure looks at the test running when the object is destroyed. Any failure before the
    // end of its scope keeps the directory, not only failures in code that used it.
    if (testing::Test::HasFailure()) {
        std::printf("kept run directory %s\n", path_.c_str());
        return;
    }
    // quoted escapes any single quote in the path before the shell sees it.
    if (std::system(("rm -rf " + ::quoted(path_)).c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << path_;
}

bool haveTool(const std::string &name)
{
    // command -v makes the shell look the name up as a builtin, function or program on PATH; its
    // output is discarded and only the status counts. The name is put into the command line
    // unquoted, so it must be a plain command name.
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

testing::AssertionResult needTools(std::initializer_list<const char *> names)
{
    std::string missing;
    for (const char *name : names)
        if (!haveTool(name))
            missing += std::string(missing.empty() ? "" : ", ") + name;
    if (missing.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "missing test tools: " << missing
                                       << " (scripts/install-packages test installs them)";
}

testing::AssertionResult needFile(const std::string &path, const char *package)
{
    // access checks readability with the process's real user and group IDs.
    if (access(path.c_str(), R_OK) == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << path << " cannot be read: package " << package
                                       << " (scripts/install-packages test installs it)";
}

std::string quoted(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

ToolResult runTool(const std::string &cmd)
{
    ToolResult r;
    // popen runs cmd through /bin/sh with only its standard output piped back; standard error
    // stays the test binary's own.
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "cannot run " << cmd;
        return r;
    }
    char buf[65536];
    size_t n;
    // fread returns 0 both at end of output and on error, ending the loop either way.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int ws = pclose(p);
    // Unlike runLurov, every death by signal maps to the single value 128.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128;
    return r;
}

void RunStateTest::SetUp()
{
    // Resetting before the test means state left by an earlier test in the same process cannot
    // change this one.
    resetRunState();
}

void RunStateTest::TearDown()
{
    // Resetting after the test means whatever test runs next, RunStateTest or not, also starts
    // from the initial state.
    resetRunState();
}

LurovResult runRoute(const std::string &routeText, std::vector<std::string> options, const std::string &fileName,
                     bool shoreDistance)
{
    LurovRun run;
    run.shoreDistance = shoreDistance;
    run.args = std::move(options);
    // The file name goes after the caller's options, e.g. options {"--check"} give the args
    // --check route.txt. runLurov also puts --shoreMeters 0 in front unless shoreDistance is set.
    run.args.push_back(fileName);
    run.inputFiles[fileName] = routeText;
    return runLurov(run);
}

std::string fmt4(double v)
{
    char buf[64];
    // Rounds to four decimals, e.g. -121.81712 gives "-121.8171".
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

bool startsWith(const std::string &s, const std::string &prefix)
{
    // compare clamps the length to what s holds, so an s shorter than prefix compares unequal
    // instead of reading past its end.
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string &s, const std::string &suffix)
{
    // The size check must come first, because s.size() - suffix.size() would wrap around for a
    // shorter s.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> words(const std::string &s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    // Extraction with >> skips any run of blanks, tabs or line feeds, so empty words never appear
    // and "" gives an empty vector.
    while (in >> w)
        out.push_back(w);
    return out;
}

std::string withCrLf(const std::string &s)
{
    std::string t;
    for (char c : s) {
        // Every line feed gets a carriage return in front, even one that already follows a CR:
        // "a\r\n" becomes "a\r\r\n".
        if (c == '\n')
            t += '\r';
        t += c;
    }
    return t;
}

std::vector<OptionRow> optionTable()
{
    std::vector<OptionRow> rows;
    for (int i = 0; i < optionSpecCount; i++) {
        const OptionSpec &o = optionSpecs[i];
        // Rows keep optionSpecs order. takesArgument is true only for these four kinds; any other
        // kind gives false.
        rows.push_back({o.name, o.kind == OPT_WHOLE || o.kind == OPT_REAL || o.kind == OPT_TEXT || o.kind == OPT_FILES});
    }
    return rows;
}

void expectGoldenFiles(const LurovResult &r, const std::string &stem)
{
    // Only the four frozen-clock names are looked up, so extra files in r.files pass unchecked. A
    // missing file is reported once and not compared.
    for (const char *ext : {"cfg", "wpt", "pts", "csv"}) {
        const auto it = r.files.find(std::string("2014_5_37.") + ext);
        EXPECT_NE(it, r.files.end()) << ext << " missing in " << r.dir;
        if (it != r.files.end()) {
            EXPECT_EQ(it->second, golden(stem + "." + ext)) << ext << " in " << r.dir;
        }
    }
}
