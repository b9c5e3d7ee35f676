// test_writers_e2e.cpp - the four output files of whole runs, byte for
// byte, and the runs whose output files cannot be written.
//
// The expected files in tests/golden were computed independently of the
// program by tests/golden/derive.py from the planning and output rules;
// rerun it after changing a route or a case there.  The clock is frozen
// at 03:07 UTC on 6 January 2014, so every file is named 2014_5_37.<ext>.
#include "run_lurov.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The route file as every run sees it in its directory.
const char *const ROUTE = "route.txt";

std::string sourceFile(const std::string &relative)
{
    return readFile(std::string(LUROV_SOURCE_DIR) + "/" + relative);
}

// Empty when equal; otherwise the first differing line of both.
std::string firstDifference(const std::string &want, const std::string &got)
{
    if (want == got)
        return "";
    size_t start = 0;
    int lineNo = 1;
    for (;;) {
        const size_t wEnd = want.find('\n', start);
        const size_t gEnd = got.find('\n', start);
        const std::string w = want.substr(start, wEnd == std::string::npos ? std::string::npos : wEnd - start + 1);
        const std::string g = got.substr(start, gEnd == std::string::npos ? std::string::npos : gEnd - start + 1);
        if (w != g || wEnd == std::string::npos || gEnd == std::string::npos) {
            return "first difference in line " + std::to_string(lineNo) + ":\n  expected: \"" +
                   visible(w) + "\"\n  got:      \"" + visible(g) + "\"";
        }
        start = wEnd + 1;
        ++lineNo;
    }
}

// Checks that the run left exactly the named output files, each equal to
// tests/golden/<stem>.<ext>.
void expectFiles(const LurovResult &r, const std::string &stem, const std::vector<std::string> &exts)
{
    std::vector<std::string> names;
    for (const auto &ext : exts)
        names.push_back("2014_5_37." + ext);
    for (const auto &f : r.files) {
        bool wanted = false;
        for (const auto &n : names)
            wanted = wanted || n == f.first;
        EXPECT_TRUE(wanted) << "unexpected file left in " << r.dir << ": " << f.first;
    }
    for (size_t i = 0; i < exts.size(); ++i) {
        const auto it = r.files.find(names[i]);
        if (it == r.files.end()) {
            ADD_FAILURE() << names[i] << " missing in " << r.dir;
            continue;
        }
        const std::string want = golden(stem + "." + exts[i]);
        const std::string diff = firstDifference(want, it->second);
        EXPECT_TRUE(diff.empty()) << names[i] << " differs from golden/" << stem << "." << exts[i]
                                  << " (run dir " << r.dir << ")\n" << diff;
    }
}

// ------------------------------------------------------------ golden runs

struct GoldenCase {
    const char *name;
    std::vector<std::string> args; // ROUTE is the waypoint file
    const char *input;             // route, relative to the source tree
    const char *stem;              // expected files tests/golden/<stem>.<ext>
    std::string warnings;          // the console lines before the "Wrote" lines
};

const GoldenCase GOLDEN_CASES[] = {
    // Three waypoints; the 9 km first leg becomes 3600, 3600 and 1801.7 m.
    // Plain legs at 50 m: five surfacings of 30 + 30 + 6.667 + 93.562 =
    // 160.2 s; 8855.1 + 801.1 + 300 + 5 = 9961.3 s, inside the 10626 s
    // timer: no warning.
    {"TypicalPlain", {"--yoyoMission", "0", ROUTE}, "examples/monterey3.txt", "typical_plain", ""},
    {"TypicalYoyo", {ROUTE}, "examples/monterey3.txt", "typical_yoyo", typicalRouteWarnings()},
    // One waypoint: only the final group, from the launch leg.
    {"SingleWaypoint", {ROUTE}, "tests/golden/single.txt", "single", loneWaypointWarnings()},
    // A huge maxLegMeters cuts nothing and is no reason to refuse a run.
    {"SingleWaypointHugeLeg", {"--maxLegMeters", "1e300", ROUTE}, "tests/golden/single.txt", "single",
     loneWaypointWarnings()},
    // Any abortOnTimeout but 1 reads "False"; the model does not change.
    {"AbortOnTimeout0", {"--abortOnTimeout", "0", ROUTE}, "examples/monterey3.txt", "abort_false",
     typicalRouteWarnings()},
    {"AbortOnTimeout2", {"--abortOnTimeout", "2", ROUTE}, "examples/monterey3.txt", "abort_false",
     typicalRouteWarnings()},
    // Without the 5 s of arming the model is 10346.1 s: still inside the
    // timer: no warning.
    {"GulperOff", {"--gulperMission", "0", ROUTE}, "examples/monterey3.txt", "gulper_off", ""},
    // South and east: N-12.3456, "W45 15.0000", a first leg south-west
    // (launch to the north-east) and a sharp turn back.  Legs 500, 2500,
    // 2500, 788.566, 2500 and 2163.206 m at 1.75 cos 20 = 1.644462 m/s:
    // 6659.8 s, timer 7991 s.  Six surfacings of 12 + 30 + 6.667 +
    // 33.5 / 0.513030 = 113.965 s: 6659.8 + 683.8 + 300 + 5 = 7648.6 s,
    // inside the timer; 35.5 m is above maxDepth: no warning.
    {"SouthEast",
     {"-d", "0", "--wayPointDepth", "35.5", "-a", "12", "--maxLegMeters", "2500", "--missionSpeed",
      "1.75", "--diveAngle", "20", ROUTE},
     "tests/golden/south_east.txt", "south_east", ""},
};

