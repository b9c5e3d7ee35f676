// Tests of the shoreline index (coastIndex) and of reading shoreline
// files that could hurt a run: the index missing, stale, truncated (also
// under a run), of another format version, damaged, zeroed, planted by
// another user or written by two runs at once; the same answers with and
// without it; the system index; a run without a cache folder reading only
// the bins it needs; libnetcdf left unloaded; crafted files and FIFOs
// refused or answered quickly.
//
// Each test uses a cache directory of its own (XDG_CACHE_HOME), in its
// scratch directory.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/coastIndex.hpp"
#include "data/coastline.hpp"
#include "lurov.hpp"
#include "run_lurov.hpp"
#include "shore_fixture.hpp"

namespace {

// ---------------------------------------------------------------------
// Shoreline files written from their raw arrays

// One square island, 1-degree bins: bin (10 N, 20 E), bin units 10000 to
// 30000 each way: 20.1526 to 20.4578 E, 10.1526 to 10.4578 N.
RawShore islandShore()
{
    RawShore r = emptyShore(60);
    addSegment(&r, bin1(10, 20), 1, true,
               {{10000, 10000}, {30000, 10000}, {30000, 30000}, {10000, 30000}, {10000, 10000}});
    return r;
}

// A route due north across the island, along the meridian 20.3 E: it
// reaches the island at 10 + 10000 / 65535 = 10.15259 N and leaves it at
// 10 + 30000 / 65535 = 10.45777 N.
const char *const ISLAND_ROUTE = "10.05 20.3\n10.60 20.3\n";
const char *const ISLAND_IN = "crosses the shoreline at 10.1526 20.3000\n";
const char *const ISLAND_OUT = "crosses the shoreline at 10.4578 20.3000\n";

// The crafted files: two bins of 180 degrees, the eastern one (bin 1:
// 180 to 360 E, where the Monterey route lies) holding one segment whose
// edges each run between points 1 to 3 bin units from the bin's
// south-west and north-east corners, so that every edge's box is the
// whole bin and the edge is listed in every cell of any grid.  The
// route (bin units about 21,150 east and 46,160 north) lies far from
// that diagonal bundle.
RawShore craftedShore(int edges)
{
    RawShore r = emptyShore(10800);
    std::vector<std::pair<int, int>> pts;
    for (int k = 0; k <= edges; k++)
        pts.push_back({(k % 2) * 65535, k % 2 ? 65534 - k % 3 : 1 + k % 3});
    addSegment(&r, 1, 1, false, pts);
    return r;
}

// A scratch directory with a cache directory in it.
struct Scratch {
    ScratchDir scratch{"index"};
    std::string dir = scratch.path();
    std::string cache = dir + "/cache";
};

// Files in the cache's lurov directory.
std::vector<std::string> cacheFiles(const std::string &cache)
{
    std::vector<std::string> names;
    const ToolResult r = runTool("ls -A " + ::quoted(cache + "/lurov") + " 2>/dev/null");
    size_t at = 0;
    while (at < r.out.size()) {
        const size_t nl = r.out.find('\n', at);
        names.push_back(r.out.substr(at, nl - at));
        at = nl == std::string::npos ? r.out.size() : nl + 1;
    }
    return names;
}

// The one index file of the cache, or "" when there is not exactly one.
std::string indexFile(const std::string &cache)
{
    const std::vector<std::string> names = cacheFiles(cache);
    if (names.size() != 1)
        return "";
    return cache + "/lurov/" + names[0];
}

// ---------------------------------------------------------------------
// Index files changed in place, at the offsets of coastIndex.hpp's layout

constexpr size_t HEADER_TABLE_OFFSET = 72; // u64 offset of the bin table
constexpr size_t HEADER_ROW_SUMS_SUM = 80; // u64 checksum of the row sums
constexpr size_t ENTRY_BYTES = COAST_INDEX_ENTRY_BYTES;
constexpr size_t ROWS_1DEG = 180;          // rows of a file of 1-degree bins
constexpr size_t ROW_1DEG = 360;           // bins in a row
constexpr size_t BINS_1DEG = ROW_1DEG * ROWS_1DEG;

// valueAt: the value of type T stored at offset in the bytes (0 when it
// lies outside); setValue stores one there.
template <typename T> T valueAt(const std::string &bytes, size_t offset)
{
    T v{};
    if (offset + sizeof v <= bytes.size())
        memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

template <typename T> void setValue(std::string *bytes, size_t offset, T v)
{
    memcpy(&(*bytes)[offset], &v, sizeof v);
}

// Writes bytes over the file at path from its start, in place (the same
// inode, the same size).
bool overwrite(const std::string &path, const std::string &bytes)
{
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && ok;
}

// Offset of bin b's entry in the index bytes.
size_t entryAt(const std::string &idx, int b)
{
    return valueAt<uint64_t>(idx, HEADER_TABLE_OFFSET) + ENTRY_BYTES * static_cast<size_t>(b);
}

// Sets the checksums of a file of 1-degree bins as the writer would: bin
// b's block's (when blockToo), then those of the table's rows (just
// before the table) and that of the row sums.  The block's bytes run
// from its offset: n edges of 8 bytes, g * g + 1 cell offsets of 4, L
// edge numbers of 2 (L the last cell offset), 2 n bytes of levels and
// flags, (g + 1)^2 corner levels, up to a multiple of 8.  Returns false
// when the table or the block does not lie inside the bytes.
bool reseal(std::string *idx, int b, bool blockToo)
{
    const size_t table = valueAt<uint64_t>(*idx, HEADER_TABLE_OFFSET);
    if (table < ROWS_1DEG * 8 || table > idx->size() || BINS_1DEG * ENTRY_BYTES > idx->size() - table)
        return false;
    const size_t e = entryAt(*idx, b);
    if (blockToo) {
        const uint64_t offset = valueAt<uint64_t>(*idx, e);
        const uint64_t n = valueAt<uint32_t>(*idx, e + 16);
        const uint64_t g = valueAt<uint16_t>(*idx, e + 20);
        const uint64_t listings = valueAt<uint32_t>(*idx, offset + n * 8 + g * g * 4);
        const uint64_t bytes = (n * 8 + (g * g + 1) * 4 + listings * 2 + n * 2 + (g + 1) * (g + 1) + 7) / 8 * 8;
        if (offset > idx->size() || bytes > idx->size() - offset)
            return false;
        setValue<uint64_t>(idx, e + 8, coastIndexChecksum(idx->data() + offset, bytes));
    }
    const size_t sums = table - ROWS_1DEG * 8;
    for (size_t r = 0; r < ROWS_1DEG; r++)
        setValue<uint64_t>(idx, sums + 8 * r,
                           coastIndexChecksum(idx->data() + table + r * ROW_1DEG * ENTRY_BYTES, ROW_1DEG * ENTRY_BYTES));
    setValue<uint64_t>(idx, HEADER_ROW_SUMS_SUM, coastIndexChecksum(idx->data() + sums, ROWS_1DEG * 8));
    return true;
}

// Whether the dynamic loader's report (LD_DEBUG=libs) names libnetcdf or
// HDF5.
bool loadsNetcdf(const std::string &err)
{
    return err.find("libnetcdf") != std::string::npos || err.find("libhdf5") != std::string::npos;
}

// The libraries that only some runs load, as the loader's report names
// them: libnetcdf and HDF5 (a netCDF file read), GEOS and the C++
// runtime it brings (a survey area laid out), libzip and libcrypto (a
// KMZ file read).  The program itself carries its C++ runtime, except in
// the sanitizer build, which links the shared one.
std::vector<std::string> onDemandLibraries()
{
    std::vector<std::string> libs = {"libnetcdf", "libhdf5", "libgeos", "libzip", "libcrypto"};
#if !defined(__SANITIZE_ADDRESS__)
    libs.push_back("libstdc++");
#endif
    return libs;
}

// A run of the check on the island route with the data file and cache
// given, the loader reporting the libraries it loads.
LurovRun islandRun(const std::string &data, const std::string &cache)
{
    LurovRun run;
    run.args = {"--check", "--coastline", data, "route.txt"};
    run.inputFiles["route.txt"] = ISLAND_ROUTE;
    run.cacheDir = cache;
    run.shellPrefix = "LD_DEBUG=libs; export LD_DEBUG;";
    return run;
}

// ---------------------------------------------------------------------
// The index's life

// Each case starts from the index the first run wrote, changes it or the
// data file, and runs again: the console must be the first run's, and
// libnetcdf is loaded exactly when the index had to be read anew.
struct IndexCase {
    const char *what;
    const char *change;  // shell commands in the scratch directory; $IDX is the index
    bool rebuilt;        // the run reads the netCDF file and writes a new index
};

void PrintTo(const IndexCase &c, std::ostream *os)
{
    *os << c.what;
}

class IndexLife : public testing::TestWithParam<IndexCase> {};

TEST_P(IndexLife, SameConsoleAndTheIndexRebuiltOnlyWhenItMustBe)
{
    const IndexCase &c = GetParam();
    Scratch s;
    const std::string data = s.dir + "/shore.nc";
    ASSERT_EQ(writeShoreFile(data, islandShore()), NC_NOERR);

    const LurovResult first = runLurov(islandRun(data, s.cache));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find(ISLAND_IN), std::string::npos) << first.out;
    EXPECT_NE(first.out.find(ISLAND_OUT), std::string::npos) << first.out;
    EXPECT_TRUE(loadsNetcdf(first.err)) << "the first run must read the netCDF file";
    const std::string idx = indexFile(s.cache);
    ASSERT_NE(idx, "") << "one index file expected";
    struct stat before;
    ASSERT_EQ(stat(idx.c_str(), &before), 0);

    const ToolResult changed =
        runTool("cd " + ::quoted(s.dir) + " && IDX=" + ::quoted(idx) + " && " + c.change);
    ASSERT_EQ(changed.status, 0) << c.change;

    const LurovResult again = runLurov(islandRun(data, s.cache));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(loadsNetcdf(again.err), c.rebuilt);
    // One index left, no temporary file, and the same file when not
    // rebuilt (a rebuilt one may get the inode number of the old back).
    ASSERT_EQ(indexFile(s.cache), idx);
    struct stat after;
    ASSERT_EQ(stat(idx.c_str(), &after), 0);
    if (!c.rebuilt) {
        EXPECT_EQ(after.st_ino, before.st_ino);
    }

    // The run after that finds a good index in any case.
    const LurovResult third = runLurov(islandRun(data, s.cache));
    EXPECT_EQ(third.out, first.out);
    EXPECT_FALSE(loadsNetcdf(third.err));
    removeRunDir(first);
    removeRunDir(again);
    removeRunDir(third);
}

// The header fields at their offsets (see coastIndex.hpp): 8 version, 12
// the byte order word (04 03 02 01 on this little-endian machine).
// printf '\\ooo' writes raw bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexLife,
    testing::Values(
        IndexCase{"unchanged", "true", false},
        IndexCase{"missing", "rm \"$IDX\"", true},
        IndexCase{"stale: the data file touched", "touch -d '2001-02-03 04:05:06' shore.nc", true},
        IndexCase{"stale: the data file replaced by a copy", "cp shore.nc x && mv x shore.nc", true},
        IndexCase{"truncated", "truncate -s -100 \"$IDX\"", true},
        IndexCase{"cut to its header", "truncate -s 40 \"$IDX\"", true},
        IndexCase{"empty", ": > \"$IDX\"", true},
        IndexCase{"another format version",
                  "printf '\\143' | dd of=\"$IDX\" bs=1 seek=8 conv=notrunc status=none", true},
        IndexCase{"another byte order",
                  "printf '\\001\\002\\003\\004' | dd of=\"$IDX\" bs=1 seek=12 conv=notrunc status=none",
                  true},
        IndexCase{"not an index", "head -c 5000 /dev/urandom > \"$IDX\"", true},
        // A zeroed table lists every bin empty: the island would be sea.
        // Here the row sums (180 of 8 bytes before the table) go too:
        // found at the open.  (The table alone: see DamagedIndex.)
        IndexCase{"everything after the header and path zeroed",
                  "off=$(($(od -An -tu8 -j72 -N8 \"$IDX\" | tr -d ' ') - 1440)) && size=$(stat -c %s \"$IDX\") && "
                  "head -c $((size - off)) /dev/zero | "
                  "dd of=\"$IDX\" bs=65536 iflag=fullblock seek=\"$off\" oflag=seek_bytes conv=notrunc status=none",
                  true}),
    [](const testing::TestParamInfo<IndexCase> &info) {
        std::string name;
        for (const char *p = info.param.what; *p != '\0' && *p != ':'; p++)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name + "_" + std::to_string(info.index);
    });

