// seaFloor.cpp - the sea-floor check of the finished route.  See
// seaFloor.hpp.
//
// Everything is sampled first and printed after, so a grid that turns
// out unreadable halfway prints nothing but the driver's one line.
#include "checks/seaFloor.hpp"

#include "sys/messages.hpp"
#include "geo/calcs.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "lurov.hpp"
#include "sys/netcdfLib.hpp"
#include "plan/routeViews.hpp"
#include "plan/wptList.hpp"

// Sphere of the samples: the radius of calcs' dist, meters.
static const double EARTH_RADIUS = 6371000.0;
static const double DEG = M_PI / 180.0;
// Coordinates may stray this share of a cell from even spacing (float
// coordinates of a fine grid near 180 degrees).
static const double SPACING_TOLERANCE = 0.01;
// Longest coordinate variable read, values (a 1-second global grid has
// 1,296,000 columns).
static const size_t COORD_MAX = 10000000;
// Grid lines of one direction taken between two samples at most (the
// samples lie at most half a cell apart, so one is crossed at most but
// near a pole).
static const int CROSSINGS_MAX = 2;
// Deepest and highest value taken as a depth, meters: nothing on Earth
// comes near, so a value beyond is a fault of the file (or not meters)
// and counts as no data.
static const double DEPTH_LIMIT = 20000.0;
// Limits of the child process that opens a grid first: libnetcdf reads
// some damaged headers by asking for memory without end.  Address space,
// bytes (not under AddressSanitizer, whose shadow needs terabytes), and
// processor time, seconds (the clock's limit is the parent's to keep).
static const rlim_t PROBE_ADDRESS_SPACE = static_cast<rlim_t>(4) << 30;
static const rlim_t PROBE_SECONDS = SEA_FLOOR_OPEN_SECONDS;
// Blocks kept in memory before the cache is emptied (8 MB each 256).
static const size_t TILES_KEPT = 1024;

// One grid axis: the coordinate of index i is first + i * step.
struct GridAxis {
    int dimid;      // netCDF dimension
    size_t n;       // number of values
    double first;   // coordinate of index 0, degrees
    double step;    // spacing, degrees, not 0 (negative: descending)
};

// The open grid.
static const NetcdfLib *nc = nullptr; // libnetcdf, once loaded
static int gridId = -1;        // netCDF id of the open file; -1: none open
static int valueVar = -1;      // the 2-D value variable
static int latFirst = 1;       // 1: the variable is (lat, lon); 0: (lon, lat)
static GridAxis latAxis;       // rows
static GridAxis lonAxis;       // columns
static int pixel = 0;          // 1: values stand for cells centered on the coordinates
static size_t wrapColumns = 0; // global grid: columns in 360 degrees; 0: regional
static double scaleFactor = 1.0; // value = raw * scaleFactor + addOffset
static double addOffset = 0.0;
static double depthSign = -1.0;  // depth = depthSign * value: -1 for elevations
static std::vector<double> noDataRaw; // raw values that mean no data, sorted, without NaN
// The test seam (seaFloorProbeSeam): the child's time on the clock,
// seconds, and its pause before it opens the grid, seconds.
static double probeWallSeconds = SEA_FLOOR_OPEN_SECONDS;
static double probePauseSeconds = 0.0;
static std::unordered_map<long long, std::vector<double>> tiles; // blocks read: depths, NaN for no data
static std::vector<const node *> routeNodes; // the route's nodes in list order, during a check

// Scratch of one check: every node, its kind, and per leg the findings.
struct LegFinding {
    size_t leg;      // index of the leg's start node
    double depth;    // shallowest depth sampled on the leg, meters
    double lat;      // where, decimal degrees
    double lon;      // decimal degrees, (-180, 180]
};

static int openSurvives(const char *path, std::string *why);
static int openGrid(const char *path, std::string *why);
static int readAxis(const char *const names[], GridAxis *axis, std::string *why, int *coordVar);
static int findValueVar(std::string *why);
static int readValueAttributes(std::string *why);
static int readRegistration(int latVar, int lonVar, std::string *why);
static int boundsArePixel(int coordVar, const GridAxis &axis);
static int attText(int var, const char *name, std::string *text);
static int attDoubles(int var, const char *name, size_t most, std::vector<double> *values, std::string *why);
static int attNumber(int var, const char *name, double *value, std::string *why);
static double monotonicSeconds(void);
static int gridValue(long row, long col, double *depth, std::string *why);
static int readTile(long tileRow, long tileCol, std::vector<double> *tile, std::string *why);
static void toVector(double lat, double lon, double v[3]);
static void toLatLon(const double v[3], double *lat, double *lon);
static double legMaxAbsLat(const double a[3], const double b[3]);
static int gridCrossings(double lat0, double lon0, double lat1, double lon1, double at[][2]);
static double floorTenth(double depth);
static std::string nodeName(const std::string &kinds, size_t i);
static int failCheck(SeaFloorSummary *s, const char *path, const std::string &why);
static std::string ncWhy(const char *what, int rc);

int seaFloorOpen(const char *path, std::string *why)
{
    seaFloorClose();
    const char *loadWhy = nullptr;
    nc = netcdfLoad(&loadWhy);
    if (nc == nullptr) {
        *why = loadWhy != nullptr ? loadWhy : "cannot load libnetcdf";
        return 1;
    }
    // fstatat never blocks, whatever the file is: a FIFO, which open
    // would wait on for a writer, or a device is refused before anything
    // opens it.  A file that cannot be looked at is said as the library
    // says it.
    struct stat st;
    if (fstatat(AT_FDCWD, path, &st, 0) != 0) {
        *why = std::string("cannot open it as netCDF: ") + strerror(errno);
        return 1;
    }
    if (S_ISDIR(st.st_mode)) {
        *why = "it is a directory";
        return 1;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "it is not a regular file";
        return 1;
    }
    const int probe = openSurvives(path, why);
    if (probe == 2)
        *why = "libnetcdf breaks down reading it: the file is damaged";
    if (probe != 0)
        return 1;
    return openGrid(path, why);
}

