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

static const char MAGIC[8] = {'L', 'U', 'R', 'O', 'V', 'S', 'H', 'I'};
constexpr uint32_t ORDER_WORD = 0x01020304;
// Smallest bin, minutes, as coastline accepts it: at most 720 x 360 bins.
constexpr int MIN_MINUTES = 30;
// The checksum's start and multiplier (those of 64-bit FNV-1a).
constexpr uint64_t SUM_START = 14695981039346656037ULL;
constexpr uint64_t SUM_PRIME = 1099511628211ULL;
// The system folder, from the folder of the program.
static const char SYSTEM_FROM_PROGRAM[] = "/../share/lurov";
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

// The open index.
static int readFd = -1;                // its file, or -1
static uint64_t readBytes = 0;         // its size at the open
static int readIsUser = 0;             // 1: in the user's cache folder
static std::string readName;           // its name in that folder
static dev_t readDev = 0;              // its device and inode, to recognise it
static ino_t readIno = 0;
static uint64_t tableAt = 0;           // offset of its bin table
static int rowBins = 0;                // bins in a row of the table (nx)
static std::vector<uint64_t> rowSums;  // checksum of each row, checked
static std::vector<RowState> rowState; // each row's state
static std::unique_ptr<IndexEntry[]> table; // the rows read (ROW_GOOD), by bin number

// The index being written.
static int writeFd = -1;
static int writeDirFd = -1;        // the cache folder, open
static std::string writeDir;       // its path
static std::string writeTemp;      // the temporary file's name in it
static std::string writeFinal;     // the index's name in it
static std::string writePath;      // the data file's path, for the header
static IndexHeader writeHeader;
static std::vector<IndexEntry> writeTable;
static std::vector<unsigned char> writeBuf; // bytes not yet written
static std::vector<uint64_t> writeBlock;    // a block being put together
static uint64_t writeOffset = 0;            // offset of writeBuf's first byte
static int writeFailed = 0;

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
        const ssize_t got = pread(readFd, p + done, n - done, static_cast<off_t>(offset + done));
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
    readFd = openat(dfd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    close(dfd);
    if (readFd < 0)
        return 1;
    struct stat ist;
    IndexHeader h;
    if (fstat(readFd, &ist) != 0 || !S_ISREG(ist.st_mode) || !trustedOwner(&ist) ||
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
    rowSums.resize(h.ny);
    if (readAt(rowSums.data(), sumsBytes, h.tableOffset - sumsBytes) != 0 ||
        coastIndexChecksum(rowSums.data(), sumsBytes) != h.rowSumsSum) {
        coastIndexClose();
        return 1;
    }
    rowState.assign(h.ny, ROW_UNREAD);
    table.reset(new IndexEntry[nBins]);
    tableAt = h.tableOffset;
    rowBins = h.nx;
    readBytes = bytes;
    readName = name;
    readDev = ist.st_dev;
    readIno = ist.st_ino;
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
        readIsUser = 1;
        return 0;
    }
    if (openIn(systemDir(), name, dataPath, st, geo) == 0) {
        readIsUser = 0;
        return 0;
    }
    return 1;
}

// The table entry of bin b (0 to nx * ny - 1), its row read and checked
// on first use.  Returns null when the row cannot be read whole or fails
// its checksum.
static const IndexEntry *entryOf(int b)
{
    const int row = b / rowBins;
    if (rowState[row] == ROW_UNREAD) {
        const uint64_t first = static_cast<uint64_t>(row) * rowBins;
        const uint64_t n = static_cast<uint64_t>(rowBins) * sizeof(IndexEntry);
        IndexEntry *at = table.get() + first;
        rowState[row] = readAt(at, n, tableAt + first * sizeof(IndexEntry)) == 0 &&
                                coastIndexChecksum(at, n) == rowSums[row]
                            ? ROW_GOOD
                            : ROW_BAD;
    }
    return rowState[row] == ROW_GOOD ? table.get() + b : nullptr;
}

