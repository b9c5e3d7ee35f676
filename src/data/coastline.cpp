// coastline.cpp - the shoreline data: reading it and asking where land is.
//
// Inside a bin, positions are bin units: 0 to 65535 across the bin from
// its south-west corner, eastwards (x) and northwards (y), the units the
// file stores its points in.  Shoreline points are whole numbers there,
// so the orientation tests on them are exact.
//
// The level of a point is found by starting at a known level and walking
// a straight line (in bin units) to the point: at each shoreline edge
// crossed, in order along the line, a level L edge turns level L into
// L - 1 and anything else into L.  The known levels are those at the
// corners of a grid of cells laid over the bin, computed once per bin by
// walking along the grid lines from the bin's south-west corner, whose
// level the file gives.  A point then needs only the edges of its cell.
//
// A line through a shoreline vertex, or along a shoreline edge, or a
// shoreline running along the bin's edge, would make the crossings
// ambiguous.  Every test is therefore decided as if the shoreline were
// moved by an infinitesimal (-e, -e * e) bin units, e > 0: south-west, by
// less than any distance in the data.  That makes each decision strict
// and all of them consistent with one and the same shoreline, so a line
// through a vertex counts one crossing or none, never two, and the
// shoreline pieces that end on the bin's west and south edges are crossed
// by walks along those edges.
#include "data/coastline.hpp"

#include "geo/calcs.hpp"
#include "geo/sphere.hpp"

#include "data/coastIndex.hpp"
#include "sys/isolated.hpp"
#include "sys/netcdfLib.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Units across a bin in each direction: a stored coordinate of 65535 is
// the bin's east (or north) edge.
constexpr double BIN_UNITS = 65535.0;

// Meters per degree of arc on the 6371 km sphere: 6371000 * pi / 180.
constexpr double METERS_PER_DEGREE = EARTH_RADIUS_M * M_PI / 180.0;

// Longest straight piece of a leg, meters.  A chord of length L in
// longitude and latitude strays from the great circle by about
// L * L * tan(latitude) / (8 * 6371 km): 0.07 m for 1 km at 75 degrees.
// Above 75 degrees the pieces shrink as 1 / sqrt(tan(latitude)) to keep
// that, down to PIECE_MIN_METERS beside the poles.
constexpr double PIECE_METERS = 1000.0;
constexpr double PIECE_FULL_LATITUDE = 75.0;
constexpr double PIECE_MIN_METERS = 10.0;

// Grid of a bin: about EDGES_PER_CELL edges per cell, at most MAX_GRID
// cells a side.  The densest bin of the full-resolution file (46,043
// points, off south-west Finland) gets 107 x 107 cells.
constexpr double EDGES_PER_CELL = 4.0;
constexpr int MAX_GRID = COAST_INDEX_MAX_GRID;

// Most listings of edges in cells per edge of a bin, on average: a grid
// that would list more (long edges crossing many cells) is made coarser.
// The shoreline files stay far below it.
constexpr long long MAX_LISTINGS_PER_EDGE = COAST_INDEX_MAX_LISTINGS_PER_EDGE;

// Most points a file may hold for an index to be built of it: three times
// the full-resolution file.  Larger files are read a bin at a time.
constexpr long long MAX_INDEX_POINTS = 33000000;

// An edge is listed in every cell its bounding box meets after growing
// the box by CELL_MARGIN bin units, so that rounding in the cell bounds
// never loses an edge that touches a cell's side.
constexpr double CELL_MARGIN = 0.5;

// Smallest bin the file may declare, minutes: keeps the per-bin tables
// (one entry per bin of the globe) to a few megabytes.
constexpr int MIN_BIN_MINUTES = 30;

// Slack, meters, taken off the gap between the box of an edge and the box
// of a piece before segmentsDistance2 compares it with the distance that
// matters: far more than the rounding of coordinates within some hundred
// kilometers, so a skipped measurement could never have been smaller.
constexpr double BOX_GAP_SLACK = 1e-6;

// Farthest a distance search looks, meters: half the circumference.
constexpr double MAX_SEARCH_METERS = 20015000.0;

// The quick test of a leg (quietLeg) takes legs within
// QUIET_MAX_LATITUDE degrees of the equator and at most QUIET_MAX_ARC
// radians long, and grows their boxes by QUIET_MARGIN_DEG degrees more
// than rounding could move a piece's end.
constexpr double QUIET_MAX_LATITUDE = 80.0;
constexpr double QUIET_MAX_ARC = 0.01;
constexpr double QUIET_MARGIN_DEG = 1e-7;

// Farthest distance, meters, for which quietLeg tests a leg's
// surroundings; farther searches take the long way.
constexpr double QUIET_MAX_METERS = 100000.0;

// Exit statuses of the child that reads a netCDF file whole (buildInChild).
constexpr int CHILD_INDEX_WRITTEN = 0; // read, and the index written
constexpr int CHILD_NO_INDEX = 2;      // no index written
constexpr int CHILD_UNUSABLE = 3;      // cannot be opened: the reason on the pipe

// The reader (startReader) answers each request with one of these first.
constexpr unsigned char READER_OK = 0;
constexpr unsigned char READER_FAILED = 1; // the reason follows

// Longest reason the children send, bytes.
constexpr uint32_t MAX_REASON_BYTES = 4096;

// A bin's flags as the reader sends them: the level at its south-west
// corner in the low bits, and whether the file lists segments in it.
constexpr uint8_t FLAG_LEVEL_MASK = 7;
constexpr uint8_t FLAG_SEGMENTS = 8;

// Level fields of the file.
constexpr int LEVEL_GROUNDING_LINE = 6; // Antarctic grounding line: not used
constexpr int ENTRY_CLOSED = 4;         // a segment that is a whole polygon

// The two ends of an edge, bin units (the index stores them so).
using EdgeEnds = CoastEdge;

// A bin ready for questions.  Its edges join two points of the same
// segment; cell (i, j), i eastwards and j northwards from 0, lists its
// edges in cellEdge[cellStart[j * g + i] .. cellStart[j * g + i + 1]).
// The arrays lie in the block read from the index (ownBlock), or in the
// bin's own arrays when it was read from the data file.
struct CoastBin {
    int swLevel;                        // level at the south-west corner, 0 to 4
    uint32_t nEdges;                    // edges, 0 to COAST_INDEX_MAX_EDGES
    const EdgeEnds *edge;               // edges, in the file's order
    const uint8_t *elev;                // edge level, 1 to 4
    const uint8_t *polyStart;           // 1 where an edge does not continue the previous one
    int g;                              // grid cells a side; 0 with no edges
    const uint32_t *cellStart;          // g * g + 1 offsets into cellEdge
    const uint16_t *cellEdge;           // edge numbers by cell
    const uint8_t *cornerLevel;         // (g + 1) * (g + 1) levels, row by row from the south
    std::vector<uint32_t> stamp;        // per edge: last query that tested it
    uint32_t stampNow;                  // current query
    // A bin taken from the index keeps its block here.
    std::vector<uint64_t> ownBlock;
    // A bin read from the data file keeps its arrays here.
    std::vector<EdgeEnds> ownEdge;
    std::vector<uint8_t> ownElev;
    std::vector<uint8_t> ownPolyStart;
    std::vector<uint32_t> ownCellStart;
    std::vector<uint16_t> ownCellEdge;
    std::vector<uint8_t> ownCornerLevel;
};

// A crossing met by a walk: where along the walk (0 to 1) and the level
// of the edge crossed.
struct Crossing {
    double t;
    int level;
};

// Nearest approach of a piece to the shoreline, in the piece's local
// frame: squared meters and where along the piece (0 to 1).
struct Nearest {
    double d2;
    double s;
};

// A leg cut into pieces: start vector a, unit vector u at right angles
// to it towards the end, arc length theta, radians.
struct Leg {
    double a[3];
    double u[3];
    double theta;
};

// A bin met by a box: the bin, and its west and south edges, degrees,
// in the box's longitude frame.
struct BoxBin {
    CoastBin *bin;
    double west;
    double south;
};

static int isOpen = 0;                         // 1 while a file is open
static std::string openPath;                   // its path, "" when none is open
static std::string lastError;                  // reason of the last failure, or ""
static int fromIndex = 0;                      // 1: bins come from the index
static pid_t readerPid = -1;                   // the reader (startReader), or -1
static int readerFd = -1;                      // its socket, or -1
static std::vector<uint8_t> binFlags;          // from the reader: flags of each bin
static long long binsDecoded = 0;              // see coastBinsDecoded
static std::string lostReason;                 // why a damaged index could not be left, or ""
static struct stat dataStat;                   // the open file's stat()
static std::string dataAbsPath;                // its absolute path, "" when unknown
static const NetcdfLib *nc = nullptr;          // libnetcdf, once loaded
static int ncid = -1;                          // the data file open in netCDF, or -1
static double binDeg = 0.0;                    // bin size, degrees
static int binMinutes = 0;                     // bin size, minutes
static int nx = 0;                             // bins around a parallel
static int ny = 0;                             // bins from pole to pole
static long long nSegFile = 0;                 // segments in the file
static long long nPtsFile = 0;                 // points in the file
static int varSegInfo = -1;                    // segment points, level, exit and entry
static int varSegFirstPt = -1;                 // first point of each segment
static int varSegAnt = -1;                     // Antarctic flag of each segment
static int varPtX = -1;                        // point x, bin units (as signed 16 bits)
static int varPtY = -1;                        // point y, bin units (as signed 16 bits)
static std::vector<int> binFirstSeg;           // first segment of each bin
static std::vector<short> binSegCount;         // segments in each bin
static std::vector<short> binNodeLevels;       // corner levels of each bin, 3 bits each
static std::vector<std::unique_ptr<CoastBin>> bins; // bins read so far, by bin number
static long long pointsRead = 0;               // points of the bins read so far
static long long segmentsRead = 0;             // segments of the bins read so far
static std::vector<Crossing> crossings;        // scratch of walkLevel
static std::vector<BoxBin> boxBins;            // scratch of binsInBox

