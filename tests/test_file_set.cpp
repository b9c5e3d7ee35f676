// test_file_set.cpp - the files of a run as one set: named after one
// clock reading, put in place together or not at all, also when two runs
// share a directory, when a name is taken and when a signal stops the run.
//
// The runs here start the real binary themselves (two at once, or one to
// be signalled, or one under strace), with the clock faked by libfaketime
// as runLurov fakes it.  File times stay real (NO_FAKE_STAT): the kernel
// stamps them, and a test that needs an earlier run's files to carry that
// run's minute sets their times as a real clock would have.
#include "write/outputFile.hpp"
#include "run_lurov.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char *const FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
const char *const FROZEN = "2014-01-06 03:07:00"; // names every file 2014_5_37.<ext>
const char *const STRACE = "/usr/bin/strace";

std::string makeDir()
{
    const std::string dir = makeScratchDir("set");
    return dir.empty() ? "/nonexistent" : dir;
}

void removeDir(const std::string &dir)
{
    const std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

// A route of n waypoints near (lat, lon): 100 rows of legs of about
// 1.1 km north, the rows 11 m apart eastward, as lurov reads it.
std::string route(int n, double lat, double lon)
{
    std::string text;
    char line[64];
    for (int i = 0; i < n; i++) {
        snprintf(line, sizeof line, "%.5f %.5f\n", lat + 0.01 * (i % 100), lon + 0.0001 * i);
        text += line;
    }
    return text;
}

// Starts lurov in dir with "--shoreMeters 0" and args, the clock given
// by FAKETIME (libfaketime's syntax), standard output and error into
// log.  wrapper, when not empty, is run instead with lurov and its
// arguments after it (strace).  The stop signals are left at their
// default action, whatever the test runner ignores.  Returns the pid.
pid_t startLurov(const std::string &dir, const std::string &fakeTime, const std::vector<std::string> &args,
                 const std::string &log, const std::vector<std::string> &wrapper = {})
{
    std::vector<std::string> words = wrapper;
    words.push_back(LUROV_BIN);
    words.push_back("--shoreMeters");
    words.push_back("0");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(dir.c_str()) != 0 || fd < 0)
            _exit(126);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP})
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        setenv("LC_ALL", "C", 1);
        setenv("LD_PRELOAD", FAKETIME_LIB, 1);
        setenv("FAKETIME", fakeTime.c_str(), 1);
        setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
        setenv("NO_FAKE_STAT", "1", 1);
        // LeakSanitizer cannot work under ptrace (strace).
        setenv("ASAN_OPTIONS", wrapper.empty() ? "verify_asan_link_order=0" : "verify_asan_link_order=0:detect_leaks=0",
               1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    EXPECT_GT(pid, 0) << "fork: " << strerror(errno);
    return pid;
}