int coastIndexHasSegments(int b)
{
    if (readFd < 0 || b < 0 || static_cast<size_t>(b) >= rowState.size() * rowBins)
        return -1;
    const IndexEntry *e = entryOf(b);
    return e == nullptr ? -1 : e->hasSegments != 0;
}

int coastIndexBin(int b, CoastBinView *v, std::vector<uint64_t> *store)
{
    memset(v, 0, sizeof *v);
    if (readFd < 0 || b < 0 || static_cast<size_t>(b) >= rowState.size() * rowBins)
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
        e.offset % 8 != 0 || e.offset < sizeof(IndexHeader) || e.offset > readBytes)
        return 1;
    // The part before the edge numbers, whose count the last offset gives.
    const uint64_t head = n * sizeof(CoastEdge) + (g * g + 1) * 4;
    if (head > readBytes - e.offset)
        return 1;
    store->assign((head + 7) / 8, 0);
    unsigned char *p = reinterpret_cast<unsigned char *>(store->data());
    if (readAt(p, head, e.offset) != 0)
        return 1;
    uint32_t last;
    memcpy(&last, p + head - 4, 4);
    const uint64_t listings = last;
    const uint64_t total = blockBytes(n, g, listings);
    if (listings > COAST_INDEX_MAX_LISTINGS_PER_EDGE * n || total > readBytes - e.offset)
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
    if (readFd < 0 || !readIsUser)
        return;
    const int dfd = openTrustedDir(userDir());
    if (dfd < 0)
        return;
    struct stat st;
    if (fstatat(dfd, readName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == readDev &&
        st.st_ino == readIno)
        unlinkat(dfd, readName.c_str(), 0);
    close(dfd);
}