static int failFile(const char *what);
static int failNotOpen(void);
static int failFile2(const char *what, const char *detail);
static int failBin(int b, const char *what);
static int openData(void);
static int checkArray(const char *name, nc_type type, long long minLen, int *varid);
static int readScalar(const char *name, int *value);
static int readHeader(void);
static void closeData(void);
static int useIndex(void);
static int buildInChild(void);
static int childWork(std::string *message);
static void appendReason(std::string *message);
static int takeReason(const std::string &message, size_t at);
static int failChild(void);
static int sendAll(int fd, const void *bytes, size_t n);
static int recvAll(int fd, void *bytes, size_t n);
static int sendReason(int fd);
static int recvReason(int fd);
static void quietChild(int *errFd);
static int startReader(void);
static void stopReader(void);
static int readerMain(int fd);
static int askReader(int b, CoastBin *bin);
static int readerLost(void);
static int leaveIndex(void);
static int hasSegments(int b);
static int emptyBinLevel(int b, int *level);
static CoastBin *getBin(int b);
static int readBin(int b, CoastBin *bin);
static void buildGrid(CoastBin *bin);
static void viewOwn(CoastBin *bin);
static void viewOf(const CoastBin *bin, CoastBinView *v, int hasSeg);
static int cellOf(double u, int g);
static double gridLine(int i, int g);
static void edgeCells(const EdgeEnds &w, int g, int *i0, int *i1, int *j0, int *j1);
static long long gridListings(const CoastBin *bin, int g);
static void nextStamp(CoastBin *bin);
static int walkLevel(CoastBin *bin, int cell, double ox, double oy, double qx, double qy,
                     int level);
static int cleanPosition(double *lat, double *lon);
static int locate(double lat, double lon, int *b, double *x, double *y);
static double wrapLon(double lon);
static double pieceMeters(double absLat);
static void legOf(double lat1, double lon1, double lat2, double lon2, Leg *leg);
static void legPoint(const Leg *leg, double t, double *lat, double *lon);
static double nextPieceEnd(const Leg *leg, double t, double lat);
static double pointSegment2(double px, double py, double ax, double ay, double bx, double by,
                            double *u);
static void toVector(double lat, double lon, double v[3]);
static void fromVector(const double v[3], double *lat, double *lon);
static int columnOf(long long c);
static int binsInBox(double south, double west, double north, double east);
static int quietBox(double south, double west, double north, double east);
static int quietLeg(double lat1, double lon1, double lat2, double lon2, double padMeters);
static int pieceCross(double la0, double lo0, double la1, double lo1, double *s);
static double segmentsMeet(double x0, double y0, double dx, double dy, double ax, double ay,
                           double bx, double by);
static double segmentsDistance2(double p0x, double p0y, double p1x, double p1y, double ax,
                                double ay, double bx, double by, double care2, double *s);
static int pieceNear(double la0, double lo0, double la1, double lo1, double maxMeters,
                     Nearest *best);
static int clipEdge(double *x0, double *y0, double *x1, double *y1, double west, double south,
                    double east, double north);

// ---------------------------------------------------------------------
// Opening and closing

int coastOpen(const char *path)
{
    coastReset();
    // stat never blocks, whatever the file is: a FIFO or a device is
    // refused before anything opens it.  fstatat rather than stat: the
    // libraries that fake the clock for a process (in tests) fake the
    // times stat gives too, and the index must see the file's own.
    struct stat st;
    if (fstatat(AT_FDCWD, path, &st, 0) != 0)
        return failFile2(path, strerror(errno));
    if (S_ISDIR(st.st_mode))
        return failFile2(path, "is a directory");
    if (!S_ISREG(st.st_mode))
        return failFile2(path, "is not a regular file");
    openPath = path;
    dataStat = st;
    char *const abs = realpath(path, nullptr);
    if (abs != nullptr) {
        dataAbsPath = abs;
        free(abs);
    }
    if (useIndex() == 0) {
        isOpen = 1;
        return 0;
    }
    // The netCDF file is read by child processes only: a file that makes
    // libnetcdf or HDF5 fail badly (they are not written for hostile
    // files) ends a child, not the run, and this process never loads
    // the libraries.  When an index can be written, one child reads the
    // whole file and writes it; otherwise (or when that failed) the
    // reader answers for the bins the questions touch.
    if (!dataAbsPath.empty() && coastIndexWritable()) {
        const int built = buildInChild();
        if (built == CHILD_INDEX_WRITTEN && useIndex() == 0) {
            isOpen = 1;
            return 0;
        }
        if (built == CHILD_UNUSABLE) {
            const std::string reason = lastError;
            coastReset();
            lastError = reason;
            return 1;
        }
    }
    if (startReader() != 0) {
        const std::string reason = lastError;
        coastReset();
        lastError = reason;
        return 1;
    }
    isOpen = 1;
    return 0;
}

const char *coastPath(void)
{
    return openPath.c_str();
}

const char *coastError(void)
{
    return lastError.c_str();
}

int coastFromIndex(void)
{
    return isOpen && fromIndex;
}

long long coastBinsDecoded(void)
{
    return binsDecoded;
}

void coastReset(void)
{
    stopReader();
    closeData();
    bins.clear();
    bins.shrink_to_fit();
    std::vector<uint8_t>().swap(binFlags);
    coastIndexClose();
    isOpen = 0;
    fromIndex = 0;
    lostReason.clear();
    openPath.clear();
    dataAbsPath.clear();
    lastError.clear();
    binDeg = 0.0;
    binMinutes = 0;
    nx = 0;
    ny = 0;
    pointsRead = 0;
    segmentsRead = 0;
    binsDecoded = 0;
    crossings.clear();
}

// Sets lastError to "cannot read shoreline file PATH: DETAIL" and
// returns 1.
static int failFile2(const char *path, const char *detail)
{
    lastError = std::string("cannot read shoreline file ") + path + ": " + detail;
    return 1;
}

// Sets lastError for a question asked with no file open; returns 1.
static int failNotOpen(void)
{
    lastError = "no shoreline file open";
    return 1;
}

// Sets lastError to "shoreline file PATH is not usable: WHAT" for the
// open file and returns 1.
static int failFile(const char *what)
{
    lastError = "shoreline file " + openPath + " is not usable: " + what;
    return 1;
}

// As failFile, with "WHAT DETAIL".
static int failBin(int b, const char *what)
{
    const std::string text = "bin " + std::to_string(b) + ": " + what;
    return failFile(text.c_str());
}

// Sets lastError to the reason given when a child that reads the file
// ended badly; returns 1.
static int failChild(void)
{
    return failFile2(openPath.c_str(), "the netCDF library failed on it");
}

// Opens openPath in netCDF (loading libnetcdf first) and reads its
// per-bin tables: in a child process only.  Returns 0, or 1 with the
// reason and nothing left open.
static int openData(void)
{
    const char *why = nullptr;
    nc = netcdfLoad(&why);
    if (nc == nullptr)
        return failFile2(openPath.c_str(), why);
    int id = -1;
    const int rc = nc->nc_open(openPath.c_str(), NC_NOWRITE, &id);
    if (rc != NC_NOERR) {
        // A failed open may leave a handle behind in some libnetcdf
        // versions: close whatever the id names.
        if (id >= 0)
            nc->nc_close(id);
        return failFile2(openPath.c_str(), nc->nc_strerror(rc));
    }
    ncid = id;
    if (readHeader() != 0) {
        closeData();
        return 1;
    }
    return 0;
}

// Closes the netCDF file and forgets its tables (the bins stay).
static void closeData(void)
{
    if (ncid >= 0)
        nc->nc_close(ncid);
    ncid = -1;
    nSegFile = 0;
    nPtsFile = 0;
    varSegInfo = varSegFirstPt = varSegAnt = varPtX = varPtY = -1;
    std::vector<int>().swap(binFirstSeg);
    std::vector<short>().swap(binSegCount);
    std::vector<short>().swap(binNodeLevels);
}

// Opens the index of the open file when a matching, trusted one is in
// place and answers from it from now on.  Returns 0, or 1 when there is
// none.
static int useIndex(void)
{
    CoastIndexGeometry geo;
    if (dataAbsPath.empty() || coastIndexOpen(dataAbsPath.c_str(), &dataStat, &geo) != 0)
        return 1;
    binMinutes = geo.minutes;
    binDeg = geo.minutes / 60.0;
    nx = geo.nx;
    ny = geo.ny;
    bins.clear();
    bins.resize(static_cast<size_t>(nx) * ny);
    fromIndex = 1;
    return 0;
}

// Writes all of n bytes to the socket or pipe fd.  Returns 0, or 1 when
// the other end is gone.
static int sendAll(int fd, const void *bytes, size_t n)
{
    const char *p = static_cast<const char *>(bytes);
    size_t done = 0;
    while (done < n) {
        const ssize_t k = send(fd, p + done, n - done, MSG_NOSIGNAL);
        if (k < 0 && errno == ENOTSOCK) {
            const ssize_t w = write(fd, p + done, n - done);
            if (w > 0) {
                done += static_cast<size_t>(w);
                continue;
            }
            if (w < 0 && errno == EINTR)
                continue;
            return 1;
        }
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return 1;
        done += static_cast<size_t>(k);
    }
    return 0;
}

// Reads exactly n bytes from fd.  Returns 0, or 1 at the end of the data
// or on an error.
static int recvAll(int fd, void *bytes, size_t n)
{
    char *p = static_cast<char *>(bytes);
    size_t done = 0;
    while (done < n) {
        const ssize_t k = read(fd, p + done, n - done);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return 1;
        done += static_cast<size_t>(k);
    }
    return 0;
}

// Sends lastError, its length first, to fd.  Returns 0 or 1 as sendAll.
static int sendReason(int fd)
{
    const uint32_t len = static_cast<uint32_t>(std::min<size_t>(lastError.size(), MAX_REASON_BYTES));
    return sendAll(fd, &len, sizeof len) != 0 || sendAll(fd, lastError.data(), len) != 0;
}

// Receives a reason sent by sendReason into lastError.  Returns 0, or 1
// when none came whole.
static int recvReason(int fd)
{
    uint32_t len = 0;
    if (recvAll(fd, &len, sizeof len) != 0 || len > MAX_REASON_BYTES)
        return 1;
    std::string reason(len, '\0');
    if (len > 0 && recvAll(fd, &reason[0], len) != 0)
        return 1;
    lastError = reason;
    return 0;
}

// Keeps the child's output streams off the run's: standard output and
// error go to /dev/null (standard error after dup'ing it to *errFd when
// errFd is not null, for the notice).  The libraries' own messages go
// nowhere.
static void quietChild(int *errFd)
{
    if (errFd != nullptr)
        *errFd = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
}

