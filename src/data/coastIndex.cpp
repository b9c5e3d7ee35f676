// coastIndex.cpp - the shoreline index.  See coastIndex.hpp.
#include "data/coastIndex.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

constexpr char MAGIC[8] = {'L', 'U', 'R', 'O', 'V', 'S', 'H', 'I'};
constexpr uint32_t ORDER_WORD = 0x01020304;
// Smallest bin, minutes, as coastline accepts it: at most 720 x 360 bins.
constexpr int MIN_MINUTES = 30;
// The checksum's start and multiplier (those of 64-bit FNV-1a).
constexpr uint64_t SUM_START = 14695981039346656037ULL;
constexpr uint64_t SUM_PRIME = 1099511628211ULL;
// The system folder, from the folder of the program.
constexpr char SYSTEM_FROM_PROGRAM[] = "/../share/lurov";
// Tries at a free temporary name.
constexpr int TEMP_TRIES = 100;

// The header, as stored.
struct IndexHeader {
    char magic[8];
    uint32_t version;
    uint32_t order;
    uint64_t fileBytes;
    uint64_t dataSize;
    int64_t mtimeSec;
    int64_t mtimeNsec;
    uint64_t dataIno;
    int32_t minutes;
    int32_t nx;
    int32_t ny;
    uint32_t pathLen;
    uint64_t tableOffset;
    uint64_t rowSumsSum;
};
static_assert(sizeof(IndexHeader) == COAST_INDEX_HEADER_BYTES, "header layout");

// A bin table entry, as stored.
struct IndexEntry {
    uint64_t offset;
    uint64_t sum;
    uint32_t edges;
    uint16_t g;
    uint8_t swLevel;
    uint8_t hasSegments;
};
static_assert(sizeof(IndexEntry) == COAST_INDEX_ENTRY_BYTES, "entry layout");

// A row of the bin table as read so far.
enum RowState : uint8_t { ROW_UNREAD, ROW_GOOD, ROW_BAD };

namespace {
// The module's state: the index open for reading (coastIndexOpen) and
// the index being written (coastIndexBeginWrite to coastIndexFinishWrite).
// coastIndexClose closes both files and puts everything back as at
// process start (state = State{}); coastIndexOpen begins with it, and
// coastline's coastReset calls it.  coastIndexAbandonWrite closes and
// clears the writing side only.
struct State {
    // The open index.
    int readFd = -1;                // its file, or -1
    uint64_t readBytes = 0;         // its size at the open
    int readIsUser = 0;             // 1: in the user's cache folder
    std::string readName;           // its name in that folder
    dev_t readDev = 0;              // its device and inode, to recognise it
    ino_t readIno = 0;
    uint64_t tableAt = 0;           // offset of its bin table
    int rowBins = 0;                // bins in a row of the table (nx)
    std::vector<uint64_t> rowSums;  // checksum of each row, checked
    std::vector<RowState> rowState; // each row's state
    std::unique_ptr<IndexEntry[]> table; // the rows read (ROW_GOOD), by bin number

    // The index being written.
    int writeFd = -1;
    int writeDirFd = -1;        // the cache folder, open
    std::string writeDir;       // its path
    std::string writeTemp;      // the temporary file's name in it
    std::string writeFinal;     // the index's name in it
    std::string writePath;      // the data file's path, for the header
    IndexHeader writeHeader = {};
    std::vector<IndexEntry> writeTable;
    std::vector<unsigned char> writeBuf; // bytes not yet written
    std::vector<uint64_t> writeBlock;    // a block being put together
    uint64_t writeOffset = 0;            // offset of writeBuf's first byte
    int writeFailed = 0;
};
} // namespace

static State state;

static std::string userDir(void);
static std::string systemDir(void);
static std::string indexName(const char *dataPath);
static int trustedOwner(const struct stat *st);
static int openTrustedDir(const std::string &dir);
static int makeDir(const std::string &dir);
static uint64_t hashPath(const char *path);
static void fillKey(IndexHeader *h, const char *dataPath, const struct stat *st);
static int geometryOk(int minutes, int nx, int ny);
static uint64_t blockBytes(uint64_t edges, uint64_t g, uint64_t listings);
static int readAt(void *to, uint64_t n, uint64_t offset);
static const IndexEntry *entryOf(int b);
static int openIn(const std::string &dir, const std::string &name, const char *dataPath,
                  const struct stat *st, CoastIndexGeometry *geo);
