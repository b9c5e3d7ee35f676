// test_faults.cpp - whole runs under faults: an output directory that is
// not writable, writes that fail part way, a closed or broken standard
// output, standard input that ends before the file name or at the gulper
// key, and a waypoint file that is a directory, unreadable or gone.
//
// Each run must end either complete (status 0 and the four files of
// tests/golden, byte for byte) or with status 1, its message, and no
// file under a final name that is not complete; a file of an earlier
// run under a final name stays as it was.  No temporary file may be left
// behind: every regular file in the run's directory is checked.
#include "run_lurov.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char *const ROUTE = "route.txt";
const std::string STEM = "2014_5_37.";
const std::vector<std::string> MAIN_EXTS = {"cfg", "wpt", "pts", "csv"};

const std::string WROTE_ALL = wroteLines();
const std::string HELP_BEGINS = "\nlurov Command Line Parameters:\n\n";
const std::string HELP_ENDS = "36.8167 -121.8171\n36.8215 -121.7986\n\n";
const std::string NAME_NOT_GIVEN = "\n*** END OF INPUT: NO WAYPOINT FILE NAME GIVEN, NOTHING WRITTEN ***\n";
const std::string STDOUT_CLOSED = "lurov: standard output is closed: nothing written\n";
const std::string STDOUT_FAILED = "lurov: cannot write to standard output\n";

// The plain mission of examples/monterey3.txt: the command line
// --yoyoMission 0, or the dialogue below with gulper yes; both give
// tests/golden/typical_plain.*.
const std::vector<std::string> PLAIN = {"--yoyoMission", "0", ROUTE};
const std::string PLAIN_DIALOGUE = "route.txt\n0\nn\n50\ny\n";

// Standard output a pipe whose only reader has gone before the program
// starts, with SIGPIPE at its default action (the test process ignores
// it, and ignored signals are inherited): a program that did not ignore
// SIGPIPE itself would die on its first line.
const char *const BROKEN_PIPE =
    "mkfifo pipe && exec 3<>pipe 1>pipe 3<&- && rm pipe && exec env --default-signal=PIPE \"$0\" \"$@\";";

// Files of an earlier run, under the final names of this one.
const std::map<std::string, std::string> EARLIER = {
    {"2014_5_37.cfg", "# an earlier mission\r\n"},
    {"2014_5_37.csv", "an earlier report\r\n"},
};

// ---------------------------------------------------------------------
// Running as an unprivileged user

// lurov copied where the unprivileged user can run it, whatever the
// permissions of the build tree; removed when the tests end.
class UnprivilegedCopy {
  public:
    const std::string &path()
    {
        if (path_.empty()) {
            dir_ = makeScratchDir("faults");
            if (dir_.empty())
                return path_;
            const std::string copy = dir_ + "/lurov";
            const std::string cmd = "cp '" + std::string(LUROV_BIN) + "' '" + copy + "' && chmod 755 '" + dir_ +
                                    "' '" + copy + "'";
            if (std::system(cmd.c_str()) == 0)
                path_ = copy;
        }
        return path_;
    }
    ~UnprivilegedCopy()
    {
        if (!dir_.empty())
            std::system(("rm -rf '" + dir_ + "'").c_str());
    }

  private:
    std::string dir_;
    std::string path_;
};

UnprivilegedCopy unprivilegedCopy;

// Empty when runs can drop to user and group 65534 here; otherwise why not.
std::string cannotDropPrivileges()
{
    if (geteuid() != 0)
        return "not running as root";
    if (access("/usr/bin/setpriv", X_OK) != 0)
        return "setpriv (util-linux) is missing";
    if (unprivilegedCopy.path().empty())
        return "cannot copy lurov for the unprivileged user";
    return "";
}

// Shell commands that end the prefix by running lurov as user 65534 in
// the run's directory, which is root's, mode 755: it may read the
// directory and the files readable by all, and create nothing.  The
// frozen clock is loaded into lurov only: loaded into setpriv, it would
// share its state with lurov through an object that only root may open.
std::string asUnprivileged()
{
    return "chmod 755 . && exec env -u LD_PRELOAD -u FAKETIME_SHARED "
           "setpriv --reuid=65534 --regid=65534 --clear-groups "
           "env LD_PRELOAD=\"$LD_PRELOAD\" '" + unprivilegedCopy.path() + "' \"$@\";";
}

