// gen_route.cpp - writes a deterministic waypoint file for the benchmark.
//
//   gen_route N [ROUTE]
//
// Prints N waypoint lines "lat lon" (decimal degrees, six decimals) on
// standard output.  Each leg has a length drawn evenly from 500 to 8000 m
// and a direction drawn evenly around the compass, so with the default
// maxLegMeters of 3600 more than half of the legs are split.  The walk stays
// inside a box of 2 by 2.5 degrees off the coast at 36.8 N 121.8 W: a
// step that would leave the box turns back along that axis.  ROUTE (a
// number, default 1) picks another route of the same kind.
//
// The output is the same on every machine: the random numbers are
// integers, the only floating-point operations are + - * / and sqrt,
// which IEEE 754 rounds exactly, and the printed digits are exact too.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const double METERS_PER_DEGREE = 111195.0;     // along a meridian
const double COS_CENTRE_LAT = 0.800737402916808; // cos(36.8 degrees)
const double LAT_MIN = 35.8, LAT_MAX = 37.8;
const double LON_MIN = -123.3, LON_MAX = -120.8;

uint64_t state = 0;

// splitmix64: a small, well-mixed 64-bit generator.
uint64_t next64()
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// An integer in lo..hi, both included.
int64_t between(int64_t lo, int64_t hi)
{
    return lo + static_cast<int64_t>(next64() % static_cast<uint64_t>(hi - lo + 1));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: gen_route N [ROUTE]\n");
        return 2;
    }
    char *end = nullptr;
    const long long count = strtoll(argv[1], &end, 10);
    if (*end != '\0' || count < 1) {
        fprintf(stderr, "gen_route: N must be a whole number of at least 1\n");
        return 2;
    }
    state = argc == 3 ? strtoull(argv[2], nullptr, 10) : 1;

    static char buf[1 << 16];
    setvbuf(stdout, buf, _IOFBF, sizeof buf);

    double lat = 36.8;
    double lon = -122.05;
    printf("%.6f %.6f\n", lat, lon);
    for (long long i = 1; i < count; i++) {
        const double legMeters = static_cast<double>(between(500, 8000));
        // A direction evenly around the compass: a point drawn evenly in
        // the unit disc (but not too near its centre), scaled to the leg.
        int64_t x, y;
        do {
            x = between(-1000, 1000);
            y = between(-1000, 1000);
        } while (x * x + y * y > 1000 * 1000 || x * x + y * y < 100 * 100);
        const double r = sqrt(static_cast<double>(x * x + y * y));
        const double north = legMeters * static_cast<double>(y) / r;
        const double east = legMeters * static_cast<double>(x) / r;
        double dLat = north / METERS_PER_DEGREE;
        double dLon = east / (METERS_PER_DEGREE * COS_CENTRE_LAT);
        if (lat + dLat < LAT_MIN || lat + dLat > LAT_MAX)
            dLat = -dLat;
        if (lon + dLon < LON_MIN || lon + dLon > LON_MAX)
            dLon = -dLon;
        lat += dLat;
        lon += dLon;
        printf("%.6f %.6f\n", lat, lon);
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "gen_route: cannot write the route\n");
        return 1;
    }
    return 0;
}