// An index damaged behind a good header is found when a question
// touches the damage: the run answers from the netCDF file, the same, and
// removes the index; the next run builds it again.  The island's bin is
// the only block: 4 edges of 8 bytes (the first is the island's south
// side, from bin units (10000, 10000) east to (30000, 10000)), then the
// cell offsets, of which the first must be 0.
struct DamageCase {
    const char *name;
    bool (*damage)(std::string *idx); // false when the index is not as expected
};

void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.name;
}

// Offset of the island's block in the index bytes, or 0.
uint64_t islandBlock(const std::string &idx)
{
    const size_t e = entryAt(idx, bin1(10, 20));
    if (e + ENTRY_BYTES > idx.size())
        return 0;
    const uint64_t block = valueAt<uint64_t>(idx, e);
    return block > e && block + 64 <= idx.size() ? block : 0;
}

// A zeroed table lists every bin empty: the island would be sea.
bool zeroTable(std::string *idx)
{
    const size_t table = valueAt<uint64_t>(*idx, HEADER_TABLE_OFFSET);
    if (table == 0 || table >= idx->size())
        return false;
    memset(&(*idx)[table], 0, std::min(idx->size() - table, BINS_1DEG * ENTRY_BYTES));
    return true;
}

// The south side then starts at x 20000: the route, at x 19660 (20.3 E),
// would pass through the gap onto the island unseen.
bool moveEdge(std::string *idx)
{
    const uint64_t block = islandBlock(*idx);
    if (block == 0)
        return false;
    setValue<uint16_t>(idx, block, 20000);
    return true;
}