// Opens the grid and reads its layout in a child process first:
// libnetcdf 4.9 crashes on some damaged headers of the classic format
// (ncdump with it), and asks for memory without end on others; the
// child runs within PROBE_ADDRESS_SPACE and PROBE_SECONDS of processor
// time, and is killed when it has not finished after probeWallSeconds on
// the clock (a file that blocks its reads, a library that waits).  It
// never flushes the program's output (_exit) and sends back why it could
// not use the grid.  Returns 0 when the grid opened in the child (or no
// child could be started), 1 when it could not be used or took too long
// (*why says why), 2 when the child died.
static int openSurvives(const char *path, std::string *why)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    if (pid == 0) {
        close(fds[0]);
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SEAFLOOR_ASAN 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(SEAFLOOR_ASAN)
        const struct rlimit space = {PROBE_ADDRESS_SPACE, PROBE_ADDRESS_SPACE};
        setrlimit(RLIMIT_AS, &space);
#endif
        const struct rlimit seconds = {PROBE_SECONDS, PROBE_SECONDS};
        setrlimit(RLIMIT_CPU, &seconds);
        if (probePauseSeconds > 0.0) {
            const double whole = std::floor(probePauseSeconds);
            struct timespec pause = {static_cast<time_t>(whole), static_cast<long>((probePauseSeconds - whole) * 1e9)};
            while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
            }
        }
        std::string reason;
        const int rc = openGrid(path, &reason);
        size_t done = 0;
        while (rc != 0 && done < reason.size()) {
            const ssize_t n = write(fds[1], reason.data() + done, reason.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        _exit(rc == 0 ? 0 : 3);
    }
    close(fds[1]);
    // The child's end of the pipe closes when it ends: read until then,
    // or until its time on the clock is up.
    std::string reason;
    char buf[512];
    const double deadline = monotonicSeconds() + probeWallSeconds;
    int timedOut = 0;
    for (;;) {
        const double left = deadline - monotonicSeconds();
        if (left <= 0.0) {
            timedOut = 1;
            break;
        }
        struct pollfd pfd = {fds[0], POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(std::ceil(std::fmin(left, 3600.0) * 1000.0)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0)
            reason.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 0;
    }
    if (timedOut) {
        char text[96];
        snprintf(text, sizeof text, "libnetcdf did not open it within %g s", probeWallSeconds);
        *why = text;
        return 1;
    }
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3))
        return 2;
    if (WEXITSTATUS(status) == 3) {
        *why = reason.empty() ? "cannot use it" : reason;
        return 1;
    }
    return 0;
}

// Opens the grid and reads its layout (seaFloorOpen, after the probe).
static int openGrid(const char *path, std::string *why)
{
    int id = -1;
    const int rc = nc->nc_open(path, NC_NOWRITE, &id);
    if (rc != NC_NOERR) {
        *why = std::string("cannot open it as netCDF: ") + nc->nc_strerror(rc);
        return 1;
    }
    gridId = id;
    static const char *const latNames[] = {"lat", "latitude", "y", nullptr};
    static const char *const lonNames[] = {"lon", "longitude", "x", nullptr};
    int latVar = -1, lonVar = -1;
    if (readAxis(latNames, &latAxis, why, &latVar) != 0 || readAxis(lonNames, &lonAxis, why, &lonVar) != 0 ||
        findValueVar(why) != 0 || readValueAttributes(why) != 0 || readRegistration(latVar, lonVar, why) != 0) {
        seaFloorClose();
        return 1;
    }
    const double south = std::fmin(latAxis.first, latAxis.first + (latAxis.n - 1) * latAxis.step);
    const double north = std::fmax(latAxis.first, latAxis.first + (latAxis.n - 1) * latAxis.step);
    const double halfLat = pixel ? std::fabs(latAxis.step) / 2 : 0.0;
    if (south - halfLat < -90.0 - 1e-9 || north + halfLat > 90.0 + 1e-9) {
        *why = "its latitudes reach beyond -90 to 90";
        seaFloorClose();
        return 1;
    }
    const double lastLon = lonAxis.first + (lonAxis.n - 1) * lonAxis.step;
    if (!(std::fmin(lonAxis.first, lastLon) >= -360.0 && std::fmax(lonAxis.first, lastLon) <= 720.0)) {
        *why = "its longitudes reach beyond -360 to 720";
        seaFloorClose();
        return 1;
    }
    const double cell = std::fabs(lonAxis.step);
    const double span = (lonAxis.n - 1) * cell;
    wrapColumns = 0;
    if (std::fabs(lonAxis.n * cell - 360.0) <= SPACING_TOLERANCE * cell)
        wrapColumns = lonAxis.n;
    else if (std::fabs(span - 360.0) <= SPACING_TOLERANCE * cell)
        wrapColumns = lonAxis.n - 1; // the last column repeats the first
    else if (span + (pixel ? cell : 0.0) > 360.0) {
        *why = "its longitudes span more than 360 degrees";
        seaFloorClose();
        return 1;
    }
    return 0;
}

void seaFloorClose(void)
{
    if (gridId >= 0 && nc != nullptr)
        nc->nc_close(gridId);
    gridId = -1;
    valueVar = -1;
    wrapColumns = 0;
    pixel = 0;
    scaleFactor = 1.0;
    addOffset = 0.0;
    depthSign = -1.0;
    std::vector<double>().swap(noDataRaw);
    std::unordered_map<long long, std::vector<double>>().swap(tiles);
}

void seaFloorReset(void)
{
    seaFloorClose();
    latAxis = GridAxis();
    lonAxis = GridAxis();
    latFirst = 1;
    probeWallSeconds = SEA_FLOOR_OPEN_SECONDS;
    probePauseSeconds = 0.0;
}

void seaFloorProbeSeam(double wallSeconds, double pauseSeconds)
{
    probeWallSeconds = wallSeconds;
    probePauseSeconds = pauseSeconds;
}

