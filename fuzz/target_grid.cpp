// target_grid.cpp - fuzz target: the bathymetry grid reader of the
// sea-floor check on its own, without the harness of the other targets.
//
// The input is the grid file: its bytes are written to a temporary file,
// which seaFloorOpen opens.  A grid that opens is sampled at 9 x 9
// points from beyond its south-west corner to beyond its north-east one
// (half a span out on every side), and at a few fixed places.  Aborts
// when a refusal comes without a reason, a depth is not finite, or a
// result is not one of those documented.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lurov.hpp"
#include "checks/seaFloor.hpp"

// seaFloor's route check reads the parameters; this target never runs it.
MissionParams missionParams;

static std::string gridPath; // the temporary file, made on the first input

static void removeGrid(void)
{
    unlink(gridPath.c_str());
}

static void sample(double lat, double lon)
{
    double depth = 0.0;
    std::string why;
    const int rc = seaFloorDepth(lat, lon, &depth, &why);
    if (rc < -1 || rc > 2 || (rc == 0 && !std::isfinite(depth)) || (rc == -1 && why.empty()))
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (gridPath.empty()) {
        const char *dir = getenv("TMPDIR");
        std::string tmpl = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/lurov-fuzz-grid-XXXXXX";
        const int fd = mkstemp(&tmpl[0]);
        if (fd < 0)
            abort();
        close(fd);
        gridPath = tmpl;
        atexit(removeGrid);
    }
    FILE *const fp = fopen(gridPath.c_str(), "wb");
    if (fp == nullptr || fwrite(data, 1, size, fp) != size || fclose(fp) != 0)
        abort();

    std::string why;
    if (seaFloorOpen(gridPath.c_str(), &why) != 0) {
        if (why.empty())
            abort();
        return 0;
    }
    double south, north, west, east, cellLat, cellLon;
    if (seaFloorExtent(&south, &north, &west, &east, &cellLat, &cellLon) != 0 || !(south <= north) ||
        !(west <= east) || !(cellLat > 0.0) || !(cellLon > 0.0))
        abort();
    const double latSpan = north - south;
    const double lonSpan = east - west;
    for (int i = 0; i <= 8; i++)
        for (int j = 0; j <= 8; j++)
            sample(south + latSpan * (i - 2) / 4.0, west + lonSpan * (j - 2) / 4.0);
    sample(0.0, 0.0);
    sample(90.0, 180.0);
    sample(-90.0, -180.0);
    sample(south, west - 360.0);
    seaFloorClose();
    return 0;
}
