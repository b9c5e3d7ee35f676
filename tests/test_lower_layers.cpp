// Tests of the lower layers' shared pieces: the on-demand library loader,
// the isolated child and the capped findings list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sys/lazyLib.hpp"

// A stand-in table of two functions of the C library.
struct TwoFunctions {
    decltype(&::strlen) strlen;
    decltype(&::cos) cos;
};

TEST(LazyLib, ResolvesEveryNamedFunctionOnce)
{
    static TwoFunctions table;
    static LazyLib lib("libm.so.6");
    const LazySymbol symbols[] = {{"cos", &table.cos}};
    const char *why = "untouched";
    ASSERT_EQ(lazyLibLoad(&lib, symbols, 1, &why), 1);
    EXPECT_STREQ(why, "untouched");
    EXPECT_TRUE(lazyLibLoaded(&lib));
    EXPECT_DOUBLE_EQ(table.cos(0.0), 1.0);
}

struct LoadFailure {
    const char *soname;
    const char *symbol;
    const char *reasonStart;
};

TEST(LazyLib, FailureIsOneLineReasonAndRemembered)
{
    const LoadFailure cases[] = {
        {"libnot-a-library.so.0", "cos", "cannot load libnot-a-library.so.0: "},
        {"libm.so.6", "no_such_function_here", "cannot load libm.so.6: it lacks no_such_function_here"},
    };
    for (const LoadFailure &c : cases) {
        SCOPED_TRACE(c.soname);
        TwoFunctions table{};
        LazyLib lib(c.soname);
        const LazySymbol symbols[] = {{c.symbol, &table.cos}};
        const char *why = nullptr;
        EXPECT_EQ(lazyLibLoad(&lib, symbols, 1, &why), 0);
        ASSERT_NE(why, nullptr);
        const std::string first = why;
        EXPECT_EQ(first.compare(0, std::strlen(c.reasonStart), c.reasonStart), 0) << first;
        EXPECT_EQ(first.find('\n'), std::string::npos);
        EXPECT_FALSE(lazyLibLoaded(&lib));
        // The second call reports the first failure without trying again.
        const LazySymbol fine[] = {{"strlen", &table.strlen}};
        EXPECT_EQ(lazyLibLoad(&lib, fine, 1, &why), 0);
        EXPECT_EQ(std::string(why), first);
    }
}

// ---------------------------------------------------------------------
// runIsolated

#include "sys/isolated.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// Limits small enough to be met at once; BUSY runs out of processor
// time long before the clock.
const IsolatedLimits QUICK = {static_cast<rlim_t>(1) << 30, 2, 1.0};
const IsolatedLimits BUSY = {static_cast<rlim_t>(1) << 30, 1, 30.0};

struct IsolatedCase {
    const char *name;
    IsolatedLimits limits;
    IsolatedWork work;
    IsolatedOutcome outcome;
    int exitCode;             // when ISOLATED_EXITED
    const char *message;      // when ISOLATED_EXITED
    const char *reasonStart;  // otherwise
};

} // namespace

TEST(RunIsolated, OutcomesAndReasons)
{
    const std::vector<IsolatedCase> cases = {
        {"message and status come back", QUICK,
         [](std::string *m) { *m = "cannot use it: no lat"; return 3; }, ISOLATED_EXITED, 3,
         "cannot use it: no lat", nullptr},
        {"a large message is read whole", QUICK,
         [](std::string *m) { m->assign(1 << 20, 'x'); return 0; }, ISOLATED_EXITED, 0, nullptr, nullptr},
        {"the wall-clock limit kills a sleeper", QUICK,
         [](std::string *) { sleep(30); return 0; }, ISOLATED_TIMED_OUT, 0, nullptr,
         "did not finish within 1 s"},
        {"the processor-time limit ends a busy child", BUSY,
         [](std::string *) { for (volatile unsigned long i = 0;; i = i + 1) {} return 0; }, ISOLATED_DIED, 0,
         nullptr, "ended by signal"},
#if !defined(__SANITIZE_ADDRESS__)
        {"a crash is a death", QUICK,
         [](std::string *) { raise(SIGSEGV); return 0; }, ISOLATED_DIED, 0, nullptr, "ended by signal 11"},
        {"the address-space limit refuses a huge allocation", QUICK,
         [](std::string *m) {
             void *p = malloc(static_cast<size_t>(8) << 30);
             *m = p == nullptr ? "refused" : "granted";
             return 0;
         },
         ISOLATED_EXITED, 0, "refused", nullptr},
#endif
    };
    for (const IsolatedCase &c : cases) {
        SCOPED_TRACE(c.name);
        int code = -1;
        std::string message = "stale";
        std::string reason;
        const IsolatedOutcome got = runIsolated(c.work, c.limits, &code, &message, &reason);
        EXPECT_EQ(got, c.outcome) << reason;
        if (c.outcome == ISOLATED_EXITED) {
            EXPECT_EQ(code, c.exitCode);
            if (c.message != nullptr)
                EXPECT_EQ(message, c.message);
            else
                EXPECT_EQ(message.size(), static_cast<size_t>(1) << 20);
        } else {
            EXPECT_EQ(reason.compare(0, std::strlen(c.reasonStart), c.reasonStart), 0) << reason;
            EXPECT_EQ(reason.find('\n'), std::string::npos);
        }
    }
}

