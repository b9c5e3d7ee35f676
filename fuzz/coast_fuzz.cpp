// coast_fuzz.cpp - see coast_fuzz.hpp.
#include "coast_fuzz.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "data/coastline.hpp"

// Makes the scratch directory on the first call, under TMPDIR or under /tmp when TMPDIR is unset
// or empty, and returns the same stored string on every later call; an empty string marks the
// first call.
const std::string &coastFuzzDir(void)
{
    static std::string dir;
    if (dir.empty()) {
        const char *tmp = getenv("TMPDIR");
        std::string tmpl = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/lurov_coast_fuzz_XXXXXX";
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated
        // copy of the template.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr)
            abort();
        dir = buf.data();
        // At process exit the directory is removed with rm -rf; the lambda calls coastFuzzDir
        // again, which by then returns the stored path.
        atexit([] { std::system(("rm -rf '" + coastFuzzDir() + "'").c_str()); });
        setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    }
    return dir;
}

void coastFuzzWrite(const std::string &path, const unsigned char *bytes, size_t size)
{
    const std::string tmp = path + ".new";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        abort();
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop resumes at the offset reached; a return
    // of zero or an error aborts.
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n <= 0)
            abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
    // A new file each time: a new inode, so no index of an earlier input
    // matches it by chance.
    if (rename(tmp.c_str(), path.c_str()) != 0)
        abort();
}

void coastFuzzAsk(void)
{
    // Nine latitudes by eight longitudes give 72 points, and each point is asked four questions.
    static const double LATS[] = {-89.99, -71.5, -16.5, 0.0, 10.3, 36.8, 51.5, 60.1, 89.99};
    static const double LONS[] = {0.0, 0.5, 20.3, 23.0, 179.9, 180.0, -121.9, -0.1};
    int level;
    double meters, lat, lon;
    int crosses;
    for (double la : LATS)
        for (double lo : LONS) {
            coastLevel(la, lo, &level);
            coastPointDistance(la, lo, 2000.0, &meters);
            coastLegCross(la, lo, la + 0.05, lo + 0.07, &crosses, &lat, &lon);
            coastLegDistance(la, lo, la - 0.03, lo + 0.02, 1000.0, &meters, &lat, &lon);
        }
    // A long leg across many bins, and the polylines of two boxes.
    coastLegCross(10.3, 20.3, 11.2, 25.1, &crosses, &lat, &lon);
    std::vector<CoastLine> lines;
    coastShorelines(10.0, 20.0, 11.0, 24.0, &lines);
    // This box spans longitudes 179.5 to -179.5, so it crosses the date line.
    coastShorelines(-17.0, 179.5, -16.0, -179.5, &lines);
}
