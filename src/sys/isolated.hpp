// isolated.hpp - running a piece of work in a child process within
// limits.
//
// The libraries that read netCDF files (libnetcdf, HDF5) are not written
// for hostile files: some damaged headers crash them, others make them
// ask for memory without end or keep them busy.  Work on a file the user
// names therefore runs in a child process (runIsolated) with an address
// space, processor time and wall-clock limit, so that a file that breaks
// the library ends the child, not the run.  The child sends a message
// back through a pipe and its exit status says how it ended.
#ifndef ISOLATED_HPP
#define ISOLATED_HPP

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

// What a child may use.
struct IsolatedLimits {
    rlim_t addressSpace;    // bytes of address space (RLIMIT_AS); 0: no limit
    rlim_t cpuSeconds;      // processor time, seconds (RLIMIT_CPU); 0: no limit
    double wallSeconds;     // time on the clock, seconds, > 0: then the child is killed
};

// The limits of every child that opens a file the user named (the
// sea-floor grid, the shoreline data, whether read whole or by the
// shoreline reader): 4 GiB of address space (not under
// AddressSanitizer, whose shadow needs terabytes), 20 s of processor
// time, and 20 s on the clock.
constexpr rlim_t UNTRUSTED_FILE_ADDRESS_SPACE = static_cast<rlim_t>(4) << 30;
constexpr int UNTRUSTED_FILE_SECONDS = 20;
constexpr IsolatedLimits UNTRUSTED_FILE_LIMITS = {UNTRUSTED_FILE_ADDRESS_SPACE, UNTRUSTED_FILE_SECONDS,
                                                  UNTRUSTED_FILE_SECONDS};

// How a child ended.
enum IsolatedOutcome {
    ISOLATED_EXITED = 0,    // it returned: *exitCode and *message are its own
    ISOLATED_NOT_STARTED,   // no pipe or no process could be made
    ISOLATED_TIMED_OUT,     // still running after wallSeconds: killed
    ISOLATED_DIED,          // ended by a signal (a crash, a limit)
};

// The work done in the child: returns its exit status (0 to 254) and may
// set *message to what the parent is to receive.
using IsolatedWork = std::function<int(std::string *message)>;

// Runs work in a child process (fork) within limits and waits for it.
// The child never returns into the caller's code and never flushes the
// program's output: it ends with _exit(work's status) after writing its
// message to the pipe.  Returns ISOLATED_EXITED with *exitCode and
// *message (when not null) set from the child, or another outcome with
// *reason (when not null) set to one line without a line feed, e.g.
// "did not finish within 20 s": for the caller's own message (the
// program prints none of these reasons as they are).
IsolatedOutcome runIsolated(const IsolatedWork &work, const IsolatedLimits &limits, int *exitCode,
                            std::string *message, std::string *reason);

// Starts work in a child process (fork) within the address space and
// processor time of limits, as runIsolated does, and returns at once:
// for a child that serves this process while it runs, over a socket of
// the caller's.  Returns the child's process id, or -1 with errno set
// when no process could be made.  The child never returns into the
// caller's code and never flushes the program's output: it ends with
// _exit(work's status).  limits.wallSeconds is not applied to the
// child's life: the caller bounds each wait for an answer with it
// (isolatedRead), and ends the child (kill, waitpid) itself.
pid_t startIsolated(const std::function<int()> &work, const IsolatedLimits &limits);

// Reads exactly n bytes from fd (a child's socket or pipe), waiting at
// most seconds (> 0) on the clock for all of them.  Returns 0; 1 at the
// end of the data or on an error; 2 when the time ran out.
int isolatedRead(int fd, void *bytes, size_t n, double seconds);

#endif
