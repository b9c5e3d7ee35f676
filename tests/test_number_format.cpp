// The writers' own number formatting must give exactly what printf gives:
// every digit of a mission script goes through it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "writeMission.hpp"

namespace {

// printf's text for "%<width>.<prec>f".
std::string printfFixed(int width, int prec, double v)
{
    char buf[512];
    snprintf(buf, sizeof buf, "%*.*f", width, prec, v);
    return buf;
}

// putFixed's text, or "(falls back)" when it leaves v to printf.
std::string ownFixed(int width, int prec, double v)
{
    char buf[512];
    memset(buf, 'x', sizeof buf);
    const char *const end = putFixed(buf, width, prec, v);
    return end == nullptr ? "(falls back)" : std::string(buf, static_cast<size_t>(end - buf));
}

// Checks one value at every precision the writers may use, at the widths
// they use (none, and 3 as in "%3.4f") and a wide one.
void expectSameAsPrintf(double v)
{
    for (int prec = 0; prec <= 9; prec++) {
        for (int width : {0, 3, 12}) {
            const std::string own = ownFixed(width, prec, v);
            if (own == "(falls back)") {
                // Only for values beyond 64-bit digits or not finite.
                EXPECT_TRUE(!std::isfinite(v) || std::fabs(v) * std::pow(10.0, prec) >= 1.8e19)
                    << "falls back for " << v << " at %." << prec << "f";
                continue;
            }
            ASSERT_EQ(own, printfFixed(width, prec, v))
                << "value " << std::hexfloat << v << std::defaultfloat << " width " << width << " prec " << prec;
        }
    }
}

TEST(NumberFormat, FixedEdgeValuesAsPrintf)
{
    const double edges[] = {
        0.0, -0.0, 0.5, 1.5, 2.5, -0.5, -2.5,  // ties to even at %.0f
        0.125, 0.375, -0.125,                  // exact ties at %.2f
        72.5, 71.5, 1754.5, 1755.5, 1234.5,    // the writers' rounding examples
        359.6, 359.95, 359.96, 179.99995, 49.00195, 49.00205,
        36.8167, -121.8171, -12.3456, 45.25, 59.99995, 59.999949999999,
        -0.00001, -0.00004999, 1e-300, -1e-300, 4.9e-324, -4.9e-324, 2.2250738585072014e-308,
        0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0, 8855.123456789, 1789569706.66,
        9007199254740993.0, 1e15, 1.8e10, 1.8e12, 1e19, 1e20, -1e25, 1e300,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (double v : edges)
        expectSameAsPrintf(v);
}

// Random bit patterns and random values of the sizes the files hold,
// with values right next to the decimal ties of every precision.
TEST(NumberFormat, FixedRandomValuesAsPrintf)
{
    std::mt19937_64 rng(20261212);
    std::uniform_real_distribution<double> coord(-400.0, 400.0);
    std::uniform_int_distribution<int> prec(0, 9);
    for (int i = 0; i < 20000; i++) {
        uint64_t bits = rng();
        double v;
        memcpy(&v, &bits, sizeof v);
        expectSameAsPrintf(v);
        expectSameAsPrintf(coord(rng));
        // A tie at some precision, and its two neighbours.
        const int p = prec(rng);
        const double tie = (std::floor(coord(rng) * std::pow(10.0, p)) + 0.5) / std::pow(10.0, p);
        expectSameAsPrintf(tie);
        expectSameAsPrintf(std::nextafter(tie, 1e300));
        expectSameAsPrintf(std::nextafter(tie, -1e300));
    }
}

TEST(NumberFormat, IntAsPrintf)
{
    const int values[] = {0, 1, -1, 9, 10, 99, 100, 360, -360, 8861, 1000000, 2147483647, -2147483647 - 1};
    for (int v : values) {
        for (int width : {0, 3, 12}) {
            char own[128];
            char *const end = putInt(own, width, v);
            char want[128];
            snprintf(want, sizeof want, "%*d", width, v);
            EXPECT_EQ(std::string(own, static_cast<size_t>(end - own)), want) << v << " width " << width;
        }
    }
}

} // namespace