// ---------------------------------------------------------------------
// One fault, one row

struct FaultCase {
    const char *name;
    std::vector<std::string> args;
    std::string input;                    // standard input
    std::string shellPrefix;              // sets up the fault
    bool unprivileged;                    // run as user 65534 (after shellPrefix)
    int status;
    std::string outBegins;                // standard output starts with this
    std::string outEnds;                  // and ends with this
    std::string err;                      // the whole standard error
    bool complete;                        // the four golden files; otherwise none
    std::map<std::string, std::string> earlier = {}; // files of an earlier run, kept as they were
    bool closeStdin = false;
    // The real clock: the frozen one is a preloaded library that would
    // take the place of a closed standard stream.
    bool realClock = false;
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

bool beginsWith(const std::string &s, const std::string &head)
{
    return s.compare(0, head.size(), head) == 0;
}

void checkRun(const FaultCase &c)
{
    LurovRun run;
    run.args = c.args;
    run.input = c.input;
    run.closeStdin = c.closeStdin;
    if (c.realClock)
        run.fakeTime = "";
    run.inputFiles[ROUTE] = exampleFile("monterey3.txt");
    for (const auto &f : c.earlier)
        run.inputFiles[f.first] = f.second;
    run.shellPrefix = c.shellPrefix + (c.unprivileged ? asUnprivileged() : "");
    const LurovResult r = runLurov(run);

    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(beginsWith(r.out, c.outBegins))
        << "standard output: \"" << visible(r.out.substr(0, 300)) << "\"\nwanted to begin with \""
        << visible(c.outBegins) << "\"";
    EXPECT_TRUE(endsWith(r.out, c.outEnds))
        << "standard output: \"..." << visible(r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0))
        << "\"\nwanted to end with \"" << visible(c.outEnds) << "\"";
    EXPECT_EQ(r.err, c.err);

    // r.files holds every regular file but the inputs: a temporary or a
    // partial file shows up here.  Under the real clock each file is
    // renamed, and its own name in it replaced, by the frozen clock's stem.
    std::map<std::string, std::string> files;
    for (const auto &f : r.files) {
        const size_t dot = f.first.rfind('.');
        if (!c.realClock || dot == std::string::npos) {
            files[f.first] = f.second;
            continue;
        }
        const std::string stem = f.first.substr(0, dot + 1);
        std::string bytes = f.second;
        for (size_t at = bytes.find(stem); at != std::string::npos; at = bytes.find(stem, at + STEM.size()))
            bytes.replace(at, stem.size(), STEM);
        files[STEM + f.first.substr(dot + 1)] = bytes;
    }
    std::map<std::string, std::string> want;
    if (c.complete)
        for (const auto &ext : MAIN_EXTS)
            want[STEM + ext] = golden("typical_plain." + ext);
    for (const auto &f : files)
        EXPECT_TRUE(want.count(f.first)) << "file left in " << r.dir << ": " << f.first;
    for (const auto &w : want) {
        const auto it = files.find(w.first);
        if (it == files.end())
            ADD_FAILURE() << w.first << " missing in " << r.dir;
        else
            EXPECT_TRUE(it->second == w.second) << w.first << " differs from golden/typical_plain";
    }
    for (const auto &f : c.earlier)
        EXPECT_EQ(readFile(r.dir + "/" + f.first), f.second) << "the earlier " << f.first << " was changed";
    if (!testing::Test::HasFailure())
        removeRunDir(r);
}

class Fault : public testing::TestWithParam<FaultCase> {};