int seaFloorExtent(double *south, double *north, double *west, double *east, double *cellLat, double *cellLon)
{
    if (gridId < 0)
        return 1;
    const double halfLat = pixel ? std::fabs(latAxis.step) / 2 : 0.0;
    const double halfLon = pixel ? std::fabs(lonAxis.step) / 2 : 0.0;
    const double lastLat = latAxis.first + (latAxis.n - 1) * latAxis.step;
    const double lastLon = lonAxis.first + (lonAxis.n - 1) * lonAxis.step;
    *south = std::fmin(latAxis.first, lastLat) - halfLat;
    *north = std::fmax(latAxis.first, lastLat) + halfLat;
    *west = std::fmin(lonAxis.first, lastLon) - halfLon;
    *east = std::fmax(lonAxis.first, lastLon) + halfLon;
    *cellLat = std::fabs(latAxis.step);
    *cellLon = std::fabs(lonAxis.step);
    return 0;
}

int seaFloorDepth(double lat, double lon, double *depth, std::string *why)
{
    if (gridId < 0) {
        *why = "no grid open";
        return -1;
    }
    if (!std::isfinite(lat) || !std::isfinite(lon))
        return 2;
    // Fractional row and column.
    const double v = (lat - latAxis.first) / latAxis.step;
    const double margin = pixel ? 0.5 : 0.0;
    const double slack = 1e-9;
    if (v < -margin - slack || v > (latAxis.n - 1) + margin + slack)
        return 2;
    double u;
    if (wrapColumns > 0) {
        u = std::fmod((lon - lonAxis.first) / lonAxis.step, static_cast<double>(wrapColumns));
        if (u < 0.0)
            u += wrapColumns;
        if (u >= wrapColumns)
            u = 0.0;
    } else {
        const double lastLon = lonAxis.first + (lonAxis.n - 1) * lonAxis.step;
        const double west = std::fmin(lonAxis.first, lastLon) - margin * std::fabs(lonAxis.step);
        double l = std::fmod(lon - west + slack, 360.0);
        if (l < 0.0)
            l += 360.0;
        u = (west + l - slack - lonAxis.first) / lonAxis.step;
        if (u < -margin - slack || u > (lonAxis.n - 1) + margin + slack)
            return 2;
    }
    const long r0 = static_cast<long>(std::floor(v));
    const long c0 = static_cast<long>(std::floor(u));
    const double fv = v - r0;
    const double fu = u - c0;
    const double weight[4] = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv, fu * fv};
    double value[4];
    int have[4];
    int needed = 1; // every corner that counts has data
    for (int k = 0; k < 4; k++) {
        const long row = r0 + (k >= 2);
        long col = c0 + (k % 2);
        if (wrapColumns > 0)
            col %= static_cast<long>(wrapColumns);
        have[k] = 0;
        if (row < 0 || row >= static_cast<long>(latAxis.n) || col < 0 || col >= static_cast<long>(lonAxis.n)) {
            value[k] = NAN;
        } else if (gridValue(row, col, &value[k], why) != 0) {
            return -1;
        } else {
            have[k] = !std::isnan(value[k]);
        }
        if (weight[k] > 0.0 && !have[k])
            needed = 0;
    }
    if (needed) {
        // Along the rows, then between them: equal values give that value
        // exactly, and a corner that does not count is never touched.
        const double top = fu > 0.0 ? value[0] + fu * (value[1] - value[0]) : value[0];
        if (fv > 0.0) {
            const double bottom = fu > 0.0 ? value[2] + fu * (value[3] - value[2]) : value[2];
            *depth = top + fv * (bottom - top);
        } else {
            *depth = top;
        }
        return 0;
    }
    // The nearest corner with data, distances in the cell's own shape.
    const double wx = std::fabs(lonAxis.step) * std::cos(lat * DEG);
    const double wy = std::fabs(latAxis.step);
    int best = -1;
    double bestD = 0.0;
    for (int k = 0; k < 4; k++) {
        if (!have[k])
            continue;
        const double dx = (fu - (k % 2)) * wx;
        const double dy = (fv - (k >= 2)) * wy;
        const double d = dx * dx + dy * dy;
        if (best < 0 || d < bestD) {
            best = k;
            bestD = d;
        }
    }
    if (best < 0)
        return 1;
    *depth = value[best];
    return 0;
}

int seaFloorSampleBox(const char *path, double south, double north, double west, double east, int rows, int cols,
                      std::vector<double> *depths, std::string *why)
{
    depths->clear();
    if (rows < 1 || cols < 1 || static_cast<double>(rows) * cols > SEA_FLOOR_RASTER_MAX || !(north > south) ||
        !(east > west)) {
        *why = "no raster to sample";
        return 1;
    }
    if (seaFloorOpen(path, why) != 0)
        return 1;
    depths->assign(static_cast<size_t>(rows) * cols, NAN);
    for (int r = 0; r < rows; r++) {
        const double lat = north - (r + 0.5) * (north - south) / rows;
        for (int c = 0; c < cols; c++) {
            const double lon = west + (c + 0.5) * (east - west) / cols;
            double depth = 0.0;
            const int rc = seaFloorDepth(lat, lon, &depth, why);
            if (rc < 0) {
                depths->clear();
                seaFloorClose();
                return 1;
            }
            if (rc == 0)
                (*depths)[static_cast<size_t>(r) * cols + c] = depth;
        }
    }
    seaFloorClose();
    return 0;
}

