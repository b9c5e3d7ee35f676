// Tests of the lower layers' shared pieces: the on-demand library loader.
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