TEST_P(Fault, CompleteOrStatusOneAndNoPartialFile)
{
    const FaultCase &c = GetParam();
    if (c.unprivileged) {
        const std::string why = cannotDropPrivileges();
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    checkRun(c);
}

// The fixed line, then the system's reason on a line of its own: here a
// directory the run may not create a file in, and a file grown past
// ulimit -f (EFBIG).
const std::string CFG_OPEN_FAILS = "cannot open mission output file 2014_5_37.cfg \nPermission denied\n";
const std::string CFG_WRITE_FAILS = "cannot write mission output file 2014_5_37.cfg \nFile too large\n";
const std::string CHECK_DONE = "Check only: no file written\n";

// The plain mission of examples/monterey3.txt in 10 m legs: 1 + 901 + 201
// waypoints (the 9001.667 m leg in 900 pieces of 10 m and one of 1.667 m,
// the 2001.509 m leg in 200 and one of 1.509 m).  The transit stays
// 8855.1 s and the timer 10626 s.  A surfacing is 30 + 30 + 6.667 +
// 48 / 0.513030 = 160.229 s: 8855.1 + 1103 x 160.229 + 300 + 5 =
// 185892.1 s, x 1.2 = 223070.5.  Waypoint 1 is done at 5 + 66.667 + 384.9
// + 93.562 = 550.1 s, each 10 m leg after it takes 160.229 + 7.698 s:
// waypoint 61 is done at 10625.7 s, and the timer ends the surfacing
// before the leg to waypoint 62, 0.3 s into it.
const std::string TEN_METER_LEGS_WARNINGS = timerWarning(
    10626, "185892.1", "at the surfacing before the leg to waypoint 62", "8855.1", 1103, "160.2", true,
    ASCENT_PLAIN_50, 223071);

const std::vector<FaultCase> &faultCases()
{
    static const std::vector<FaultCase> cases = {
        // -------------------------------------------- no writable directory
        {"DirectoryNotWritable", PLAIN, "", "", true, 1, CFG_OPEN_FAILS, CFG_OPEN_FAILS, "", false},
        {"DirectoryNotWritableKeepsEarlierFiles", PLAIN, "", "", true, 1, CFG_OPEN_FAILS, CFG_OPEN_FAILS, "",
         false, EARLIER},
        {"DirectoryNotWritableAfterTheDialogue", {"--interactive"}, PLAIN_DIALOGUE, "", true, 1, "",
         " Hit any key to continue \n\n\n" + CFG_OPEN_FAILS, "", false},
        // The dry run writes nothing, so it needs no writable directory.
        {"DirectoryNotWritableDryRun", {"--check", "--yoyoMission", "0", ROUTE}, "", "", true, 0, "", CHECK_DONE,
         "", false},

        // ------------------------------- writes that fail part way
        // sh counts ulimit -f in blocks of 512 bytes.  The mission script
        // is the largest file, so it is the one that fails.  1 KiB: the
        // typical script (6.4 KiB) fails in its first write.
        {"WriteFailsAfter1KiB", PLAIN, "", "ulimit -f 2; trap '' XFSZ;", false, 1, CFG_WRITE_FAILS,
         CFG_WRITE_FAILS, "", false, EARLIER},
        // 10-m legs give a mission script of about 1 MiB, written in
        // several blocks: it fails part way through a first block (50 KiB)
        // or a later one (500 KiB).
        {"WriteFailsAfter50KiB", {"--yoyoMission", "0", "--maxLegMeters", "10", ROUTE}, "",
         "ulimit -f 100; trap '' XFSZ;", false, 1, TEN_METER_LEGS_WARNINGS + CFG_WRITE_FAILS, CFG_WRITE_FAILS, "",
         false, EARLIER},
        {"WriteFailsAfter500KiB", {"--yoyoMission", "0", "--maxLegMeters", "10", ROUTE}, "",
         "ulimit -f 1000; trap '' XFSZ;", false, 1, TEN_METER_LEGS_WARNINGS + CFG_WRITE_FAILS, CFG_WRITE_FAILS, "",
         false, EARLIER},
        {"WriteFailsAfterTheDialogue", {"--interactive"}, PLAIN_DIALOGUE, "ulimit -f 2; trap '' XFSZ;", false, 1,
         "", CFG_WRITE_FAILS, "", false},

        // ------------------------------------------------- standard output
        {"StdoutClosed", PLAIN, "", "exec 1>&-;", false, 1, "", "", STDOUT_CLOSED, false, {}, false, true},
        {"StdoutClosedInteractive", {"--interactive"}, PLAIN_DIALOGUE, "exec 1>&-;", false, 1, "", "",
         STDOUT_CLOSED, false, {}, false, true},
        // Every console write fails: the files are complete all the same,
        // and the status tells that the report was lost.
        {"StdoutFull", PLAIN, "", "exec 1>/dev/full;", false, 1, "", "", STDOUT_FAILED, true},
        {"StdoutBrokenPipe", PLAIN, "", BROKEN_PIPE, false, 1, "", "", STDOUT_FAILED, true},
        {"StdoutBrokenPipeInteractive", {"--interactive"}, PLAIN_DIALOGUE, BROKEN_PIPE, false, 1, "", "",
         STDOUT_FAILED, true},
        {"StdoutBrokenPipeDryRun", {"--check", "--yoyoMission", "0", ROUTE}, "", BROKEN_PIPE, false, 1, "", "",
         STDOUT_FAILED, false},
        // A closed standard error is no reason to stop.
        {"StderrClosed", PLAIN, "", "exec 2>&-;", false, 0, " **** Wrote mission script: ", " ****\n", "", true,
         {}, false, true},

        // ------------------------------------------------- the waypoint file
        {"WaypointFileIsADirectory", {"wdir"}, "", "mkdir wdir &&", false, 1,
         "***CANNOT OPEN FILE wdir " + HELP_BEGINS, HELP_ENDS, "", false},
        {"WaypointFileIsADirectoryInteractive", {"--interactive"}, "wdir\n", "mkdir wdir &&", false, 1, "",
         "\n\nWaypoint List:\n\ncannot open file wdir ", "", false},
        {"WaypointFileUnreadable", {ROUTE}, "", "chmod 600 route.txt &&", true, 1,
         "***CANNOT OPEN FILE route.txt " + HELP_BEGINS, HELP_ENDS, "", false},
        {"WaypointFileUnreadableInteractive", {"--interactive"}, "route.txt\n", "chmod 600 route.txt &&", true, 1,
         "", " > cannot open file route.txt ", "", false},
        {"WaypointFileGone", {ROUTE}, "", "rm route.txt &&", false, 1,
         "***CANNOT OPEN FILE route.txt " + HELP_BEGINS, HELP_ENDS, "", false},
        {"WaypointFileDanglingLink", {"link.txt"}, "", "ln -s gone.txt link.txt &&", false, 1,
         "***CANNOT OPEN FILE link.txt " + HELP_BEGINS, HELP_ENDS, "", false},
        {"WaypointFileGoneInteractive", {"--interactive"}, "route.txt\n", "rm route.txt &&", false, 1, "",
         " > cannot open file route.txt ", "", false},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, Fault, testing::ValuesIn(faultCases()),
                         [](const testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------
// Standard input that ends at the edges of the dialogue (its questions
// are covered by the end-of-input table of the dialogue tests)

// The file name prompt: standard input empty, closed, or a directory
// (every read fails); and the gulper key, where the dialogue is already
// complete: with no key to read, the notice does not wait and the run
// completes.
TEST(DialogueInputEndsAtTheEdges, FileNamePromptAndGulperKey)
{
    const std::string namePrompt = "What's the name of the waypoint file ? \n > " + NAME_NOT_GIVEN;
    std::vector<FaultCase> rows = {
        {"FileNamePromptEmpty", {"--interactive"}, "", "", false, 1, "", namePrompt, "", false, EARLIER},
        {"FileNamePromptClosed", {"--interactive"}, "", "", false, 1, "", namePrompt, "", false, {}, true, true},
        {"FileNamePromptReadError", {"--interactive"}, "", "exec 0<.;", false, 1, "", namePrompt, "", false,
         EARLIER},
        {"GulperKey", {"--interactive"}, PLAIN_DIALOGUE, "", false, 0, "",
         " Hit any key to continue \n\n\n" + WROTE_ALL, "", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        checkRun(row);
    }
}

} // namespace
