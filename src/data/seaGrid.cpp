// seaGrid.cpp - the bathymetry grid: opening, reading in blocks,
// sampling.  See seaGrid.hpp.
#include "data/seaGrid.hpp"

#include "geo/sphere.hpp"
#include "sys/isolated.hpp"
#include "sys/netcdfLib.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

constexpr double DEG = RAD_PER_DEG;
// Coordinates may stray this share of a cell from even spacing (float
// coordinates of a fine grid near 180 degrees).
constexpr double SPACING_TOLERANCE = 0.01;
// Longest coordinate variable read, values (a 1-second global grid has
// 1,296,000 columns).
constexpr size_t COORD_MAX = 10000000;
// Deepest and highest value taken as a depth, meters: nothing on Earth
// comes near, so a value beyond is a fault of the file (or not meters)
// and counts as no data.
constexpr double DEPTH_LIMIT = 20000.0;
// Blocks kept in memory before the cache is emptied (8 MB each 256).
constexpr size_t TILES_KEPT = 1024;

namespace {
// One grid axis: the coordinate of index i is first + i * step.
struct GridAxis {
    int dimid;      // netCDF dimension
    size_t n;       // number of values
    double first;   // coordinate of index 0, degrees
    double step;    // spacing, degrees, not 0 (negative: descending)
};

// The module's state: the open grid, the blocks read from it and the
// test seam.  seaFloorClose closes the grid and forgets what it read
// (the axes and the seam stay); seaFloorReset closes it and puts
// everything back as at process start (state = State{}).
struct State {
    const NetcdfLib *nc = nullptr; // libnetcdf, once loaded
    int gridId = -1;        // netCDF id of the open file; -1: none open
    int valueVar = -1;      // the 2-D value variable
    int latFirst = 1;       // 1: the variable is (lat, lon); 0: (lon, lat)
    GridAxis latAxis = {};  // rows
    GridAxis lonAxis = {};  // columns
    int pixel = 0;          // 1: values stand for cells centered on the coordinates
    size_t wrapColumns = 0; // global grid: columns in 360 degrees; 0: regional
    double scaleFactor = 1.0; // value = raw * scaleFactor + addOffset
    double addOffset = 0.0;
    double depthSign = -1.0;  // depth = depthSign * value: -1 for elevations
    std::vector<double> noDataRaw; // raw values that mean no data, sorted, without NaN
    // The test seam (seaFloorProbeSeam): the child's time on the clock,
    // seconds, and its pause before it opens the grid, seconds.
    double probeWallSeconds = SEA_FLOOR_OPEN_SECONDS;
    double probePauseSeconds = 0.0;
    std::unordered_map<long long, std::vector<double>> tiles; // blocks read: depths, NaN for no data
};
} // namespace

static State state;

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
static int gridValue(long row, long col, double *depth, std::string *why);
static int readTile(long tileRow, long tileCol, std::vector<double> *tile, std::string *why);
static std::string ncWhy(const char *what, int rc);