// Waits for the run: its exit status, or 128 + the signal that ended it.
int waitFor(pid_t pid)
{
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

// Every entry of dir but those named in skip: name -> bytes for a
// regular file, "(not a regular file)" for anything else.
std::map<std::string, std::string> entries(const std::string &dir, const std::vector<std::string> &skip = {})
{
    std::map<std::string, std::string> found;
    DIR *const d = opendir(dir.c_str());
    EXPECT_NE(d, nullptr) << dir;
    if (d == nullptr)
        return found;
    while (const struct dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        bool skipped = name == "." || name == "..";
        for (const std::string &s : skip)
            skipped = skipped || s == name;
        if (skipped)
            continue;
        struct stat st;
        const std::string path = dir + "/" + name;
        found[name] = lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? readFile(path) : "(not a regular file)";
    }
    closedir(d);
    return found;
}

// The names of a listing, one per line, for failure messages.
std::string names(const std::map<std::string, std::string> &files)
{
    std::string text;
    for (const auto &f : files)
        text += f.first + "\n";
    return text;
}

std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// How many times text holds piece.
int count(const std::string &text, const std::string &piece)
{
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        n++;
    return n;
}

// Sets a file's access and modification time to a UTC time, as a real
// clock would have stamped it then.
void stampFile(const std::string &path, const char *utc)
{
    struct tm tm = {};
    ASSERT_NE(strptime(utc, "%Y-%m-%d %H:%M:%S", &tm), nullptr) << utc;
    const struct timespec times[2] = {{timegm(&tm), 0}, {timegm(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path << ": " << strerror(errno);
}

// ------------------------------------------------------ one clock reading

// The clock runs 10000 times too fast (libfaketime's "x10000"), so
// minutes pass while the run writes its files: a writer that read the
// clock for itself would name its file after a later minute than the
// writer before it.  All seven files of the run
// carry one stem, the mission script names itself with it, and so do the
// "Wrote" lines.
TEST(FileSet, OneClockReadingNamesEveryFile)
{
    const std::string dir = makeDir();
    writeFile(dir + "/route.txt", exampleFile("monterey3.txt"));
    const std::string log = dir + ".log";
    const int status = waitFor(startLurov(dir, "@2014-01-06 03:07:59 x10000",
                                          {"--svg", "--geojson", "--gpx", "route.txt"}, log));
    EXPECT_EQ(status, 0);
    const std::map<std::string, std::string> files = entries(dir, {"route.txt"});
    ASSERT_EQ(files.size(), 7u) << names(files);
    const std::string first = files.begin()->first;
    const std::string stem = first.substr(0, first.find('.') + 1);
    for (const char *ext : {"cfg", "wpt", "pts", "csv", "svg", "geojson", "gpx"})
        ASSERT_EQ(files.count(stem + ext), 1u) << stem << ext << " missing; files:\n" << names(files);
    EXPECT_EQ(files.at(stem + "cfg").rfind("# Mission Filename: " + stem + "cfg\r\n", 0), 0u);
    const std::string console = readFile(log);
    for (const char *ext : {"cfg", "wpt", "pts", "csv", "svg", "geojson", "gpx"})
        EXPECT_NE(console.find(": " + stem + ext + " ****"), std::string::npos) << ext << " in\n" << console;
    if (!HasFailure()) {
        removeDir(dir);
        unlink(log.c_str());
    }
}

// ------------------------------------------------------ concurrent runs

// Two runs of different routes start together in one directory, 50
// times.  Whichever renames last, the directory holds exactly one run's
// four files: each equal to that route's file from a run of its own.
// No shoreline data is read ("none" is no file), to keep the runs short.
TEST(FileSet, ConcurrentRunsLeaveOneWholeSet)
{
    const std::string routeA = route(1000, 36.0, -123.0);
    const std::string routeB = route(1000, 35.0, -124.0);
    // Each route's set from a run alone.
    std::map<std::string, std::string> alone[2];
    for (int r = 0; r < 2; r++) {
        const std::string dir = makeDir();
        writeFile(dir + "/route.txt", r == 0 ? routeA : routeB);
        ASSERT_EQ(waitFor(startLurov(dir, FROZEN, {"--coastline", "none", "route.txt"}, dir + ".log")), 0) << readFile(dir + ".log");
        alone[r] = entries(dir, {"route.txt"});
        ASSERT_EQ(alone[r].size(), 4u) << names(alone[r]);
        removeDir(dir);
        unlink((dir + ".log").c_str());
    }
    for (const auto &f : alone[0])
        ASSERT_NE(f.second, alone[1][f.first]) << "the two routes must differ in " << f.first;

    int wins[2] = {0, 0};
    for (int trial = 0; trial < 50; trial++) {
        const std::string dir = makeDir();
        writeFile(dir + "/a.txt", routeA);
        writeFile(dir + "/b.txt", routeB);
        const pid_t a = startLurov(dir, FROZEN, {"--coastline", "none", "a.txt"}, dir + ".a.log");
        const pid_t b = startLurov(dir, FROZEN, {"--coastline", "none", "b.txt"}, dir + ".b.log");
        const int statusA = waitFor(a);
        const int statusB = waitFor(b);
        EXPECT_EQ(statusA, 0) << "trial " << trial;
        EXPECT_EQ(statusB, 0) << "trial " << trial;
        for (const char *log : {".a.log", ".b.log"}) {
            const std::string console = readFile(dir + log);
            EXPECT_TRUE(console.size() >= wroteLines().size() &&
                        console.compare(console.size() - wroteLines().size(), std::string::npos, wroteLines()) == 0)
                << "trial " << trial << ": " << visible(console);
        }
        const std::map<std::string, std::string> files = entries(dir, {"a.txt", "b.txt"});
        const bool isA = files == alone[0];
        const bool isB = files == alone[1];
        EXPECT_TRUE(isA || isB) << "trial " << trial << ": the files in " << dir
                                << " are not one route's set:\n" << names(files);
        wins[isA ? 0 : 1] += isA || isB ? 1 : 0;
        if (HasFailure())
            return; // keep the directory
        removeDir(dir);
        unlink((dir + ".a.log").c_str());
        unlink((dir + ".b.log").c_str());
    }
    RecordProperty("route A last", wins[0]);
    RecordProperty("route B last", wins[1]);
}

// ------------------------------------------------------ replace warnings

// 01:50 and 15:00 UTC give the same stem.  A run at 15:00 replaces the
// four files of a run at 01:50 and names each with the time it was last
// written; the GeoJSON file the 01:50 run also wrote stays, and every
// run that leaves it says so.  A rerun in the same minute replaces
// silently.  The files are stamped with the fake clock's times, as a
// real clock would have written them.
TEST(FileSet, PairOfMinutesWithOneStemWarns)
{
    const std::string dir = makeDir();
    writeFile(dir + "/a.txt", exampleFile("monterey3.txt"));
    writeFile(dir + "/b.txt", route(5, 36.5, -122.3));
    const std::string log = dir + ".log";
    const std::string stem = "2026_0_150.";
    const std::string stays = "*** WARNING: " + stem +
                              "geojson of an earlier run stays beside the new files: this run does not write it\n";
    std::string replaced;
    for (const char *ext : {"cfg", "wpt", "pts", "csv"})
        replaced += "*** WARNING: replaced " + stem + ext +
                    ", last written at 01:50 UTC: another minute gives the same file names\n";
    const std::string wrote = replaceAll(wroteLines(), "2014_5_37.", stem);

    ASSERT_EQ(waitFor(startLurov(dir, "2026-01-01 01:50:00", {"-d", "0", "--geojson", "a.txt"}, log)), 0)
        << readFile(log);
    const std::map<std::string, std::string> at0150 = entries(dir, {"a.txt", "b.txt"});
    ASSERT_EQ(at0150.size(), 5u) << names(at0150);
    for (const auto &f : at0150)
        stampFile(dir + "/" + f.first, "2026-01-01 01:50:00");

    const struct {
        const char *clock;
        std::string warnings; // printed just before the "Wrote" lines
    } rows[] = {
        {"@2026-01-01 15:00:30", replaced + stays},
        {"@2026-01-01 15:00:20", stays},
    };
    std::map<std::string, std::string> b1500;
    for (const auto &row : rows) {
        ASSERT_EQ(waitFor(startLurov(dir, row.clock, {"-d", "0", "b.txt"}, log)), 0) << readFile(log);
        const std::string console = readFile(log);
        const std::string tail = row.warnings + wrote;
        EXPECT_TRUE(console.size() >= tail.size() && console.compare(console.size() - tail.size(), tail.size(), tail) == 0)
            << row.clock << ": console\n" << visible(console) << "\nwanted to end with\n" << visible(tail);
        // No other line names a replaced or a staying file.
        for (const char *kind : {"*** WARNING: replaced ", " of an earlier run stays beside "})
            EXPECT_EQ(count(console, kind), count(row.warnings, kind)) << row.clock << ": " << kind;
        const std::map<std::string, std::string> files = entries(dir, {"a.txt", "b.txt"});
        ASSERT_EQ(files.size(), 5u) << names(files);
        EXPECT_EQ(files.at(stem + "geojson"), at0150.at(stem + "geojson")) << "the earlier GeoJSON file changed";
        for (const char *ext : {"cfg", "wpt", "pts", "csv"})
            EXPECT_NE(files.at(stem + ext), at0150.at(stem + ext)) << ext << " still holds route a";
        if (b1500.empty())
            b1500 = files;
        else
            EXPECT_EQ(files, b1500) << "the rerun in the same minute wrote other files";
        // As a real clock would have stamped them.
        for (const auto &f : files)
            if (f.first.compare(f.first.size() - 8, 8, ".geojson") != 0)
                stampFile(dir + "/" + f.first, row.clock + 1);
    }
    if (!HasFailure()) {
        removeDir(dir);
        unlink(log.c_str());
    }
}

// ------------------------------------------------------ a name taken

struct TakenCase {
    const char *name;
    const char *shellPrefix;        // puts something under one final name
    std::vector<std::string> args;  // before the route
    std::string message;            // the console's last line(s)
};

// An earlier run's files stand under the other names; none of them may
// change, in content or modification time, and nothing else is left.
const TakenCase TAKEN_CASES[] = {
    {"DirectoryAtWpt", "mkdir 2014_5_37.wpt;", {},
     "cannot open waypoint output file 2014_5_37.wpt \nIs a directory\n"},
    {"DirectoryAtCsv", "mkdir 2014_5_37.csv;", {},
     "cannot open csv output file 2014_5_37.csv \nIs a directory\n"},
    // What is in the way is named: "File exists" would say nothing.
    {"FifoAtWpt", "mkfifo 2014_5_37.wpt;", {},
     "cannot open waypoint output file 2014_5_37.wpt \na FIFO is in the way\n"},
    {"LinkAtPts", "ln -s 2014_5_37.cfg 2014_5_37.pts;", {},
     "cannot open surveyline output file 2014_5_37.pts \na symbolic link is in the way\n"},
    {"DanglingLinkAtCsv", "ln -s gone 2014_5_37.csv;", {},
     "cannot open csv output file 2014_5_37.csv \na symbolic link is in the way\n"},
    // The last of seven files: the six before it are all complete.
    {"DirectoryAtGpx", "mkdir 2014_5_37.gpx;", {"--svg", "--geojson", "--gpx"},
     "cannot open gpx output file 2014_5_37.gpx \nIs a directory\n"},
};

void PrintTo(const TakenCase &c, std::ostream *os)
{
    *os << c.name;
}

class NameTaken : public testing::TestWithParam<TakenCase> {};

TEST_P(NameTaken, StopsWithEveryEarlierFileUntouched)
{
    const TakenCase &c = GetParam();
    const char *const exts[] = {"cfg", "wpt", "pts", "csv", "svg", "geojson", "gpx"};
    LurovRun run;
    run.args = c.args;
    run.args.push_back("route.txt");
    run.inputFiles["route.txt"] = exampleFile("monterey3.txt");
    // The earlier files: every name but the taken one, stamped long ago
    // to the nanosecond.
    run.shellPrefix = "";
    for (const char *ext : exts) {
        const std::string name = std::string("2014_5_37.") + ext;
        if (std::string(c.shellPrefix).find(name) == std::string::npos) {
            run.inputFiles[name] = std::string("earlier ") + ext + "\r\n";
            run.shellPrefix += "touch -d '2001-02-03 04:05:06.123456789 UTC' " + name + ";";
        }
    }
    run.shellPrefix += c.shellPrefix;
    const LurovResult r = runLurov(run);

    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(r.out.find("cannot ") == std::string::npos ? 0 : r.out.find("cannot ")), c.message)
        << visible(r.out);
    EXPECT_EQ(r.out.find("Wrote"), std::string::npos) << visible(r.out);
    // No file was left but the inputs: no temporary, no new file.
    EXPECT_TRUE(r.files.empty()) << names(r.files);
    for (const auto &input : run.inputFiles) {
        if (input.first == "route.txt")
            continue;
        const std::string path = r.dir + "/" + input.first;
        EXPECT_EQ(readFile(path), input.second) << input.first;
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mtim.tv_sec, 981173106) << input.first; // 2001-02-03 04:05:06 UTC
        EXPECT_EQ(st.st_mtim.tv_nsec, 123456789) << input.first;
    }
    if (!HasFailure())
        removeDir(r.dir);
}

INSTANTIATE_TEST_SUITE_P(FileSet, NameTaken, testing::ValuesIn(TAKEN_CASES),
                         [](const testing::TestParamInfo<TakenCase> &info) { return std::string(info.param.name); });

// ------------------------------------------------------ signals

// SIGINT, SIGTERM and SIGHUP sent as soon as the first temporary file of
// a large run appears: the run ends by that signal, and leaves neither a
// temporary file nor a final one.
TEST(FileSet, StopSignalsLeaveNoTemporaryFile)
{
    const std::string big = route(100000, 36.0, -123.0);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A run that finishes between the sight of its temporary file and
        // the signal (a loaded machine) has nothing to show: try again.
        int status = 0;
        for (int attempt = 0; attempt < 10 && status == 0; attempt++) {
            const std::string dir = makeDir();
            writeFile(dir + "/big.txt", big);
            const pid_t pid = startLurov(dir, FROZEN, {"big.txt"}, dir + ".log");
            bool seen = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!seen && std::chrono::steady_clock::now() < deadline) {
                for (const auto &e : entries(dir, {"big.txt"}))
                    seen = seen || e.first.find(".tmp.") != std::string::npos;
                if (!seen)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_TRUE(seen) << "no temporary file appeared";
            kill(pid, sig);
            status = waitFor(pid);
            if (status == 0) {
                removeDir(dir);
                unlink((dir + ".log").c_str());
                continue;
            }
            EXPECT_EQ(status, 128 + sig) << strsignal(sig);
            const std::map<std::string, std::string> left = entries(dir, {"big.txt"});
            EXPECT_TRUE(left.empty()) << strsignal(sig) << " left:\n" << names(left);
            if (HasFailure())
                return;
            removeDir(dir);
            unlink((dir + ".log").c_str());
        }
        EXPECT_NE(status, 0) << "every run finished before " << strsignal(sig) << " reached it";
    }
}

// ------------------------------------------------------ syncs, seen by strace

// The system calls of a run of five files, in order: every file's data
// is synced before it is renamed, the renames happen under the lock,
// the directory is synced once, after the last rename, and the "Wrote"
// lines reach standard output only after that.
TEST(FileSet, EveryFileSyncedBeforeItsRenameAndTheDirectoryOnceAfter)
{
    ASSERT_EQ(access(STRACE, X_OK), 0) << STRACE << " is missing: scripts/install-packages test installs it";
    const std::string dir = makeDir();
    writeFile(dir + "/route.txt", exampleFile("monterey3.txt"));
    const std::string trace = dir + ".trace";
    const std::string log = dir + ".log";
    const int status = waitFor(startLurov(dir, FROZEN, {"--geojson", "route.txt"}, log,
                                          {STRACE, "-y", "-qq", "-s", "4096", "-o", trace, "-e",
                                           "trace=fsync,fdatasync,rename,renameat,renameat2,write,flock"}));
    ASSERT_EQ(status, 0) << readFile(log);

    std::vector<std::string> lines;
    {
        std::istringstream in(readFile(trace));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.c_str(), real), nullptr);
    const std::string dirFd = "<" + std::string(real) + ">"; // how strace -y shows the directory
    std::map<std::string, size_t> dataSynced;                // temporary file -> line of its sync
    std::vector<std::string> finals;
    size_t lastRename = 0, dirSync = 0, dirSyncs = 0, locked = 0, firstWrote = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &l = lines[i];
        // strace pads the result: "fsync(4</tmp/d>)       = 0".
        const bool ok = l.size() > 4 && l.compare(l.size() - 4, 4, " = 0") == 0;
        const bool sync = l.rfind("fsync(", 0) == 0 || l.rfind("fdatasync(", 0) == 0;
        if (sync && ok && l.find(dirFd + ")") != std::string::npos) {
            dirSync = i + 1;
            dirSyncs++;
        } else if (sync && ok) {
            const size_t open = l.find('<'), close = l.find('>');
            const std::string path = l.substr(open + 1, close - open - 1);
            dataSynced[path.substr(path.rfind('/') + 1)] = i + 1;
        } else if (l.rfind("flock(", 0) == 0 && l.find(dirFd + ", LOCK_EX") != std::string::npos) {
            locked = i + 1;
        } else if (l.rfind("rename(\"", 0) == 0) {
            const size_t q1 = l.find('"', 8);
            const std::string tmp = l.substr(8, q1 - 8);
            const size_t q2 = l.find('"', q1 + 1);
            const std::string final = l.substr(q2 + 1, l.find('"', q2 + 1) - q2 - 1);
            EXPECT_TRUE(ok) << l;
            EXPECT_EQ(tmp.rfind(final + ".tmp.", 0), 0u) << l;
            EXPECT_TRUE(dataSynced.count(tmp) == 1) << "renamed before its data was synced: " << l;
            EXPECT_TRUE(locked != 0) << "renamed without the directory's lock: " << l;
            finals.push_back(final);
            lastRename = i + 1;
        } else if (firstWrote == 0 && l.rfind("write(1<", 0) == 0 && l.find("Wrote") != std::string::npos) {
            firstWrote = i + 1;
        }
    }
    EXPECT_EQ(finals, (std::vector<std::string>{"2014_5_37.cfg", "2014_5_37.wpt", "2014_5_37.pts", "2014_5_37.csv",
                                                "2014_5_37.geojson"}));
    EXPECT_EQ(dirSyncs, 1u) << "directory syncs";
    EXPECT_GT(dirSync, lastRename) << "the directory is synced after the last rename";
    EXPECT_GT(firstWrote, dirSync) << "the Wrote lines come after the directory sync";
    if (!HasFailure()) {
        removeDir(dir);
        unlink(trace.c_str());
        unlink(log.c_str());
    }
}