int seaFloorCheckRoute(const char *path, const std::string &kinds, SeaFloorSummary *s)
{
    const MissionParams &mp = missionParams;
    *s = SeaFloorSummary();
    s->path = path;
    s->yoyo = mp.yoyoMission == 1;
    std::string why;
    if (seaFloorOpen(path, &why) != 0)
        return failCheck(s, path, why);
    routeNodes.clear();
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr)
        routeNodes.push_back(n);
    const std::vector<const node *> &nodes = routeNodes;

    // The step of the samples: half a cell, the narrower of its sides.
    double south, north, west, east, cellLat, cellLon;
    seaFloorExtent(&south, &north, &west, &east, &cellLat, &cellLon);
    const double cellHeight = cellLat * DEG * EARTH_RADIUS;
    std::vector<double> legLength(nodes.size(), 0.0);
    std::vector<long> legSteps(nodes.size(), 0);
    double samples = static_cast<double>(nodes.size());
    for (size_t i = 0; i + 1 < nodes.size(); i++) {
        double a[3], b[3];
        toVector(nodes[i]->Lat, nodes[i]->Lon, a);
        toVector(nodes[i + 1]->Lat, nodes[i + 1]->Lon, b);
        const double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double angle = std::atan2(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]),
                                        a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
        legLength[i] = angle * EARTH_RADIUS;
        // Deliberate: near a pole the cells narrow to nothing, and the
        // step stops shrinking at a thousandth of their width at the equator.
        const double cosLat = std::fmax(std::cos(legMaxAbsLat(a, b) * DEG), 0.001);
        const double step = 0.5 * std::fmin(cellHeight, cellLon * DEG * EARTH_RADIUS * cosLat);
        const double steps = std::ceil(legLength[i] / step);
        samples += steps + 1;
        if (samples > SEA_FLOOR_SAMPLES_MAX)
            return failCheck(s, path, "its cells are too small for a route this long (more than 20000000 samples)");
        legSteps[i] = steps < 1.0 ? 1 : static_cast<long>(steps);
    }

    // The limits, meters.
    const double fixedLimit = mp.wayPointDepth + mp.abortAltitude;
    const double bandLimit = static_cast<double>(mp.missionYoyoMinDepth) + mp.yoyoMinAltitude;
    const double abortLimit = static_cast<double>(mp.missionYoyoMinDepth) + mp.abortAltitude;
    const double cutLimit = static_cast<double>(mp.missionYoyoMaxDepth) + mp.yoyoMinAltitude;
    const double surfacingLimit = SURFACING_DESCENT_METERS + mp.abortAltitude;

    std::vector<LegFinding> fixedLegs, bandLegs, abortLegs, surfacings;
    long withData = 0;
    long inside = 0;
    int haveShallowest = 0;
    for (size_t i = 0; i < nodes.size(); i++) {
        double depth = 0.0;
        const int rc = seaFloorDepth(nodes[i]->Lat, nodes[i]->Lon, &depth, &why);
        if (rc < 0)
            return failCheck(s, path, why);
        inside += rc != 2;
        if (rc != 0) {
            s->nodesNoData++;
            continue;
        }
        withData++;
        if (depth < surfacingLimit)
            surfacings.push_back({i, depth, nodes[i]->Lat, normalLon(nodes[i]->Lon)});
    }
    for (size_t i = 0; i + 1 < nodes.size(); i++) {
        double a[3], b[3];
        toVector(nodes[i]->Lat, nodes[i]->Lon, a);
        toVector(nodes[i + 1]->Lat, nodes[i + 1]->Lon, b);
        const double angle = legLength[i] / EARTH_RADIUS;
        const double sinAngle = std::sin(angle);
        LegFinding leg = {i, HUGE_VAL, 0.0, 0.0};
        int noData = 0;
        double prevLat = 0.0, prevLon = 0.0; // the sample before
        for (long k = 0; k <= legSteps[i]; k++) {
            const double t = static_cast<double>(k) / legSteps[i];
            double p[3];
            if (sinAngle < 1e-12) {
                for (int c = 0; c < 3; c++)
                    p[c] = a[c] + t * (b[c] - a[c]);
            } else {
                const double wa = std::sin((1 - t) * angle) / sinAngle;
                const double wb = std::sin(t * angle) / sinAngle;
                for (int c = 0; c < 3; c++)
                    p[c] = wa * a[c] + wb * b[c];
            }
            double lat, lon;
            if (k == 0) {
                lat = nodes[i]->Lat;
                lon = nodes[i]->Lon;
            } else if (k == legSteps[i]) {
                lat = nodes[i + 1]->Lat;
                lon = nodes[i + 1]->Lon;
            } else {
                toLatLon(p, &lat, &lon);
            }
            // Between two samples, also where the leg crosses a row or a
            // column of the grid: a summit on a grid line is met there.
            double at[2 * CROSSINGS_MAX + 1][2];
            int count = 0;
            if (k > 0)
                count = gridCrossings(prevLat, prevLon, lat, lon, at);
            at[count][0] = lat;
            at[count][1] = lon;
            count++;
            prevLat = lat;
            prevLon = lon;
            for (int c = 0; c < count; c++) {
                double depth = 0.0;
                const int rc = seaFloorDepth(at[c][0], at[c][1], &depth, &why);
                if (rc < 0)
                    return failCheck(s, path, why);
                inside += rc != 2;
                if (rc != 0) {
                    noData = 1;
                    continue;
                }
                withData++;
                if (depth < leg.depth) {
                    leg.depth = depth;
                    leg.lat = at[c][0];
                    leg.lon = normalLon(at[c][1]);
                }
            }
        }
        s->legsNoData += noData;
        if (leg.depth == HUGE_VAL)
            continue;
        if (!haveShallowest || leg.depth < s->shallowest) {
            haveShallowest = 1;
            s->shallowest = leg.depth;
            s->shallowLat = leg.lat;
            s->shallowLon = leg.lon;
            s->shallowLeg = "the leg from " + nodeName(kinds, i) + " to " + nodeName(kinds, i + 1);
        }
        if (s->yoyo) {
            if (leg.depth < abortLimit)
                abortLegs.push_back(leg);
            else if (leg.depth < bandLimit)
                bandLegs.push_back(leg);
            if (leg.depth < cutLimit)
                s->legsBandCut++;
        } else if (leg.depth < fixedLimit) {
            fixedLegs.push_back(leg);
        }
    }
    seaFloorClose();
    if (withData == 0) {
        if (inside > 0)
            return failCheck(s, path, "the grid has no depth anywhere along the route");
        char extent[160];
        snprintf(extent, sizeof extent, "latitudes %.4f to %.4f, longitudes %.4f to %.4f", south, north, west, east);
        return failCheck(s, path, std::string("the grid (") + extent + ") does not cover the route");
    }
    s->checked = 1;
    s->legsTooShallow = static_cast<long>(fixedLegs.size() + bandLegs.size() + abortLegs.size());

    const struct {
        const std::vector<LegFinding> *found;
        const char *sum;
        double limit;
        const char *outcome;
        const char *code;
    } legKinds[] = {
        {&fixedLegs, "wayPointDepth + abortAltitude", fixedLimit, "the vehicle aborts there", "SHALLOW_LEG"},
        {&bandLegs, "missionYoyoMinDepth + yoyoMinAltitude", bandLimit, "no room for the yoyo band", "SHALLOW_YOYO_BAND"},
        {&abortLegs, "missionYoyoMinDepth + abortAltitude", abortLimit, "the vehicle aborts there", "SHALLOW_LEG"},
    };
    for (const auto &kind : legKinds) {
        const std::vector<LegFinding> &found = *kind.found;
        for (size_t k = 0; k < found.size() && k < SEA_FLOOR_LIST_MAX; k++) {
            const LegFinding &f = found[k];
            WarnFacts facts = legFacts(kind.code, routeNodes[f.leg]->wptNumber, routeNodes[f.leg + 1]->wptNumber);
            facts.lat = f.lat;
            facts.lon = f.lon;
            facts.hasPosition = true;
            facts.value = floorTenth(f.depth);
            facts.limit = kind.limit;
            facts.hasMeasure = true;
            warn(facts, "the leg from %s to %s has the sea floor at %.1f m at %.4f %.4f, shallower than "
                   "%s, %.1f m: %s\n",
                   nodeName(kinds, f.leg).c_str(), nodeName(kinds, f.leg + 1).c_str(), floorTenth(f.depth), f.lat,
                   f.lon, kind.sum, kind.limit, kind.outcome);
        }
        if (found.size() > SEA_FLOOR_LIST_MAX)
            warn(warnFacts("SHALLOW_LEG_MORE"), "legs shallower than %s not listed above: %ld\n", kind.sum,
                   static_cast<long>(found.size()) - SEA_FLOOR_LIST_MAX);
    }
    for (size_t k = 0; k < surfacings.size() && k < SEA_FLOOR_LIST_MAX; k++) {
        const LegFinding &f = surfacings[k];
        WarnFacts facts = nodeFacts("SHALLOW_SURFACING", routeNodes[f.leg]->wptNumber, f.lat, f.lon);
        facts.value = floorTenth(f.depth);
        facts.limit = surfacingLimit;
        facts.hasMeasure = true;
        warn(facts, "%s at %.4f %.4f has the sea floor at %.1f m, shallower than the 5 m descent + "
               "abortAltitude, %.1f m: the vehicle aborts at its surfacing there\n",
               nodeName(kinds, f.leg).c_str(), f.lat, f.lon, floorTenth(f.depth), surfacingLimit);
    }
    if (surfacings.size() > SEA_FLOOR_LIST_MAX)
        warn(warnFacts("SHALLOW_SURFACING_MORE"), "waypoints shallower than the 5 m descent + abortAltitude not listed above: %ld\n",
               static_cast<long>(surfacings.size()) - SEA_FLOOR_LIST_MAX);
    if (s->nodesNoData > 0)
        warn(warnFacts("NO_DEPTH_WAYPOINTS"), "waypoints without a depth in the grid (no data there, or outside the grid): %ld\n",
               s->nodesNoData);
    if (s->legsNoData > 0)
        warn(warnFacts("NO_DEPTH_LEGS"), "legs wholly or partly without a depth in the grid (no data there, or outside the "
               "grid): %ld\n",
               s->legsNoData);
    std::vector<const node *>().swap(routeNodes);
    return 0;
}