// Reads the whole netCDF file at openPath in a child process, every bin
// read and indexed as a question would, and writes the index.  The child
// runs within UNTRUSTED_FILE_LIMITS (runIsolated).  It prints the one
// notice while it writes, when standard error is a terminal; anything
// else it would print goes nowhere.  Returns CHILD_INDEX_WRITTEN;
// CHILD_NO_INDEX when no index could be written (the cache folder
// refused or read-only, a full disk, a bad bin, a file too large to
// index, no child started); or CHILD_UNUSABLE with the reason when the
// file cannot be opened or the child failed.
static int buildInChild(void)
{
    int code = -1;
    std::string message;
    const IsolatedOutcome outcome = runIsolated(childWork, UNTRUSTED_FILE_LIMITS, &code, &message, nullptr);
    if (outcome == ISOLATED_NOT_STARTED)
        return CHILD_NO_INDEX;
    // The bins the child read, then the reason when it gives one.
    long long decoded = 0;
    const int gotCount = message.size() >= sizeof decoded;
    if (gotCount)
        memcpy(&decoded, message.data(), sizeof decoded);
    const int gotReason = gotCount && takeReason(message, sizeof decoded) == 0;
    if (gotCount && decoded >= 0)
        binsDecoded += decoded;
    if (outcome != ISOLATED_EXITED)
        code = -1;
    if (code == CHILD_INDEX_WRITTEN || code == CHILD_NO_INDEX)
        return code;
    if (code != CHILD_UNUSABLE || !gotReason)
        failChild();
    return CHILD_UNUSABLE;
}

// Appends lastError, its length first, to *message (as sendReason).
static void appendReason(std::string *message)
{
    const uint32_t len = static_cast<uint32_t>(std::min<size_t>(lastError.size(), MAX_REASON_BYTES));
    message->append(reinterpret_cast<const char *>(&len), sizeof len);
    message->append(lastError.data(), len);
}

// Takes a reason appended by appendReason at offset `at` of message into
// lastError.  Returns 0, or 1 when none is there whole.
static int takeReason(const std::string &message, size_t at)
{
    uint32_t len = 0;
    if (message.size() < at + sizeof len)
        return 1;
    memcpy(&len, message.data() + at, sizeof len);
    if (len > MAX_REASON_BYTES || message.size() - at - sizeof len < len)
        return 1;
    lastError = message.substr(at + sizeof len, len);
    return 0;
}

// The child's work (see buildInChild): returns its exit status, and
// puts into *message the bins it read (long long) and then the reason
// (appendReason) of CHILD_UNUSABLE.
static int childWork(std::string *message)
{
    const long long none = 0;
    const std::string noneBytes(reinterpret_cast<const char *>(&none), sizeof none);
    const char *why = nullptr;
    nc = netcdfLoad(&why);
    if (nc == nullptr) {
        failFile2(openPath.c_str(), why);
        *message = noneBytes;
        appendReason(message);
        return CHILD_UNUSABLE;
    }
    int errFd = -1;
    quietChild(&errFd);
    if (openData() != 0) {
        *message = noneBytes;
        appendReason(message);
        return CHILD_UNUSABLE;
    }
    // A file too large to index is read a bin at a time, as questions
    // touch them.
    const CoastIndexGeometry geo = {binMinutes, nx, ny};
    if (nPtsFile > MAX_INDEX_POINTS ||
        coastIndexBeginWrite(dataAbsPath.c_str(), &dataStat, &geo) != 0) {
        *message = noneBytes;
        return CHILD_NO_INDEX;
    }
    if (errFd >= 0 && isatty(errFd))
        dprintf(errFd, "lurov: indexing shoreline file %s into %s (once)\n", openPath.c_str(),
                coastIndexWriteDir());
    // A bad bin ends the writing; the reader then reports it when a
    // question touches the bin.
    long long decoded = 0;
    int writing = 1;
    for (int b = 0; b < nx * ny && writing; b++) {
        CoastBin bin;
        if (readBin(b, &bin) != 0) {
            writing = 0;
            break;
        }
        if (binSegCount[b] != 0)
            decoded++;
        buildGrid(&bin);
        viewOwn(&bin);
        CoastBinView v;
        viewOf(&bin, &v, binSegCount[b] != 0);
        if (coastIndexWriteBin(b, &v) != 0)
            writing = 0;
    }
    message->assign(reinterpret_cast<const char *>(&decoded), sizeof decoded);
    if (writing && coastIndexFinishWrite() == 0)
        return CHILD_INDEX_WRITTEN;
    coastIndexAbandonWrite();
    return CHILD_NO_INDEX;
}

// Starts the reader: a child process that opens the netCDF file at
// openPath, sends its geometry and the flags of every bin, then reads
// and sends each bin this process asks for (readerMain), until its
// socket closes.  Sets the geometry here.  Returns 0, or 1 with the
// reason (the file cannot be opened, or the child failed).
static int startReader(void)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return failFile2(openPath.c_str(), strerror(errno));
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return failFile2(openPath.c_str(), strerror(errno));
    }
    if (pid == 0) {
        close(fds[0]);
        _exit(readerMain(fds[1]));
    }
    close(fds[1]);
    readerPid = pid;
    readerFd = fds[0];
    // A run that ends without coastReset still waits for its reader, so
    // that the reader's time counts as the run's.
    static int atExitSet = 0;
    if (!atExitSet && atexit(stopReader) == 0)
        atExitSet = 1;
    unsigned char status = READER_FAILED;
    int32_t g[3] = {0, 0, 0};
    if (recvAll(readerFd, &status, 1) != 0) {
        stopReader();
        return failChild();
    }
    if (status != READER_OK) {
        if (recvReason(readerFd) != 0)
            failChild();
        stopReader();
        return 1;
    }
    if (recvAll(readerFd, g, sizeof g) != 0 || g[0] < MIN_BIN_MINUTES || g[0] > 10800 ||
        21600 % g[0] != 0 || 10800 % g[0] != 0 || g[1] != 21600 / g[0] || g[2] != 10800 / g[0]) {
        stopReader();
        return failChild();
    }
    const size_t nBins = static_cast<size_t>(g[1]) * g[2];
    std::vector<uint8_t> flags(nBins);
    if (recvAll(readerFd, flags.data(), nBins) != 0) {
        stopReader();
        return failChild();
    }
    for (uint8_t f : flags)
        if ((f & FLAG_LEVEL_MASK) > COAST_POND || (f & ~(FLAG_LEVEL_MASK | FLAG_SEGMENTS)) != 0) {
            stopReader();
            return failChild();
        }
    binMinutes = g[0];
    binDeg = g[0] / 60.0;
    nx = g[1];
    ny = g[2];
    binFlags.swap(flags);
    bins.clear();
    bins.resize(nBins);
    return 0;
}

