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
static const std::vector<std::string> OPTION_SETS[] = {
    {},
    {"--yoyoMission", "0"},
    {"--svg", "--geojson"},
    {"--check"},
    {"--maxLegMeters", "500", "--gulperMission", "0"},
    {"--verbose", "--abortOnTimeout", "0", "--yoyoMission", "0", "--svg"},
    {"--diveAngle", "-60", "--missionSpeed", "0.25", "--geojson"},
    {"--maxLegMeters", "1e7", "--check"},
};
static const size_t OPTION_SET_COUNT = sizeof OPTION_SETS / sizeof OPTION_SETS[0];
static const char *const WAYPOINT_FILE = "input.txt";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t set = size > 0 ? data[0] % OPTION_SET_COUNT : 0;
    const uint8_t *const file = size > 0 ? data + 1 : data;
    harnessKeepFile(WAYPOINT_FILE, file, size > 0 ? size - 1 : 0);
    std::vector<std::string> args = OPTION_SETS[set];
    args.push_back(WAYPOINT_FILE);
    harnessRun(args, "");
    return 0;
}