// ------------------------------------------------------ failures after the first rename

// Faults injected by strace into the commit of a run of four files over
// an earlier run's four: the third rename fails, so the mission script
// and the waypoint file are the new run's and the other two the earlier
// run's; or the sync of the directory after the last rename fails, with
// all four new files in place.  Either ends with status 1, no "Wrote"
// line and no temporary file, and its message says what is in place.
// No shoreline data is read ("none" is no file): nothing but the four
// files is synced or renamed.
TEST(FileSet, FailuresAfterTheFirstRenameSayWhatIsInPlace)
{
    ASSERT_EQ(access(STRACE, X_OK), 0) << STRACE << " is missing: scripts/install-packages test installs it";
    const std::vector<std::string> args = {"--coastline", "none", "route.txt"};
    const std::vector<std::string> order = {"2014_5_37.cfg", "2014_5_37.wpt", "2014_5_37.pts", "2014_5_37.csv"};
    std::map<std::string, std::string> alone;
    {
        const std::string dir = makeDir();
        writeFile(dir + "/route.txt", exampleFile("monterey3.txt"));
        ASSERT_EQ(waitFor(startLurov(dir, FROZEN, args, dir + ".log")), 0) << readFile(dir + ".log");
        alone = entries(dir, {"route.txt"});
        ASSERT_EQ(alone.size(), 4u) << names(alone);
        removeDir(dir);
        unlink((dir + ".log").c_str());
    }
    const struct {
        const char *name;
        const char *inject;   // strace's -e option
        const char *injected; // how the failed call starts in the trace
        bool onDirectory;     // and it names the run's directory
        size_t replaced;      // files of the new run in place, in writer order
        std::string message;  // the end of the console
    } rows[] = {
        {"ThirdRenameFails", "inject=rename,renameat,renameat2:error=EIO:when=3", "rename(\"2014_5_37.pts.tmp.", false, 2,
         "cannot write surveyline output file 2014_5_37.pts \nInput/output error\n"
         "files already replaced: 2014_5_37.cfg 2014_5_37.wpt\n"},
        {"DirectorySyncFails", "inject=fsync:error=EIO:when=5", "fsync(", true, 4,
         "cannot sync the directory of output files 2014_5_37.cfg 2014_5_37.wpt 2014_5_37.pts 2014_5_37.csv \n"
         "the files are in place but the directory could not be synced: Input/output error\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string dir = makeDir();
        writeFile(dir + "/route.txt", exampleFile("monterey3.txt"));
        for (const std::string &name : order)
            writeFile(dir + "/" + name, "earlier " + name + "\r\n");
        const std::string trace = dir + ".trace";
        const std::string log = dir + ".log";
        const int status = waitFor(startLurov(dir, FROZEN, args, log,
                                              {STRACE, "-y", "-qq", "-o", trace, "-e", "trace=fsync,rename,renameat,renameat2",
                                               "-e", row.inject}));
        EXPECT_EQ(status, 1);
        const std::string console = readFile(log);
        EXPECT_TRUE(endsWith(console, row.message)) << visible(console);
        EXPECT_EQ(console.find("Wrote"), std::string::npos) << visible(console);
        // The fault hit the call meant.
        char real[PATH_MAX];
        ASSERT_NE(realpath(dir.c_str(), real), nullptr);
        std::string failed;
        std::istringstream in(readFile(trace));
        for (std::string line; std::getline(in, line);)
            if (line.find("(INJECTED)") != std::string::npos)
                failed += line + "\n";
        EXPECT_EQ(failed.rfind(row.injected, 0), 0u) << failed;
        if (row.onDirectory) {
            EXPECT_NE(failed.find("<" + std::string(real) + ">)"), std::string::npos) << failed;
        }
        EXPECT_EQ(count(failed, "\n"), 1) << failed;
        // The new files before the failure, the earlier ones after it.
        std::map<std::string, std::string> want;
        for (size_t i = 0; i < order.size(); i++)
            want[order[i]] = i < row.replaced ? alone.at(order[i]) : "earlier " + order[i] + "\r\n";
        EXPECT_EQ(entries(dir, {"route.txt"}), want);
        if (HasFailure())
            return; // keep the directory
        removeDir(dir);
        unlink(trace.c_str());
        unlink(log.c_str());
    }
}

// ------------------------------------------------------ one file, in place

// outWriteFileAtomic, called in this process: the bytes arrive whole
// under the path (relative or absolute, new or replacing a file), or the
// call fails with the reason in errno and leaves the path and the
// directory as they were.
TEST(FileSet, WriteFileAtomicPutsOneFileInPlace)
{
    const std::string dir = makeDir();
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    writeFile(dir + "/sub/old.idx", "old\n");
    ASSERT_EQ(mkdir((dir + "/sub/taken.idx").c_str(), 0755), 0);
    const std::string bytes(300000, 'x'); // more than one write may take
    const struct {
        std::string path;
        int status; // 0, or 1 and the errno
        int err;
        std::string after; // what the path holds afterwards ("" for a directory or nothing)
    } rows[] = {
        {dir + "/sub/new.idx", 0, 0, bytes},
        {dir + "/sub/old.idx", 0, 0, bytes},
        {dir + "/sub/taken.idx", 1, EISDIR, ""},
        {dir + "/missing/new.idx", 1, ENOENT, ""},
    };
    for (const auto &row : rows) {
        errno = 0;
        const int status = outWriteFileAtomic(row.path.c_str(), bytes.data(), bytes.size());
        EXPECT_EQ(status, row.status) << row.path;
        if (row.status != 0) {
            EXPECT_EQ(errno, row.err) << row.path << ": " << strerror(errno);
        }
        if (!row.after.empty()) {
            EXPECT_EQ(readFile(row.path), row.after) << row.path;
        }
    }
    // A relative path, from the current directory.
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir((dir + "/sub").c_str()), 0);
    const int status = outWriteFileAtomic("rel.idx", "rel\n", 4);
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(dir + "/sub/rel.idx"), "rel\n");
    // Nothing else: no temporary file, the directory untouched.
    const std::map<std::string, std::string> left = entries(dir + "/sub");
    EXPECT_EQ(names(left), "new.idx\nold.idx\nrel.idx\ntaken.idx\n");
    EXPECT_EQ(left.at("taken.idx"), "(not a regular file)");
    if (!HasFailure())
        removeDir(dir);
}

} // namespace
