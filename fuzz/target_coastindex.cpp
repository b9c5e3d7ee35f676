// target_coastindex.cpp - fuzz target: the bytes of a shoreline index.
//
// The input is written as the index of a data file of the scratch
// directory, its key (data file size, modification time, inode and path,
// at their offsets in the header) set to that file's so that the header
// check lets the rest through; then the file is opened and asked every
// kind of question.  The data file is not a netCDF file: a question that
// finds a damaged bin falls back to it and fails, which is allowed.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coastIndex.hpp"
#include "coast_fuzz.hpp"
#include "coastline.hpp"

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
        mkdir((coastFuzzDir() + "/cache").c_str(), 0700);
        mkdir((coastFuzzDir() + "/cache/lurov").c_str(), 0700);
    }
    std::vector<unsigned char> bytes(data, data + size);
    // The key fields: 24 size, 32 mtime s, 40 mtime ns, 48 inode, 68 path
    // length, 80 the path.
    const uint64_t key[4] = {static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_mtim.tv_sec),
                             static_cast<uint64_t>(st.st_mtim.tv_nsec), static_cast<uint64_t>(st.st_ino)};
    if (bytes.size() >= 56)
        memcpy(bytes.data() + 24, key, sizeof key);
    const uint32_t pathLen = static_cast<uint32_t>(dataPath.size());
    if (bytes.size() >= 72)
        memcpy(bytes.data() + 68, &pathLen, 4);
    if (bytes.size() >= 80 + dataPath.size())
        memcpy(bytes.data() + 80, dataPath.data(), dataPath.size());
    coastFuzzWrite(indexPath, bytes.data(), bytes.size());
    coastReset();
    if (coastOpen(dataPath.c_str()) == 0)
        coastFuzzAsk();
    coastReset();
    return 0;
}