static int flush(void);
static void put(const void *bytes, size_t n);

// ---------------------------------------------------------------------
// Names and trust

uint64_t coastIndexChecksum(const void *bytes, size_t n)
{
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    uint64_t h = SUM_START;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, p + i, 8);
        h = (h ^ w) * SUM_PRIME;
        h ^= h >> 32;
    }
    for (; i < n; i++)
        h = (h ^ p[i]) * SUM_PRIME;
    return h;
}

// The user's cache folder, or "".
static std::string userDir(void)
{
    const char *xdg = getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/lurov";
    const char *home = getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/lurov";
    return "";
}

// The system folder beside the program's, or "" when the program's path
// is unknown.
static std::string systemDir(void)
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "";
    exe[n] = '\0';
    char *const slash = strrchr(exe, '/');
    if (slash == nullptr || exe[0] != '/')
        return "";
    *slash = '\0';
    return std::string(exe) + SYSTEM_FROM_PROGRAM;
}

// 64-bit FNV-1a of the path's bytes.
static uint64_t hashPath(const char *path)
{
    uint64_t h = SUM_START;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p != 0; p++) {
        h ^= *p;
        h *= SUM_PRIME;
    }
    return h;
}

// The index's file name, without a folder.
static std::string indexName(const char *dataPath)
{
    char name[40];
    snprintf(name, sizeof name, "shoreline-%016llx.idx",
             static_cast<unsigned long long>(hashPath(dataPath)));
    return name;
}

std::string coastIndexPath(const char *dataPath)
{
    const std::string dir = userDir();
    if (dir.empty())
        return "";
    return dir + "/" + indexName(dataPath);
}

