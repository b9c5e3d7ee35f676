// The output files' formatting must give exactly what printf gives, with
// each line feed stored as CR LF: every digit of a mission script goes
// through it.  Each case writes a real output file through outBegin,
// outPrintf and outEnd in a scratch directory and compares it, line by
// line, with snprintf of the same literal format.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "write/outputFile.hpp"
#include "run_lurov.hpp"

namespace {

const OutputFileKind TEST_FILE = {"txt", "test", "", ""};


// One format of the kinds the writers use, applied both ways.  The
// format stays a literal at both calls, as the compiler checks formats.
struct RealFormat {
    const char *fmt;
    void (*own)(double);
    std::string (*want)(double);
};

#define REAL_FORMAT(F)                                                                             \
    {                                                                                              \
        F, [](double v) { outPrintf(F "\n", v); },                                                 \
            [](double v) {                                                                         \
                char buf[512];                                                                     \
                snprintf(buf, sizeof buf, F, v);                                                   \
                return std::string(buf) + "\r\n";                                                  \
            }                                                                                      \
    }

const RealFormat REAL_FORMATS[] = {
    REAL_FORMAT("%.0f"),  REAL_FORMAT("%.1f"),   REAL_FORMAT("%.2f"),  REAL_FORMAT("%.3f"),
    REAL_FORMAT("%.4f"),  REAL_FORMAT("%.5f"),   REAL_FORMAT("%.6f"),  REAL_FORMAT("%.7f"),
    REAL_FORMAT("%.8f"),  REAL_FORMAT("%.9f"),   REAL_FORMAT("%f"),    REAL_FORMAT("%3.4f"),
    REAL_FORMAT("%3.1f"), REAL_FORMAT("%12.6f"), REAL_FORMAT("%11.4f"), REAL_FORMAT("%g"),
};

// Runs body with the current directory set to a new scratch directory,
// then returns the one file it wrote.
class OutputFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.empty());
        ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override
    {
        resetOutputFile();
        ASSERT_EQ(chdir(oldDir_), 0);
    }
    ScratchDir scratch_{"format"};
    std::string dir_ = scratch_.path();
    char oldDir_[4096];
};

// Compares the written file with the expected lines and names the first
// line that differs.
void expectSameLines(const std::string &got, const std::vector<std::string> &want,
                     const std::vector<std::string> &what)
{
    size_t at = 0;
    for (size_t i = 0; i < want.size(); i++) {
        const std::string line = got.substr(at, want[i].size());
        if (line != want[i]) {
            ADD_FAILURE() << what[i] << ": got \"" << visible(line) << "\", printf gives \""
                          << visible(want[i]) << "\"";
            return;
        }
        at += want[i].size();
    }
    EXPECT_EQ(at, got.size()) << "bytes after the expected lines";
}

// Formats every value with every format, into one file.
void checkReals(const std::vector<double> &values)
{
    const std::string name = outBegin(TEST_FILE);
    std::vector<std::string> want;
    std::vector<std::string> what;
    for (double v : values) {
        for (const RealFormat &f : REAL_FORMATS) {
            f.own(v);
            want.push_back(f.want(v));
            char desc[128];
            snprintf(desc, sizeof desc, "%s of %a", f.fmt, v);
            what.push_back(desc);
        }
    }
    outEnd(TEST_FILE, 0);
    expectSameLines(readFile(name), want, what);
}

TEST_F(OutputFileTest, FixedEdgeValuesAsPrintf)
{
    checkReals({
        0.0, -0.0, 0.5, 1.5, 2.5, -0.5, -2.5, // ties to even at %.0f
        0.125, 0.375, -0.125,                 // exact ties at %.2f
        72.5, 71.5, 1754.5, 1755.5, 1234.5,   // the writers' rounding examples
        359.6, 359.95, 359.96, 179.99995, 49.00195, 49.00205,
        36.8167, -121.8171, -12.3456, 45.25, 59.99995, 59.999949999999,
        -0.00001, -0.00004999, 1e-300, -1e-300, 4.9e-324, -4.9e-324, 2.2250738585072014e-308,
        0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0, 8855.123456789, 1789569706.66,
        9007199254740993.0, 1e15, 1.8e10, 1.8e12, 1e19, 1e20, -1e25, 1e300, -1.7976931348623157e308,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    });
}

// Random bit patterns and random values of the sizes the files hold,
// with values right next to the decimal ties of every precision.
TEST_F(OutputFileTest, FixedRandomValuesAsPrintf)
{
    std::mt19937_64 rng(20261212);
    std::uniform_real_distribution<double> coord(-400.0, 400.0);
    std::uniform_int_distribution<int> prec(0, 9);
    std::vector<double> values;
    for (int i = 0; i < 5000; i++) {
        uint64_t bits = rng();
        double v;
        memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        values.push_back(coord(rng));
        // A tie at some precision, and its two neighbours.
        const int p = prec(rng);
        const double tie = (std::floor(coord(rng) * std::pow(10.0, p)) + 0.5) / std::pow(10.0, p);
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 1e300));
        values.push_back(std::nextafter(tie, -1e300));
    }
    checkReals(values);
}

// Integers, text, characters, %% and line ends, in the mixes the writers
// use.
TEST_F(OutputFileTest, IntegersTextAndLineEndsAsPrintf)
{
    const std::string name = outBegin(TEST_FILE);
    std::string want;
    char buf[512];
    for (int v : {0, 1, -1, 9, 10, 99, 100, 360, -360, 8861, 1000000, 2147483647, -2147483647 - 1}) {
        outPrintf("%d,N%.4f,%4d|%12d\n", v, v / 7.0, v, v);
        snprintf(buf, sizeof buf, "%d,N%.4f,%4d|%12d\r\n", v, v / 7.0, v, v);
        want += buf;
    }
    outPrintf("\n\nExpected survey line %.1f meters", 9500.04);
    want += "\r\n\r\nExpected survey line 9500.0 meters";
    outPrintf("\n# mission timer set to 120%% of estimated time of mission\n");
    want += "\r\n# mission timer set to 120% of estimated time of mission\r\n";
    outPrintf("%s[%c]%5s|\n", "a\nb", 'x', "ab");
    want += "a\r\nb[x]   ab|\r\n";
    outPrintf("<text>%g km</text>\n", 0.5);
    want += "<text>0.5 km</text>\r\n";
    outEnd(TEST_FILE, 0);
    EXPECT_EQ(visible(readFile(name)), visible(want));
}

// A conversion the formatter does not make fails the file instead of
// writing something else: outEnd then stops the run.
TEST_F(OutputFileTest, UnknownConversionFailsTheFile)
{
    EXPECT_EXIT(
        {
            outBegin(TEST_FILE);
            outPrintf("%x\n", 255u);
            outEnd(TEST_FILE, 1);
            exit(0);
        },
        testing::ExitedWithCode(1), "");
}

} // namespace
