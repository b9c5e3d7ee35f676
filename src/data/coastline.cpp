// coastline.cpp - the shoreline data: opening it, reading and decoding
// its bins (from the index, or through a child process that reads the
// netCDF file) and keeping them.  The questions are coastQuery.cpp's;
// what the two share is in coastBins.hpp.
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

#include "data/coastBins.hpp"
#include "data/coastIndex.hpp"
#include "sys/isolated.hpp"
#include "sys/netcdfLib.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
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

// A crossing met by a walk: where along the walk (0 to 1) and the level
// of the edge crossed.
struct Crossing {
    double t;
    int level;
};

namespace {
// The module's state: the open file, the way its bins come (index or
// reader child), the netCDF side (in the children only), the bins read
// so far, the scratch of walkLevel and the reader's test seam.  coastReset
// stops the reader, closes the index and puts everything back as at
// process start (state = State{}); coastOpen begins with it, keeping the
// seam.  A child forked to read
// the file works on its own copy.
struct State {
    int isOpen = 0;                         // 1 while a file is open
    std::string openPath;                   // its path, "" when none is open
    std::string lastError;                  // reason of the last failure, or ""
    int fromIndex = 0;                      // 1: bins come from the index
    pid_t readerPid = -1;                   // the reader (startReader), or -1
    int readerFd = -1;                      // its socket, or -1
    std::vector<uint8_t> binFlags;          // from the reader: flags of each bin
    long long binsDecoded = 0;              // see coastBinsDecoded
    std::string lostReason;                 // why a damaged index could not be left, or ""
    struct stat dataStat = {};              // the open file's stat()
    std::string dataAbsPath;                // its absolute path, "" when unknown
    CoastLayout layout;                     // its bins (coastLayout)
    // The netCDF file, in a child that reads it.
    const NetcdfLib *nc = nullptr;          // libnetcdf, once loaded
    int ncid = -1;                          // the data file open in netCDF, or -1
    long long nSegFile = 0;                 // segments in the file
    long long nPtsFile = 0;                 // points in the file
    int varSegInfo = -1;                    // segment points, level, exit and entry
    int varSegFirstPt = -1;                 // first point of each segment
    int varSegAnt = -1;                     // Antarctic flag of each segment
    int varPtX = -1;                        // point x, bin units (as signed 16 bits)
    int varPtY = -1;                        // point y, bin units (as signed 16 bits)
    std::vector<int> binFirstSeg;           // first segment of each bin
    std::vector<short> binSegCount;         // segments in each bin
    std::vector<short> binNodeLevels;       // corner levels of each bin, 3 bits each
    // The bins.
    std::vector<std::unique_ptr<CoastBin>> bins; // bins read so far, by bin number
    long long pointsRead = 0;               // points of the bins read so far
    long long segmentsRead = 0;             // segments of the bins read so far
    std::vector<Crossing> crossings;        // scratch of walkLevel
    // The test seam (coastReaderSeam), which coastOpen keeps: the
    // reader's time on the clock for each answer, seconds, and its pause
    // before it opens the file, seconds.
    double readerWallSeconds = UNTRUSTED_FILE_LIMITS.wallSeconds;
    double readerPauseSeconds = 0.0;
};
} // namespace

static State state;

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
static int recvReason(void);
static void quietChild(int *errFd);
static int startReader(void);
static void stopReader(void);
static int readerMain(int fd, double pauseSeconds);
static int recvAnswer(void *bytes, size_t n);
static int askReader(int b, CoastBin *bin);
static int readerLost(void);
static int leaveIndex(void);
static int readBin(int b, CoastBin *bin);
static void buildGrid(CoastBin *bin);
static void viewOwn(CoastBin *bin);
static void viewOf(const CoastBin *bin, CoastBinView *v, int hasSeg);
static void edgeCells(const EdgeEnds &w, int g, int *i0, int *i1, int *j0, int *j1);
static long long gridListings(const CoastBin *bin, int g);

// ---------------------------------------------------------------------
// Opening and closing

