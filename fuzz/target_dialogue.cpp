// target_dialogue.cpp - fuzz target: the interactive dialogue.
//
// The program runs with --interactive and the input as standard input.
// The first byte picks the opening: bits 0-1 choose the waypoint file
// whose name the harness types first (0 route.txt, 1 single.txt,
// 2 grid.txt, 3 none: the input's own first line is the file name), and
// bit 2 puts --maxLegMeters 500 before --interactive.  A corpus file is
// therefore one opening byte ('0' to '7') followed by the replies.
#include <cstddef>
#include <cstdint>

#include "harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const unsigned opening = size > 0 ? data[0] : 0;
    std::string input;
    switch (opening & 3) {
    case 0: input = std::string(HARNESS_ROUTE) + "\n"; break;
    case 1: input = std::string(HARNESS_SINGLE) + "\n"; break;
    case 2: input = std::string(HARNESS_GRID) + "\n"; break;
    default: break;
    }
    if (size > 1)
        input.append(reinterpret_cast<const char *>(data + 1), size - 1);
    std::vector<std::string> args;
    if (opening & 4)
        args = {"--maxLegMeters", "500"};
    args.push_back("--interactive");
    harnessRun(args, input);
    return 0;
}