// Whether a folder or file of this stat() may be trusted: owned by the
// effective user or root, writable by neither its group nor others.
static int trustedOwner(const struct stat *st)
{
    return (st->st_uid == geteuid() || st->st_uid == 0) && (st->st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens dir when it is a trusted folder: a symbolic link at its name is
// followed only when the link itself is trusted.  Returns the folder's
// descriptor, or -1.
static int openTrustedDir(const std::string &dir)
{
    if (dir.empty())
        return -1;
    struct stat link;
    if (fstatat(AT_FDCWD, dir.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (S_ISLNK(link.st_mode)) {
        // A link's own mode means nothing: its owner alone decides.
        if (link.st_uid != geteuid() && link.st_uid != 0)
            return -1;
    } else {
        flags |= O_NOFOLLOW;
    }
    const int fd = open(dir.c_str(), flags);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || !trustedOwner(&st)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Creates dir (and its parent) when missing, mode 0700.
static int makeDir(const std::string &dir)
{
    const size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0)
        mkdir(dir.substr(0, slash).c_str(), 0700);
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST ? 0 : 1;
}

// The header fields that identify the data file and the format.
static void fillKey(IndexHeader *h, const char *dataPath, const struct stat *st)
{
    memset(h, 0, sizeof *h);
    memcpy(h->magic, MAGIC, sizeof MAGIC);
    h->version = COAST_INDEX_VERSION;
    h->order = ORDER_WORD;
    h->dataSize = static_cast<uint64_t>(st->st_size);
    h->mtimeSec = static_cast<int64_t>(st->st_mtim.tv_sec);
    h->mtimeNsec = static_cast<int64_t>(st->st_mtim.tv_nsec);
    h->dataIno = static_cast<uint64_t>(st->st_ino);
    h->pathLen = static_cast<uint32_t>(strlen(dataPath));
}

// Whether the bin size and counts describe whole bins of the globe.
static int geometryOk(int minutes, int nx, int ny)
{
    return minutes >= MIN_MINUTES && minutes <= 10800 && 21600 % minutes == 0 &&
           10800 % minutes == 0 && nx == 21600 / minutes && ny == 10800 / minutes;
}

// Bytes of a bin's block, padding included.
static uint64_t blockBytes(uint64_t edges, uint64_t g, uint64_t listings)
{
    const uint64_t raw = edges * sizeof(CoastEdge) + (g * g + 1) * 4 + listings * 2 + edges * 2 +
                         (g + 1) * (g + 1);
    return (raw + 7) / 8 * 8;
}

// ---------------------------------------------------------------------
// Reading

// Reads n bytes at offset of the open index into to.  Returns 0, or 1
// when they cannot all be read (the file cut short, or gone bad).
static int readAt(void *to, uint64_t n, uint64_t offset)
{
    unsigned char *p = static_cast<unsigned char *>(to);
    uint64_t done = 0;
    while (done < n) {
        const ssize_t got = pread(state.readFd, p + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 1;
        done += static_cast<uint64_t>(got);
    }
    return 0;
}

// Opens the index name in the folder dir when both are trusted and it
// matches the data file (coastIndexOpen).  Returns 0, or 1 with nothing
// left open.
static int openIn(const std::string &dir, const std::string &name, const char *dataPath,
                  const struct stat *st, CoastIndexGeometry *geo)
{
    const int dfd = openTrustedDir(dir);
    if (dfd < 0)
        return 1;
    state.readFd = openat(dfd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    close(dfd);
    if (state.readFd < 0)
        return 1;
    struct stat ist;
    IndexHeader h;
    if (fstat(state.readFd, &ist) != 0 || !S_ISREG(ist.st_mode) || !trustedOwner(&ist) ||
        ist.st_size < static_cast<off_t>(sizeof h) || readAt(&h, sizeof h, 0) != 0) {
        coastIndexClose();
        return 1;
    }
    const uint64_t bytes = static_cast<uint64_t>(ist.st_size);
    IndexHeader want;
    fillKey(&want, dataPath, st);
    const uint64_t nBins = static_cast<uint64_t>(static_cast<int64_t>(h.nx) * h.ny);
    // The row sums lie just before the table.
    const uint64_t sumsBytes = static_cast<uint64_t>(h.ny) * 8;
    std::string path(h.pathLen <= 4096 ? h.pathLen : 0, '\0');
    const int ok =
        memcmp(h.magic, want.magic, sizeof h.magic) == 0 && h.version == want.version &&
        h.order == want.order && h.fileBytes == bytes && h.dataSize == want.dataSize &&
        h.mtimeSec == want.mtimeSec && h.mtimeNsec == want.mtimeNsec && h.dataIno == want.dataIno &&
        h.pathLen == want.pathLen && geometryOk(h.minutes, h.nx, h.ny) &&
        sizeof h + static_cast<uint64_t>(h.pathLen) + sumsBytes <= h.tableOffset &&
        h.tableOffset % 8 == 0 && h.tableOffset <= bytes &&
        nBins <= (bytes - h.tableOffset) / sizeof(IndexEntry) && path.size() == h.pathLen &&
        readAt(&path[0], path.size(), sizeof h) == 0 && path == dataPath;
    if (!ok) {
        coastIndexClose();
        return 1;
    }
    state.rowSums.resize(h.ny);
    if (readAt(state.rowSums.data(), sumsBytes, h.tableOffset - sumsBytes) != 0 ||
        coastIndexChecksum(state.rowSums.data(), sumsBytes) != h.rowSumsSum) {
        coastIndexClose();
        return 1;
    }
    state.rowState.assign(h.ny, ROW_UNREAD);
    state.table.reset(new IndexEntry[nBins]);
    state.tableAt = h.tableOffset;
    state.rowBins = h.nx;
    state.readBytes = bytes;
    state.readName = name;
    state.readDev = ist.st_dev;
    state.readIno = ist.st_ino;
    geo->minutes = h.minutes;
    geo->nx = h.nx;
    geo->ny = h.ny;
    return 0;
}

int coastIndexOpen(const char *dataPath, const struct stat *st, CoastIndexGeometry *geo)
{
    coastIndexClose();
    const std::string name = indexName(dataPath);
    if (openIn(userDir(), name, dataPath, st, geo) == 0) {
        state.readIsUser = 1;
        return 0;
    }
    if (openIn(systemDir(), name, dataPath, st, geo) == 0) {
        state.readIsUser = 0;
        return 0;
    }
    return 1;
}

// The table entry of bin b (0 to nx * ny - 1), its row read and checked
// on first use.  Returns null when the row cannot be read whole or fails
// its checksum.
static const IndexEntry *entryOf(int b)
{
    const int row = b / state.rowBins;
    if (state.rowState[row] == ROW_UNREAD) {
        const uint64_t first = static_cast<uint64_t>(row) * state.rowBins;
        const uint64_t n = static_cast<uint64_t>(state.rowBins) * sizeof(IndexEntry);
        IndexEntry *at = state.table.get() + first;
        state.rowState[row] = readAt(at, n, state.tableAt + first * sizeof(IndexEntry)) == 0 &&
                                coastIndexChecksum(at, n) == state.rowSums[row]
                            ? ROW_GOOD
                            : ROW_BAD;
    }
    return state.rowState[row] == ROW_GOOD ? state.table.get() + b : nullptr;
}

int coastIndexHasSegments(int b)
{
    if (state.readFd < 0 || b < 0 || static_cast<size_t>(b) >= state.rowState.size() * state.rowBins)
        return -1;
    const IndexEntry *e = entryOf(b);
    return e == nullptr ? -1 : e->hasSegments != 0;
}

int coastIndexBin(int b, CoastBinView *v, std::vector<uint64_t> *store)
{
    memset(v, 0, sizeof *v);
    if (state.readFd < 0 || b < 0 || static_cast<size_t>(b) >= state.rowState.size() * state.rowBins)
        return 1;
    const IndexEntry *entry = entryOf(b);
    if (entry == nullptr)
        return 1;
    const IndexEntry e = *entry;
    v->swLevel = e.swLevel;
    v->hasSegments = e.hasSegments != 0;
    if (e.swLevel > 4 || e.hasSegments > 1)
        return 1;
    if (e.edges == 0)
        return e.g == 0 && e.offset == 0 && e.sum == 0 ? 0 : 1;
    const uint64_t n = e.edges, g = e.g;
    if (n > COAST_INDEX_MAX_EDGES || g < 1 || g > static_cast<uint64_t>(COAST_INDEX_MAX_GRID) ||
        e.offset % 8 != 0 || e.offset < sizeof(IndexHeader) || e.offset > state.readBytes)
        return 1;
    // The part before the edge numbers, whose count the last offset gives.
    const uint64_t head = n * sizeof(CoastEdge) + (g * g + 1) * 4;
    if (head > state.readBytes - e.offset)
        return 1;
    store->assign((head + 7) / 8, 0);
    unsigned char *p = reinterpret_cast<unsigned char *>(store->data());
    if (readAt(p, head, e.offset) != 0)
        return 1;
    uint32_t last;
    memcpy(&last, p + head - 4, 4);
    const uint64_t listings = last;
    const uint64_t total = blockBytes(n, g, listings);
    if (listings > COAST_INDEX_MAX_LISTINGS_PER_EDGE * n || total > state.readBytes - e.offset)
        return 1;
    store->resize(total / 8, 0);
    p = reinterpret_cast<unsigned char *>(store->data());
    if (readAt(p + head, total - head, e.offset + head) != 0 ||
        coastIndexChecksum(p, total) != e.sum)
        return 1;
    const uint32_t *start = reinterpret_cast<const uint32_t *>(p + n * sizeof(CoastEdge));
    if (start[0] != 0)
        return 1;
    for (uint64_t c = 0; c < g * g; c++)
        if (start[c] > start[c + 1])
            return 1;
    const uint16_t *cellEdge = reinterpret_cast<const uint16_t *>(p + head);
    for (uint64_t k = 0; k < listings; k++)
        if (cellEdge[k] >= n)
            return 1;
    const uint8_t *elev = p + head + listings * 2;
    const uint8_t *polyStart = elev + n;
    const uint8_t *corner = polyStart + n;
    for (uint64_t k = 0; k < n; k++)
        if (elev[k] < 1 || elev[k] > 4 || polyStart[k] > 1)
            return 1;
    for (uint64_t k = 0; k < (g + 1) * (g + 1); k++)
        if (corner[k] > 4)
            return 1;
    v->edges = e.edges;
    v->g = static_cast<int>(g);
    v->edge = reinterpret_cast<const CoastEdge *>(p);
    v->cellStart = start;
    v->cellEdge = cellEdge;
    v->elev = elev;
    v->polyStart = polyStart;
    v->cornerLevel = corner;
    return 0;
}

void coastIndexDiscard(void)
{
    if (state.readFd < 0 || !state.readIsUser)
        return;
    const int dfd = openTrustedDir(userDir());
    if (dfd < 0)
        return;
    struct stat st;
    if (fstatat(dfd, state.readName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == state.readDev &&
        st.st_ino == state.readIno)
        unlinkat(dfd, state.readName.c_str(), 0);
    close(dfd);
}

void coastIndexClose(void)
{
    if (state.readFd >= 0)
        close(state.readFd);
    coastIndexAbandonWrite();
    state = State{};
}

// ---------------------------------------------------------------------
// Writing

int coastIndexWritable(void)
{
    const std::string dir = userDir();
    if (dir.empty() || makeDir(dir) != 0)
        return 0;
    const int fd = openTrustedDir(dir);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

int coastIndexBeginWrite(const char *dataPath, const struct stat *st,
                         const CoastIndexGeometry *geo)
{
    coastIndexAbandonWrite();
    state.writeDir = userDir();
    if (state.writeDir.empty() || !geometryOk(geo->minutes, geo->nx, geo->ny) || makeDir(state.writeDir) != 0)
        return 1;
    state.writeDirFd = openTrustedDir(state.writeDir);
    if (state.writeDirFd < 0)
        return 1;
    state.writeFinal = indexName(dataPath);
    for (int k = 0; k < TEMP_TRIES && state.writeFd < 0; k++) {
        uint64_t r = 0;
        if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
            r = static_cast<uint64_t>(getpid()) * SUM_PRIME + static_cast<uint64_t>(k);
        char suffix[24];
        snprintf(suffix, sizeof suffix, ".%012llx", static_cast<unsigned long long>(r & 0xffffffffffffULL));
        state.writeTemp = state.writeFinal + suffix;
        state.writeFd = openat(state.writeDirFd, state.writeTemp.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (state.writeFd < 0 && errno != EEXIST)
            break;
    }
    if (state.writeFd < 0) {
        state.writeTemp.clear();
        coastIndexAbandonWrite();
        return 1;
    }
    fillKey(&state.writeHeader, dataPath, st);
    state.writePath = dataPath;
    state.writeHeader.minutes = geo->minutes;
    state.writeHeader.nx = geo->nx;
    state.writeHeader.ny = geo->ny;
    state.writeHeader.tableOffset =
        (sizeof(IndexHeader) + state.writeHeader.pathLen + 7) / 8 * 8 + static_cast<uint64_t>(geo->ny) * 8;
    const size_t nBins = static_cast<size_t>(geo->nx) * geo->ny;
    state.writeTable.assign(nBins, IndexEntry());
    state.writeFailed = 0;
    state.writeBuf.clear();
    // Header and table are written last, over these zeros.
    state.writeOffset = 0;
    const std::vector<unsigned char> zeros(state.writeHeader.tableOffset + nBins * sizeof(IndexEntry), 0);
    put(zeros.data(), zeros.size());
    return 0;
}

const char *coastIndexWriteDir(void)
{
    return state.writeDir.c_str();
}

// Writes out writeBuf.  Returns 0, or 1 (and marks the write failed).
static int flush(void)
{
    size_t done = 0;
    while (done < state.writeBuf.size() && !state.writeFailed) {
        const ssize_t n = write(state.writeFd, state.writeBuf.data() + done, state.writeBuf.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            state.writeFailed = 1;
        else
            done += static_cast<size_t>(n);
    }
    state.writeOffset += state.writeBuf.size();
    state.writeBuf.clear();
    return state.writeFailed;
}

// Appends bytes to the file being written.
static void put(const void *bytes, size_t n)
{
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    state.writeBuf.insert(state.writeBuf.end(), p, p + n);
    if (state.writeBuf.size() >= (1u << 20))
        flush();
}

int coastIndexWriteBin(int b, const CoastBinView *v)
{
    if (state.writeFd < 0 || b < 0 || static_cast<size_t>(b) >= state.writeTable.size())
        return 1;
    IndexEntry &e = state.writeTable[b];
    e.swLevel = static_cast<uint8_t>(v->swLevel);
    e.hasSegments = v->hasSegments ? 1 : 0;
    if (v->edges == 0)
        return state.writeFailed;
    const uint64_t n = v->edges, g = static_cast<uint64_t>(v->g);
    const uint64_t listings = v->cellStart[g * g];
    const uint64_t total = blockBytes(n, g, listings);
    // The block put together (zeros to its end), summed, then written.
    state.writeBlock.assign(total / 8, 0);
    unsigned char *p = reinterpret_cast<unsigned char *>(state.writeBlock.data());
    const auto add = [&p](const void *from, size_t bytes) {
        memcpy(p, from, bytes);
        p += bytes;
    };
    add(v->edge, n * sizeof(CoastEdge));
    add(v->cellStart, (g * g + 1) * 4);
    add(v->cellEdge, listings * 2);
    add(v->elev, n);
    add(v->polyStart, n);
    add(v->cornerLevel, (g + 1) * (g + 1));
    e.offset = state.writeOffset + state.writeBuf.size();
    e.sum = coastIndexChecksum(state.writeBlock.data(), total);
    e.edges = v->edges;
    e.g = static_cast<uint16_t>(g);
    put(state.writeBlock.data(), total);
    return state.writeFailed;
}

int coastIndexFinishWrite(void)
{
    if (state.writeFd < 0)
        return 1;
    if (flush() != 0) {
        coastIndexAbandonWrite();
        return 1;
    }
    state.writeHeader.fileBytes = state.writeOffset;
    const size_t nx = static_cast<size_t>(state.writeHeader.nx), ny = static_cast<size_t>(state.writeHeader.ny);
    std::vector<uint64_t> sums(ny);
    for (size_t r = 0; r < ny; r++)
        sums[r] = coastIndexChecksum(state.writeTable.data() + r * nx, nx * sizeof(IndexEntry));
    state.writeHeader.rowSumsSum = coastIndexChecksum(sums.data(), ny * 8);
    // Header, path, row sums and table in place of the zeros at the front.
    std::vector<unsigned char> front(state.writeHeader.tableOffset + state.writeTable.size() * sizeof(IndexEntry), 0);
    memcpy(front.data(), &state.writeHeader, sizeof state.writeHeader);
    memcpy(front.data() + sizeof state.writeHeader, state.writePath.data(), state.writePath.size());
    memcpy(front.data() + state.writeHeader.tableOffset - ny * 8, sums.data(), ny * 8);
    memcpy(front.data() + state.writeHeader.tableOffset, state.writeTable.data(),
           state.writeTable.size() * sizeof(IndexEntry));
    size_t done = 0;
    while (done < front.size()) {
        const ssize_t n = pwrite(state.writeFd, front.data() + done, front.size() - done,
                                 static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            coastIndexAbandonWrite();
            return 1;
        }
        done += static_cast<size_t>(n);
    }
    const int synced = fsync(state.writeFd);
    const int closed = close(state.writeFd);
    state.writeFd = -1;
    if (synced != 0 || closed != 0 ||
        renameat(state.writeDirFd, state.writeTemp.c_str(), state.writeDirFd, state.writeFinal.c_str()) != 0) {
        coastIndexAbandonWrite();
        return 1;
    }
    state.writeTemp.clear();
    fsync(state.writeDirFd);
    coastIndexAbandonWrite();
    return 0;
}

void coastIndexAbandonWrite(void)
{
    if (state.writeFd >= 0)
        close(state.writeFd);
    state.writeFd = -1;
    if (!state.writeTemp.empty() && state.writeDirFd >= 0)
        unlinkat(state.writeDirFd, state.writeTemp.c_str(), 0);
    state.writeTemp.clear();
    if (state.writeDirFd >= 0)
        close(state.writeDirFd);
    state.writeDirFd = -1;
    state.writeTable = std::vector<IndexEntry>();
    state.writeBuf = std::vector<unsigned char>();
    state.writeBlock = std::vector<uint64_t>();
}