int coastOpen(const char *path)
{
    const double wallSeconds = state.readerWallSeconds, pauseSeconds = state.readerPauseSeconds;
    coastReset();
    state.readerWallSeconds = wallSeconds;
    state.readerPauseSeconds = pauseSeconds;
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
    state.openPath = path;
    state.dataStat = st;
    char *const abs = realpath(path, nullptr);
    if (abs != nullptr) {
        state.dataAbsPath = abs;
        free(abs);
    }
    if (useIndex() == 0) {
        state.isOpen = 1;
        return 0;
    }
    // The netCDF file is read by child processes only: a file that makes
    // libnetcdf or HDF5 fail badly (they are not written for hostile
    // files) ends a child, not the run, and this process never loads
    // the libraries.  When an index can be written, one child reads the
    // whole file and writes it; otherwise (or when that failed) the
    // reader answers for the bins the questions touch.
    if (!state.dataAbsPath.empty() && coastIndexWritable()) {
        const int built = buildInChild();
        if (built == CHILD_INDEX_WRITTEN && useIndex() == 0) {
            state.isOpen = 1;
            return 0;
        }
        if (built == CHILD_UNUSABLE) {
            const std::string reason = state.lastError;
            coastReset();
            state.lastError = reason;
            return 1;
        }
    }
    if (startReader() != 0) {
        const std::string reason = state.lastError;
        coastReset();
        state.lastError = reason;
        return 1;
    }
    state.isOpen = 1;
    return 0;
}

void coastReaderSeam(double wallSeconds, double pauseSeconds)
{
    state.readerWallSeconds = wallSeconds;
    state.readerPauseSeconds = pauseSeconds;
}

const char *coastPath(void)
{
    return state.openPath.c_str();
}

const char *coastError(void)
{
    return state.lastError.c_str();
}

int coastFromIndex(void)
{
    return state.isOpen && state.fromIndex;
}

long long coastBinsDecoded(void)
{
    return state.binsDecoded;
}

void coastReset(void)
{
    stopReader();
    closeData();
    coastIndexClose();
    coastQueryReset();
    state = State{};
}

const CoastLayout &coastLayout(void)
{
    return state.layout;
}

int coastUsable(void)
{
    if (!state.isOpen)
        return failNotOpen();
    if (!state.lostReason.empty()) {
        state.lastError = state.lostReason;
        return 1;
    }
    return 0;
}

int coastFailQuestion(const char *what)
{
    state.lastError = "shoreline file " + state.openPath + ": " + what;
    return 1;
}

const CoastBin *coastBinIfRead(int b)
{
    return state.bins[b].get();
}

// Sets lastError to "cannot read shoreline file PATH: DETAIL" and
// returns 1.
static int failFile2(const char *path, const char *detail)
{
    state.lastError = std::string("cannot read shoreline file ") + path + ": " + detail;
    return 1;
}

// Sets lastError for a question asked with no file open; returns 1.
static int failNotOpen(void)
{
    state.lastError = "no shoreline file open";
    return 1;
}

// Sets lastError to "shoreline file PATH is not usable: WHAT" for the
// open file and returns 1.
static int failFile(const char *what)
{
    state.lastError = "shoreline file " + state.openPath + " is not usable: " + what;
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
    return failFile2(state.openPath.c_str(), "the netCDF library failed on it");
}

// Opens openPath in netCDF (loading libnetcdf first) and reads its
// per-bin tables: in a child process only.  Returns 0, or 1 with the
// reason and nothing left open.
static int openData(void)
{
    const char *why = nullptr;
    state.nc = netcdfLoad(&why);
    if (state.nc == nullptr)
        return failFile2(state.openPath.c_str(), why);
    int id = -1;
    const int rc = state.nc->nc_open(state.openPath.c_str(), NC_NOWRITE, &id);
    if (rc != NC_NOERR) {
        // A failed open may leave a handle behind in some libnetcdf
        // versions: close whatever the id names.
        if (id >= 0)
            state.nc->nc_close(id);
        return failFile2(state.openPath.c_str(), state.nc->nc_strerror(rc));
    }
    state.ncid = id;
    if (readHeader() != 0) {
        closeData();
        return 1;
    }
    return 0;
}