void PrintTo(const GoldenCase &c, std::ostream *os)
{
    *os << c.name;
}

class WritersGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(WritersGolden, FilesMatchByteForByte)
{
    const GoldenCase &c = GetParam();
    LurovRun run;
    run.args = c.args;
    run.inputFiles[ROUTE] = sourceFile(c.input);
    const LurovResult r = runLurov(run);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.warnings + wroteLines());
    EXPECT_EQ(r.err, "");
    expectFiles(r, c.stem, {"cfg", "wpt", "pts", "csv"});
    if (!HasFailure())
        removeRunDir(r);
}

INSTANTIATE_TEST_SUITE_P(Routes, WritersGolden, testing::ValuesIn(GOLDEN_CASES),
                         [](const testing::TestParamInfo<GoldenCase> &info) { return std::string(info.param.name); });

// ------------------------------------------------------- failing writes

struct FailureCase {
    const char *name;
    const char *shellPrefix;       // what stands in the writer's way
    std::string out;               // the whole console output
    std::vector<std::string> kept; // typical_yoyo files left by the run
};

// The warnings come before the first writer starts, so before any
// failure.  The files of a run are put in place together, so a failure
// at any of them leaves none and prints no "Wrote" line; the system's
// reason follows the fixed line.
const FailureCase FAILURE_CASES[] = {
    // A directory under the final name: nothing can be written there.
    {"CfgNameTaken", "mkdir 2014_5_37.cfg;",
     typicalRouteWarnings() + "cannot open mission output file 2014_5_37.cfg \nIs a directory\n", {}},
    {"WptNameTaken", "mkdir 2014_5_37.wpt;",
     typicalRouteWarnings() + "cannot open waypoint output file 2014_5_37.wpt \nIs a directory\n", {}},
    {"PtsNameTaken", "mkdir 2014_5_37.pts;",
     typicalRouteWarnings() + "cannot open surveyline output file 2014_5_37.pts \nIs a directory\n", {}},
    {"CsvNameTaken", "mkdir 2014_5_37.csv;",
     typicalRouteWarnings() + "cannot open csv output file 2014_5_37.csv \nIs a directory\n", {}},
    // Files may grow to 1024 bytes only (sh counts 512-byte blocks), far
    // less than the mission script: its writes fail part way (EFBIG).
    {"CfgWriteFails", "ulimit -f 2; trap '' XFSZ;",
     typicalRouteWarnings() + "cannot write mission output file 2014_5_37.cfg \nFile too large\n", {}},
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class WritersFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(WritersFailure, StopsAndLeavesNoPartialFile)
{
    const FailureCase &c = GetParam();
    LurovRun run;
    run.args = {ROUTE};
    run.inputFiles[ROUTE] = exampleFile("monterey3.txt");
    run.shellPrefix = c.shellPrefix;
    const LurovResult r = runLurov(run);

    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // Every regular file left besides the route is checked here, so a
    // temporary file or a partial file under a final name fails the test.
    expectFiles(r, "typical_yoyo", c.kept);
    if (!HasFailure())
        removeRunDir(r);
}

INSTANTIATE_TEST_SUITE_P(Writers, WritersFailure, testing::ValuesIn(FAILURE_CASES),
                         [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// An earlier run's files under the same names are replaced whole, and
// files that only look like a temporary file of a run (one of an earlier
// naming, one of the present form) are neither used nor removed: a live
// run elsewhere may own them.
TEST(WritersReplace, EarlierFilesReplacedOthersLeftAlone)
{
    LurovRun run;
    run.args = {ROUTE};
    run.inputFiles[ROUTE] = exampleFile("monterey3.txt");
    // Written earlier in the run's own minute, as a real clock would stamp them.
    run.shellPrefix = "printf old > 2014_5_37.cfg; printf old > 2014_5_37.csv;"
                      "touch -d '2014-01-06 03:07:00 UTC' 2014_5_37.cfg 2014_5_37.csv;";
    const char *const others[] = {"2014_5_37.cfg.4242.tmp", "2014_5_37.cfg.tmp.AAAAAA", "2014_5_37.wpt.tmp.zzzzzz"};
    for (const char *name : others)
        run.inputFiles[name] = "a live run's partial file";
    const LurovResult r = runLurov(run);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, typicalRouteWarnings() + wroteLines());
    expectFiles(r, "typical_yoyo", {"cfg", "wpt", "pts", "csv"});
    for (const char *name : others)
        EXPECT_EQ(readFile(r.dir + "/" + name), "a live run's partial file") << name;
    if (!HasFailure())
        removeRunDir(r);
}

// The files get the permissions a plain create gives: 0666 less the
// umask, whatever the temporary file was created with.
TEST(WritersReplace, PermissionsFollowTheUmask)
{
    const struct {
        const char *umask;
        mode_t mode;
    } rows[] = {{"022", 0644}, {"077", 0600}, {"000", 0666}, {"027", 0640}};
    for (const auto &row : rows) {
        LurovRun run;
        run.args = {ROUTE};
        run.inputFiles[ROUTE] = exampleFile("monterey3.txt");
        run.shellPrefix = std::string("umask ") + row.umask + ";";
        const LurovResult r = runLurov(run);
        ASSERT_EQ(r.status, 0) << "umask " << row.umask;
        for (const char *ext : {"cfg", "wpt", "pts", "csv"}) {
            struct stat st;
            const std::string path = r.dir + "/2014_5_37." + ext;
            ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
            EXPECT_EQ(st.st_mode & 07777, row.mode) << "umask " << row.umask << ", " << path;
        }
        if (!HasFailure())
            removeRunDir(r);
    }
}

} // namespace
