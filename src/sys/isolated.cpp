// isolated.cpp - running work in a child process within limits.  See
// isolated.hpp.
#include "sys/isolated.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Defined when AddressSanitizer is on, under either compiler's way of announcing it; it turns off
// the address-space limit in applyLimits.
#define ISOLATED_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ISOLATED_ASAN 1
#endif

// Seconds on a clock that only goes forward.
static double monotonicSeconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Nanoseconds become a fraction of a second: 5 s and 250000000 ns give 5.25.
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Sets the address space and processor time of limits on this process
// (a child).
static void applyLimits(const IsolatedLimits &limits)
{
#ifndef ISOLATED_ASAN
    // Zero means no limit, so setrlimit is not called at all. The soft and hard limits are equal,
    // so the child cannot raise its own limit.
    if (limits.addressSpace > 0) {
        const struct rlimit space = {limits.addressSpace, limits.addressSpace};
        setrlimit(RLIMIT_AS, &space);
    }
#endif
    if (limits.cpuSeconds > 0) {
        // Reaching the soft CPU limit sends SIGXCPU, which runIsolated reports as "out of
        // processor time".
        const struct rlimit seconds = {limits.cpuSeconds, limits.cpuSeconds};
        setrlimit(RLIMIT_CPU, &seconds);
    }
}

// The child's side: limits, work, message, _exit.
[[noreturn]] static void childSide(const IsolatedWork &work, const IsolatedLimits &limits, int fd)
{
    applyLimits(limits);
    std::string message;
    const int code = work(&message);
    size_t done = 0;
    // Loops over partial writes and EINTR. A failed write stops the message, but the exit code
    // from work is still passed on.
    while (done < message.size()) {
        const ssize_t n = write(fd, message.data() + done, message.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // _exit runs no atexit handlers and flushes no stdio buffers, so output the child inherited
    // from the parent's buffers is not written twice.
    _exit(code);
}

// Reads fd into *message until the child closes its end or the deadline
// passes.  Returns 1 when the deadline passed.
static int readUntil(int fd, double deadline, std::string *message)
{
    char buf[4096];
    for (;;) {
        // The deadline is absolute, so a poll that EINTR restarts does not extend the total wait.
        const double left = deadline - monotonicSeconds();
        if (left <= 0.0)
            return 1;
        struct pollfd pfd = {fd, POLLIN, 0};
        // The timeout is capped at an hour so the milliseconds fit an int. It is rounded up so
        // poll does not wake just short of the deadline and spin: 0.0004 s left gives 1 ms.
        const int ready = poll(&pfd, 1, static_cast<int>(std::ceil(std::fmin(left, 3600.0) * 1000.0)));
        if (ready < 0 && errno != EINTR)
            return 0;
        if (ready <= 0)
            continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            message->append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            return 0;
    }
}

IsolatedOutcome runIsolated(const IsolatedWork &work, const IsolatedLimits &limits, int *exitCode,
                            std::string *message, std::string *reason)
{
    std::string scratch;
    // said is either the caller's string or scratch, so the code below never checks message for
    // null.
    std::string &said = message != nullptr ? *message : scratch;
    said.clear();
    int fds[2];
    // O_CLOEXEC keeps both ends of the pipe out of any program this process later execs.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        if (reason != nullptr)
            *reason = std::string("cannot make a pipe: ") + strerror(errno);
        return ISOLATED_NOT_STARTED;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        const int err = errno;
        close(fds[0]);
        close(fds[1]);
        if (reason != nullptr)
            *reason = std::string("cannot start a process: ") + strerror(err);
        return ISOLATED_NOT_STARTED;
    }
    if (pid == 0) {
        close(fds[0]);
        childSide(work, limits, fds[1]);
    }
    // The parent must drop its own write end. Otherwise read never sees end of data, because a
    // writer would still be open.
    close(fds[1]);
    // The child's end of the pipe closes when it ends: read until then,
    // or until its time on the clock is up.
    const int timedOut = readUntil(fds[0], monotonicSeconds() + limits.wallSeconds, &said);
    close(fds[0]);
    // SIGKILL cannot be caught or ignored. The waitpid below then reaps the killed child.
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            if (reason != nullptr)
                *reason = std::string("cannot wait for the process: ") + strerror(errno);
            return ISOLATED_NOT_STARTED;
        }
    }
    // The timeout is checked before WIFSIGNALED; otherwise a child killed here would be reported
    // as ended by signal 9.
    if (timedOut) {
        char seconds[32];
        // %g prints 20 as "20" and 2.5 as "2.5".
        snprintf(seconds, sizeof seconds, "%g", limits.wallSeconds);
        if (reason != nullptr)
            *reason = std::string("did not finish within ") + seconds + " s";
        return ISOLATED_TIMED_OUT;
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (reason != nullptr)
            *reason = "ended by signal " + std::to_string(sig) + " (" +
                      (sig == SIGXCPU ? "out of processor time" : strsignal(sig)) + ")";
        return ISOLATED_DIED;
    }
    if (exitCode != nullptr)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ISOLATED_EXITED;
}

pid_t startIsolated(const std::function<int()> &work, const IsolatedLimits &limits)
{
    const pid_t pid = fork();
    // The parent gets the child's pid, or -1 with errno from fork. Only the child, with pid 0,
    // goes on.
    if (pid != 0)
        return pid;
    applyLimits(limits);
    _exit(work());
}

int isolatedRead(int fd, void *bytes, size_t n, double seconds)
{
    const double deadline = monotonicSeconds() + seconds;
    char *p = static_cast<char *>(bytes);
    size_t done = 0;
    while (done < n) {
        const double left = deadline - monotonicSeconds();
        // The deadline covers all n bytes, not each read: 2 means the time ran out with data still
        // missing.
        if (left <= 0.0)
            return 2;
        struct pollfd pfd = {fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(std::ceil(std::fmin(left, 3600.0) * 1000.0)));
        if (ready < 0 && errno != EINTR)
            return 1;
        if (ready <= 0)
            continue;
        const ssize_t k = read(fd, p + done, n - done);
        if (k < 0 && errno == EINTR)
            continue;
        // k == 0 means every writer closed before n bytes arrived, reported the same way as a read
        // error.
        if (k <= 0)
            return 1;
        done += static_cast<size_t>(k);
    }
    return 0;
}