void coastIndexClose(void)
{
    if (readFd >= 0)
        close(readFd);
    readFd = -1;
    readBytes = 0;
    readIsUser = 0;
    readName.clear();
    tableAt = 0;
    rowBins = 0;
    std::vector<uint64_t>().swap(rowSums);
    std::vector<RowState>().swap(rowState);
    table.reset();
    coastIndexAbandonWrite();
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
    writeDir = userDir();
    if (writeDir.empty() || !geometryOk(geo->minutes, geo->nx, geo->ny) || makeDir(writeDir) != 0)
        return 1;
    writeDirFd = openTrustedDir(writeDir);
    if (writeDirFd < 0)
        return 1;
    writeFinal = indexName(dataPath);
    for (int k = 0; k < TEMP_TRIES && writeFd < 0; k++) {
        uint64_t r = 0;
        if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
            r = static_cast<uint64_t>(getpid()) * SUM_PRIME + static_cast<uint64_t>(k);
        char suffix[24];
        snprintf(suffix, sizeof suffix, ".%012llx", static_cast<unsigned long long>(r & 0xffffffffffffULL));
        writeTemp = writeFinal + suffix;
        writeFd = openat(writeDirFd, writeTemp.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (writeFd < 0 && errno != EEXIST)
            break;
    }
    if (writeFd < 0) {
        writeTemp.clear();
        coastIndexAbandonWrite();
        return 1;
    }
    fillKey(&writeHeader, dataPath, st);
    writePath = dataPath;
    writeHeader.minutes = geo->minutes;
    writeHeader.nx = geo->nx;
    writeHeader.ny = geo->ny;
    writeHeader.tableOffset =
        (sizeof(IndexHeader) + writeHeader.pathLen + 7) / 8 * 8 + static_cast<uint64_t>(geo->ny) * 8;
    const size_t nBins = static_cast<size_t>(geo->nx) * geo->ny;
    writeTable.assign(nBins, IndexEntry());
    writeFailed = 0;
    writeBuf.clear();
    // Header and table are written last, over these zeros.
    writeOffset = 0;
    const std::vector<unsigned char> zeros(writeHeader.tableOffset + nBins * sizeof(IndexEntry), 0);
    put(zeros.data(), zeros.size());
    return 0;
}

const char *coastIndexWriteDir(void)
{
    return writeDir.c_str();
}

// Writes out writeBuf.  Returns 0, or 1 (and marks the write failed).
static int flush(void)
{
    size_t done = 0;
    while (done < writeBuf.size() && !writeFailed) {
        const ssize_t n = write(writeFd, writeBuf.data() + done, writeBuf.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            writeFailed = 1;
        else
            done += static_cast<size_t>(n);
    }
    writeOffset += writeBuf.size();
    writeBuf.clear();
    return writeFailed;
}

// Appends bytes to the file being written.
static void put(const void *bytes, size_t n)
{
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    writeBuf.insert(writeBuf.end(), p, p + n);
    if (writeBuf.size() >= (1u << 20))
        flush();
}

int coastIndexWriteBin(int b, const CoastBinView *v)
{
    if (writeFd < 0 || b < 0 || static_cast<size_t>(b) >= writeTable.size())
        return 1;
    IndexEntry &e = writeTable[b];
    e.swLevel = static_cast<uint8_t>(v->swLevel);
    e.hasSegments = v->hasSegments ? 1 : 0;
    if (v->edges == 0)
        return writeFailed;
    const uint64_t n = v->edges, g = static_cast<uint64_t>(v->g);
    const uint64_t listings = v->cellStart[g * g];
    const uint64_t total = blockBytes(n, g, listings);
    // The block put together (zeros to its end), summed, then written.
    writeBlock.assign(total / 8, 0);
    unsigned char *p = reinterpret_cast<unsigned char *>(writeBlock.data());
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
    e.offset = writeOffset + writeBuf.size();
    e.sum = coastIndexChecksum(writeBlock.data(), total);
    e.edges = v->edges;
    e.g = static_cast<uint16_t>(g);
    put(writeBlock.data(), total);
    return writeFailed;
}

int coastIndexFinishWrite(void)
{
    if (writeFd < 0)
        return 1;
    if (flush() != 0) {
        coastIndexAbandonWrite();
        return 1;
    }
    writeHeader.fileBytes = writeOffset;
    const size_t nx = static_cast<size_t>(writeHeader.nx), ny = static_cast<size_t>(writeHeader.ny);
    std::vector<uint64_t> sums(ny);
    for (size_t r = 0; r < ny; r++)
        sums[r] = coastIndexChecksum(writeTable.data() + r * nx, nx * sizeof(IndexEntry));
    writeHeader.rowSumsSum = coastIndexChecksum(sums.data(), ny * 8);
    // Header, path, row sums and table in place of the zeros at the front.
    std::vector<unsigned char> front(writeHeader.tableOffset + writeTable.size() * sizeof(IndexEntry), 0);
    memcpy(front.data(), &writeHeader, sizeof writeHeader);
    memcpy(front.data() + sizeof writeHeader, writePath.data(), writePath.size());
    memcpy(front.data() + writeHeader.tableOffset - ny * 8, sums.data(), ny * 8);
    memcpy(front.data() + writeHeader.tableOffset, writeTable.data(),
           writeTable.size() * sizeof(IndexEntry));
    size_t done = 0;
    while (done < front.size()) {
        const ssize_t n = pwrite(writeFd, front.data() + done, front.size() - done,
                                 static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            coastIndexAbandonWrite();
            return 1;
        }
        done += static_cast<size_t>(n);
    }
    const int synced = fsync(writeFd);
    const int closed = close(writeFd);
    writeFd = -1;
    if (synced != 0 || closed != 0 ||
        renameat(writeDirFd, writeTemp.c_str(), writeDirFd, writeFinal.c_str()) != 0) {
        coastIndexAbandonWrite();
        return 1;
    }
    writeTemp.clear();
    fsync(writeDirFd);
    coastIndexAbandonWrite();
    return 0;
}

void coastIndexAbandonWrite(void)
{
    if (writeFd >= 0)
        close(writeFd);
    writeFd = -1;
    if (!writeTemp.empty() && writeDirFd >= 0)
        unlinkat(writeDirFd, writeTemp.c_str(), 0);
    writeTemp.clear();
    if (writeDirFd >= 0)
        close(writeDirFd);
    writeDirFd = -1;
    writeTable = std::vector<IndexEntry>();
    writeBuf = std::vector<unsigned char>();
    writeBlock = std::vector<uint64_t>();
}
