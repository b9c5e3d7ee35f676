// replay_main.cpp - runs a fuzz target over corpus files without
// libFuzzer: each argument is an input file or a directory of them
// (read in name order); every input goes once through
// LLVMFuzzerTestOneInput.  Exits with 0 once all have run, 1 when there
// was nothing to run or a file could not be read; a broken run aborts.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

struct Input {
    std::string path;
    std::string bytes;
};

static bool readInput(const std::string &path, std::vector<Input> *inputs)
{
    FILE *const fp = fopen(path.c_str(), "rb");
    if (fp == nullptr)
        return false;
    Input in{path, ""};
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        in.bytes.append(buf, n);
    const bool ok = !ferror(fp);
    fclose(fp);
    inputs->push_back(in);
    return ok;
}

int main(int argc, char **argv)
{
    // Everything is read first: the runs change the working directory.
    std::vector<Input> inputs;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        DIR *const d = opendir(arg.c_str());
        if (d == nullptr) {
            if (!readInput(arg, &inputs)) {
                fprintf(stderr, "cannot read %s\n", arg.c_str());
                return 1;
            }
            continue;
        }
        std::vector<std::string> names;
        while (const struct dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        for (const auto &name : names) {
            if (!readInput(arg + "/" + name, &inputs)) {
                fprintf(stderr, "cannot read %s/%s\n", arg.c_str(), name.c_str());
                return 1;
            }
        }
    }
    if (inputs.empty()) {
        fprintf(stderr, "no input to replay\n");
        return 1;
    }
    for (const auto &in : inputs) {
        fprintf(stderr, "replaying %s\n", in.path.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(in.bytes.data()), in.bytes.size());
    }
    fprintf(stderr, "%zu inputs replayed\n", inputs.size());
    return 0;
}