TEST(RunIsolated, ParentOutputIsNotRepeatedByTheChild)
{
    // Text buffered in the parent must not be flushed a second time by
    // the child (it ends with _exit).
    char path[] = "/tmp/lurov-isolated-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE *f = fdopen(fd, "w");
    ASSERT_NE(f, nullptr);
    fputs("once", f);
    int code = -1;
    EXPECT_EQ(runIsolated([](std::string *) { return 0; }, QUICK, &code, nullptr, nullptr), ISOLATED_EXITED);
    fclose(f);
    FILE *r = fopen(path, "r");
    ASSERT_NE(r, nullptr);
    char buf[32] = {0};
    const size_t n = fread(buf, 1, sizeof buf - 1, r);
    fclose(r);
    unlink(path);
    EXPECT_EQ(std::string(buf, n), "once");
}

// A child started to serve this process (startIsolated) runs within the
// address space and processor time of its limits, and each wait for its
// answer (isolatedRead) ends with it: the answer whole, the end of the
// data when it ends without one, or the time run out while it sleeps.
TEST(StartIsolated, LimitsAndAnswers)
{
    struct Case {
        const char *name;
        int answer;      // 1: the child writes its limits; 0: it ends at once; -1: it sleeps
        int read;        // isolatedRead's status
    };
    const Case cases[] = {
        {"the limits come back", 1, 0},
        {"a child that ends without an answer", 0, 1},
        {"a child that sleeps past the time", -1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        const int childEnd = fds[1];
        const int answer = c.answer;
        const pid_t pid = startIsolated(
            [childEnd, answer]() {
                if (answer < 0)
                    sleep(30);
                if (answer > 0) {
                    struct rlimit limits[2];
                    getrlimit(RLIMIT_AS, &limits[0]);
                    getrlimit(RLIMIT_CPU, &limits[1]);
                    const rlim_t got[2] = {limits[0].rlim_cur, limits[1].rlim_cur};
                    if (write(childEnd, got, sizeof got) != static_cast<ssize_t>(sizeof got))
                        return 1;
                }
                return 0;
            },
            QUICK);
        ASSERT_GT(pid, 0);
        close(fds[1]);
        rlim_t got[2] = {0, 0};
        EXPECT_EQ(isolatedRead(fds[0], got, sizeof got, 1.0), c.read);
        if (c.read == 0) {
#if !defined(__SANITIZE_ADDRESS__)
            EXPECT_EQ(got[0], QUICK.addressSpace);
#endif
            EXPECT_EQ(got[1], QUICK.cpuSeconds);
        }
        close(fds[0]);
        kill(pid, SIGKILL);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
    }
}

// ---------------------------------------------------------------------
// The capped list of findings

#include "sys/messages.hpp"

TEST(ShowCapped, FirstTenThenOneCount)
{
    struct Case {
        size_t count;
        size_t shown;        // items shown: the first ones, in order
        long rest;           // the count line's number; -1: no count line
        const char *text;    // appendList of the numbers 1..count
    } const cases[] = {
        {0, 0, -1, ""},
        {10, 10, -1, " 1, 2, 3, 4, 5, 6, 7, 8, 9, 10"},
        {11, 10, 1, " 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 1 more"},
        {100000, 10, 99990, " 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 99990 more"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<size_t> items;
        long rest = -1;
        int restCalls = 0;
        showCapped(
            c.count, [&items](size_t i) { items.push_back(i); },
            [&](size_t n) {
                rest = static_cast<long>(n);
                restCalls++;
                // The count line comes after every item line.
                EXPECT_EQ(items.size(), c.shown);
            });
        ASSERT_EQ(items.size(), c.shown);
        for (size_t i = 0; i < items.size(); i++)
            EXPECT_EQ(items[i], i);
        EXPECT_EQ(rest, c.rest);
        EXPECT_EQ(restCalls, c.rest < 0 ? 0 : 1);
        std::string text;
        appendList(&text, c.count, [](size_t i) { return std::to_string(i + 1); });
        EXPECT_EQ(text, c.text);
    }
}
