// target_cmdline.cpp - fuzz target: the command line.
//
// The input is split into arguments at each NUL byte or line feed (a
// last empty piece is dropped), and the name of a valid three-waypoint
// file is appended.  Standard input holds a complete dialogue for that
// file, so --interactive runs through too.  The scratch directory also
// holds single.txt (one waypoint), grid.txt (eight) and the directory
// adir, which arguments may name.
#include <cstddef>
#include <cstdint>

#include "harness.hpp"

// Answers: the file name, mission menu OK, not a yoyo mission, waypoint
// depth 40, no gulper.
static const char DIALOGUE[] = "route.txt\n0\nn\n40\nn\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> args;
    std::string piece;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\0' || data[i] == '\n') {
            args.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(static_cast<char>(data[i]));
        }
    }
    if (!piece.empty())
        args.push_back(piece);
    args.push_back(HARNESS_ROUTE);
    harnessRun(args, DIALOGUE);
    return 0;
}