void seaFloorPrintSummary(const SeaFloorSummary *s)
{
    if (!s->checked) {
        printf("Sea-floor check not done: %s\n", s->reason.c_str());
        return;
    }
    printf("Sea-floor check (%s): shallowest %.0f m at %.4f %.4f on %s; %ld leg%s too shallow", s->path.c_str(),
           std::floor(s->shallowest + 0.0001) + 0.0, s->shallowLat, s->shallowLon, s->shallowLeg.c_str(), s->legsTooShallow,
           s->legsTooShallow == 1 ? "" : "s");
    if (s->yoyo)
        printf("; the bottom cuts the yoyo band on %ld leg%s", s->legsBandCut, s->legsBandCut == 1 ? "" : "s");
    if (s->nodesNoData + s->legsNoData > 0)
        printf("; %ld waypoint%s and %ld leg%s without a depth", s->nodesNoData, s->nodesNoData == 1 ? "" : "s",
               s->legsNoData, s->legsNoData == 1 ? "" : "s");
    printf("\n");
}

void seaFloorPrintUnusable(const SeaFloorSummary *s)
{
    warn(warnFacts("SEA_FLOOR_UNCHECKED"), "sea floor not checked: %s\n", s->reason.c_str());
}

// Finds the first coordinate variable of names that exists and reads it
// into *axis.  Returns 0, or 1 with *why set.
static int readAxis(const char *const names[], GridAxis *axis, std::string *why, int *coordVar)
{
    int var = -1;
    const char *name = nullptr;
    for (int k = 0; names[k] != nullptr && var < 0; k++) {
        if (nc->nc_inq_varid(gridId, names[k], &var) != NC_NOERR)
            var = -1;
        else
            name = names[k];
    }
    if (var < 0) {
        *why = std::string("no coordinate variable ") + names[0] + ", " + names[1] + " or " + names[2];
        return 1;
    }
    int ndims = 0;
    int dimid = -1;
    size_t n = 0;
    nc_type type = NC_NAT;
    if (nc->nc_inq_varndims(gridId, var, &ndims) != NC_NOERR || ndims != 1 ||
        nc->nc_inq_vardimid(gridId, var, &dimid) != NC_NOERR || nc->nc_inq_dimlen(gridId, dimid, &n) != NC_NOERR ||
        nc->nc_inq_vartype(gridId, var, &type) != NC_NOERR) {
        *why = std::string("its ") + name + " is not a 1-D coordinate variable";
        return 1;
    }
    if (type == NC_CHAR || type == NC_STRING) {
        *why = std::string("its ") + name + " holds text, not numbers";
        return 1;
    }
    if (n < 2 || n > COORD_MAX) {
        *why = std::string("its ") + name + " has " + std::to_string(n) + " values, not 2 to 10000000";
        return 1;
    }
    std::vector<double> c(n);
    const size_t start[1] = {0};
    const size_t count[1] = {n};
    const int rc = nc->nc_get_vara_double(gridId, var, start, count, c.data());
    if (rc != NC_NOERR) {
        *why = ncWhy((std::string("cannot read ") + name).c_str(), rc);
        return 1;
    }
    const double step = (c[n - 1] - c[0]) / static_cast<double>(n - 1);
    if (!std::isfinite(c[0]) || !std::isfinite(step) || step == 0.0) {
        *why = std::string("its ") + name + " values are not evenly spaced";
        return 1;
    }
    for (size_t i = 0; i < n; i++) {
        if (!(std::fabs(c[i] - (c[0] + i * step)) <= SPACING_TOLERANCE * std::fabs(step))) {
            *why = std::string("its ") + name + " values are not evenly spaced";
            return 1;
        }
    }
    axis->dimid = dimid;
    axis->n = n;
    axis->first = c[0];
    axis->step = step;
    *coordVar = var;
    return 0;
}