// Ends the reader, if any (coastReset).
static void stopReader(void)
{
    if (readerFd >= 0)
        close(readerFd);
    readerFd = -1;
    if (readerPid > 0) {
        // It holds nothing that must be finished.
        kill(readerPid, SIGKILL);
        while (waitpid(readerPid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    readerPid = -1;
}

// The reader's work (see startReader) on socket fd: returns its exit
// status.  A request is a bin number (int32); the answer READER_OK, the
// bin's edges n (uint32), its n edges, n levels and n polyline-start
// flags; or READER_FAILED and the reason (the bin cannot be read).
static int readerMain(int fd)
{
    // Close everything of the run but the standard streams and the
    // socket: the reader may outlive a question by far.
    if (fd > 3)
        close_range(3, static_cast<unsigned>(fd) - 1, 0);
    close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
    const char *why = nullptr;
    nc = netcdfLoad(&why);
    if (nc == nullptr)
        failFile2(openPath.c_str(), why);
    else
        quietChild(nullptr);
    if (nc == nullptr || openData() != 0) {
        const unsigned char failed = READER_FAILED;
        sendAll(fd, &failed, 1);
        sendReason(fd);
        return 0;
    }
    const unsigned char ok = READER_OK;
    const int32_t g[3] = {binMinutes, nx, ny};
    std::vector<uint8_t> flags(static_cast<size_t>(nx) * ny);
    for (size_t b = 0; b < flags.size(); b++)
        flags[b] = static_cast<uint8_t>(((binNodeLevels[b] >> 9) & FLAG_LEVEL_MASK) |
                                        (binSegCount[b] != 0 ? FLAG_SEGMENTS : 0));
    if (sendAll(fd, &ok, 1) != 0 || sendAll(fd, g, sizeof g) != 0 ||
        sendAll(fd, flags.data(), flags.size()) != 0)
        return 0;
    int32_t b = 0;
    while (recvAll(fd, &b, sizeof b) == 0) {
        if (b < 0 || static_cast<size_t>(b) >= flags.size())
            return 0;
        CoastBin bin;
        if (readBin(b, &bin) != 0) {
            const unsigned char failed = READER_FAILED;
            if (sendAll(fd, &failed, 1) != 0 || sendReason(fd) != 0)
                return 0;
            continue;
        }
        const uint32_t n = static_cast<uint32_t>(bin.ownEdge.size());
        if (sendAll(fd, &ok, 1) != 0 || sendAll(fd, &n, sizeof n) != 0 ||
            sendAll(fd, bin.ownEdge.data(), n * sizeof(EdgeEnds)) != 0 ||
            sendAll(fd, bin.ownElev.data(), n) != 0 || sendAll(fd, bin.ownPolyStart.data(), n) != 0)
            return 0;
    }
    return 0;
}

// Asks the reader for bin b and fills bin with its edges and grid.
// Returns 0, or 1 with the reason: the bin cannot be read, or the reader
// is gone (then every later question fails with the same reason).
static int askReader(int b, CoastBin *bin)
{
    if (readerFd < 0) {
        if (lostReason.empty())
            return failChild();
        lastError = lostReason;
        return 1;
    }
    const int32_t request = b;
    unsigned char status = READER_FAILED;
    uint32_t n = 0;
    if (sendAll(readerFd, &request, sizeof request) != 0 || recvAll(readerFd, &status, 1) != 0)
        return readerLost();
    if (status != READER_OK)
        return recvReason(readerFd) == 0 ? 1 : readerLost();
    if (recvAll(readerFd, &n, sizeof n) != 0 || n > COAST_INDEX_MAX_EDGES)
        return readerLost();
    bin->ownEdge.resize(n);
    bin->ownElev.resize(n);
    bin->ownPolyStart.resize(n);
    if (recvAll(readerFd, bin->ownEdge.data(), n * sizeof(EdgeEnds)) != 0 ||
        recvAll(readerFd, bin->ownElev.data(), n) != 0 ||
        recvAll(readerFd, bin->ownPolyStart.data(), n) != 0)
        return readerLost();
    for (uint32_t k = 0; k < n; k++)
        if (bin->ownElev[k] < COAST_LAND || bin->ownElev[k] > COAST_POND || bin->ownPolyStart[k] > 1)
            return readerLost();
    bin->swLevel = binFlags[b] & FLAG_LEVEL_MASK;
    bin->g = 0;
    binsDecoded++;
    buildGrid(bin);
    viewOwn(bin);
    return 0;
}

// The reader is gone or sent what it could not have: ends it, and makes
// every later question fail with the reason.  Returns 1.
static int readerLost(void)
{
    stopReader();
    failChild();
    lostReason = lastError;
    return 1;
}

// Leaves an index whose bin turned out damaged or cut short: removes the
// index (the next run builds it anew) and asks the reader from now on.
// The bins already taken from the index stay.  Returns 0, or 1 with the
// reason when the netCDF file cannot be read.
static int leaveIndex(void)
{
    coastIndexDiscard();
    coastIndexClose();
    fromIndex = 0;
    const int minutes = binMinutes, wasNx = nx, wasNy = ny;
    std::vector<std::unique_ptr<CoastBin>> kept;
    kept.swap(bins);
    if (startReader() == 0 && (binMinutes != minutes || nx != wasNx || ny != wasNy)) {
        stopReader();
        failFile("its index does not match it");
    }
    bins.swap(kept);
    if (readerFd >= 0)
        return 0;
    // Neither the index nor the file can answer: every later question
    // fails with the same reason.
    lostReason = lastError;
    return 1;
}

// Whether the file lists segments in bin b.  A row of the index's table
// found damaged leaves the index; when the reader cannot take over
// either, 1, so that the caller asks for the bin and gets the reason.
static int hasSegments(int b)
{
    if (fromIndex) {
        const int has = coastIndexHasSegments(b);
        if (has >= 0)
            return has;
        if (leaveIndex() != 0)
            return 1;
    }
    return !binFlags.empty() && (binFlags[b] & FLAG_SEGMENTS) != 0;
}

// Level of bin b, which has no segments, through *level.  Returns 0, or
// 1 with the reason.
static int emptyBinLevel(int b, int *level)
{
    if (fromIndex) {
        CoastBinView v;
        std::vector<uint64_t> none;
        if (coastIndexBin(b, &v, &none) == 0) {
            *level = v.swLevel;
            return 0;
        }
        if (leaveIndex() != 0)
            return 1;
    }
    if (binFlags.empty()) {
        lastError = lostReason.empty() ? lastError : lostReason;
        return 1;
    }
    *level = binFlags[b] & FLAG_LEVEL_MASK;
    return 0;
}

// Checks that the variable name exists with one dimension of at least
// minLen values of the given type, and stores its id.  Returns 0, or 1
// with the reason.
static int checkArray(const char *name, nc_type type, long long minLen, int *varid)
{
    int v = -1;
    if (nc->nc_inq_varid(ncid, name, &v) != NC_NOERR)
        return failFile((std::string("no variable ") + name).c_str());
    nc_type t = NC_NAT;
    int ndims = 0;
    int dimid = -1;
    size_t len = 0;
    if (nc->nc_inq_vartype(ncid, v, &t) != NC_NOERR || nc->nc_inq_varndims(ncid, v, &ndims) != NC_NOERR ||
        t != type || ndims != 1 || nc->nc_inq_vardimid(ncid, v, &dimid) != NC_NOERR ||
        nc->nc_inq_dimlen(ncid, dimid, &len) != NC_NOERR || static_cast<long long>(len) < minLen)
        return failFile((std::string("variable ") + name + " has the wrong type or size").c_str());
    *varid = v;
    return 0;
}

// Reads the first value of the integer variable name.  Returns 0, or 1
// with the reason.
static int readScalar(const char *name, int *value)
{
    int v = -1;
    if (checkArray(name, NC_INT, 1, &v) != 0)
        return 1;
    const size_t zero[1] = {0};
    const int rc = nc->nc_get_var1_int(ncid, v, zero, value);
    if (rc != NC_NOERR)
        return failFile((std::string("cannot read ") + name + ": " + nc->nc_strerror(rc)).c_str());
    return 0;
}

// Reads and checks the sizes and the per-bin tables.  Returns 0, or 1
// with the reason.
static int readHeader(void)
{
    int minutes = 0, nLon = 0, nLat = 0, nBins = 0, nSeg = 0, nPts = 0;
    if (readScalar("Bin_size_in_minutes", &minutes) != 0 ||
        readScalar("N_bins_in_360_longitude_range", &nLon) != 0 ||
        readScalar("N_bins_in_180_degree_latitude_range", &nLat) != 0 ||
        readScalar("N_bins_in_file", &nBins) != 0 ||
        readScalar("N_segments_in_file", &nSeg) != 0 ||
        readScalar("N_points_in_file", &nPts) != 0)
        return 1;
    // 21600 minutes around a parallel, 10800 from pole to pole.
    if (minutes < MIN_BIN_MINUTES || minutes > 10800 || 21600 % minutes != 0 ||
        10800 % minutes != 0 || nLon != 21600 / minutes || nLat != 10800 / minutes ||
        nBins != nLon * nLat || nSeg < 0 || nPts < 0)
        return failFile("inconsistent bin size or counts");
    binMinutes = minutes;
    binDeg = minutes / 60.0;
    nx = nLon;
    ny = nLat;
    nSegFile = nSeg;
    nPtsFile = nPts;

    int vFirst = -1, vCount = -1, vLevels = -1;
    if (checkArray("Id_of_first_segment_in_a_bin", NC_INT, nBins, &vFirst) != 0 ||
        checkArray("N_segments_in_a_bin", NC_SHORT, nBins, &vCount) != 0 ||
        checkArray("Embedded_node_levels_in_a_bin", NC_SHORT, nBins, &vLevels) != 0 ||
        checkArray("Embedded_npts_levels_exit_entry_for_a_segment", NC_INT, nSeg, &varSegInfo) != 0 ||
        checkArray("Id_of_first_point_in_a_segment", NC_INT, nSeg, &varSegFirstPt) != 0 ||
        checkArray("Embedded_ANT_flag", NC_BYTE, nSeg, &varSegAnt) != 0 ||
        checkArray("Relative_longitude_from_SW_corner_of_bin", NC_SHORT, nPts, &varPtX) != 0 ||
        checkArray("Relative_latitude_from_SW_corner_of_bin", NC_SHORT, nPts, &varPtY) != 0)
        return 1;

    binFirstSeg.assign(nBins, 0);
    binSegCount.assign(nBins, 0);
    binNodeLevels.assign(nBins, 0);
    const size_t start[1] = {0};
    const size_t count[1] = {static_cast<size_t>(nBins)};
    int rc = nc->nc_get_vara_int(ncid, vFirst, start, count, binFirstSeg.data());
    if (rc == NC_NOERR)
        rc = nc->nc_get_vara_short(ncid, vCount, start, count, binSegCount.data());
    if (rc == NC_NOERR)
        rc = nc->nc_get_vara_short(ncid, vLevels, start, count, binNodeLevels.data());
    if (rc != NC_NOERR)
        return failFile((std::string("cannot read the bin tables: ") + nc->nc_strerror(rc)).c_str());
    for (int b = 0; b < nBins; b++) {
        const long long first = binFirstSeg[b];
        const long long n = binSegCount[b];
        if (n < 0 || (n > 0 && (first < 0 || first + n > nSegFile)))
            return failBin(b, "segments out of range");
        if (((binNodeLevels[b] >> 9) & 7) > COAST_POND)
            return failBin(b, "bad corner level");
    }
    bins.resize(nBins);
    return 0;
}

// ---------------------------------------------------------------------
// Reading a bin

// The bin b (0 <= b < nx * ny), taken from the index or asked of the
// reader on first use.  Returns null, with the reason, when it cannot be
// read.
static CoastBin *getBin(int b)
{
    if (bins[b])
        return bins[b].get();
    std::unique_ptr<CoastBin> bin(new CoastBin());
    bin->stampNow = 0;
    CoastBinView v;
    if (fromIndex && coastIndexBin(b, &v, &bin->ownBlock) == 0) {
        bin->swLevel = v.swLevel;
        bin->nEdges = v.edges;
        bin->g = v.g;
        bin->edge = v.edge;
        bin->elev = v.elev;
        bin->polyStart = v.polyStart;
        bin->cellStart = v.cellStart;
        bin->cellEdge = v.cellEdge;
        bin->cornerLevel = v.cornerLevel;
    } else {
        std::vector<uint64_t>().swap(bin->ownBlock);
        if (fromIndex && leaveIndex() != 0)
            return nullptr;
        if (askReader(b, bin.get()) != 0)
            return nullptr;
    }
    bin->stamp.assign(bin->nEdges, 0);
    bins[b] = std::move(bin);
    return bins[b].get();
}

// Points the arrays of bin at its own storage.
static void viewOwn(CoastBin *bin)
{
    bin->nEdges = static_cast<uint32_t>(bin->ownEdge.size());
    bin->edge = bin->ownEdge.empty() ? nullptr : bin->ownEdge.data();
    bin->elev = bin->ownElev.empty() ? nullptr : bin->ownElev.data();
    bin->polyStart = bin->ownPolyStart.empty() ? nullptr : bin->ownPolyStart.data();
    bin->cellStart = bin->ownCellStart.empty() ? nullptr : bin->ownCellStart.data();
    bin->cellEdge = bin->ownCellEdge.empty() ? nullptr : bin->ownCellEdge.data();
    bin->cornerLevel = bin->ownCornerLevel.empty() ? nullptr : bin->ownCornerLevel.data();
}

// Describes bin for the index writer.
static void viewOf(const CoastBin *bin, CoastBinView *v, int hasSeg)
{
    v->edges = bin->nEdges;
    v->g = bin->g;
    v->swLevel = bin->swLevel;
    v->hasSegments = hasSeg;
    v->edge = bin->edge;
    v->cellStart = bin->cellStart;
    v->cellEdge = bin->cellEdge;
    v->elev = bin->elev;
    v->polyStart = bin->polyStart;
    v->cornerLevel = bin->cornerLevel;
}

// Reads the segments and points of bin b into bin's own arrays, checking
// every index against the file's counts before use, with 64-bit sums.
// Returns 0, or 1 with the reason.
static int readBin(int b, CoastBin *bin)
{
    bin->swLevel = (binNodeLevels[b] >> 9) & 7;
    bin->g = 0;
    bin->nEdges = 0;
    const int n = binSegCount[b];
    if (n == 0)
        return 0;
    // Each segment of the file belongs to one bin: bins that share
    // segments could make every bin read the same long list.
    if (n > nSegFile - segmentsRead)
        return failBin(b, "bins share segments");
    segmentsRead += n;
    std::vector<int> info(n), firstPt(n);
    std::vector<signed char> ant(n);
    const size_t start[1] = {static_cast<size_t>(binFirstSeg[b])};
    const size_t count[1] = {static_cast<size_t>(n)};
    int rc = nc->nc_get_vara_int(ncid, varSegInfo, start, count, info.data());
    if (rc == NC_NOERR)
        rc = nc->nc_get_vara_int(ncid, varSegFirstPt, start, count, firstPt.data());
    if (rc == NC_NOERR)
        rc = nc->nc_get_vara_schar(ncid, varSegAnt, start, count, ant.data());
    if (rc != NC_NOERR)
        return failBin(b, nc->nc_strerror(rc));

    // The points of all segments, in one read when they lie together
    // (they do in the shoreline files: each bin's points follow on).
    long long lo = nPtsFile, hi = 0, total = 0;
    for (int k = 0; k < n; k++) {
        const long long np = info[k] >> 9;
        const int level = (info[k] >> 6) & 7;
        if (info[k] < 0 || firstPt[k] < 0 || firstPt[k] + np > nPtsFile)
            return failBin(b, "segment points out of range");
        if (level == 0 || level == 7)
            return failBin(b, "bad segment level");
        if (np == 0)
            continue;
        lo = std::min(lo, static_cast<long long>(firstPt[k]));
        hi = std::max(hi, firstPt[k] + np);
        total += np;
    }
    // Each point of the file belongs to one segment: more points than the
    // file holds mean segments that share points, which a damaged file
    // could use to fill the memory.
    if (total > nPtsFile - pointsRead)
        return failBin(b, "segments share points");
    // A segment of np points gives at most np edges.
    if (total > static_cast<long long>(COAST_INDEX_MAX_EDGES) + n)
        return failBin(b, "too many edges");
    if (total == 0)
        return 0;
    pointsRead += total;
    std::vector<uint16_t> px, py; // the points of one segment, bin units
    std::vector<short> rx, ry;
    const bool together = hi - lo <= 2 * total;
    if (together) {
        rx.resize(hi - lo);
        ry.resize(hi - lo);
        const size_t pstart[1] = {static_cast<size_t>(lo)};
        const size_t pcount[1] = {static_cast<size_t>(hi - lo)};
        rc = nc->nc_get_vara_short(ncid, varPtX, pstart, pcount, rx.data());
        if (rc == NC_NOERR)
            rc = nc->nc_get_vara_short(ncid, varPtY, pstart, pcount, ry.data());
        if (rc != NC_NOERR)
            return failBin(b, nc->nc_strerror(rc));
    }

    std::vector<EdgeEnds> &edge = bin->ownEdge;
    for (int k = 0; k < n; k++) {
        const int np = info[k] >> 9;
        int level = (info[k] >> 6) & 7;
        const int entry = info[k] & 7;
        if (level == LEVEL_GROUNDING_LINE)
            continue;
        if (ant[k] != 0 || level > COAST_POND)
            level = COAST_LAND; // Antarctic ice front
        if (np == 0)
            continue;
        px.clear();
        py.clear();
        if (together) {
            const long long off = firstPt[k] - lo;
            for (int i = 0; i < np; i++) {
                px.push_back(static_cast<uint16_t>(rx[off + i]));
                py.push_back(static_cast<uint16_t>(ry[off + i]));
            }
        } else {
            std::vector<short> sx(np), sy(np);
            const size_t pstart[1] = {static_cast<size_t>(firstPt[k])};
            const size_t pcount[1] = {static_cast<size_t>(np)};
            rc = nc->nc_get_vara_short(ncid, varPtX, pstart, pcount, sx.data());
            if (rc == NC_NOERR)
                rc = nc->nc_get_vara_short(ncid, varPtY, pstart, pcount, sy.data());
            if (rc != NC_NOERR)
                return failBin(b, nc->nc_strerror(rc));
            for (int i = 0; i < np; i++) {
                px.push_back(static_cast<uint16_t>(sx[i]));
                py.push_back(static_cast<uint16_t>(sy[i]));
            }
        }
        for (int i = 0; i + 1 < np; i++) {
            edge.push_back({px[i], py[i], px[i + 1], py[i + 1]});
            bin->ownElev.push_back(static_cast<uint8_t>(level));
            bin->ownPolyStart.push_back(i == 0 ? 1 : 0);
        }
        // A whole polygon whose last point does not repeat its first.
        const int last = np - 1;
        if (entry == ENTRY_CLOSED && np > 2 && (px[0] != px[last] || py[0] != py[last])) {
            edge.push_back({px[last], py[last], px[0], py[0]});
            bin->ownElev.push_back(static_cast<uint8_t>(level));
            bin->ownPolyStart.push_back(0);
        }
        if (edge.size() > COAST_INDEX_MAX_EDGES)
            return failBin(b, "too many edges");
    }
    return 0;
}

// Index of the cell (0 to g - 1) holding bin coordinate u.
static int cellOf(double u, int g)
{
    const double c = std::floor(u * g / BIN_UNITS);
    if (!(c >= 0.0))
        return 0;
    if (c > g - 1)
        return g - 1;
    return static_cast<int>(c);
}

// Bin coordinate of grid line i (0 to g): the same value every time.
static double gridLine(int i, int g)
{
    return i * BIN_UNITS / g;
}

// Cells of a g x g grid that the edge's grown bounding box meets.
static void edgeCells(const EdgeEnds &w, int g, int *i0, int *i1, int *j0, int *j1)
{
    const double ax = w.ax, ay = w.ay, bx = w.bx, by = w.by;
    *i0 = cellOf(std::min(ax, bx) - CELL_MARGIN, g);
    *i1 = cellOf(std::max(ax, bx) + CELL_MARGIN, g);
    *j0 = cellOf(std::min(ay, by) - CELL_MARGIN, g);
    *j1 = cellOf(std::max(ay, by) + CELL_MARGIN, g);
}

// Listings of the edges of bin in a g x g grid, each edge in every cell
// its grown box meets (64-bit: a bin of long edges lists each in many
// cells).
static long long gridListings(const CoastBin *bin, int g)
{
    long long sum = 0;
    for (const EdgeEnds &w : bin->ownEdge) {
        int i0, i1, j0, j1;
        edgeCells(w, g, &i0, &i1, &j0, &j1);
        sum += static_cast<long long>(i1 - i0 + 1) * (j1 - j0 + 1);
    }
    return sum;
}

// Lists each edge in the cells its grown bounding box meets, then finds
// the level at every cell corner by walking the grid lines from the
// bin's south-west corner: eastwards along the south edge, then
// northwards up every grid line.  The grid has about EDGES_PER_CELL
// edges per cell, coarser where long edges would list an edge more than
// MAX_LISTINGS_PER_EDGE times on average: the work and the memory of a
// bin stay within a few times its edges.
static void buildGrid(CoastBin *bin)
{
    const size_t nEdges = bin->ownEdge.size();
    if (nEdges == 0)
        return;
    int g = static_cast<int>(std::ceil(std::sqrt(nEdges / EDGES_PER_CELL)));
    g = std::max(1, std::min(g, MAX_GRID));
    while (g > 1 && gridListings(bin, g) > MAX_LISTINGS_PER_EDGE * static_cast<long long>(nEdges))
        g /= 2;
    bin->g = g;
    std::vector<uint32_t> &cellStart = bin->ownCellStart;
    std::vector<uint16_t> &cellEdge = bin->ownCellEdge;
    cellStart.assign(static_cast<size_t>(g) * g + 1, 0);
    for (int pass = 0; pass < 2; pass++) {
        std::vector<uint32_t> fill;
        if (pass == 1) {
            for (size_t c = 0; c < static_cast<size_t>(g) * g; c++)
                cellStart[c + 1] += cellStart[c];
            cellEdge.assign(cellStart.back(), 0);
            fill.assign(cellStart.begin(), cellStart.end() - 1);
        }
        for (size_t e = 0; e < nEdges; e++) {
            int i0, i1, j0, j1;
            edgeCells(bin->ownEdge[e], g, &i0, &i1, &j0, &j1);
            for (int j = j0; j <= j1; j++)
                for (int i = i0; i <= i1; i++) {
                    const size_t c = static_cast<size_t>(j) * g + i;
                    if (pass == 0)
                        cellStart[c + 1]++;
                    else
                        cellEdge[fill[c]++] = static_cast<uint16_t>(e);
                }
        }
    }
    viewOwn(bin);

    const int side = g + 1;
    std::vector<uint8_t> &corner = bin->ownCornerLevel;
    corner.assign(static_cast<size_t>(side) * side, 0);
    corner[0] = static_cast<uint8_t>(bin->swLevel);
    for (int i = 1; i <= g; i++)
        corner[i] = static_cast<uint8_t>(
            walkLevel(bin, i - 1, gridLine(i - 1, g), 0.0, gridLine(i, g), 0.0, corner[i - 1]));
    for (int j = 1; j <= g; j++)
        for (int i = 0; i <= g; i++) {
            const int cell = (j - 1) * g + std::min(i, g - 1);
            corner[static_cast<size_t>(j) * side + i] = static_cast<uint8_t>(
                walkLevel(bin, cell, gridLine(i, g), gridLine(j - 1, g), gridLine(i, g),
                          gridLine(j, g), corner[static_cast<size_t>(j - 1) * side + i]));
        }
}
// Starts a query over the edges of bin: an edge whose stamp equals
// stampNow afterwards was already tested by this query.
static void nextStamp(CoastBin *bin)
{
    bin->stampNow++;
    if (bin->stampNow == 0) {
        std::fill(bin->stamp.begin(), bin->stamp.end(), 0);
        bin->stampNow = 1;
    }
}

// Orders crossings along a walk.
static bool earlier(const Crossing &a, const Crossing &b)
{
    return a.t < b.t;
}

// Sign of v, or tie when v is 0.
static int signOr(double v, int tie)
{
    return v > 0.0 ? 1 : v < 0.0 ? -1 : tie;
}

// Level reached by walking the straight line from (ox, oy) to (qx, qy),
// bin units, from level `level`, crossing the edges listed in cell
// `cell` (which must hold every edge that can meet the line).  Each test
// is decided for the shoreline moved by (-e, -e * e): see the top of
// this file.
static int walkLevel(CoastBin *bin, int cell, double ox, double oy, double qx, double qy,
                     int level)
{
    const double dx = qx - ox, dy = qy - oy;
    if (dx == 0.0 && dy == 0.0)
        return level;
    // Side of the line for a point on it, once moved: the sign of
    // cross((dx, dy), (-e, -e * e)) = e * dy - e * e * dx.
    const int tieLine = dy > 0.0 ? 1 : dy < 0.0 ? -1 : dx > 0.0 ? -1 : 1;
    crossings.clear();
    for (uint32_t k = bin->cellStart[cell]; k < bin->cellStart[cell + 1]; k++) {
        const int e = bin->cellEdge[k];
        const EdgeEnds &w = bin->edge[e];
        const double ax = w.ax, ay = w.ay, bx = w.bx, by = w.by;
        const int sa = signOr(dx * (ay - oy) - dy * (ax - ox), tieLine);
        const int sb = signOr(dx * (by - oy) - dy * (bx - ox), tieLine);
        if (sa == sb)
            continue;
        // Side of the moved edge for a walk end on its line: minus the
        // sign of cross((wx, wy), (-e, -e * e)) = e * wy - e * e * wx.
        const double wx = bx - ax, wy = by - ay;
        const int tieEdge = wy > 0.0 ? -1 : wy < 0.0 ? 1 : wx > 0.0 ? 1 : -1;
        const double co = wx * (oy - ay) - wy * (ox - ax);
        const double cq = wx * (qy - ay) - wy * (qx - ax);
        if (signOr(co, tieEdge) == signOr(cq, tieEdge))
            continue;
        const double t = co == cq ? 0.0 : co / (co - cq);
        crossings.push_back({t, bin->elev[e]});
    }
    std::sort(crossings.begin(), crossings.end(), earlier);
    for (const Crossing &c : crossings)
        level = level == c.level ? c.level - 1 : c.level;
    return level;
}

// ---------------------------------------------------------------------
// Points

// Longitude brought into [0, 360).
static double wrapLon(double lon)
{
    // normalLon gives (-180, 180]; the western half moves up by a turn.  A
    // longitude a hair west of 0 rounds to 360, which is 0.
    double w = normalLon(lon);
    if (w < 0.0)
        w += 360.0;
    if (w >= 360.0)
        w = 0.0;
    return w;
}

// Checks that a file is open and that (*lat, *lon) is a position, and
// brings the latitude into [-90, 90] and the longitude into [0, 360).
// Returns 0, or 1 with the reason.
static int cleanPosition(double *lat, double *lon)
{
    if (!isOpen)
        return failNotOpen();
    if (!lostReason.empty()) {
        lastError = lostReason;
        return 1;
    }
    if (!std::isfinite(*lat) || !std::isfinite(*lon)) {
        lastError = "shoreline file " + openPath + ": position is not a number";
        return 1;
    }
    *lat = std::max(-90.0, std::min(90.0, *lat));
    *lon = wrapLon(*lon);
    return 0;
}

// Bin number and bin coordinates of (lat, lon).  A point on the line
// between two rows belongs to the southern one; on the line between two
// columns, to the eastern one.  Returns 0, or 1 when nothing is open or
// the position is not a number.
static int locate(double lat, double lon, int *b, double *x, double *y)
{
    if (cleanPosition(&lat, &lon) != 0)
        return 1;
    const int col = std::min(nx - 1, static_cast<int>(std::floor(lon / binDeg)));
    const int row = std::max(0, std::min(ny - 1, static_cast<int>(std::floor((90.0 - lat) / binDeg))));
    const double south = 90.0 - (row + 1) * binDeg;
    *b = row * nx + col;
    *x = std::max(0.0, std::min(BIN_UNITS, (lon - col * binDeg) / binDeg * BIN_UNITS));
    *y = std::max(0.0, std::min(BIN_UNITS, (lat - south) / binDeg * BIN_UNITS));
    return 0;
}

int coastLevel(double lat, double lon, int *level)
{
    int b = 0;
    double x = 0.0, y = 0.0;
    if (locate(lat, lon, &b, &x, &y) != 0)
        return 1;
    if (!hasSegments(b))
        return emptyBinLevel(b, level);
    CoastBin *bin = getBin(b);
    if (bin == nullptr)
        return 1;
    const int g = bin->g;
    if (g == 0) {
        *level = bin->swLevel;
        return 0;
    }
    const int i = cellOf(x, g), j = cellOf(y, g);
    *level = walkLevel(bin, j * g + i, gridLine(i, g), gridLine(j, g), x, y,
                       bin->cornerLevel[static_cast<size_t>(j) * (g + 1) + i]);
    return 0;
}

// ---------------------------------------------------------------------
// Legs

// Longest piece, meters, near latitude absLat, degrees (>= 0).
static double pieceMeters(double absLat)
{
    if (absLat <= PIECE_FULL_LATITUDE)
        return PIECE_METERS;
    const double lat = std::min(absLat, 89.99);
    const double ratio = std::tan(PIECE_FULL_LATITUDE * M_PI / 180.0) / std::tan(lat * M_PI / 180.0);
    return std::max(PIECE_MIN_METERS, PIECE_METERS * std::sqrt(ratio));
}

static void toVector(double lat, double lon, double v[3])
{
    const double phi = lat * M_PI / 180.0, lam = lon * M_PI / 180.0;
    v[0] = std::cos(phi) * std::cos(lam);
    v[1] = std::cos(phi) * std::sin(lam);
    v[2] = std::sin(phi);
}

static void fromVector(const double v[3], double *lat, double *lon)
{
    *lat = std::atan2(v[2], std::hypot(v[0], v[1])) * 180.0 / M_PI;
    *lon = std::atan2(v[1], v[0]) * 180.0 / M_PI;
}

// Sets up the great circle from (lat1, lon1) to (lat2, lon2).
static void legOf(double lat1, double lon1, double lat2, double lon2, Leg *leg)
{
    double b[3];
    toVector(lat1, lon1, leg->a);
    toVector(lat2, lon2, b);
    const double dot = leg->a[0] * b[0] + leg->a[1] * b[1] + leg->a[2] * b[2];
    double u[3] = {b[0] - dot * leg->a[0], b[1] - dot * leg->a[1], b[2] - dot * leg->a[2]};
    double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    leg->theta = std::atan2(len, dot);
    if (len < 1e-12) {
        // Identical or antipodal ends: go along the start's meridian,
        // northwards (southwards from the north pole).
        const double lam = lon1 * M_PI / 180.0;
        const double phi = lat1 * M_PI / 180.0;
        u[0] = -std::sin(phi) * std::cos(lam);
        u[1] = -std::sin(phi) * std::sin(lam);
        u[2] = std::cos(phi);
        len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        if (len < 1e-12) {
            u[0] = 1.0;
            u[1] = u[2] = 0.0;
            len = 1.0;
        }
        if (dot > 0.0)
            leg->theta = 0.0;
    }
    for (int k = 0; k < 3; k++)
        leg->u[k] = u[k] / len;
}

// Point at arc length t, radians, along leg.
static void legPoint(const Leg *leg, double t, double *lat, double *lon)
{
    const double c = std::cos(t), s = std::sin(t);
    const double v[3] = {c * leg->a[0] + s * leg->u[0], c * leg->a[1] + s * leg->u[1],
                         c * leg->a[2] + s * leg->u[2]};
    fromVector(v, lat, lon);
}

// End of the piece that starts at arc length t, radians, at latitude
// lat, degrees.
static double nextPieceEnd(const Leg *leg, double t, double lat)
{
    // 0.01 degree more than the start: a piece climbs less than that.
    const double step = pieceMeters(std::fabs(lat) + 0.01) / EARTH_RADIUS_M;
    return std::min(leg->theta, t + step);
}


int coastLegCross(double lat1, double lon1, double lat2, double lon2,
                  int *crosses, double *atLat, double *atLon)
{
    if (cleanPosition(&lat1, &lon1) != 0 || cleanPosition(&lat2, &lon2) != 0)
        return 1;
    *crosses = 0;
    if (quietLeg(lat1, lon1, lat2, lon2, 0.0))
        return 0;
    Leg leg;
    legOf(lat1, lon1, lat2, lon2, &leg);
    double t = 0.0, la0 = lat1, lo0 = lon1;
    while (t < leg.theta) {
        const double t1 = nextPieceEnd(&leg, t, la0);
        double la1 = lat2, lo1 = lon2;
        if (t1 < leg.theta)
            legPoint(&leg, t1, &la1, &lo1);
        lo1 -= 360.0 * std::round((lo1 - lo0) / 360.0);
        double s = 2.0;
        if (pieceCross(la0, lo0, la1, lo1, &s) != 0)
            return 1;
        if (s <= 1.0) {
            *crosses = 1;
            *atLat = la0 + s * (la1 - la0);
            *atLon = normalLon(lo0 + s * (lo1 - lo0));
            return 0;
        }
        t = t1;
        la0 = la1;
        lo0 = lo1;
    }
    return 0;
}

// Column (0 to nx - 1) of the bins c bin widths east of longitude 0, c
// in any longitude frame.
static int columnOf(long long c)
{
    if (c >= 0 && c < nx)
        return static_cast<int>(c);
    return static_cast<int>(((c % nx) + nx) % nx);
}

// Fills boxBins with the bins holding edges that the box from south to
// north and from west to east (degrees, west <= east, in any longitude
// frame) touches, reading them as needed.  Returns 0, or 1 when a bin
// cannot be read.
static int binsInBox(double south, double west, double north, double east)
{
    boxBins.clear();
    south = std::max(-90.0, std::min(90.0, south));
    north = std::max(-90.0, std::min(90.0, north));
    const int r0 = std::max(0, std::min(ny - 1, static_cast<int>(std::floor((90.0 - north) / binDeg))));
    const int r1 = std::max(0, std::min(ny - 1, static_cast<int>(std::floor((90.0 - south) / binDeg))));
    const long long c0 = static_cast<long long>(std::floor(west / binDeg));
    long long c1 = static_cast<long long>(std::floor(east / binDeg));
    if (c1 - c0 >= nx)
        c1 = c0 + nx - 1;
    for (int r = r0; r <= r1; r++)
        for (long long c = c0; c <= c1; c++) {
            const int col = columnOf(c);
            const int b = r * nx + col;
            if (!hasSegments(b))
                continue;
            CoastBin *bin = getBin(b);
            if (bin == nullptr)
                return 1;
            if (bin->g > 0)
                boxBins.push_back({bin, static_cast<double>(c) * binDeg, 90.0 - (r + 1) * binDeg});
        }
    return 0;
}

// Whether no bin the box from south to north and from west to east
// (degrees, west <= east, in any longitude frame) touches lists an edge
// in a cell the box meets: 1 when so, 0 when some cell does or some bin
// the box touches has not been read yet (nothing is read here).  Any
// box inside this one then meets no edge either, in binsInBox and in
// the cell ranges of pieceCross and pieceNear.
static int quietBox(double south, double west, double north, double east)
{
    const int r0 = std::max(0, std::min(ny - 1, static_cast<int>(std::floor((90.0 - north) / binDeg))));
    const int r1 = std::max(0, std::min(ny - 1, static_cast<int>(std::floor((90.0 - south) / binDeg))));
    const long long c0 = static_cast<long long>(std::floor(west / binDeg));
    long long c1 = static_cast<long long>(std::floor(east / binDeg));
    if (c1 - c0 >= nx)
        c1 = c0 + nx - 1;
    const double unitsPerDeg = BIN_UNITS / binDeg;
    for (int r = r0; r <= r1; r++)
        for (long long c = c0; c <= c1; c++) {
            const int b = r * nx + columnOf(c);
            if (!hasSegments(b))
                continue;
            const CoastBin *bin = bins[b].get();
            if (bin == nullptr)
                return 0;
            const int g = bin->g;
            if (g == 0)
                continue;
            const double binWest = static_cast<double>(c) * binDeg;
            const double binSouth = 90.0 - (r + 1) * binDeg;
            const int i0 = cellOf((west - binWest) * unitsPerDeg, g);
            const int i1 = cellOf((east - binWest) * unitsPerDeg, g);
            const int j0 = cellOf((south - binSouth) * unitsPerDeg, g);
            const int j1 = cellOf((north - binSouth) * unitsPerDeg, g);
            // The cells i0 to i1 of a row are empty when their offsets
            // into cellEdge are all the same.
            for (int j = j0; j <= j1; j++)
                if (bin->cellStart[j * g + i0] != bin->cellStart[j * g + i1 + 1])
                    return 0;
        }
    return 1;
}

// Whether the great circle from (lat1, lon1) to (lat2, lon2), degrees
// (latitude in [-90, 90], longitude in [0, 360)), surely stays clear of
// every edge, farther than padMeters (meters, 0 to QUIET_MAX_METERS; 0:
// meets none): 1 when a box around the whole leg, grown by padMeters as
// pieceNear grows a piece's box, touches only empty cells (quietBox);
// 0 when unsure.  Then coastLegCross and coastLegDistance give the same
// answer without cutting the leg, which saves the trigonometry of every
// piece; a leg whose ends are the same point stands for the search of
// coastPointDistance.  Only short legs away from the poles are tested: along a leg
// of arc theta radians, longitude runs monotonically from one end to
// the other (no pole is passed) and latitude strays beyond the ends' by
// at most theta * theta / 8 / cos(latitude), below theta * theta in
// radians there.  theta is bounded by the path along the meridian and
// then along the parallel, |dlat| + |dlon|.
static int quietLeg(double lat1, double lon1, double lat2, double lon2, double padMeters)
{
    if (std::max(std::fabs(lat1), std::fabs(lat2)) > QUIET_MAX_LATITUDE ||
        !(padMeters <= QUIET_MAX_METERS))
        return 0;
    // The end's longitude as the pieces reach it, from lon1.
    const double lon2f =
        std::fabs(lon2 - lon1) < 180.0 ? lon2 : lon2 - 360.0 * std::round((lon2 - lon1) / 360.0);
    const double arc = (std::fabs(lat2 - lat1) + std::fabs(lon2f - lon1)) * M_PI / 180.0;
    if (arc > QUIET_MAX_ARC)
        return 0;
    const double bulge = arc * arc * 180.0 / M_PI;
    double south = std::min(lat1, lat2) - bulge - QUIET_MARGIN_DEG;
    double north = std::max(lat1, lat2) + bulge + QUIET_MARGIN_DEG;
    double west = std::min(lon1, lon2f) - QUIET_MARGIN_DEG;
    double east = std::max(lon1, lon2f) + QUIET_MARGIN_DEG;
    if (padMeters > 0.0) {
        // pieceNear's pads, taken at the box's latitude farthest from the
        // equator, where they are widest.
        const double farLat = std::max(std::fabs(south), std::fabs(north));
        const double kx = std::cos(farLat * M_PI / 180.0) * METERS_PER_DEGREE;
        const double padLat = padMeters / METERS_PER_DEGREE * (1.0 + 1e-9) + QUIET_MARGIN_DEG;
        const double padLon = padMeters / kx * (1.0 + 1e-9) + QUIET_MARGIN_DEG;
        south -= padLat;
        north += padLat;
        west -= padLon;
        east += padLon;
    }
    return quietBox(south, west, north, east);
}

// Where along the straight piece from (la0, lo0) to (la1, lo1), degrees
// in one longitude frame, it first meets an edge: *s in [0, 1], lowered
// where it meets one earlier.  A touch counts.  Returns 0, or 1 when a
// bin cannot be read.
static int pieceCross(double la0, double lo0, double la1, double lo1, double *s)
{
    if (la0 == la1 && lo0 == lo1)
        return 0;
    if (binsInBox(std::min(la0, la1), std::min(lo0, lo1), std::max(la0, la1), std::max(lo0, lo1)) != 0)
        return 1;
    for (const BoxBin &bb : boxBins) {
        CoastBin *bin = bb.bin;
        const double x0 = (lo0 - bb.west) / binDeg * BIN_UNITS, y0 = (la0 - bb.south) / binDeg * BIN_UNITS;
        const double x1 = (lo1 - bb.west) / binDeg * BIN_UNITS, y1 = (la1 - bb.south) / binDeg * BIN_UNITS;
        const int g = bin->g;
        const int i0 = cellOf(std::min(x0, x1), g), i1 = cellOf(std::max(x0, x1), g);
        const int j0 = cellOf(std::min(y0, y1), g), j1 = cellOf(std::max(y0, y1), g);
        const double dx = x1 - x0, dy = y1 - y0;
        nextStamp(bin);
        for (int j = j0; j <= j1; j++)
            for (int i = i0; i <= i1; i++) {
                const int cell = j * g + i;
                for (uint32_t k = bin->cellStart[cell]; k < bin->cellStart[cell + 1]; k++) {
                    const int e = bin->cellEdge[k];
                    if (bin->stamp[e] == bin->stampNow)
                        continue;
                    bin->stamp[e] = bin->stampNow;
                    const EdgeEnds &w = bin->edge[e];
                    const double ax = w.ax, ay = w.ay, bx = w.bx, by = w.by;
                    const double at = segmentsMeet(x0, y0, dx, dy, ax, ay, bx, by);
                    if (at < *s)
                        *s = at;
                }
            }
    }
    return 0;
}

// Where along the segment from (x0, y0) by (dx, dy) (not both 0) it
// first meets the segment (ax, ay)-(bx, by): 0 to 1, or 2 when they do
// not meet.  Touching counts as meeting.
static double segmentsMeet(double x0, double y0, double dx, double dy, double ax, double ay,
                           double bx, double by)
{
    const double o1 = dx * (ay - y0) - dy * (ax - x0);
    const double o2 = dx * (by - y0) - dy * (bx - x0);
    if ((o1 > 0.0 && o2 > 0.0) || (o1 < 0.0 && o2 < 0.0))
        return 2.0;
    const double wx = bx - ax, wy = by - ay;
    const double o3 = wx * (y0 - ay) - wy * (x0 - ax);
    const double o4 = wx * (y0 + dy - ay) - wy * (x0 + dx - ax);
    if ((o3 > 0.0 && o4 > 0.0) || (o3 < 0.0 && o4 < 0.0))
        return 2.0;
    if (dx * wy - dy * wx != 0.0)
        return std::max(0.0, std::min(1.0, o3 / (o3 - o4)));
    if (o1 != 0.0 || o2 != 0.0)
        return 2.0; // parallel, apart
    // On one line: where the edge's ends project onto the segment.
    const double dd = dx * dx + dy * dy;
    const double ta = (dx * (ax - x0) + dy * (ay - y0)) / dd;
    const double tb = (dx * (bx - x0) + dy * (by - y0)) / dd;
    if (std::max(ta, tb) < 0.0 || std::min(ta, tb) > 1.0)
        return 2.0;
    return std::max(0.0, std::min(ta, tb));
}

// ---------------------------------------------------------------------
// Distances

// Squared distance from (px, py) to the segment (ax, ay)-(bx, by), and
// where along the segment (0 to 1) through *u.
static double pointSegment2(double px, double py, double ax, double ay, double bx, double by,
                            double *u)
{
    const double wx = bx - ax, wy = by - ay;
    const double ww = wx * wx + wy * wy;
    double t = 0.0;
    if (ww > 0.0)
        t = std::max(0.0, std::min(1.0, ((px - ax) * wx + (py - ay) * wy) / ww));
    const double ex = ax + t * wx - px, ey = ay + t * wy - py;
    *u = t;
    return ex * ex + ey * ey;
}

// Nearest approach between the piece from (la0, lo0) to (la1, lo1),
// degrees in one longitude frame (the two may be equal: a point), and
// the edges within maxMeters of it; updates *best where closer.
// Distances are taken in the equirectangular frame of the piece's middle
// latitude (relative error about tan(latitude) times the distance over
// 6371 km).  Returns 0, or 1 when a bin cannot be read.
static int pieceNear(double la0, double lo0, double la1, double lo1, double maxMeters,
                     Nearest *best)
{
    const double midLat = (la0 + la1) / 2.0, midLon = (lo0 + lo1) / 2.0;
    const double kx = std::cos(midLat * M_PI / 180.0) * METERS_PER_DEGREE;
    const double ky = METERS_PER_DEGREE;
    const double padLat = maxMeters / ky;
    const double padLon = kx * 180.0 > maxMeters ? maxMeters / kx : 180.0;
    // The piece in meters about its middle.
    const double p0x = (lo0 - midLon) * kx, p0y = (la0 - midLat) * ky;
    const double p1x = (lo1 - midLon) * kx, p1y = (la1 - midLat) * ky;
    if (binsInBox(std::min(la0, la1) - padLat, std::min(lo0, lo1) - padLon,
                  std::max(la0, la1) + padLat, std::max(lo0, lo1) + padLon) != 0)
        return 1;
    const double unitsPerDeg = BIN_UNITS / binDeg;
    const double toX = kx / unitsPerDeg, toY = ky / unitsPerDeg;
    for (const BoxBin &bb : boxBins) {
        CoastBin *bin = bb.bin;
        const double ox = (bb.west - midLon) * kx, oy = (bb.south - midLat) * ky;
        const int g = bin->g;
        const int i0 = cellOf((std::min(lo0, lo1) - padLon - bb.west) * unitsPerDeg, g);
        const int i1 = cellOf((std::max(lo0, lo1) + padLon - bb.west) * unitsPerDeg, g);
        const int j0 = cellOf((std::min(la0, la1) - padLat - bb.south) * unitsPerDeg, g);
        const int j1 = cellOf((std::max(la0, la1) + padLat - bb.south) * unitsPerDeg, g);
        nextStamp(bin);
        for (int j = j0; j <= j1; j++)
            for (int i = i0; i <= i1; i++) {
                const int cell = j * g + i;
                for (uint32_t k = bin->cellStart[cell]; k < bin->cellStart[cell + 1]; k++) {
                    const int e = bin->cellEdge[k];
                    if (bin->stamp[e] == bin->stampNow)
                        continue;
                    bin->stamp[e] = bin->stampNow;
                    const EdgeEnds &w = bin->edge[e];
                    const double ax = ox + w.ax * toX;
                    const double ay = oy + w.ay * toY;
                    const double bx = ox + w.bx * toX;
                    const double by = oy + w.by * toY;
                    double s = 0.0;
                    const double d2 = segmentsDistance2(p0x, p0y, p1x, p1y, ax, ay, bx, by, best->d2, &s);
                    if (d2 < best->d2) {
                        best->d2 = d2;
                        best->s = s;
                    }
                }
            }
    }
    return 0;
}

// Squared distance between the segments (p0x, p0y)-(p1x, p1y) and
// (ax, ay)-(bx, by), and where along the first (0 to 1) it is reached,
// through *s.  0 when they meet.  When they do not meet and their boxes
// lie so far apart that the distance is surely more than care2 (squared,
// same units), HUGE_VAL instead, *s left alone.
static double segmentsDistance2(double p0x, double p0y, double p1x, double p1y, double ax,
                                double ay, double bx, double by, double care2, double *s)
{
    const double dx = p1x - p0x, dy = p1y - p0y;
    if (dx != 0.0 || dy != 0.0) {
        const double at = segmentsMeet(p0x, p0y, dx, dy, ax, ay, bx, by);
        if (at <= 1.0) {
            *s = at;
            return 0.0;
        }
    }
    // Every distance below is from a point of one box to a point of the
    // other, computed to within far less than BOX_GAP_SLACK.
    const double gx = std::max({0.0, std::min(ax, bx) - std::max(p0x, p1x),
                                std::min(p0x, p1x) - std::max(ax, bx)});
    const double gy = std::max({0.0, std::min(ay, by) - std::max(p0y, p1y),
                                std::min(p0y, p1y) - std::max(ay, by)});
    const double gap = std::sqrt(gx * gx + gy * gy) - BOX_GAP_SLACK;
    if (gap > 0.0 && gap * gap > care2)
        return HUGE_VAL;
    double u = 0.0;
    double d2 = pointSegment2(p0x, p0y, ax, ay, bx, by, &u);
    *s = 0.0;
    double q = pointSegment2(p1x, p1y, ax, ay, bx, by, &u);
    if (q < d2) {
        d2 = q;
        *s = 1.0;
    }
    q = pointSegment2(ax, ay, p0x, p0y, p1x, p1y, &u);
    if (q < d2) {
        d2 = q;
        *s = u;
    }
    q = pointSegment2(bx, by, p0x, p0y, p1x, p1y, &u);
    if (q < d2) {
        d2 = q;
        *s = u;
    }
    return d2;
}

int coastPointDistance(double lat, double lon, double maxMeters, double *meters)
{
    if (cleanPosition(&lat, &lon) != 0)
        return 1;
    *meters = HUGE_VAL;
    if (!(maxMeters > 0.0))
        return 0;
    maxMeters = std::min(maxMeters, MAX_SEARCH_METERS);
    if (quietLeg(lat, lon, lat, lon, maxMeters))
        return 0;
    Nearest best = {maxMeters * maxMeters, 0.0};
    if (pieceNear(lat, lon, lat, lon, maxMeters, &best) != 0)
        return 1;
    if (best.d2 < maxMeters * maxMeters)
        *meters = std::sqrt(best.d2);
    return 0;
}

int coastLegDistance(double lat1, double lon1, double lat2, double lon2, double maxMeters,
                     double *meters, double *atLat, double *atLon)
{
    if (cleanPosition(&lat1, &lon1) != 0 || cleanPosition(&lat2, &lon2) != 0)
        return 1;
    *meters = HUGE_VAL;
    if (!(maxMeters > 0.0))
        return 0;
    maxMeters = std::min(maxMeters, MAX_SEARCH_METERS);
    if (quietLeg(lat1, lon1, lat2, lon2, maxMeters))
        return 0;
    Leg leg;
    legOf(lat1, lon1, lat2, lon2, &leg);
    Nearest best = {maxMeters * maxMeters, 0.0};
    double bestLat = lat1, bestLon = lon1;
    double t = 0.0, la0 = lat1, lo0 = lon1;
    do {
        const double t1 = nextPieceEnd(&leg, t, la0);
        double la1 = lat2, lo1 = lon2;
        if (t1 < leg.theta)
            legPoint(&leg, t1, &la1, &lo1);
        lo1 -= 360.0 * std::round((lo1 - lo0) / 360.0);
        const double before = best.d2;
        if (pieceNear(la0, lo0, la1, lo1, maxMeters, &best) != 0)
            return 1;
        if (best.d2 < before) {
            bestLat = la0 + best.s * (la1 - la0);
            bestLon = lo0 + best.s * (lo1 - lo0);
        }
        if (best.d2 == 0.0)
            break;
        t = t1;
        la0 = la1;
        lo0 = lo1;
    } while (t < leg.theta);
    if (best.d2 < maxMeters * maxMeters) {
        *meters = std::sqrt(best.d2);
        *atLat = bestLat;
        *atLon = normalLon(bestLon);
    }
    return 0;
}

// ---------------------------------------------------------------------
// Polylines

// Cuts the segment (x0, y0)-(x1, y1) to the box (Liang and Barsky).
// Returns 1 when something is left (the ends moved in place), else 0.
static int clipEdge(double *x0, double *y0, double *x1, double *y1, double west, double south,
                    double east, double north)
{
    const double dx = *x1 - *x0, dy = *y1 - *y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x0 - west, east - *x0, *y0 - south, north - *y0};
    double u0 = 0.0, u1 = 1.0;
    for (int k = 0; k < 4; k++) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return 0;
        } else {
            const double r = q[k] / p[k];
            if (p[k] < 0.0)
                u0 = std::max(u0, r);
            else
                u1 = std::min(u1, r);
        }
    }
    if (u0 > u1)
        return 0;
    const double ax = *x0, ay = *y0;
    *x0 = ax + u0 * dx;
    *y0 = ay + u0 * dy;
    *x1 = ax + u1 * dx;
    *y1 = ay + u1 * dy;
    return 1;
}

