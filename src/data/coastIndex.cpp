// coastIndex.cpp - the shoreline index.  See coastIndex.hpp.
#include "data/coastIndex.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const char MAGIC[8] = {'L', 'U', 'R', 'O', 'V', 'S', 'H', 'I'};
constexpr uint32_t ORDER_WORD = 0x01020304;
constexpr int ENTRY_BYTES = 16;
// Smallest bin, minutes, as coastline accepts it: at most 720 x 360 bins.
constexpr int MIN_MINUTES = 30;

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
};
static_assert(sizeof(IndexHeader) == COAST_INDEX_HEADER_BYTES, "header layout");

// A bin table entry, as stored.
struct IndexEntry {
    uint64_t offset;
    uint32_t edges;
    uint16_t g;
    uint8_t swLevel;
    uint8_t hasSegments;
};
static_assert(sizeof(IndexEntry) == ENTRY_BYTES, "entry layout");

// The mapped index.
static const unsigned char *mapBase = nullptr;
static uint64_t mapBytes = 0;
static std::string mapName;        // its file name
static dev_t mapDev = 0;           // its device and inode, to recognise it
static ino_t mapIno = 0;
static const IndexEntry *table = nullptr;
static long long tableEntries = 0;

// The index being written.
static int writeFd = -1;
static std::string writeDir;       // the cache directory
static std::string writeTemp;      // the temporary file's name
static std::string writeFinal;     // the index's name
static std::string writePath;      // the data file's path, for the header
static IndexHeader writeHeader;
static std::vector<IndexEntry> writeTable;
static std::vector<unsigned char> writeBuf; // bytes not yet written
static uint64_t writeOffset = 0;            // offset of writeBuf's first byte
static int writeFailed = 0;

static std::string cacheDir(void);
static uint64_t hashPath(const char *path);
static void fillKey(IndexHeader *h, const char *dataPath, const struct stat *st);
static int geometryOk(int minutes, int nx, int ny);
static uint64_t blockBytes(uint64_t edges, uint64_t g, uint64_t listings);
static int flush(void);
static void put(const void *bytes, size_t n);
static int makeDir(const std::string &dir);

// ---------------------------------------------------------------------
// Names

// The cache directory of the user, or "".
static std::string cacheDir(void)
{
    const char *xdg = getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/lurov";
    const char *home = getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/lurov";
    return "";
}

// 64-bit FNV-1a of the path's bytes.
static uint64_t hashPath(const char *path)
{
    uint64_t h = 14695981039346656037ULL;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p != 0; p++) {
        h ^= *p;
        h *= 1099511628211ULL;
    }
    return h;
}