// Finds the one numeric 2-D variable over the latitude and longitude
// dimensions.  Returns 0, or 1 with *why set (none, or several).
static int findValueVar(std::string *why)
{
    if (latAxis.dimid == lonAxis.dimid) {
        *why = "its latitude and longitude share one dimension: not a grid";
        return 1;
    }
    int ndims = 0, nvars = 0, natts = 0, unlimited = -1;
    if (nc->nc_inq(gridId, &ndims, &nvars, &natts, &unlimited) != NC_NOERR) {
        *why = "cannot list its variables";
        return 1;
    }
    std::string names;
    int found = 0;
    for (int v = 0; v < nvars; v++) {
        int nd = 0;
        int dims[2] = {-1, -1};
        nc_type type = NC_NAT;
        if (nc->nc_inq_varndims(gridId, v, &nd) != NC_NOERR || nd != 2 ||
            nc->nc_inq_vardimid(gridId, v, dims) != NC_NOERR || nc->nc_inq_vartype(gridId, v, &type) != NC_NOERR)
            continue;
        if (type == NC_CHAR || type == NC_STRING || type > NC_STRING)
            continue;
        if (!((dims[0] == latAxis.dimid && dims[1] == lonAxis.dimid) ||
              (dims[0] == lonAxis.dimid && dims[1] == latAxis.dimid)))
            continue;
        char name[NC_MAX_NAME + 1] = "";
        nc->nc_inq_varname(gridId, v, name);
        names += (found ? ", " : "") + std::string(name);
        found++;
        valueVar = v;
        latFirst = dims[0] == latAxis.dimid;
    }
    if (found == 0) {
        *why = "no numeric 2-D variable over its latitude and longitude";
        return 1;
    }
    if (found > 1) {
        *why = std::to_string(found) + " 2-D variables over its latitude and longitude (" + names +
               "): cannot tell which holds the sea floor";
        return 1;
    }
    return 0;
}

// Reads what the value variable's attributes say: no-data values,
// scale and offset, and whether it holds depths.  Returns 0, or 1 with
// *why set for an attribute that is there but not a number, a no-data
// attribute of more than SEA_FLOOR_NO_DATA_MAX values, a scale_factor or
// add_offset of several values or not finite, or a scale_factor of 0
// (which would make every value one depth).
static int readValueAttributes(std::string *why)
{
    nc_type type = NC_NAT;
    nc->nc_inq_vartype(gridId, valueVar, &type);
    std::vector<double> values;
    noDataRaw.clear();
    if (attDoubles(valueVar, "_FillValue", SEA_FLOOR_NO_DATA_MAX, &values, why) != 0)
        return 1;
    if (!values.empty()) {
        noDataRaw = values;
    } else {
        // The library's default fill, which unwritten values hold; bytes have none.
        switch (type) {
        case NC_SHORT: noDataRaw.push_back(NC_FILL_SHORT); break;
        case NC_USHORT: noDataRaw.push_back(NC_FILL_USHORT); break;
        case NC_INT: noDataRaw.push_back(NC_FILL_INT); break;
        case NC_UINT: noDataRaw.push_back(NC_FILL_UINT); break;
        case NC_INT64: noDataRaw.push_back(static_cast<double>(NC_FILL_INT64)); break;
        case NC_UINT64: noDataRaw.push_back(static_cast<double>(NC_FILL_UINT64)); break;
        case NC_FLOAT: noDataRaw.push_back(NC_FILL_FLOAT); break;
        case NC_DOUBLE: noDataRaw.push_back(NC_FILL_DOUBLE); break;
        default: break;
        }
    }
    if (attDoubles(valueVar, "missing_value", SEA_FLOOR_NO_DATA_MAX, &values, why) != 0)
        return 1;
    noDataRaw.insert(noDataRaw.end(), values.begin(), values.end());
    // Sorted for a binary search; NaN is no data anyway and compares
    // equal to nothing.
    noDataRaw.erase(std::remove_if(noDataRaw.begin(), noDataRaw.end(), [](double v) { return std::isnan(v); }),
                    noDataRaw.end());
    std::sort(noDataRaw.begin(), noDataRaw.end());
    scaleFactor = 1.0;
    addOffset = 0.0;
    if (attNumber(valueVar, "scale_factor", &scaleFactor, why) != 0 ||
        attNumber(valueVar, "add_offset", &addOffset, why) != 0)
        return 1;
    if (!std::isfinite(scaleFactor) || !std::isfinite(addOffset)) {
        *why = "its scale_factor or add_offset is not finite";
        return 1;
    }
    if (scaleFactor == 0.0) {
        *why = "its scale_factor is 0: every value would give one depth";
        return 1;
    }
    char name[NC_MAX_NAME + 1] = "";
    nc->nc_inq_varname(gridId, valueVar, name);
    std::string positive;
    attText(valueVar, "positive", &positive);
    for (char &c : positive)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    depthSign = positive == "down" || strcasecmp(name, "depth") == 0 ? 1.0 : -1.0;
    return 0;
}