// Closes the netCDF file and forgets its tables (the bins stay).
static void closeData(void)
{
    if (state.ncid >= 0)
        state.nc->nc_close(state.ncid);
    state.ncid = -1;
    state.nSegFile = 0;
    state.nPtsFile = 0;
    state.varSegInfo = state.varSegFirstPt = state.varSegAnt = state.varPtX = state.varPtY = -1;
    std::vector<int>().swap(state.binFirstSeg);
    std::vector<short>().swap(state.binSegCount);
    std::vector<short>().swap(state.binNodeLevels);
}

// Opens the index of the open file when a matching, trusted one is in
// place and answers from it from now on.  Returns 0, or 1 when there is
// none.
static int useIndex(void)
{
    CoastIndexGeometry geo;
    if (state.dataAbsPath.empty() || coastIndexOpen(state.dataAbsPath.c_str(), &state.dataStat, &geo) != 0)
        return 1;
    state.layout.binMinutes = geo.minutes;
    state.layout.binDeg = geo.minutes / 60.0;
    state.layout.nx = geo.nx;
    state.layout.ny = geo.ny;
    state.bins.clear();
    state.bins.resize(static_cast<size_t>(state.layout.nx) * state.layout.ny);
    state.fromIndex = 1;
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
    const uint32_t len = static_cast<uint32_t>(std::min<size_t>(state.lastError.size(), MAX_REASON_BYTES));
    return sendAll(fd, &len, sizeof len) != 0 || sendAll(fd, state.lastError.data(), len) != 0;
}

// Reads exactly n bytes of the reader's answer (the parent's side), each
// read given the reader's time on the clock (readerWallSeconds).
// Returns 0, or 1 at the end of the data, on an error or when the time
// ran out.
static int recvAnswer(void *bytes, size_t n)
{
    return isolatedRead(state.readerFd, bytes, n, state.readerWallSeconds) != 0;
}

