// target_coastindex.cpp - fuzz target: the bytes of a shoreline index.
//
// The input is written as the index of a data file of the scratch
// directory, its key (data file size, modification time, inode and path,
// at their offsets in the header) and its own size set to match, so
// that the header check lets the rest through; then the file is opened and asked every
// kind of question.  The data file is not a netCDF file: a question that
// finds a damaged bin falls back to it and fails, which is allowed.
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
    // length, 80 the path; and 16, the index's own size.
    const uint64_t key[4] = {static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_mtim.tv_sec),
                             static_cast<uint64_t>(st.st_mtim.tv_nsec), static_cast<uint64_t>(st.st_ino)};
    if (bytes.size() >= 56)
        memcpy(bytes.data() + 24, key, sizeof key);
    const uint32_t pathLen = static_cast<uint32_t>(dataPath.size());
    if (bytes.size() >= 72)
        memcpy(bytes.data() + 68, &pathLen, 4);
    const uint64_t total = bytes.size();
    if (bytes.size() >= 24)
        memcpy(bytes.data() + 16, &total, 8);
    // The path goes where the input's own path was: the corpus indexes
    // were written for data files of long paths, so that any scratch
    // directory's path fits before their bin table (zeros after it).
    uint64_t tableOffset = 0;
    if (bytes.size() >= 80)
        memcpy(&tableOffset, bytes.data() + 72, 8);
    if (bytes.size() >= 80 + dataPath.size()) {
        memcpy(bytes.data() + 80, dataPath.data(), dataPath.size());
        if (tableOffset <= bytes.size() && tableOffset > 80 + dataPath.size())
            memset(bytes.data() + 80 + dataPath.size(), 0, tableOffset - 80 - dataPath.size());
    }
    coastFuzzWrite(indexPath, bytes.data(), bytes.size());
    coastReset();
    if (coastOpen(dataPath.c_str()) == 0)
        coastFuzzAsk();
    coastReset();
    return 0;
}