// Pixel registration from node_offset (the variable's, else the file's),
// else from the cell bounds of either coordinate variable.  Returns 0, or
// 1 with *why set for a node_offset that is not a number.
static int readRegistration(int latVar, int lonVar, std::string *why)
{
    std::vector<double> values;
    if (attDoubles(valueVar, "node_offset", 1, &values, why) != 0)
        return 1;
    if (values.empty() && attDoubles(NC_GLOBAL, "node_offset", 1, &values, why) != 0)
        return 1;
    if (!values.empty())
        pixel = values[0] == 1.0;
    else
        pixel = boundsArePixel(latVar, latAxis) || boundsArePixel(lonVar, lonAxis);
    return 0;
}

// True when the coordinate variable names cell bounds (CF "bounds") and
// its first cell spans one step around its coordinate.
static int boundsArePixel(int coordVar, const GridAxis &axis)
{
    std::string boundsName;
    int var = -1;
    int ndims = 0;
    int dims[2] = {-1, -1};
    size_t len = 0;
    if (attText(coordVar, "bounds", &boundsName) != 0 || nc->nc_inq_varid(gridId, boundsName.c_str(), &var) != NC_NOERR ||
        nc->nc_inq_varndims(gridId, var, &ndims) != NC_NOERR || ndims != 2 ||
        nc->nc_inq_vardimid(gridId, var, dims) != NC_NOERR || dims[0] != axis.dimid ||
        nc->nc_inq_dimlen(gridId, dims[1], &len) != NC_NOERR || len != 2)
        return 0;
    const size_t start[2] = {0, 0};
    const size_t count[2] = {1, 2};
    double b[2];
    if (nc->nc_get_vara_double(gridId, var, start, count, b) != NC_NOERR)
        return 0;
    const double width = std::fabs(b[1] - b[0]);
    const double cell = std::fabs(axis.step);
    return std::fabs(width - cell) <= SPACING_TOLERANCE * cell &&
           std::fabs((b[0] + b[1]) / 2 - axis.first) <= SPACING_TOLERANCE * cell;
}

// Reads a text attribute (at most 256 characters).  Returns 0, or 1 when
// it is missing or not text.
static int attText(int var, const char *name, std::string *text)
{
    nc_type type = NC_NAT;
    size_t len = 0;
    if (nc->nc_inq_att(gridId, var, name, &type, &len) != NC_NOERR || type != NC_CHAR || len > 256)
        return 1;
    char buf[257] = "";
    if (nc->nc_get_att_text(gridId, var, name, buf) != NC_NOERR)
        return 1;
    buf[len] = '\0';
    text->assign(buf, strnlen(buf, len));
    while (!text->empty() && isspace(static_cast<unsigned char>(text->back())))
        text->pop_back();
    return 0;
}

// Reads a numeric attribute of at most `most` values into *values; a
// missing one leaves it empty.  Returns 0, or 1 with *why set when it is
// there but not numeric, or holds more values than most ("holds several
// values" when most is 1).
static int attDoubles(int var, const char *name, size_t most, std::vector<double> *values, std::string *why)
{
    values->clear();
    nc_type type = NC_NAT;
    size_t len = 0;
    if (nc->nc_inq_att(gridId, var, name, &type, &len) != NC_NOERR || len == 0)
        return 0;
    if (type == NC_CHAR || type == NC_STRING || type > NC_STRING) {
        *why = std::string("its ") + name + " attribute is not a number";
        return 1;
    }
    if (len > most) {
        if (most <= 1)
            *why = std::string("its ") + name + " attribute holds several values (" + std::to_string(len) +
                   "), not one";
        else
            *why = std::string("its ") + name + " attribute holds " + std::to_string(len) +
                   " values, more than the " + std::to_string(most) + " taken";
        return 1;
    }
    values->resize(len);
    const int rc = nc->nc_get_att_double(gridId, var, name, values->data());
    if (rc != NC_NOERR && rc != NC_ERANGE) {
        values->clear();
        *why = ncWhy((std::string("cannot read its ") + name).c_str(), rc);
        return 1;
    }
    return 0;
}

// Reads a numeric attribute of one value into *value; a missing one
// leaves it as it was.  Returns 0, or 1 with *why set as attDoubles.
static int attNumber(int var, const char *name, double *value, std::string *why)
{
    std::vector<double> values;
    if (attDoubles(var, name, 1, &values, why) != 0)
        return 1;
    if (!values.empty())
        *value = values[0];
    return 0;
}

// The monotonic clock, seconds.
static double monotonicSeconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The depth stored at (row, col), meters, NaN for no data.  Returns 0,
// or 1 with *why set on a read error.
static int gridValue(long row, long col, double *depth, std::string *why)
{
    const long tileRow = row / GRID_TILE;
    const long tileCol = col / GRID_TILE;
    const long tileCols = static_cast<long>((lonAxis.n + GRID_TILE - 1) / GRID_TILE);
    const long long key = static_cast<long long>(tileRow) * tileCols + tileCol;
    auto it = tiles.find(key);
    if (it == tiles.end()) {
        if (tiles.size() >= TILES_KEPT)
            tiles.clear();
        std::vector<double> tile;
        if (readTile(tileRow, tileCol, &tile, why) != 0)
            return 1;
        it = tiles.emplace(key, std::move(tile)).first;
    }
    *depth = it->second[static_cast<size_t>((row % GRID_TILE) * GRID_TILE + col % GRID_TILE)];
    return 0;
}

