// target_waypoints.cpp - fuzz target: a waypoint file through reading,
// route planning and every writer.
//
// The first byte of the input picks one of a few fixed option sets; the
// rest is the waypoint file.  A corpus file is therefore one option-set
// byte ('0' to '7' select the sets in order) followed by the file.
#include <cstddef>
#include <cstdint>

#include "harness.hpp"

// The option sets: the defaults (a yoyo mission), a plain waypoint
// mission, the two optional files, the dry run, short legs, no gulper
// and no abort on timeout, a steep slow dive, and legs never split.
//
// The shoreline check of a route costs time in proportion to its length,
// and a fuzzed route easily spans the world: a run with the real
// shoreline data can take seconds.  So only the defaults and the map
// with --verbose use the real data; the other sets name a directory as
// the shoreline file, which the program reports as unusable (a warning)
// before it writes its files as usual.
struct OptionSet {
    bool realShoreline;
    std::vector<std::string> args;
};
static const OptionSet OPTION_SETS[] = {
    {true, {}},
    {false, {"--yoyoMission", "0"}},
    {false, {"--svg", "--geojson"}},
    {false, {"--check"}},
    {false, {"--maxLegMeters", "500", "--gulperMission", "0"}},
    {true, {"--verbose", "--abortOnTimeout", "0", "--yoyoMission", "0", "--svg"}},
    {false, {"--diveAngle", "-60", "--missionSpeed", "0.25", "--geojson"}},
    {false, {"--maxLegMeters", "1e7", "--check"}},
};
static const size_t OPTION_SET_COUNT = sizeof OPTION_SETS / sizeof OPTION_SETS[0];
static const char *const WAYPOINT_FILE = "input.txt";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t set = size > 0 ? data[0] % OPTION_SET_COUNT : 0;
    const uint8_t *const file = size > 0 ? data + 1 : data;
    harnessKeepFile(WAYPOINT_FILE, file, size > 0 ? size - 1 : 0);
    std::vector<std::string> args = OPTION_SETS[set].args;
    if (!OPTION_SETS[set].realShoreline) {
        args.push_back("--coastline");
        args.push_back(HARNESS_DIR);
    }
    args.push_back(WAYPOINT_FILE);
    harnessRun(args, "");
    return 0;
}
