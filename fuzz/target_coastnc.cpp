// target_coastnc.cpp - fuzz target: the bytes of a shoreline data file.
//
// The input after its first byte is written to a file, which is opened
// as the shoreline data (through libnetcdf) and asked every kind of
// question.  The first byte's bit 0 says whether an index may be
// written: when set, the whole file is read and indexed at the open and
// the questions go to the index; when clear, the cache directory cannot
// be written and the reader (a child process, as the whole-file reading
// is) sends each bin when a question touches it.  The index written is
// removed after each input.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/coastIndex.hpp"
#include "coast_fuzz.hpp"
#include "data/coastline.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &dir = coastFuzzDir();
    const std::string dataPath = dir + "/data.nc";
    const bool indexed = size > 0 && (data[0] & 1) != 0;
    coastFuzzWrite(dataPath, size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    // A cache directory that is a file cannot hold an index.
    const std::string blocked = dir + "/blocked";
    if (access(blocked.c_str(), F_OK) != 0) {
        const unsigned char nothing[1] = {0};
        coastFuzzWrite(blocked, nothing, 0);
    }
    setenv("XDG_CACHE_HOME", indexed ? (dir + "/cache").c_str() : blocked.c_str(), 1);
    coastReset();
    if (coastOpen(dataPath.c_str()) == 0)
        coastFuzzAsk();
    coastReset();
    unlink(coastIndexPath(dataPath.c_str()).c_str());
    return 0;
}
