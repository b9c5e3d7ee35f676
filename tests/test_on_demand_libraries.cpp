// Tests of the libraries a run loads only when it needs them: GEOS's C
// API to check an --area outline, libzip to read a KMZ file.  The
// dynamic loader's report (LD_DEBUG=libs) shows what a run loads; a
// library that cannot be loaded (an empty file of its soname first on
// LD_LIBRARY_PATH) fails the run with one line, and nothing is written.
// Runs that need neither are checked in test_coast_index.cpp.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "run_lurov.hpp"

namespace {

// A square of about 8.9 km by 6.7 km off the coast, corner by corner.
const char *const AREA = "36.80 -122.10\n36.80 -122.00\n36.86 -122.00\n36.86 -122.10\n";

std::string dataFile(const std::string &name)
{
    return readFile(std::string(LUROV_SOURCE_DIR) + "/tests/data/" + name);
}

struct Feature {
    const char *what;
    std::vector<std::string> args;
    std::string fileName;                 // the input file, named last in args
    std::string bytes;                    // its contents
    const char *soname;                   // the library the feature loads
    std::vector<std::string> loads;       // names the loader's report gives
    std::vector<std::string> leavesOut;   // names it must not give
    std::string failure;                  // the console's one line when the library cannot be loaded; %s: the reason
};

// What a KMZ run must not load: GEOS, and the C++ runtime that GEOS
// brings (the program carries its own, except in the sanitizer build).
std::vector<std::string> kmzLeavesOut()
{
#if defined(__SANITIZE_ADDRESS__)
    return {"libgeos"};
#else
    return {"libgeos", "libstdc++"};
#endif
}

std::vector<Feature> features()
{
    return {
        {"an --area run",
         {"--area", "--lineSpacing", "1000", "--coastline", "none", "area.txt"},
         "area.txt",
         AREA,
         LUROV_GEOS_SONAME,
         {"libgeos_c", "libgeos.so"},
         {"libzip", "libcrypto"},
         "\n*** BAD SURVEY AREA area.txt: %s ***\n"},
        {"a KMZ run",
         {"--coastline", "none", "survey.kmz"},
         "survey.kmz",
         dataFile("survey.kmz"),
         LUROV_ZIP_SONAME,
         {"libzip", "libcrypto"},
         kmzLeavesOut(),
         "\n*** BAD WAYPOINT FILE survey.kmz: %s ***\n"},
    };
}

std::string replaced(const std::string &pattern, const std::string &text)
{
    const size_t at = pattern.find("%s");
    return pattern.substr(0, at) + text + pattern.substr(at + 2);
}

// The feature's run loads its library (and what that brings) and no
// other library that only some runs need, and writes its files.
TEST(OnDemandLibraries, LoadedByTheRunThatNeedsThem)
{
    for (const Feature &f : features()) {
        SCOPED_TRACE(f.what);
        LurovRun run;
        run.args = f.args;
        run.inputFiles[f.fileName] = f.bytes;
        run.shellPrefix = "LD_DEBUG=libs; export LD_DEBUG;";
        const LurovResult r = runLurov(run);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.files.size(), 4u) << r.out;
        EXPECT_NE(r.err.find(std::string("find library=") + f.soname), std::string::npos) << r.err;
        for (const std::string &lib : f.loads)
            EXPECT_NE(r.err.find(lib), std::string::npos) << lib << " not loaded";
        for (const std::string &lib : f.leavesOut)
            EXPECT_EQ(r.err.find(lib), std::string::npos) << lib << " loaded";
        removeRunDir(r);
    }
}

// A library that is there but cannot be loaded: the run names it and the
// loader's reason in one line, ends with status 1 and writes nothing.
TEST(OnDemandLibraries, UnloadableLibraryFailsTheRunWithOneLine)
{
    const ScratchDir scratch("libs");
    const std::string libDir = scratch.path();
    ASSERT_FALSE(libDir.empty());
    for (const Feature &f : features()) {
        SCOPED_TRACE(f.what);
        const std::string fake = libDir + "/" + f.soname;
        ASSERT_EQ(runTool(": > " + quoted(fake)).status, 0);
        LurovRun run;
        run.args = f.args;
        run.inputFiles[f.fileName] = f.bytes;
        run.shellPrefix = "LD_LIBRARY_PATH=" + quoted(libDir) + "; export LD_LIBRARY_PATH;";
        const LurovResult r = runLurov(run);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, replaced(f.failure, std::string("cannot load ") + f.soname + ": " + fake +
                                                 ": file too short"));
        EXPECT_TRUE(r.files.empty());
        removeRunDir(r);
    }
}

} // namespace