std::string coastIndexPath(const char *dataPath)
{
    const std::string dir = cacheDir();
    if (dir.empty())
        return "";
    char name[40];
    snprintf(name, sizeof name, "/shoreline-%016llx.idx",
             static_cast<unsigned long long>(hashPath(dataPath)));
    return dir + name;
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

int coastIndexOpen(const char *dataPath, const struct stat *st, CoastIndexGeometry *geo)
{
    coastIndexClose();
    const std::string name = coastIndexPath(dataPath);
    if (name.empty())
        return 1;
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return 1;
    struct stat ist;
    if (fstat(fd, &ist) != 0 || !S_ISREG(ist.st_mode) ||
        ist.st_size < static_cast<off_t>(sizeof(IndexHeader))) {
        close(fd);
        return 1;
    }
    const uint64_t bytes = static_cast<uint64_t>(ist.st_size);
    void *const m = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (m == MAP_FAILED)
        return 1;
    const unsigned char *base = static_cast<const unsigned char *>(m);
    IndexHeader h;
    memcpy(&h, base, sizeof h);
    IndexHeader want;
    fillKey(&want, dataPath, st);
    const uint64_t nBins = static_cast<uint64_t>(static_cast<int64_t>(h.nx) * h.ny);
    const int ok =
        memcmp(h.magic, want.magic, sizeof h.magic) == 0 && h.version == want.version &&
        h.order == want.order && h.fileBytes == bytes && h.dataSize == want.dataSize &&
        h.mtimeSec == want.mtimeSec && h.mtimeNsec == want.mtimeNsec && h.dataIno == want.dataIno &&
        h.pathLen == want.pathLen && geometryOk(h.minutes, h.nx, h.ny) &&
        sizeof h + static_cast<uint64_t>(h.pathLen) <= h.tableOffset && h.tableOffset % 8 == 0 &&
        h.tableOffset <= bytes && nBins <= (bytes - h.tableOffset) / ENTRY_BYTES &&
        memcmp(base + sizeof h, dataPath, h.pathLen) == 0;
    if (!ok) {
        munmap(m, bytes);
        return 1;
    }
    mapBase = base;
    mapBytes = bytes;
    mapName = name;
    mapDev = ist.st_dev;
    mapIno = ist.st_ino;
    table = reinterpret_cast<const IndexEntry *>(base + h.tableOffset);
    tableEntries = static_cast<long long>(nBins);
    geo->minutes = h.minutes;
    geo->nx = h.nx;
    geo->ny = h.ny;
    return 0;
}

int coastIndexMapped(void)
{
    return mapBase != nullptr;
}

int coastIndexHasSegments(int b)
{
    return table[b].hasSegments != 0;
}

int coastIndexBin(int b, CoastBinView *v)
{
    if (mapBase == nullptr || b < 0 || b >= tableEntries)
        return 1;
    const IndexEntry e = table[b];
    memset(v, 0, sizeof *v);
    v->swLevel = e.swLevel;
    v->hasSegments = e.hasSegments != 0;
    if (e.swLevel > 4 || e.hasSegments > 1)
        return 1;
    if (e.edges == 0)
        return e.g == 0 && e.offset == 0 ? 0 : 1;
    const uint64_t n = e.edges, g = e.g;
    if (n > COAST_INDEX_MAX_EDGES || g < 1 || g > static_cast<uint64_t>(COAST_INDEX_MAX_GRID) ||
        e.offset % 8 != 0 || e.offset < sizeof(IndexHeader) || e.offset > mapBytes)
        return 1;
    // The part before the edge numbers, whose count the last offset gives.
    const uint64_t head = n * sizeof(CoastEdge) + (g * g + 1) * 4;
    if (head > mapBytes - e.offset)
        return 1;
    const unsigned char *p = mapBase + e.offset;
    const uint32_t *start = reinterpret_cast<const uint32_t *>(p + n * sizeof(CoastEdge));
    const uint64_t listings = start[g * g];
    if (start[0] != 0 || blockBytes(n, g, listings) > mapBytes - e.offset)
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
    struct stat st;
    if (mapBase != nullptr && stat(mapName.c_str(), &st) == 0 && st.st_dev == mapDev &&
        st.st_ino == mapIno)
        unlink(mapName.c_str());
}

void coastIndexClose(void)
{
    if (mapBase != nullptr)
        munmap(const_cast<unsigned char *>(mapBase), mapBytes);
    mapBase = nullptr;
    mapBytes = 0;
    mapName.clear();
    table = nullptr;
    tableEntries = 0;
    coastIndexAbandonWrite();
}

// ---------------------------------------------------------------------
// Writing

// Creates dir (and its parent) when missing.  Returns 0 when it is a
// directory afterwards.
static int makeDir(const std::string &dir)
{
    const size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0)
        mkdir(dir.substr(0, slash).c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : 1;
}

int coastIndexBeginWrite(const char *dataPath, const struct stat *st,
                         const CoastIndexGeometry *geo)
{
    coastIndexAbandonWrite();
    writeFinal = coastIndexPath(dataPath);
    if (writeFinal.empty() || !geometryOk(geo->minutes, geo->nx, geo->ny))
        return 1;
    writeDir = cacheDir();
    if (makeDir(writeDir) != 0)
        return 1;
    writeTemp = writeFinal + ".XXXXXX";
    std::vector<char> tmpl(writeTemp.begin(), writeTemp.end());
    tmpl.push_back('\0');
    writeFd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (writeFd < 0) {
        writeTemp.clear();
        return 1;
    }
    writeTemp = tmpl.data();
    fillKey(&writeHeader, dataPath, st);
    writePath = dataPath;
    writeHeader.minutes = geo->minutes;
    writeHeader.nx = geo->nx;
    writeHeader.ny = geo->ny;
    writeHeader.tableOffset = (sizeof(IndexHeader) + writeHeader.pathLen + 7) / 8 * 8;
    const size_t nBins = static_cast<size_t>(geo->nx) * geo->ny;
    writeTable.assign(nBins, IndexEntry());
    writeFailed = 0;
    writeBuf.clear();
    // Header and table are written last, over these zeros.
    writeOffset = 0;
    const std::vector<unsigned char> zeros(writeHeader.tableOffset + nBins * ENTRY_BYTES, 0);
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
    e.offset = writeOffset + writeBuf.size();
    e.edges = v->edges;
    e.g = static_cast<uint16_t>(g);
    put(v->edge, n * sizeof(CoastEdge));
    put(v->cellStart, (g * g + 1) * 4);
    put(v->cellEdge, listings * 2);
    put(v->elev, n);
    put(v->polyStart, n);
    put(v->cornerLevel, (g + 1) * (g + 1));
    const uint64_t pad = blockBytes(n, g, listings) - (writeOffset + writeBuf.size() - e.offset);
    static const unsigned char zeros[8] = {0};
    put(zeros, pad);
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
    // Header, path and table in place of the zeros at the front.
    std::vector<unsigned char> front(writeHeader.tableOffset + writeTable.size() * ENTRY_BYTES, 0);
    memcpy(front.data(), &writeHeader, sizeof writeHeader);
    memcpy(front.data() + sizeof writeHeader, writePath.data(), writePath.size());
    memcpy(front.data() + writeHeader.tableOffset, writeTable.data(), writeTable.size() * ENTRY_BYTES);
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
    if (fsync(writeFd) != 0 || close(writeFd) != 0) {
        writeFd = -1;
        coastIndexAbandonWrite();
        return 1;
    }
    writeFd = -1;
    if (rename(writeTemp.c_str(), writeFinal.c_str()) != 0) {
        coastIndexAbandonWrite();
        return 1;
    }
    writeTemp.clear();
    const int dfd = open(writeDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    writeTable = std::vector<IndexEntry>();
    writeBuf = std::vector<unsigned char>();
    return 0;
}

void coastIndexAbandonWrite(void)
{
    if (writeFd >= 0)
        close(writeFd);
    writeFd = -1;
    if (!writeTemp.empty())
        unlink(writeTemp.c_str());
    writeTemp.clear();
    writeTable = std::vector<IndexEntry>();
    writeBuf = std::vector<unsigned char>();
}