int coastShorelines(double south, double west, double north, double east,
                    std::vector<CoastLine> *lines)
{
    lines->clear();
    if (!isOpen)
        return failNotOpen();
    if (!lostReason.empty()) {
        lastError = lostReason;
        return 1;
    }
    if (!std::isfinite(south) || !std::isfinite(west) || !std::isfinite(north) ||
        !std::isfinite(east) || south > north || std::fabs(west) > 720.0 ||
        std::fabs(east) > 720.0) {
        lastError = "shoreline file " + openPath + ": not a box";
        return 1;
    }
    south = std::max(-90.0, south);
    north = std::min(90.0, north);
    if (east < west)
        east += 360.0;
    east = std::min(east, west + 360.0);
    if (binsInBox(south, west, north, east) != 0)
        return 1;
    const double k = binDeg / BIN_UNITS;
    for (const BoxBin &bb : boxBins) {
        const CoastBin *bin = bb.bin;
        bool open = false; // the last polyline ends where this edge starts
        for (uint32_t e = 0; e < bin->nEdges; e++) {
            const EdgeEnds &w = bin->edge[e];
            const double sx = bb.west + w.ax * k, sy = bb.south + w.ay * k;
            const double ex = bb.west + w.bx * k, ey = bb.south + w.by * k;
            double x0 = sx, y0 = sy, x1 = ex, y1 = ey;
            if (!clipEdge(&x0, &y0, &x1, &y1, west, south, east, north)) {
                open = false;
                continue;
            }
            if (!open || bin->polyStart[e] || x0 != sx || y0 != sy)
                lines->push_back({bin->elev[e], {y0}, {x0}});
            lines->back().lat.push_back(y1);
            lines->back().lon.push_back(x1);
            open = x1 == ex && y1 == ey;
        }
    }
    return 0;
}