int seaFloorOpen(const char *path, std::string *why)
{
    seaFloorClose();
    const char *loadWhy = nullptr;
    state.nc = netcdfLoad(&loadWhy);
    if (state.nc == nullptr) {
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
// child runs within UNTRUSTED_FILE_LIMITS (runIsolated), its time on the
// clock probeWallSeconds (a file that blocks its reads, a library that
// waits), and sends back why it could not use the grid.  Returns 0 when
// the grid opened in the child (or no child could be started), 1 when it
// could not be used or took too long (*why says why), 2 when the child
// died.
static int openSurvives(const char *path, std::string *why)
{
    IsolatedLimits limits = UNTRUSTED_FILE_LIMITS;
    limits.wallSeconds = state.probeWallSeconds;
    const double pauseSeconds = state.probePauseSeconds;
    const auto work = [path, pauseSeconds](std::string *reason) {
        if (pauseSeconds > 0.0) {
            const double whole = std::floor(pauseSeconds);
            struct timespec pause = {static_cast<time_t>(whole), static_cast<long>((pauseSeconds - whole) * 1e9)};
            while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
            }
        }
        return openGrid(path, reason) == 0 ? 0 : 3;
    };
    int code = 0;
    std::string reason;
    const IsolatedOutcome outcome = runIsolated(work, limits, &code, &reason, nullptr);
    if (outcome == ISOLATED_NOT_STARTED)
        return 0;
    if (outcome == ISOLATED_TIMED_OUT) {
        char text[96];
        snprintf(text, sizeof text, "libnetcdf did not open it within %g s", state.probeWallSeconds);
        *why = text;
        return 1;
    }
    if (outcome == ISOLATED_DIED || (code != 0 && code != 3))
        return 2;
    if (code == 3) {
        *why = reason.empty() ? "cannot use it" : reason;
        return 1;
    }
    return 0;
}

// Opens the grid and reads its layout (seaFloorOpen, after the probe).
static int openGrid(const char *path, std::string *why)
{
    int id = -1;
    const int rc = state.nc->nc_open(path, NC_NOWRITE, &id);
    if (rc != NC_NOERR) {
        *why = std::string("cannot open it as netCDF: ") + state.nc->nc_strerror(rc);
        return 1;
    }
    state.gridId = id;
    static const char *const latNames[] = {"lat", "latitude", "y", nullptr};
    static const char *const lonNames[] = {"lon", "longitude", "x", nullptr};
    int latVar = -1, lonVar = -1;
    if (readAxis(latNames, &state.latAxis, why, &latVar) != 0 || readAxis(lonNames, &state.lonAxis, why, &lonVar) != 0 ||
        findValueVar(why) != 0 || readValueAttributes(why) != 0 || readRegistration(latVar, lonVar, why) != 0) {
        seaFloorClose();
        return 1;
    }
    const double south = std::fmin(state.latAxis.first, state.latAxis.first + (state.latAxis.n - 1) * state.latAxis.step);
    const double north = std::fmax(state.latAxis.first, state.latAxis.first + (state.latAxis.n - 1) * state.latAxis.step);
    const double halfLat = state.pixel ? std::fabs(state.latAxis.step) / 2 : 0.0;
    if (south - halfLat < -90.0 - 1e-9 || north + halfLat > 90.0 + 1e-9) {
        *why = "its latitudes reach beyond -90 to 90";
        seaFloorClose();
        return 1;
    }
    const double lastLon = state.lonAxis.first + (state.lonAxis.n - 1) * state.lonAxis.step;
    if (!(std::fmin(state.lonAxis.first, lastLon) >= -360.0 && std::fmax(state.lonAxis.first, lastLon) <= 720.0)) {
        *why = "its longitudes reach beyond -360 to 720";
        seaFloorClose();
        return 1;
    }
    const double cell = std::fabs(state.lonAxis.step);
    const double span = (state.lonAxis.n - 1) * cell;
    state.wrapColumns = 0;
    if (std::fabs(state.lonAxis.n * cell - 360.0) <= SPACING_TOLERANCE * cell)
        state.wrapColumns = state.lonAxis.n;
    else if (std::fabs(span - 360.0) <= SPACING_TOLERANCE * cell)
        state.wrapColumns = state.lonAxis.n - 1; // the last column repeats the first
    else if (span + (state.pixel ? cell : 0.0) > 360.0) {
        *why = "its longitudes span more than 360 degrees";
        seaFloorClose();
        return 1;
    }
    return 0;
}

void seaFloorClose(void)
{
    if (state.gridId >= 0 && state.nc != nullptr)
        state.nc->nc_close(state.gridId);
    state.gridId = -1;
    state.valueVar = -1;
    state.wrapColumns = 0;
    state.pixel = 0;
    state.scaleFactor = 1.0;
    state.addOffset = 0.0;
    state.depthSign = -1.0;
    std::vector<double>().swap(state.noDataRaw);
    std::unordered_map<long long, std::vector<double>>().swap(state.tiles);
}

void seaFloorReset(void)
{
    seaFloorClose();
    state = State{};
}

void seaFloorProbeSeam(double wallSeconds, double pauseSeconds)
{
    state.probeWallSeconds = wallSeconds;
    state.probePauseSeconds = pauseSeconds;
}

int seaFloorExtent(double *south, double *north, double *west, double *east, double *cellLat, double *cellLon)
{
    if (state.gridId < 0)
        return 1;
    const double halfLat = state.pixel ? std::fabs(state.latAxis.step) / 2 : 0.0;
    const double halfLon = state.pixel ? std::fabs(state.lonAxis.step) / 2 : 0.0;
    const double lastLat = state.latAxis.first + (state.latAxis.n - 1) * state.latAxis.step;
    const double lastLon = state.lonAxis.first + (state.lonAxis.n - 1) * state.lonAxis.step;
    *south = std::fmin(state.latAxis.first, lastLat) - halfLat;
    *north = std::fmax(state.latAxis.first, lastLat) + halfLat;
    *west = std::fmin(state.lonAxis.first, lastLon) - halfLon;
    *east = std::fmax(state.lonAxis.first, lastLon) + halfLon;
    *cellLat = std::fabs(state.latAxis.step);
    *cellLon = std::fabs(state.lonAxis.step);
    return 0;
}

int seaFloorDepth(double lat, double lon, double *depth, std::string *why)
{
    if (state.gridId < 0) {
        *why = "no grid open";
        return -1;
    }
    if (!std::isfinite(lat) || !std::isfinite(lon))
        return 2;
    // Fractional row and column.
    const double v = (lat - state.latAxis.first) / state.latAxis.step;
    const double margin = state.pixel ? 0.5 : 0.0;
    const double slack = 1e-9;
    if (v < -margin - slack || v > (state.latAxis.n - 1) + margin + slack)
        return 2;
    double u;
    if (state.wrapColumns > 0) {
        u = std::fmod((lon - state.lonAxis.first) / state.lonAxis.step, static_cast<double>(state.wrapColumns));
        if (u < 0.0)
            u += state.wrapColumns;
        if (u >= state.wrapColumns)
            u = 0.0;
    } else {
        const double lastLon = state.lonAxis.first + (state.lonAxis.n - 1) * state.lonAxis.step;
        const double west = std::fmin(state.lonAxis.first, lastLon) - margin * std::fabs(state.lonAxis.step);
        double l = std::fmod(lon - west + slack, 360.0);
        if (l < 0.0)
            l += 360.0;
        u = (west + l - slack - state.lonAxis.first) / state.lonAxis.step;
        if (u < -margin - slack || u > (state.lonAxis.n - 1) + margin + slack)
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
        if (state.wrapColumns > 0)
            col %= static_cast<long>(state.wrapColumns);
        have[k] = 0;
        if (row < 0 || row >= static_cast<long>(state.latAxis.n) || col < 0 || col >= static_cast<long>(state.lonAxis.n)) {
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
    const double wx = std::fabs(state.lonAxis.step) * std::cos(lat * DEG);
    const double wy = std::fabs(state.latAxis.step);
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

// Finds the first coordinate variable of names that exists and reads it
// into *axis.  Returns 0, or 1 with *why set.
static int readAxis(const char *const names[], GridAxis *axis, std::string *why, int *coordVar)
{
    int var = -1;
    const char *name = nullptr;
    for (int k = 0; names[k] != nullptr && var < 0; k++) {
        if (state.nc->nc_inq_varid(state.gridId, names[k], &var) != NC_NOERR)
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
    if (state.nc->nc_inq_varndims(state.gridId, var, &ndims) != NC_NOERR || ndims != 1 ||
        state.nc->nc_inq_vardimid(state.gridId, var, &dimid) != NC_NOERR || state.nc->nc_inq_dimlen(state.gridId, dimid, &n) != NC_NOERR ||
        state.nc->nc_inq_vartype(state.gridId, var, &type) != NC_NOERR) {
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
    const int rc = state.nc->nc_get_vara_double(state.gridId, var, start, count, c.data());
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
    if (state.latAxis.dimid == state.lonAxis.dimid) {
        *why = "its latitude and longitude share one dimension: not a grid";
        return 1;
    }
    int ndims = 0, nvars = 0, natts = 0, unlimited = -1;
    if (state.nc->nc_inq(state.gridId, &ndims, &nvars, &natts, &unlimited) != NC_NOERR) {
        *why = "cannot list its variables";
        return 1;
    }
    std::string names;
    int found = 0;
    for (int v = 0; v < nvars; v++) {
        int nd = 0;
        int dims[2] = {-1, -1};
        nc_type type = NC_NAT;
        if (state.nc->nc_inq_varndims(state.gridId, v, &nd) != NC_NOERR || nd != 2 ||
            state.nc->nc_inq_vardimid(state.gridId, v, dims) != NC_NOERR || state.nc->nc_inq_vartype(state.gridId, v, &type) != NC_NOERR)
            continue;
        if (type == NC_CHAR || type == NC_STRING || type > NC_STRING)
            continue;
        if (!((dims[0] == state.latAxis.dimid && dims[1] == state.lonAxis.dimid) ||
              (dims[0] == state.lonAxis.dimid && dims[1] == state.latAxis.dimid)))
            continue;
        char name[NC_MAX_NAME + 1] = "";
        state.nc->nc_inq_varname(state.gridId, v, name);
        names += (found ? ", " : "") + std::string(name);
        found++;
        state.valueVar = v;
        state.latFirst = dims[0] == state.latAxis.dimid;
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
    state.nc->nc_inq_vartype(state.gridId, state.valueVar, &type);
    std::vector<double> values;
    state.noDataRaw.clear();
    if (attDoubles(state.valueVar, "_FillValue", SEA_FLOOR_NO_DATA_MAX, &values, why) != 0)
        return 1;
    if (!values.empty()) {
        state.noDataRaw = values;
    } else {
        // The library's default fill, which unwritten values hold; bytes have none.
        switch (type) {
        case NC_SHORT: state.noDataRaw.push_back(NC_FILL_SHORT); break;
        case NC_USHORT: state.noDataRaw.push_back(NC_FILL_USHORT); break;
        case NC_INT: state.noDataRaw.push_back(NC_FILL_INT); break;
        case NC_UINT: state.noDataRaw.push_back(NC_FILL_UINT); break;
        case NC_INT64: state.noDataRaw.push_back(static_cast<double>(NC_FILL_INT64)); break;
        case NC_UINT64: state.noDataRaw.push_back(static_cast<double>(NC_FILL_UINT64)); break;
        case NC_FLOAT: state.noDataRaw.push_back(NC_FILL_FLOAT); break;
        case NC_DOUBLE: state.noDataRaw.push_back(NC_FILL_DOUBLE); break;
        default: break;
        }
    }
    if (attDoubles(state.valueVar, "missing_value", SEA_FLOOR_NO_DATA_MAX, &values, why) != 0)
        return 1;
    state.noDataRaw.insert(state.noDataRaw.end(), values.begin(), values.end());
    // Sorted for a binary search; NaN is no data anyway and compares
    // equal to nothing.
    state.noDataRaw.erase(std::remove_if(state.noDataRaw.begin(), state.noDataRaw.end(), [](double v) { return std::isnan(v); }),
                    state.noDataRaw.end());
    std::sort(state.noDataRaw.begin(), state.noDataRaw.end());
    state.scaleFactor = 1.0;
    state.addOffset = 0.0;
    if (attNumber(state.valueVar, "scale_factor", &state.scaleFactor, why) != 0 ||
        attNumber(state.valueVar, "add_offset", &state.addOffset, why) != 0)
        return 1;
    if (!std::isfinite(state.scaleFactor) || !std::isfinite(state.addOffset)) {
        *why = "its scale_factor or add_offset is not finite";
        return 1;
    }
    if (state.scaleFactor == 0.0) {
        *why = "its scale_factor is 0: every value would give one depth";
        return 1;
    }
    char name[NC_MAX_NAME + 1] = "";
    state.nc->nc_inq_varname(state.gridId, state.valueVar, name);
    std::string positive;
    attText(state.valueVar, "positive", &positive);
    for (char &c : positive)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    state.depthSign = positive == "down" || strcasecmp(name, "depth") == 0 ? 1.0 : -1.0;
    return 0;
}

// Pixel registration from node_offset (the variable's, else the file's),
// else from the cell bounds of either coordinate variable.  Returns 0, or
// 1 with *why set for a node_offset that is not a number.
static int readRegistration(int latVar, int lonVar, std::string *why)
{
    std::vector<double> values;
    if (attDoubles(state.valueVar, "node_offset", 1, &values, why) != 0)
        return 1;
    if (values.empty() && attDoubles(NC_GLOBAL, "node_offset", 1, &values, why) != 0)
        return 1;
    if (!values.empty())
        state.pixel = values[0] == 1.0;
    else
        state.pixel = boundsArePixel(latVar, state.latAxis) || boundsArePixel(lonVar, state.lonAxis);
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
    if (attText(coordVar, "bounds", &boundsName) != 0 || state.nc->nc_inq_varid(state.gridId, boundsName.c_str(), &var) != NC_NOERR ||
        state.nc->nc_inq_varndims(state.gridId, var, &ndims) != NC_NOERR || ndims != 2 ||
        state.nc->nc_inq_vardimid(state.gridId, var, dims) != NC_NOERR || dims[0] != axis.dimid ||
        state.nc->nc_inq_dimlen(state.gridId, dims[1], &len) != NC_NOERR || len != 2)
        return 0;
    const size_t start[2] = {0, 0};
    const size_t count[2] = {1, 2};
    double b[2];
    if (state.nc->nc_get_vara_double(state.gridId, var, start, count, b) != NC_NOERR)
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
    if (state.nc->nc_inq_att(state.gridId, var, name, &type, &len) != NC_NOERR || type != NC_CHAR || len > 256)
        return 1;
    char buf[257] = "";
    if (state.nc->nc_get_att_text(state.gridId, var, name, buf) != NC_NOERR)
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
    if (state.nc->nc_inq_att(state.gridId, var, name, &type, &len) != NC_NOERR || len == 0)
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
    const int rc = state.nc->nc_get_att_double(state.gridId, var, name, values->data());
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

// The depth stored at (row, col), meters, NaN for no data.  Returns 0,
// or 1 with *why set on a read error.
static int gridValue(long row, long col, double *depth, std::string *why)
{
    const long tileRow = row / GRID_TILE;
    const long tileCol = col / GRID_TILE;
    const long tileCols = static_cast<long>((state.lonAxis.n + GRID_TILE - 1) / GRID_TILE);
    const long long key = static_cast<long long>(tileRow) * tileCols + tileCol;
    auto it = state.tiles.find(key);
    if (it == state.tiles.end()) {
        if (state.tiles.size() >= TILES_KEPT)
            state.tiles.clear();
        std::vector<double> tile;
        if (readTile(tileRow, tileCol, &tile, why) != 0)
            return 1;
        it = state.tiles.emplace(key, std::move(tile)).first;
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
    const size_t rows = std::min<size_t>(GRID_TILE, state.latAxis.n - row0);
    const size_t cols = std::min<size_t>(GRID_TILE, state.lonAxis.n - col0);
    std::vector<double> raw(rows * cols);
    const size_t start[2] = {state.latFirst ? row0 : col0, state.latFirst ? col0 : row0};
    const size_t count[2] = {state.latFirst ? rows : cols, state.latFirst ? cols : rows};
    const int rc = state.nc->nc_get_vara_double(state.gridId, state.valueVar, start, count, raw.data());
    if (rc != NC_NOERR && rc != NC_ERANGE) {
        *why = ncWhy("cannot read its values", rc);
        return 1;
    }
    tile->assign(static_cast<size_t>(GRID_TILE) * GRID_TILE, NAN);
    for (size_t r = 0; r < rows; r++) {
        for (size_t c = 0; c < cols; c++) {
            const double v = raw[state.latFirst ? r * cols + c : c * rows + r];
            const int missing = std::isnan(v) || std::binary_search(state.noDataRaw.begin(), state.noDataRaw.end(), v);
            const double depth = state.depthSign * (v * state.scaleFactor + state.addOffset);
            if (!missing && std::fabs(depth) <= DEPTH_LIMIT)
                (*tile)[r * GRID_TILE + c] = depth;
        }
    }
    return 0;
}

int seaFloorGridCrossings(double lat0, double lon0, double lat1, double lon1, double at[][2])
{
    double dLon = lon1 - lon0;
    if (dLon > 180.0)
        dLon -= 360.0;
    else if (dLon < -180.0)
        dLon += 360.0;
    double t[2 * SEA_FLOOR_CROSSINGS_MAX];
    int n = 0;
    const double v0 = (lat0 - state.latAxis.first) / state.latAxis.step;
    const double v1 = (lat1 - state.latAxis.first) / state.latAxis.step;
    int found = 0;
    for (double j = std::floor(std::fmin(v0, v1)) + 1; j < std::fmax(v0, v1) && found < SEA_FLOOR_CROSSINGS_MAX; j++, found++)
        t[n++] = (j - v0) / (v1 - v0);
    const double u0 = (lon0 - state.lonAxis.first) / state.lonAxis.step;
    const double u1 = u0 + dLon / state.lonAxis.step;
    found = 0;
    for (double c = std::floor(std::fmin(u0, u1)) + 1; c < std::fmax(u0, u1) && found < SEA_FLOOR_CROSSINGS_MAX; c++, found++)
        t[n++] = (c - u0) / (u1 - u0);
    std::sort(t, t + n);
    for (int k = 0; k < n; k++) {
        at[k][0] = lat0 + t[k] * (lat1 - lat0);
        at[k][1] = lon0 + t[k] * dLon;
    }
    return n;
}

// "what: the library's message".
static std::string ncWhy(const char *what, int rc)
{
    return std::string(what) + ": " + state.nc->nc_strerror(rc);
}
