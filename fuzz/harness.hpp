// harness.hpp - runs the whole lurov program in-process, once per fuzz
// input, for the libFuzzer targets and for the corpus replay.
//
// The program ends every failed run with exit(1) from deep inside, so the
// fuzz binaries are linked with the wraps listed in fuzz/CMakeLists.txt:
// exit comes back here (longjmp) while a run is in progress, and the
// streams, getline buffers and file name buffers a run opens are tracked,
// so that what exit would have released with the process is released
// here instead; what the abandoned frames point to counts as reachable
// for the leak checker, as it does in a process that ends.  After each
// run the program's own reset path, resetRunState(), runs first: what the
// modules release there is theirs; only what is still held after it is
// released by the harness.  Runs happen in one scratch directory (the
// working directory from the first run on) with standard output sent to
// /dev/null; each file a run writes is checked and then removed.  The
// data syncs are no-ops and the default shoreline data stays open from
// one run to the next (see harness.cpp); the whole heap is checked for
// leaks every few thousand runs (LUROV_FUZZ_LEAK_EVERY sets how many).
//
// Nothing here is thread-safe: runs happen one at a time on one thread.
#ifndef FUZZ_HARNESS_HPP
#define FUZZ_HARNESS_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Waypoint files present in the scratch directory for every run.
extern const char *const HARNESS_ROUTE;  // three waypoints, a 9 km leg split in three
extern const char *const HARNESS_SINGLE; // one waypoint
extern const char *const HARNESS_GRID;   // eight waypoints, a lawn-mower pattern
extern const char *const HARNESS_DIR;    // a directory, not a file

// Writes `bytes` as the file `name` in the scratch directory; the file
// stays there for later runs (it is rewritten by the next call).
void harnessKeepFile(const char *name, const uint8_t *bytes, size_t size);

// Runs lurovMain with argv = {"lurov", args...} and standard input
// reading `input`.  Returns the exit status, 0 or 1.  Aborts, so that
// the fuzzer reports the input, when the run breaks a rule every run
// keeps: an exit status other than 0 and 1, a temporary file left
// behind, an output file that does not end its lines with CR LF or
// that is not complete, or a complete run without its four files.
int harnessRun(const std::vector<std::string> &args, const std::string &input);

#endif