// Reads one block of the value variable (a hyperslab) and turns its raw
// values into depths, NaN for no data, GRID_TILE x GRID_TILE by row.
// Returns 0, or 1 with *why set.
static int readTile(long tileRow, long tileCol, std::vector<double> *tile, std::string *why)
{
    const size_t row0 = static_cast<size_t>(tileRow) * GRID_TILE;
    const size_t col0 = static_cast<size_t>(tileCol) * GRID_TILE;
    const size_t rows = std::min<size_t>(GRID_TILE, latAxis.n - row0);
    const size_t cols = std::min<size_t>(GRID_TILE, lonAxis.n - col0);
    std::vector<double> raw(rows * cols);
    const size_t start[2] = {latFirst ? row0 : col0, latFirst ? col0 : row0};
    const size_t count[2] = {latFirst ? rows : cols, latFirst ? cols : rows};
    const int rc = nc->nc_get_vara_double(gridId, valueVar, start, count, raw.data());
    if (rc != NC_NOERR && rc != NC_ERANGE) {
        *why = ncWhy("cannot read its values", rc);
        return 1;
    }
    tile->assign(static_cast<size_t>(GRID_TILE) * GRID_TILE, NAN);
    for (size_t r = 0; r < rows; r++) {
        for (size_t c = 0; c < cols; c++) {
            const double v = raw[latFirst ? r * cols + c : c * rows + r];
            const int missing = std::isnan(v) || std::binary_search(noDataRaw.begin(), noDataRaw.end(), v);
            const double depth = depthSign * (v * scaleFactor + addOffset);
            if (!missing && std::fabs(depth) <= DEPTH_LIMIT)
                (*tile)[r * GRID_TILE + c] = depth;
        }
    }
    return 0;
}

// Unit vector of a position, decimal degrees.
static void toVector(double lat, double lon, double v[3])
{
    v[0] = std::cos(lat * DEG) * std::cos(lon * DEG);
    v[1] = std::cos(lat * DEG) * std::sin(lon * DEG);
    v[2] = std::sin(lat * DEG);
}

// Position of a vector (not necessarily of unit length), decimal degrees.
static void toLatLon(const double v[3], double *lat, double *lon)
{
    *lat = std::atan2(v[2], std::sqrt(v[0] * v[0] + v[1] * v[1])) / DEG;
    *lon = std::atan2(v[1], v[0]) / DEG;
}

// Largest absolute latitude, degrees, on the shorter great-circle arc
// from a to b (unit vectors): an end, or the arc's vertex.
static double legMaxAbsLat(const double a[3], const double b[3])
{
    double best = std::fmax(std::fabs(std::asin(std::fmax(-1.0, std::fmin(1.0, a[2])))),
                            std::fabs(std::asin(std::fmax(-1.0, std::fmin(1.0, b[2]))))) / DEG;
    double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len < 1e-15)
        return best;
    for (double &c : n)
        c /= len;
    // The northernmost point of the circle, and its antipode.
    double v[3] = {-n[2] * n[0], -n[2] * n[1], 1.0 - n[2] * n[2]};
    const double vlen = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (vlen < 1e-15)
        return best;
    for (int sign = -1; sign <= 1; sign += 2) {
        double p[3];
        for (int c = 0; c < 3; c++)
            p[c] = sign * v[c] / vlen;
        const double ap[3] = {a[1] * p[2] - a[2] * p[1], a[2] * p[0] - a[0] * p[2], a[0] * p[1] - a[1] * p[0]};
        const double pb[3] = {p[1] * b[2] - p[2] * b[1], p[2] * b[0] - p[0] * b[2], p[0] * b[1] - p[1] * b[0]};
        if (ap[0] * n[0] + ap[1] * n[1] + ap[2] * n[2] >= 0 && pb[0] * n[0] + pb[1] * n[1] + pb[2] * n[2] >= 0)
            best = std::fmax(best, std::fabs(std::asin(std::fmax(-1.0, std::fmin(1.0, p[2])))) / DEG);
    }
    return best;
}

// The points, in order from (lat0, lon0) to (lat1, lon1), where the
// straight line between them (in degrees: the two lie within half a cell
// of each other) crosses a row or a column line of the open grid, at
// most CROSSINGS_MAX of each.  Fills at[][0] latitudes and at[][1]
// longitudes; returns how many.
static int gridCrossings(double lat0, double lon0, double lat1, double lon1, double at[][2])
{
    double dLon = lon1 - lon0;
    if (dLon > 180.0)
        dLon -= 360.0;
    else if (dLon < -180.0)
        dLon += 360.0;
    double t[2 * CROSSINGS_MAX];
    int n = 0;
    const double v0 = (lat0 - latAxis.first) / latAxis.step;
    const double v1 = (lat1 - latAxis.first) / latAxis.step;
    int found = 0;
    for (double j = std::floor(std::fmin(v0, v1)) + 1; j < std::fmax(v0, v1) && found < CROSSINGS_MAX; j++, found++)
        t[n++] = (j - v0) / (v1 - v0);
    const double u0 = (lon0 - lonAxis.first) / lonAxis.step;
    const double u1 = u0 + dLon / lonAxis.step;
    found = 0;
    for (double c = std::floor(std::fmin(u0, u1)) + 1; c < std::fmax(u0, u1) && found < CROSSINGS_MAX; c++, found++)
        t[n++] = (c - u0) / (u1 - u0);
    std::sort(t, t + n);
    for (int k = 0; k < n; k++) {
        at[k][0] = lat0 + t[k] * (lat1 - lat0);
        at[k][1] = lon0 + t[k] * dLon;
    }
    return n;
}


// A depth rounded down to a tenth of a meter, so that the printed depth
// is never deeper than the one found.  Deliberate: a tenth of a
// millimeter is added first, so that a depth stored as 12.4 in a float
// (12.3999996) prints as 12.4, not 12.3.
static double floorTenth(double depth)
{
    return std::floor(depth * 10.0 + 0.001) / 10.0 + 0.0;
}

// "launch waypoint 0", "waypoint N" or "inserted waypoint N" for node i
// of routeNodes.
static std::string nodeName(const std::string &kinds, size_t i)
{
    const char kind = i < kinds.size() ? kinds[i] : KIND_WAYPOINT;
    const std::string prefix = kind == KIND_WAYPOINT ? "" : std::string(kindName(kind)) + " ";
    return prefix + "waypoint " + std::to_string(routeNodes[i]->wptNumber);
}

// Ends a check that could not be done: closes the grid, gives back the
// route's copy and sets the reason.  Returns 1.
static int failCheck(SeaFloorSummary *s, const char *path, const std::string &why)
{
    seaFloorClose();
    std::vector<const node *>().swap(routeNodes);
    s->reason = std::string(path) + ": " + why;
    return 1;
}

// "what: the library's message".
static std::string ncWhy(const char *what, int rc)
{
    return std::string(what) + ": " + nc->nc_strerror(rc);
}