// The block's checksum made to match: the layout's checks find it.
bool breakCellOffset(std::string *idx)
{
    const uint64_t block = islandBlock(*idx);
    if (block == 0)
        return false;
    setValue<uint32_t>(idx, block + 4 * 8, 0xffffffffu);
    return reseal(idx, bin1(10, 20), true);
}

class DamagedIndex : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedIndex, FallsBackToTheDataFile)
{
    const DamageCase &c = GetParam();
    Scratch s;
    const std::string data = s.dir + "/shore.nc";
    ASSERT_EQ(writeShoreFile(data, islandShore()), NC_NOERR);
    const LurovResult first = runLurov(islandRun(data, s.cache));
    ASSERT_NE(first.out.find(ISLAND_IN), std::string::npos) << first.out;
    const std::string idx = indexFile(s.cache);
    ASSERT_NE(idx, "");
    std::string bytes = readFile(idx);
    ASSERT_TRUE(c.damage(&bytes));
    ASSERT_TRUE(overwrite(idx, bytes));

    const LurovResult again = runLurov(islandRun(data, s.cache));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, first.out);
    EXPECT_TRUE(loadsNetcdf(again.err));
    EXPECT_EQ(cacheFiles(s.cache).size(), 0u) << "the damaged index is removed";
    const LurovResult third = runLurov(islandRun(data, s.cache));
    EXPECT_EQ(third.out, first.out);
    EXPECT_NE(indexFile(s.cache), "");
    removeRunDir(first);
    removeRunDir(again);
    removeRunDir(third);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedIndex,
                         testing::Values(DamageCase{"bin_table_zeroed", zeroTable},
                                         DamageCase{"edge_moved", moveEdge},
                                         DamageCase{"cell_offset_out_of_range_checksum_matching",
                                                    breakCellOffset}),
                         [](const testing::TestParamInfo<DamageCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------
// Trust: an index planted by another user

// Each case starts from a trusted index that a first run wrote, changed
// into a forgery whose checksums match but which lists the island's bin
// empty (a run that uses it sees sea where the island is), then makes
// the index or its folder one that another user could have made or
// changed.  The run must refuse it and report the island as the first
// run did.  Only root can give a file to another user: those cases are
// skipped for others.
struct PlantCase {
    const char *name;
    const char *change; // shell commands in the scratch directory: $DIR the cache folder, $IDX the index
    bool otherUser;     // gives a file to another user (root only)
    bool refused;       // the run must not use the planted index
};

void PrintTo(const PlantCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlantedIndex : public testing::TestWithParam<PlantCase> {};

TEST_P(PlantedIndex, RefusedUnlessTrusted)
{
    const PlantCase &c = GetParam();
    if (c.otherUser && geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    Scratch s;
    const std::string data = s.dir + "/shore.nc";
    ASSERT_EQ(writeShoreFile(data, islandShore()), NC_NOERR);
    const LurovResult first = runLurov(islandRun(data, s.cache));
    ASSERT_NE(first.out.find(ISLAND_IN), std::string::npos) << first.out;
    const std::string idx = indexFile(s.cache);
    ASSERT_NE(idx, "");
    std::string bytes = readFile(idx);
    ASSERT_TRUE(reseal(&bytes, bin1(10, 20), false));
    memset(&bytes[entryAt(bytes, bin1(10, 20))], 0, ENTRY_BYTES);
    ASSERT_TRUE(reseal(&bytes, bin1(10, 20), false));
    ASSERT_TRUE(overwrite(idx, bytes));
    // The forgery works where it is trusted.
    const LurovResult planted = runLurov(islandRun(data, s.cache));
    ASSERT_EQ(planted.out.find(ISLAND_IN), std::string::npos) << planted.out;

    const ToolResult changed = runTool("cd " + ::quoted(s.dir) + " && DIR=" + ::quoted(s.cache + "/lurov") +
                                       " && IDX=" + ::quoted(idx) + " && " + c.change);
    ASSERT_EQ(changed.status, 0) << c.change;
    const LurovResult again = runLurov(islandRun(data, s.cache));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, c.refused ? first.out : planted.out);
    removeRunDir(first);
    removeRunDir(planted);
    removeRunDir(again);
}

// 65534 is nobody's user number.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedIndex,
    testing::Values(
        PlantCase{"folder_of_another_user", "chown 65534 \"$DIR\"", true, true},
        PlantCase{"folder_writable_by_its_group", "chmod g+w \"$DIR\"", false, true},
        PlantCase{"folder_writable_by_all", "chmod o+w \"$DIR\"", false, true},
        PlantCase{"folder_a_link_of_another_user",
                  "mv \"$DIR\" cache/real && ln -s real \"$DIR\" && chown -h 65534 \"$DIR\"", true, true},
        PlantCase{"folder_a_link_of_the_user", "mv \"$DIR\" cache/real && ln -s real \"$DIR\"", false,
                  false},
        PlantCase{"index_of_another_user", "chown 65534 \"$IDX\"", true, true},
        PlantCase{"index_writable_by_its_group", "chmod g+w \"$IDX\"", false, true},
        PlantCase{"index_a_link", "mv \"$IDX\" cache/planted.idx && ln -s ../planted.idx \"$IDX\"", false,
                  true}),
    [](const testing::TestParamInfo<PlantCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------
// The system index

// An index in share/lurov beside the program's folder serves every user
// read-only: a run with no cache folder (neither XDG_CACHE_HOME nor HOME
// set) uses it, loading no libnetcdf, unless its folder may be written by
// others; a damaged block makes the run read the data file, and the
// index stays (it is not the run's to remove).
TEST(CoastIndexTest, SystemIndexBesideTheProgramIsReadOnly)
{
    struct Case {
        const char *what;
        const char *change; // shell commands in the prefix
        bool used;          // the run answers from the index alone
        bool damaged;       // the island's block damaged first
    };
    const Case cases[] = {
        {"in place", "true", true, false},
        {"its folder writable by the group", "chmod g+w share/lurov", false, false},
        {"the index writable by others", "chmod o+w share/lurov/*.idx", false, false},
        {"a block damaged", "true", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        const std::string data = s.dir + "/shore.nc";
        ASSERT_EQ(writeShoreFile(data, islandShore()), NC_NOERR);
        const LurovResult first = runLurov(islandRun(data, s.cache));
        const std::string idx = indexFile(s.cache);
        ASSERT_NE(idx, "");
        if (c.damaged) {
            std::string bytes = readFile(idx);
            const uint64_t block = valueAt<uint64_t>(bytes, entryAt(bytes, bin1(10, 20)));
            bytes[block] ^= 1;
            ASSERT_TRUE(overwrite(idx, bytes));
        }
        const std::string prefix = s.dir + "/prefix";
        const ToolResult setup = runTool(
            "mkdir -p " + ::quoted(prefix + "/bin") + " " + ::quoted(prefix + "/share/lurov") + " && cp " +
            ::quoted(LUROV_BIN) + " " + ::quoted(prefix + "/bin/lurov") + " && mv " + ::quoted(idx) + " " +
            ::quoted(prefix + "/share/lurov/") + " && chmod 0755 " + ::quoted(prefix + "/share/lurov") +
            " && chmod 0644 " + ::quoted(prefix + "/share/lurov/") + "*.idx && cd " + ::quoted(prefix) + " && " +
            c.change);
        ASSERT_EQ(setup.status, 0);
        const ToolResult run = runTool(
            "cd " + ::quoted(s.dir) + " && printf '10.05 20.3\\n10.60 20.3\\n' > route.txt && env -u HOME -u XDG_CACHE_HOME "
            "LC_ALL=C LD_DEBUG=libs prefix/bin/lurov --shoreMeters 0 --check --coastline " + ::quoted(data) + " route.txt 2> err.txt");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, first.out);
        EXPECT_EQ(loadsNetcdf(readFile(s.dir + "/err.txt")), !c.used);
        EXPECT_EQ(runTool("ls " + ::quoted(prefix + "/share/lurov") + " | wc -l").out, "1\n")
            << "the system index stays";
        removeRunDir(first);
    }
}

// The install step writes the index of the installed data file into the
// prefix's share/lurov, readable by all, and the installed program then
// uses it with no cache folder.
TEST(CoastIndexTest, InstallWritesTheSystemIndex)
{
    if (access(COAST_DEFAULT_PATH, R_OK) != 0)
        GTEST_SKIP() << COAST_DEFAULT_PATH << " is not installed";
    Scratch s;
    std::string build = LUROV_BIN;
    build = build.substr(0, build.rfind('/'));
    const ToolResult install = runTool("cmake --install " + ::quoted(build) + " --prefix " +
                                       ::quoted(s.dir + "/prefix") + " > /dev/null");
    ASSERT_EQ(install.status, 0);
    // The index's name, from the data file's real path.
    char *const real = realpath(COAST_DEFAULT_PATH, nullptr);
    ASSERT_NE(real, nullptr);
    std::string name = coastIndexPath(real);
    free(real);
    name = name.substr(name.rfind('/') + 1);
    const ToolResult listed = runTool("cd " + ::quoted(s.dir + "/prefix/share/lurov") + " && stat -c '%a %n' *");
    EXPECT_EQ(listed.out, "644 " + name + "\n");
    const ToolResult run = runTool("cd " + ::quoted(s.dir) + " && env -u HOME -u XDG_CACHE_HOME LC_ALL=C LD_DEBUG=libs "
                                   "prefix/bin/lurov --check " +
                                   ::quoted(std::string(LUROV_SOURCE_DIR) + "/examples/monterey3.txt") +
                                   " 2> err.txt");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Shoreline check ("), std::string::npos) << run.out;
    EXPECT_FALSE(loadsNetcdf(readFile(s.dir + "/err.txt")));
}

// Two runs that find no index write it at the same time: both answer the
// same, one whole index is left and no temporary file.
TEST(CoastIndexTest, TwoRunsWritingAtOnce)
{
    Scratch s;
    const std::string data = s.dir + "/shore.nc";
    ASSERT_EQ(writeShoreFile(data, islandShore()), NC_NOERR);
    std::string outs[2];
    // Both runs from one shell, started together.
    const std::string run1 = "cd " + ::quoted(s.dir) + " && printf '" + std::string("10.05 20.3\\n10.60 20.3\\n") +
                             "' > route.txt && export XDG_CACHE_HOME=" + ::quoted(s.cache) + " LC_ALL=C && ";
    const std::string cmd = ::quoted(LUROV_BIN) + " --check --coastline shore.nc route.txt";
    const ToolResult both = runTool(run1 + "(" + cmd + " > a.out & " + cmd + " > b.out & wait) && cat a.out && echo ==== && cat b.out");
    ASSERT_EQ(both.status, 0);
    const size_t sep = both.out.find("====\n");
    ASSERT_NE(sep, std::string::npos);
    outs[0] = both.out.substr(0, sep);
    outs[1] = both.out.substr(sep + 5);
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_NE(outs[0].find(ISLAND_IN), std::string::npos) << outs[0];
    const std::vector<std::string> files = cacheFiles(s.cache);
    ASSERT_EQ(files.size(), 1u) << (files.size() > 1 ? files[1] : "");
    const LurovResult later = runLurov(islandRun(data, s.cache));
    EXPECT_FALSE(loadsNetcdf(later.err)) << "the index left is whole";
    EXPECT_NE(later.out.find(ISLAND_IN), std::string::npos) << later.out;
    removeRunDir(later);
}

// A cache that cannot be written (its directory is a file): the run reads
// the netCDF file every time and answers the same.
TEST(CoastIndexTest, UnwritableCacheReadsTheDataFile)
{
    Scratch s;
    const std::string data = s.dir + "/shore.nc";
    ASSERT_EQ(writeShoreFile(data, islandShore()), NC_NOERR);
    const LurovResult good = runLurov(islandRun(data, s.cache));
    const std::string blocked = s.dir + "/blocked";
    ASSERT_EQ(runTool("echo > " + ::quoted(blocked)).status, 0);
    for (int k = 0; k < 2; k++) {
        const LurovResult r = runLurov(islandRun(data, blocked));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, good.out);
        EXPECT_TRUE(loadsNetcdf(r.err));
        removeRunDir(r);
    }
    removeRunDir(good);
}

// The one notice while an index is written, on a terminal only: a run
// whose standard error is a terminal prints it once; with the index in
// place it prints nothing; a pipe never shows it.
TEST(CoastIndexTest, OneNoticeOnATerminalWhileWriting)
{
    Scratch s;
    const std::string data = s.dir + "/shore.nc";
    ASSERT_EQ(writeShoreFile(data, islandShore()), NC_NOERR);
    std::string seen[2];
    for (int k = 0; k < 2; k++) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        LurovRun run;
        run.args = {"--check", "--coastline", data, "route.txt"};
        run.inputFiles["route.txt"] = ISLAND_ROUTE;
        run.cacheDir = s.cache;
        run.shellPrefix = std::string("exec 2>") + ptsname(master) + ";";
        const LurovResult r = runLurov(run);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        fcntl(master, F_SETFL, O_NONBLOCK);
        char buf[4096];
        ssize_t n;
        while ((n = read(master, buf, sizeof buf)) > 0)
            seen[k].append(buf, static_cast<size_t>(n));
        close(master);
        removeRunDir(r);
    }
    EXPECT_EQ(seen[0], "lurov: indexing shoreline file " + data + " into " + s.cache + "/lurov (once)\r\n");
    EXPECT_EQ(seen[1], "");
}

// ---------------------------------------------------------------------
// No libnetcdf at start

TEST(CoastIndexTest, NoNetcdfLoadedWithoutANetcdfFileToRead)
{
    Scratch s;
    // The index of a small shoreline file, written by a first run.
    const std::string data = s.dir + "/shore.nc";
    ASSERT_EQ(writeShoreFile(data, islandShore()), NC_NOERR);
    const LurovResult indexing = runLurov(islandRun(data, s.cache));
    ASSERT_EQ(indexing.status, 0) << indexing.err;
    ASSERT_NE(indexFile(s.cache), "") << "one index file expected";
    removeRunDir(indexing);
    struct Case {
        const char *what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"--help", {"--help"}},
        {"--coastline none", {"--check", "--coastline", "none", "route.txt"}},
        {"a run that writes its files", {"--coastline", "none", "route.txt"}},
        {"an indexed run", {"--check", "--coastline", data, "route.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LurovRun run;
        run.args = c.args;
        run.inputFiles["route.txt"] = ISLAND_ROUTE;
        run.cacheDir = s.cache;
        run.shellPrefix = "LD_DEBUG=libs; export LD_DEBUG;";
        const LurovResult r = runLurov(run);
        EXPECT_EQ(r.status, c.args[0] == "--help" ? 1 : 0);
        // The loader's report is there (it names the C library), and
        // names neither libnetcdf nor HDF5, nor any other library that
        // only some runs need.
        EXPECT_NE(r.err.find("libc.so"), std::string::npos);
        EXPECT_FALSE(loadsNetcdf(r.err));
        for (const std::string &lib : onDemandLibraries())
            EXPECT_EQ(r.err.find(lib), std::string::npos) << lib << " loaded";
        removeRunDir(r);
    }
}

// ---------------------------------------------------------------------
// Files that are not shoreline files, or made to hurt

// A FIFO with no writer is refused at once with the one line, in the
// module and in a run.
TEST(CoastIndexTest, FifoRefusedAtOnce)
{
    Scratch s;
    const std::string fifo = s.dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    coastReset();
    EXPECT_EQ(coastOpen(fifo.c_str()), 1);
    EXPECT_EQ(std::string(coastError()), "cannot read shoreline file " + fifo + ": is not a regular file");
    coastReset();
    LurovRun run;
    run.args = {"--check", "--coastline", fifo, "route.txt"};
    run.inputFiles["route.txt"] = ISLAND_ROUTE;
    run.cacheDir = s.cache;
    const LurovResult r = runLurov(run);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("*** WARNING: shoreline not checked: cannot read shoreline file " + fifo +
                         ": is not a regular file\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
    removeRunDir(r);
}

// The crafted files of two 180-degree bins.  131,072 edges that each
// span the whole bin overflowed the grid's offsets (the build before
// stopped with status 134): now the bin is refused with one line.
// 60,000 such edges took 44 s and 3.5 GB: now the grid is made coarser
// and the route is answered: a walk from a corner of the bin to any
// point crosses the bundle of edges along the diagonal wholly or not at
// all, an even number of edges, so every point is at sea, and the route
// stays degrees away from the diagonal: no node or leg on land or near
// the shore.
TEST(CoastIndexTest, CraftedFilesAnsweredQuickly)
{
    struct Case {
        int edges;
        const char *before, *after; // the line around the data file's name
    };
    const Case cases[] = {
        {131072, "*** WARNING: shoreline not checked: shoreline file ", " is not usable: bin 1: too many edges\n"},
        {60000, "Shoreline check (", "): no node or leg on land or within 500 m of the shore\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edges);
        Scratch s;
        const std::string data = s.dir + "/crafted.nc";
        ASSERT_EQ(writeShoreFile(data, craftedShore(c.edges)), NC_NOERR);
        const std::string want = c.before + data + c.after;
        for (int pass = 0; pass < 2; pass++) { // writing the index, then with it
            LurovRun run;
            run.args = {"--check", "--coastline", data, "route.txt"};
            run.inputFiles["route.txt"] = exampleFile("monterey3.txt");
            run.cacheDir = s.cache;
            run.shoreDistance = true;
            const auto t0 = std::chrono::steady_clock::now();
            const LurovResult r = runLurov(run);
            const double secs =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
            // One second on an idle machine; ten leaves room for a busy
            // one and the sanitizers, and still catches the old cost.
            EXPECT_LT(secs, 10.0);
            removeRunDir(r);
        }
    }
}

// A netCDF file damaged inside its HDF5 structures: HDF5 may fail badly
// on it (under the sanitizers it frees a pointer it never set), which
// the child that reads a new file whole takes on: the run gives the one
// line and nothing on standard error, and writes its files.
TEST(CoastIndexTest, DamagedNetcdfFileGivesOneLine)
{
    Scratch s;
    const std::string good = s.dir + "/good.nc";
    ASSERT_EQ(writeShoreFile(good, islandShore()), NC_NOERR);
    std::string bytes = readFile(good);
    for (size_t i = 600; i < bytes.size(); i += 997)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    const std::string bad = s.dir + "/bad.nc";
    FILE *fp = fopen(bad.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
    LurovRun run;
    run.args = {"--coastline", bad, "route.txt"};
    run.inputFiles["route.txt"] = ISLAND_ROUTE;
    run.cacheDir = s.cache;
    const LurovResult r = runLurov(run);
    EXPECT_EQ(r.status, 0);
    const std::string line = "*** WARNING: shoreline not checked: cannot read shoreline file " + bad + ": ";
    const size_t at = r.out.find(line);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("shoreline", at + line.size()), std::string::npos) << "one line only";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.files.size(), 4u);
    removeRunDir(r);
}

// ---------------------------------------------------------------------
// The same answers with and without the index

// Every query the check makes, on the given routes, its answers' bytes
// appended to *out.  Returns 0, or 1 when a query failed.
int askAll(const std::vector<std::vector<std::pair<double, double>>> &routes, std::string *out)
{
    auto put = [out](const void *p, size_t n) { out->append(static_cast<const char *>(p), n); };
    for (const auto &route : routes)
        for (size_t k = 0; k < route.size(); k++) {
            const double lat = route[k].first, lon = route[k].second;
            int level = -1;
            double meters = 0;
            if (coastLevel(lat, lon, &level) != 0 || coastPointDistance(lat, lon, 500, &meters) != 0)
                return 1;
            put(&level, sizeof level);
            put(&meters, sizeof meters);
            if (coastPointDistance(lat, lon, 3000, &meters) != 0)
                return 1;
            put(&meters, sizeof meters);
            if (k + 1 == route.size())
                continue;
            const double lat2 = route[k + 1].first, lon2 = route[k + 1].second;
            int crosses = 0;
            double atLat = 0, atLon = 0;
            if (coastLegCross(lat, lon, lat2, lon2, &crosses, &atLat, &atLon) != 0)
                return 1;
            put(&crosses, sizeof crosses);
            put(&atLat, sizeof atLat);
            put(&atLon, sizeof atLon);
            atLat = atLon = 0;
            if (coastLegDistance(lat, lon, lat2, lon2, 500, &meters, &atLat, &atLon) != 0)
                return 1;
            put(&meters, sizeof meters);
            put(&atLat, sizeof atLat);
            put(&atLon, sizeof atLon);
        }
    return 0;
}

// The waypoints of a plain route file (latitude longitude per line).
std::vector<std::pair<double, double>> plainRoute(const std::string &text)
{
    std::vector<std::pair<double, double>> r;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(at, nl - at);
        double lat, lon;
        if (line[0] != '#' && sscanf(line.c_str(), "%lf %lf", &lat, &lon) == 2)
            r.push_back({lat, lon});
        at = nl + 1;
    }
    return r;
}

// Answers of every query on the routes from the data file, once from the
// index and once from the netCDF file; both must be the same bits.
void expectSameAnswers(const std::string &data,
                       const std::vector<std::vector<std::pair<double, double>>> &routes,
                       const std::string &cache)
{
    std::string answers[2];
    for (int useIdx = 0; useIdx < 2; useIdx++) {
        // A cache directory that is a file: no index can be used.
        const std::string dir = useIdx ? cache : cache + "/blocked";
        if (!useIdx) {
            ASSERT_EQ(runTool("mkdir -p " + ::quoted(cache) + " && echo > " + ::quoted(dir)).status, 0);
        }
        setenv("XDG_CACHE_HOME", dir.c_str(), 1);
        for (int open = 0; open < 1 + useIdx; open++) { // with the index: write it, then map it
            coastReset();
            ASSERT_EQ(coastOpen(data.c_str()), 0) << coastError();
        }
        EXPECT_EQ(coastFromIndex(), useIdx);
        ASSERT_EQ(askAll(routes, &answers[useIdx]), 0) << coastError();
        coastReset();
    }
    setenv("XDG_CACHE_HOME", testCacheDir().c_str(), 1);
    EXPECT_GT(answers[0].size(), 0u);
    EXPECT_TRUE(answers[0] == answers[1]) << "answers differ with the index";
}

TEST(CoastIndexTest, SameAnswersOnTheSyntheticFiles)
{
    Scratch s;
    const std::string island = s.dir + "/island.nc";
    ASSERT_EQ(writeShoreFile(island, islandShore()), NC_NOERR);
    std::vector<std::vector<std::pair<double, double>>> routes = {plainRoute(ISLAND_ROUTE)};
    // A lattice of short legs over the island and its surroundings.
    std::vector<std::pair<double, double>> lattice;
    for (int i = 0; i <= 40; i++)
        for (int j = 0; j <= 40; j += 8)
            lattice.push_back({10.1 + i * 0.01, 20.1 + j * 0.01 + (i % 2) * 0.003});
    routes.push_back(lattice);
    expectSameAnswers(island, routes, s.dir + "/c1");
    const std::string crafted = s.dir + "/crafted.nc";
    ASSERT_EQ(writeShoreFile(crafted, craftedShore(60000)), NC_NOERR);
    expectSameAnswers(crafted, {plainRoute(exampleFile("monterey3.txt")), {{-89.99999, 200}, {-89.9999, 300}}},
                      s.dir + "/c2");
}

// The routes of the tests that use the full-resolution file, and of the
// examples.
TEST(CoastIndexTest, SameAnswersOnTheInstalledFile)
{
    if (access(COAST_DEFAULT_PATH, R_OK) != 0)
        GTEST_SKIP() << COAST_DEFAULT_PATH << " is not installed";
    std::vector<std::vector<std::pair<double, double>>> routes;
    for (const char *name : {"monterey3.txt", "lawnmower.txt", "mozambique.txt", "single.txt"})
        routes.push_back(plainRoute(exampleFile(name)));
    routes.push_back({{36.80, -121.905}, {36.80, -121.90}, {36.68, -121.65}});
    routes.push_back({{36.60, -121.995}, {36.60, -121.99}, {36.60, -121.85}});
    routes.push_back({{34.102, -119.954}, {34.10, -119.95}, {33.93, -119.60}});
    routes.push_back({{36.6300, -121.9300}, {36.6400, -121.9250}, {36.70, -121.90}});
    routes.push_back({{36.805, -121.80}, {36.68, -121.65}});
    // 2,000 legs zigzagging through the archipelago off south-west
    // Finland, the densest shoreline of the file.
    std::vector<std::pair<double, double>> zigzag;
    double lat = 59.9, lon = 21.2;
    unsigned seed = 12345;
    for (int i = 0; i <= 2000; i++) {
        zigzag.push_back({lat, lon});
        seed = seed * 1103515245u + 12345u;
        const double az = M_PI / 2 + ((seed >> 16) % 1000) / 1000.0 * 2.4 - 1.2;
        lat = std::min(60.4, std::max(59.8, lat + 300.0 * std::cos(az) / 111194.9));
        lon += 300.0 * std::sin(az) / 111194.9 / std::cos(lat * M_PI / 180.0);
    }
    routes.push_back(zigzag);
    Scratch s;
    // The index of the installed file is the test binary's own.
    expectSameAnswers(COAST_DEFAULT_PATH, routes, testCacheDir());
    (void)s;
}

// ---------------------------------------------------------------------
// An index cut short under a run

// The island routes: the plain one and a lattice of short legs over the
// island and its surroundings.
std::vector<std::vector<std::pair<double, double>>> islandRoutes()
{
    std::vector<std::pair<double, double>> lattice;
    for (int i = 0; i <= 40; i++)
        for (int j = 0; j <= 40; j += 8)
            lattice.push_back({10.1 + i * 0.01, 20.1 + j * 0.01 + (i % 2) * 0.003});
    return {plainRoute(ISLAND_ROUTE), lattice};
}

// A run has opened the index (read its header and bin table, no block
// yet) when the file is cut short: the blocks it then needs cannot be
// read whole, and the run answers from the netCDF file, the same as a
// run without the index, and removes the index.  (A mapped index cut so
// ended the run with SIGBUS.)
struct CutCase {
    const char *name;
    int keep; // 0: nothing; 1: up to the end of the bin table; 2: all but the last 8 bytes
};

void PrintTo(const CutCase &c, std::ostream *os)
{
    *os << c.name;
}

class IndexCutUnderARun : public testing::TestWithParam<CutCase> {};

TEST_P(IndexCutUnderARun, SameAnswersAsWithoutIt)
{
    const CutCase &c = GetParam();
    Scratch s;
    const std::string data = s.dir + "/island.nc";
    ASSERT_EQ(writeShoreFile(data, islandShore()), NC_NOERR);
    std::string answers[2];
    // Without an index: the cache folder is a file.
    ASSERT_EQ(runTool("mkdir -p " + ::quoted(s.cache) + " && echo > " + ::quoted(s.cache + "/blocked")).status, 0);
    setenv("XDG_CACHE_HOME", (s.cache + "/blocked").c_str(), 1);
    coastReset();
    ASSERT_EQ(coastOpen(data.c_str()), 0) << coastError();
    EXPECT_EQ(askAll(islandRoutes(), &answers[0]), 0) << coastError();
    // With the index, written by one open and opened by the next.
    setenv("XDG_CACHE_HOME", s.cache.c_str(), 1);
    coastReset();
    ASSERT_EQ(coastOpen(data.c_str()), 0) << coastError();
    coastReset();
    ASSERT_EQ(coastOpen(data.c_str()), 0) << coastError();
    EXPECT_EQ(coastFromIndex(), 1);
    const std::string idx = indexFile(s.cache);
    ASSERT_NE(idx, "");
    const std::string bytes = readFile(idx);
    const off_t keep = c.keep == 0   ? 0
                       : c.keep == 1 ? static_cast<off_t>(valueAt<uint64_t>(bytes, HEADER_TABLE_OFFSET) +
                                                          BINS_1DEG * ENTRY_BYTES)
                                     : static_cast<off_t>(bytes.size() - 8);
    ASSERT_EQ(truncate(idx.c_str(), keep), 0);
    EXPECT_EQ(askAll(islandRoutes(), &answers[1]), 0) << coastError();
    EXPECT_EQ(coastFromIndex(), 0);
    coastReset();
    setenv("XDG_CACHE_HOME", testCacheDir().c_str(), 1);
    EXPECT_GT(answers[0].size(), 0u);
    EXPECT_TRUE(answers[0] == answers[1]) << "answers differ after the index was cut";
    EXPECT_EQ(cacheFiles(s.cache).size(), 0u) << "the index cut short is removed";
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexCutUnderARun,
                         testing::Values(CutCase{"emptied", 0}, CutCase{"cut_after_its_bin_table", 1},
                                         CutCase{"cut_by_8_bytes", 2}),
                         [](const testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------
// A run without a usable cache folder

// One square island in each of the 100 bins from 10 to 19 N and from 20
// to 29 E, as the island of islandShore in its bin.
RawShore islandsShore()
{
    RawShore r = emptyShore(60);
    for (int latS = 19; latS >= 10; latS--) // bin numbers rise southwards
        for (int lonW = 20; lonW <= 29; lonW++)
            addSegment(&r, bin1(latS, lonW), 1, true,
                       {{10000, 10000}, {30000, 10000}, {30000, 30000}, {10000, 30000}, {10000, 10000}});
    return r;
}

// The island route's questions (its levels, crossings and distances up to
// 3 km, all within the bin of 10 N, 20 E) read that one bin from the data
// file when no index can be written; a usable cache folder has the open
// read all 100 bins with islands to write the index.
TEST(CoastIndexTest, WithoutACacheFolderOnlyTheBinsAskedAreRead)
{
    struct Case {
        const char *what;
        const char *xdg;  // XDG_CACHE_HOME under the scratch directory, or null: unset
        bool home;        // HOME left set (else unset)
        const char *prep; // shell commands in the scratch directory
        long long decoded;
    };
    const Case cases[] = {
        {"neither XDG_CACHE_HOME nor HOME set", nullptr, false, "true", 1},
        {"the cache folder a file", "/blocked", true, "echo > blocked", 1},
        {"the cache folder writable by its group", "/shared", true,
         "mkdir -p -m 0700 shared/lurov && chmod g+w shared/lurov", 1},
        {"a usable cache folder", "/cache", true, "true", 100},
    };
    const char *const home = getenv("HOME");
    const std::string savedHome = home != nullptr ? home : "";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        const std::string data = s.dir + "/islands.nc";
        ASSERT_EQ(writeShoreFile(data, islandsShore()), NC_NOERR);
        ASSERT_EQ(runTool("cd " + ::quoted(s.dir) + " && " + c.prep).status, 0);
        if (c.xdg != nullptr)
            setenv("XDG_CACHE_HOME", (s.dir + c.xdg).c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        if (!c.home)
            unsetenv("HOME");
        coastReset();
        const int opened = coastOpen(data.c_str());
        std::string answers;
        const int asked = opened == 0 ? askAll({plainRoute(ISLAND_ROUTE)}, &answers) : 1;
        const long long decoded = coastBinsDecoded();
        coastReset();
        setenv("XDG_CACHE_HOME", testCacheDir().c_str(), 1);
        if (home != nullptr)
            setenv("HOME", savedHome.c_str(), 1);
        ASSERT_EQ(opened, 0);
        ASSERT_EQ(asked, 0);
        EXPECT_EQ(decoded, c.decoded);
    }
}

} // namespace

// The reader (no cache folder: no index is written) is killed when an
// answer does not come within its time on the clock, and the file is
// refused with the one reason of a child that failed; within its time it
// answers.  The seam lowers the limit and makes the reader sleep before
// it opens the file.
TEST(CoastIndexTest, ReaderIsKilledWhenItsTimeIsUp)
{
    struct Row {
        double limit; // seconds on the clock for each answer
        double pause; // seconds the reader sleeps first
        int opened;   // coastOpen's status
    };
    const Row rows[] = {{0.5, 30.0, 1}, {20.0, 0.2, 0}};
    const char *const home = getenv("HOME");
    const std::string savedHome = home != nullptr ? home : "";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pause);
        Scratch s;
        const std::string data = s.dir + "/shore.nc";
        ASSERT_EQ(writeShoreFile(data, islandShore()), NC_NOERR);
        unsetenv("XDG_CACHE_HOME");
        unsetenv("HOME");
        coastReset();
        coastReaderSeam(row.limit, row.pause);
        const auto start = std::chrono::steady_clock::now();
        const int opened = coastOpen(data.c_str());
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        int level = -1;
        const int asked = opened == 0 ? coastLevel(10.5, 20.5, &level) : 1;
        const std::string error = coastError();
        coastReset();
        setenv("XDG_CACHE_HOME", testCacheDir().c_str(), 1);
        if (home != nullptr)
            setenv("HOME", savedHome.c_str(), 1);
        EXPECT_EQ(opened, row.opened);
        EXPECT_LT(took, row.limit + 5.0);
        if (row.opened == 0) {
            EXPECT_EQ(asked, 0) << error;
        } else {
            EXPECT_EQ(error, "cannot read shoreline file " + data + ": the netCDF library failed on it");
        }
        // The reader has been waited for: no child is left.
        int ws = 0;
        errno = 0;
        EXPECT_EQ(waitpid(-1, &ws, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}
