// target_coastindex.cpp - fuzz target: the bytes of a shoreline index.
//
// The input is written as the index of a data file of the scratch
// directory, its key (data file size, modification time, inode and path,
// at their offsets in the header) and its own size set to match, and its
// checksums (of the bin table, and of each block the table points at)
// set as the writer would, so that the header and checksum checks let
// the rest through; then the file is opened and asked every kind of
// question.  (Damage that the checksums find is the tests' business.)
// The data file is not a netCDF file: a question that finds a damaged bin
// falls back to it and fails, which is allowed.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/coastIndex.hpp"
#include "coast_fuzz.hpp"
#include "data/coastline.hpp"
#include "sys/netcdfLib.hpp"

// Offsets of coastIndex.hpp's layout.
constexpr size_t AT_FILE_BYTES = 16, AT_KEY = 24, AT_NX = 60, AT_NY = 64, AT_PATH_LEN = 68;
constexpr size_t AT_TABLE = 72, AT_ROW_SUMS_SUM = 80;

template <typename T> static T valueAt(const std::vector<unsigned char> &b, size_t at)
{
    T v{};
    memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// Sets the checksums of every block the bin table points at whole, then
// those of the table's rows and of the row sums, when the row sums and
// the table lie inside the bytes.
static void reseal(std::vector<unsigned char> *bytes)
{
    const uint64_t size = bytes->size();
    if (size < COAST_INDEX_HEADER_BYTES)
        return;
    const int32_t nx = valueAt<int32_t>(*bytes, AT_NX), ny = valueAt<int32_t>(*bytes, AT_NY);
    const uint64_t table = valueAt<uint64_t>(*bytes, AT_TABLE);
    if (nx <= 0 || ny <= 0 || nx > 720 || ny > 360)
        return;
    const uint64_t rowBytes = static_cast<uint64_t>(nx) * COAST_INDEX_ENTRY_BYTES;
    const uint64_t tableBytes = rowBytes * ny, sums = table - static_cast<uint64_t>(ny) * 8;
    if (table > size || tableBytes > size - table || table < static_cast<uint64_t>(ny) * 8)
        return;
    for (uint64_t e = table; e < table + tableBytes; e += COAST_INDEX_ENTRY_BYTES) {
        const uint64_t offset = valueAt<uint64_t>(*bytes, e);
        const uint64_t n = valueAt<uint32_t>(*bytes, e + 16), g = valueAt<uint16_t>(*bytes, e + 20);
        const uint64_t head = n * 8 + (g * g + 1) * 4;
        if (n == 0 || offset > size || head > size - offset)
            continue;
        const uint64_t listings = valueAt<uint32_t>(*bytes, offset + head - 4);
        const uint64_t total = (head + listings * 2 + n * 2 + (g + 1) * (g + 1) + 7) / 8 * 8;
        if (total > size - offset)
            continue;
        const uint64_t sum = coastIndexChecksum(bytes->data() + offset, total);
        memcpy(bytes->data() + e + 8, &sum, 8);
    }
    for (int32_t r = 0; r < ny; r++) {
        const uint64_t sum = coastIndexChecksum(bytes->data() + table + r * rowBytes, rowBytes);
        memcpy(bytes->data() + sums + 8 * r, &sum, 8);
    }
    const uint64_t sum = coastIndexChecksum(bytes->data() + sums, static_cast<uint64_t>(ny) * 8);
    memcpy(bytes->data() + AT_ROW_SUMS_SUM, &sum, 8);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string dataPath = coastFuzzDir() + "/data.nc";
    static struct stat st;
    static std::string indexPath;
    if (indexPath.empty()) {
        const unsigned char dummy[] = "not a netCDF file\n";
        coastFuzzWrite(dataPath, dummy, sizeof dummy - 1);
        if (stat(dataPath.c_str(), &st) != 0)
            abort();
        indexPath = coastIndexPath(dataPath.c_str());
        // An index refused sends coastOpen to the data file, through a
        // child process: loaded here once, libnetcdf is not loaded anew
        // by every child.
        netcdfLoad(nullptr);
        mkdir((coastFuzzDir() + "/cache").c_str(), 0700);
        mkdir((coastFuzzDir() + "/cache/lurov").c_str(), 0700);
    }
    std::vector<unsigned char> bytes(data, data + size);
    // The key fields: 24 size, 32 mtime s, 40 mtime ns, 48 inode, 68 path
    // length, 88 the path; and 16, the index's own size.
    const uint64_t key[4] = {static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_mtim.tv_sec),
                             static_cast<uint64_t>(st.st_mtim.tv_nsec), static_cast<uint64_t>(st.st_ino)};
    if (bytes.size() >= AT_KEY + sizeof key)
        memcpy(bytes.data() + AT_KEY, key, sizeof key);
    const uint32_t pathLen = static_cast<uint32_t>(dataPath.size());
    if (bytes.size() >= AT_PATH_LEN + 4)
        memcpy(bytes.data() + AT_PATH_LEN, &pathLen, 4);
    const uint64_t total = bytes.size();
    if (bytes.size() >= AT_FILE_BYTES + 8)
        memcpy(bytes.data() + AT_FILE_BYTES, &total, 8);
    // The path goes where the input's own path was: the corpus indexes
    // were written for data files of long paths, so that any scratch
    // directory's path fits before their row sums (zeros after it).
    const size_t atPath = COAST_INDEX_HEADER_BYTES;
    uint64_t tableOffset = 0;
    if (bytes.size() >= atPath)
        memcpy(&tableOffset, bytes.data() + AT_TABLE, 8);
    const int32_t ny = bytes.size() >= AT_NY + 4 ? valueAt<int32_t>(bytes, AT_NY) : 0;
    const uint64_t sums = ny > 0 && ny <= 360 ? tableOffset - static_cast<uint64_t>(ny) * 8 : tableOffset;
    if (bytes.size() >= atPath + dataPath.size()) {
        memcpy(bytes.data() + atPath, dataPath.data(), dataPath.size());
        if (sums <= bytes.size() && sums > atPath + dataPath.size() && sums <= tableOffset)
            memset(bytes.data() + atPath + dataPath.size(), 0, sums - atPath - dataPath.size());
    }
    reseal(&bytes);
    coastFuzzWrite(indexPath, bytes.data(), bytes.size());
    coastReset();
    if (coastOpen(dataPath.c_str()) == 0)
        coastFuzzAsk();
    coastReset();
    return 0;
}