// Receives a reason sent by sendReason from the reader into lastError.
// Returns 0, or 1 when none came whole.
static int recvReason(void)
{
    uint32_t len = 0;
    if (recvAnswer(&len, sizeof len) != 0 || len > MAX_REASON_BYTES)
        return 1;
    std::string reason(len, '\0');
    if (len > 0 && recvAnswer(&reason[0], len) != 0)
        return 1;
    state.lastError = reason;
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
        state.binsDecoded += decoded;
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
    const uint32_t len = static_cast<uint32_t>(std::min<size_t>(state.lastError.size(), MAX_REASON_BYTES));
    message->append(reinterpret_cast<const char *>(&len), sizeof len);
    message->append(state.lastError.data(), len);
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
    state.lastError = message.substr(at + sizeof len, len);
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
    state.nc = netcdfLoad(&why);
    if (state.nc == nullptr) {
        failFile2(state.openPath.c_str(), why);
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
    const CoastIndexGeometry geo = {state.layout.binMinutes, state.layout.nx, state.layout.ny};
    if (state.nPtsFile > MAX_INDEX_POINTS ||
        coastIndexBeginWrite(state.dataAbsPath.c_str(), &state.dataStat, &geo) != 0) {
        *message = noneBytes;
        return CHILD_NO_INDEX;
    }
    if (errFd >= 0 && isatty(errFd))
        dprintf(errFd, "lurov: indexing shoreline file %s into %s (once)\n", state.openPath.c_str(),
                coastIndexWriteDir());
    // A bad bin ends the writing; the reader then reports it when a
    // question touches the bin.
    long long decoded = 0;
    int writing = 1;
    for (int b = 0; b < state.layout.nx * state.layout.ny && writing; b++) {
        CoastBin bin;
        if (readBin(b, &bin) != 0) {
            writing = 0;
            break;
        }
        if (state.binSegCount[b] != 0)
            decoded++;
        buildGrid(&bin);
        viewOwn(&bin);
        CoastBinView v;
        viewOf(&bin, &v, state.binSegCount[b] != 0);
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
// socket closes.  It runs within the address space and processor time of
// UNTRUSTED_FILE_LIMITS (startIsolated), as the child that reads the
// whole file does, and each answer within its time on the clock
// (recvAnswer): a reader that takes longer is killed.  Sets the geometry
// here.  Returns 0, or 1 with the reason (the file cannot be opened, or
// the child failed).
static int startReader(void)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return failFile2(state.openPath.c_str(), strerror(errno));
    const int parentEnd = fds[0], childEnd = fds[1];
    const double pauseSeconds = state.readerPauseSeconds;
    const pid_t pid = startIsolated(
        [parentEnd, childEnd, pauseSeconds]() {
            close(parentEnd);
            return readerMain(childEnd, pauseSeconds);
        },
        UNTRUSTED_FILE_LIMITS);
    if (pid < 0) {
        const int err = errno;
        close(fds[0]);
        close(fds[1]);
        return failFile2(state.openPath.c_str(), strerror(err));
    }
    close(fds[1]);
    state.readerPid = pid;
    state.readerFd = fds[0];
    // A run that ends without coastReset still waits for its reader, so
    // that the reader's time counts as the run's.
    static int atExitSet = 0;
    if (!atExitSet && atexit(stopReader) == 0)
        atExitSet = 1;
    unsigned char status = READER_FAILED;
    int32_t g[3] = {0, 0, 0};
    if (recvAnswer(&status, 1) != 0) {
        stopReader();
        return failChild();
    }
    if (status != READER_OK) {
        if (recvReason() != 0)
            failChild();
        stopReader();
        return 1;
    }
    if (recvAnswer(g, sizeof g) != 0 || g[0] < MIN_BIN_MINUTES || g[0] > 10800 ||
        21600 % g[0] != 0 || 10800 % g[0] != 0 || g[1] != 21600 / g[0] || g[2] != 10800 / g[0]) {
        stopReader();
        return failChild();
    }
    const size_t nBins = static_cast<size_t>(g[1]) * g[2];
    std::vector<uint8_t> flags(nBins);
    if (recvAnswer(flags.data(), nBins) != 0) {
        stopReader();
        return failChild();
    }
    for (uint8_t f : flags)
        if ((f & FLAG_LEVEL_MASK) > COAST_POND || (f & ~(FLAG_LEVEL_MASK | FLAG_SEGMENTS)) != 0) {
            stopReader();
            return failChild();
        }
    state.layout.binMinutes = g[0];
    state.layout.binDeg = g[0] / 60.0;
    state.layout.nx = g[1];
    state.layout.ny = g[2];
    state.binFlags.swap(flags);
    state.bins.clear();
    state.bins.resize(nBins);
    return 0;
}

// Ends the reader, if any (coastReset).
static void stopReader(void)
{
    if (state.readerFd >= 0)
        close(state.readerFd);
    state.readerFd = -1;
    if (state.readerPid > 0) {
        // It holds nothing that must be finished.
        kill(state.readerPid, SIGKILL);
        while (waitpid(state.readerPid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    state.readerPid = -1;
}

// The reader's work (see startReader) on socket fd: returns its exit
// status.  A request is a bin number (int32); the answer READER_OK, the
// bin's edges n (uint32), its n edges, n levels and n polyline-start
// flags; or READER_FAILED and the reason (the bin cannot be read).  It
// sleeps pauseSeconds first (the test seam).
static int readerMain(int fd, double pauseSeconds)
{
    // Close everything of the run but the standard streams and the
    // socket: the reader may outlive a question by far.
    if (fd > 3)
        close_range(3, static_cast<unsigned>(fd) - 1, 0);
    close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
    if (pauseSeconds > 0.0) {
        const double whole = std::floor(pauseSeconds);
        struct timespec pause = {static_cast<time_t>(whole), static_cast<long>((pauseSeconds - whole) * 1e9)};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    const char *why = nullptr;
    state.nc = netcdfLoad(&why);
    if (state.nc == nullptr)
        failFile2(state.openPath.c_str(), why);
    else
        quietChild(nullptr);
    if (state.nc == nullptr || openData() != 0) {
        const unsigned char failed = READER_FAILED;
        sendAll(fd, &failed, 1);
        sendReason(fd);
        return 0;
    }
    const unsigned char ok = READER_OK;
    const int32_t g[3] = {state.layout.binMinutes, state.layout.nx, state.layout.ny};
    std::vector<uint8_t> flags(static_cast<size_t>(state.layout.nx) * state.layout.ny);
    for (size_t b = 0; b < flags.size(); b++)
        flags[b] = static_cast<uint8_t>(((state.binNodeLevels[b] >> 9) & FLAG_LEVEL_MASK) |
                                        (state.binSegCount[b] != 0 ? FLAG_SEGMENTS : 0));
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
    if (state.readerFd < 0) {
        if (state.lostReason.empty())
            return failChild();
        state.lastError = state.lostReason;
        return 1;
    }
    const int32_t request = b;
    unsigned char status = READER_FAILED;
    uint32_t n = 0;
    if (sendAll(state.readerFd, &request, sizeof request) != 0 || recvAnswer(&status, 1) != 0)
        return readerLost();
    if (status != READER_OK)
        return recvReason() == 0 ? 1 : readerLost();
    if (recvAnswer(&n, sizeof n) != 0 || n > COAST_INDEX_MAX_EDGES)
        return readerLost();
    bin->ownEdge.resize(n);
    bin->ownElev.resize(n);
    bin->ownPolyStart.resize(n);
    if (recvAnswer(bin->ownEdge.data(), n * sizeof(EdgeEnds)) != 0 || recvAnswer(bin->ownElev.data(), n) != 0 ||
        recvAnswer(bin->ownPolyStart.data(), n) != 0)
        return readerLost();
    for (uint32_t k = 0; k < n; k++)
        if (bin->ownElev[k] < COAST_LAND || bin->ownElev[k] > COAST_POND || bin->ownPolyStart[k] > 1)
            return readerLost();
    bin->swLevel = state.binFlags[b] & FLAG_LEVEL_MASK;
    bin->g = 0;
    state.binsDecoded++;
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
    state.lostReason = state.lastError;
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
    state.fromIndex = 0;
    const int minutes = state.layout.binMinutes, wasNx = state.layout.nx, wasNy = state.layout.ny;
    std::vector<std::unique_ptr<CoastBin>> kept;
    kept.swap(state.bins);
    if (startReader() == 0 &&
        (state.layout.binMinutes != minutes || state.layout.nx != wasNx || state.layout.ny != wasNy)) {
        stopReader();
        failFile("its index does not match it");
    }
    state.bins.swap(kept);
    if (state.readerFd >= 0)
        return 0;
    // Neither the index nor the file can answer: every later question
    // fails with the same reason.
    state.lostReason = state.lastError;
    return 1;
}

// Whether the file lists segments in bin b.  A row of the index's table
// found damaged leaves the index; when the reader cannot take over
// either, 1, so that the caller asks for the bin and gets the reason.
int coastHasSegments(int b)
{
    if (state.fromIndex) {
        const int has = coastIndexHasSegments(b);
        if (has >= 0)
            return has;
        if (leaveIndex() != 0)
            return 1;
    }
    return !state.binFlags.empty() && (state.binFlags[b] & FLAG_SEGMENTS) != 0;
}

// Level of bin b, which has no segments, through *level.  Returns 0, or
// 1 with the reason.
int coastEmptyBinLevel(int b, int *level)
{
    if (state.fromIndex) {
        CoastBinView v;
        std::vector<uint64_t> none;
        if (coastIndexBin(b, &v, &none) == 0) {
            *level = v.swLevel;
            return 0;
        }
        if (leaveIndex() != 0)
            return 1;
    }
    if (state.binFlags.empty()) {
        state.lastError = state.lostReason.empty() ? state.lastError : state.lostReason;
        return 1;
    }
    *level = state.binFlags[b] & FLAG_LEVEL_MASK;
    return 0;
}

// Checks that the variable name exists with one dimension of at least
// minLen values of the given type, and stores its id.  Returns 0, or 1
// with the reason.
static int checkArray(const char *name, nc_type type, long long minLen, int *varid)
{
    int v = -1;
    if (state.nc->nc_inq_varid(state.ncid, name, &v) != NC_NOERR)
        return failFile((std::string("no variable ") + name).c_str());
    nc_type t = NC_NAT;
    int ndims = 0;
    int dimid = -1;
    size_t len = 0;
    if (state.nc->nc_inq_vartype(state.ncid, v, &t) != NC_NOERR ||
        state.nc->nc_inq_varndims(state.ncid, v, &ndims) != NC_NOERR || t != type || ndims != 1 ||
        state.nc->nc_inq_vardimid(state.ncid, v, &dimid) != NC_NOERR ||
        state.nc->nc_inq_dimlen(state.ncid, dimid, &len) != NC_NOERR || static_cast<long long>(len) < minLen)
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
    const int rc = state.nc->nc_get_var1_int(state.ncid, v, zero, value);
    if (rc != NC_NOERR)
        return failFile((std::string("cannot read ") + name + ": " + state.nc->nc_strerror(rc)).c_str());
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
    state.layout.binMinutes = minutes;
    state.layout.binDeg = minutes / 60.0;
    state.layout.nx = nLon;
    state.layout.ny = nLat;
    state.nSegFile = nSeg;
    state.nPtsFile = nPts;

    int vFirst = -1, vCount = -1, vLevels = -1;
    if (checkArray("Id_of_first_segment_in_a_bin", NC_INT, nBins, &vFirst) != 0 ||
        checkArray("N_segments_in_a_bin", NC_SHORT, nBins, &vCount) != 0 ||
        checkArray("Embedded_node_levels_in_a_bin", NC_SHORT, nBins, &vLevels) != 0 ||
        checkArray("Embedded_npts_levels_exit_entry_for_a_segment", NC_INT, nSeg, &state.varSegInfo) != 0 ||
        checkArray("Id_of_first_point_in_a_segment", NC_INT, nSeg, &state.varSegFirstPt) != 0 ||
        checkArray("Embedded_ANT_flag", NC_BYTE, nSeg, &state.varSegAnt) != 0 ||
        checkArray("Relative_longitude_from_SW_corner_of_bin", NC_SHORT, nPts, &state.varPtX) != 0 ||
        checkArray("Relative_latitude_from_SW_corner_of_bin", NC_SHORT, nPts, &state.varPtY) != 0)
        return 1;

    state.binFirstSeg.assign(nBins, 0);
    state.binSegCount.assign(nBins, 0);
    state.binNodeLevels.assign(nBins, 0);
    const size_t start[1] = {0};
    const size_t count[1] = {static_cast<size_t>(nBins)};
    int rc = state.nc->nc_get_vara_int(state.ncid, vFirst, start, count, state.binFirstSeg.data());
    if (rc == NC_NOERR)
        rc = state.nc->nc_get_vara_short(state.ncid, vCount, start, count, state.binSegCount.data());
    if (rc == NC_NOERR)
        rc = state.nc->nc_get_vara_short(state.ncid, vLevels, start, count, state.binNodeLevels.data());
    if (rc != NC_NOERR)
        return failFile((std::string("cannot read the bin tables: ") + state.nc->nc_strerror(rc)).c_str());
    for (int b = 0; b < nBins; b++) {
        const long long first = state.binFirstSeg[b];
        const long long n = state.binSegCount[b];
        if (n < 0 || (n > 0 && (first < 0 || first + n > state.nSegFile)))
            return failBin(b, "segments out of range");
        if (((state.binNodeLevels[b] >> 9) & 7) > COAST_POND)
            return failBin(b, "bad corner level");
    }
    state.bins.resize(nBins);
    return 0;
}

// ---------------------------------------------------------------------
// Reading a bin

// The bin b (0 <= b < nx * ny), taken from the index or asked of the
// reader on first use.  Returns null, with the reason, when it cannot be
// read.
CoastBin *coastGetBin(int b)
{
    if (state.bins[b])
        return state.bins[b].get();
    std::unique_ptr<CoastBin> bin(new CoastBin());
    bin->stampNow = 0;
    CoastBinView v;
    if (state.fromIndex && coastIndexBin(b, &v, &bin->ownBlock) == 0) {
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
        if (state.fromIndex && leaveIndex() != 0)
            return nullptr;
        if (askReader(b, bin.get()) != 0)
            return nullptr;
    }
    bin->stamp.assign(bin->nEdges, 0);
    state.bins[b] = std::move(bin);
    return state.bins[b].get();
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
    bin->swLevel = (state.binNodeLevels[b] >> 9) & 7;
    bin->g = 0;
    bin->nEdges = 0;
    const int n = state.binSegCount[b];
    if (n == 0)
        return 0;
    // Each segment of the file belongs to one bin: bins that share
    // segments could make every bin read the same long list.
    if (n > state.nSegFile - state.segmentsRead)
        return failBin(b, "bins share segments");
    state.segmentsRead += n;
    std::vector<int> info(n), firstPt(n);
    std::vector<signed char> ant(n);
    const size_t start[1] = {static_cast<size_t>(state.binFirstSeg[b])};
    const size_t count[1] = {static_cast<size_t>(n)};
    int rc = state.nc->nc_get_vara_int(state.ncid, state.varSegInfo, start, count, info.data());
    if (rc == NC_NOERR)
        rc = state.nc->nc_get_vara_int(state.ncid, state.varSegFirstPt, start, count, firstPt.data());
    if (rc == NC_NOERR)
        rc = state.nc->nc_get_vara_schar(state.ncid, state.varSegAnt, start, count, ant.data());
    if (rc != NC_NOERR)
        return failBin(b, state.nc->nc_strerror(rc));

    // The points of all segments, in one read when they lie together
    // (they do in the shoreline files: each bin's points follow on).
    long long lo = state.nPtsFile, hi = 0, total = 0;
    for (int k = 0; k < n; k++) {
        const long long np = info[k] >> 9;
        const int level = (info[k] >> 6) & 7;
        if (info[k] < 0 || firstPt[k] < 0 || firstPt[k] + np > state.nPtsFile)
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
    if (total > state.nPtsFile - state.pointsRead)
        return failBin(b, "segments share points");
    // A segment of np points gives at most np edges.
    if (total > static_cast<long long>(COAST_INDEX_MAX_EDGES) + n)
        return failBin(b, "too many edges");
    if (total == 0)
        return 0;
    state.pointsRead += total;
    std::vector<uint16_t> px, py; // the points of one segment, bin units
    std::vector<short> rx, ry;
    const bool together = hi - lo <= 2 * total;
    if (together) {
        rx.resize(hi - lo);
        ry.resize(hi - lo);
        const size_t pstart[1] = {static_cast<size_t>(lo)};
        const size_t pcount[1] = {static_cast<size_t>(hi - lo)};
        rc = state.nc->nc_get_vara_short(state.ncid, state.varPtX, pstart, pcount, rx.data());
        if (rc == NC_NOERR)
            rc = state.nc->nc_get_vara_short(state.ncid, state.varPtY, pstart, pcount, ry.data());
        if (rc != NC_NOERR)
            return failBin(b, state.nc->nc_strerror(rc));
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
            rc = state.nc->nc_get_vara_short(state.ncid, state.varPtX, pstart, pcount, sx.data());
            if (rc == NC_NOERR)
                rc = state.nc->nc_get_vara_short(state.ncid, state.varPtY, pstart, pcount, sy.data());
            if (rc != NC_NOERR)
                return failBin(b, state.nc->nc_strerror(rc));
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
            coastWalkLevel(bin, i - 1, gridLine(i - 1, g), 0.0, gridLine(i, g), 0.0, corner[i - 1]));
    for (int j = 1; j <= g; j++)
        for (int i = 0; i <= g; i++) {
            const int cell = (j - 1) * g + std::min(i, g - 1);
            corner[static_cast<size_t>(j) * side + i] = static_cast<uint8_t>(
                coastWalkLevel(bin, cell, gridLine(i, g), gridLine(j - 1, g), gridLine(i, g),
                          gridLine(j, g), corner[static_cast<size_t>(j - 1) * side + i]));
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
int coastWalkLevel(CoastBin *bin, int cell, double ox, double oy, double qx, double qy, int level)
{
    const double dx = qx - ox, dy = qy - oy;
    if (dx == 0.0 && dy == 0.0)
        return level;
    // Side of the line for a point on it, once moved: the sign of
    // cross((dx, dy), (-e, -e * e)) = e * dy - e * e * dx.
    const int tieLine = dy > 0.0 ? 1 : dy < 0.0 ? -1 : dx > 0.0 ? -1 : 1;
    state.crossings.clear();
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
        state.crossings.push_back({t, bin->elev[e]});
    }
    std::sort(state.crossings.begin(), state.crossings.end(), earlier);
    for (const Crossing &c : state.crossings)
        level = level == c.level ? c.level - 1 : c.level;
    return level;
}

