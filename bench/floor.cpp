// floor.cpp - the floor of a plan's run: writes files of given sizes
// with the discipline lurov keeps for its output, and nothing else.
//
//   floor DIR SIZE...
//
// For each size, in DIR: a temporary file is created, filled with that
// many bytes (lines of 64), synced (fdatasync) and renamed onto its
// final name (out1, out2, ...); then the directory is synced once.  What
// lurov does beyond this for a typical plan (reading the route,
// planning, the shoreline check, formatting) is its own cost.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static void fail(const char *what, const std::string &name)
{
    perror((std::string(what) + " " + name).c_str());
    exit(1);
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: floor DIR SIZE...\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::string line(63, 'x');
    line += '\n';
    for (int k = 2; k < argc; k++) {
        const size_t size = strtoull(argv[k], nullptr, 10);
        const std::string name = dir + "/out" + std::to_string(k - 1);
        const std::string tmp = name + ".tmp";
        const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            fail("cannot create", tmp);
        std::vector<char> bytes(size);
        for (size_t i = 0; i < size; i++)
            bytes[i] = line[i % line.size()];
        size_t done = 0;
        while (done < size) {
            const ssize_t n = write(fd, bytes.data() + done, size - done);
            if (n <= 0)
                fail("cannot write", tmp);
            done += static_cast<size_t>(n);
        }
        if (fdatasync(fd) != 0 || close(fd) != 0)
            fail("cannot sync", tmp);
        if (rename(tmp.c_str(), name.c_str()) != 0)
            fail("cannot rename", tmp);
    }
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 || fsync(dfd) != 0)
        fail("cannot sync", dir);
    close(dfd);
    return 0;
}
