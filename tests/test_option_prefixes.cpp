// Shortened long options.  A prefix of exactly one option of the first
// release keeps naming it whatever options were added since ("--gp" is
// "--gpsHits" beside "--gpx"); any other prefix behaves as getopt_long
// has it (unique: that option; several: its notice and the help text).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_lurov.hpp"

namespace {

const char *const ROUTE = "route.txt";

// The core long options: a prefix that names one of them alone names it
// whatever options the table holds besides.
const std::vector<std::string> CLASSIC = {
    "verbose", "brief", "gpsHits", "gulperMission", "abortOnTimeout", "yoyoMission",
    "yoyoMinAltitude", "missionYoyoMinDepth", "missionYoyoMaxDepth", "missionYoyoMaxDepthShallow",
    "missionSpeed", "missionSpeedSlow", "maxLegMeters", "minDepth", "maxDepth", "abortDepth",
    "abortAltitude", "abortLockoutDepth", "diveAngle", "wayPointDepth", "interactive", "help",
    "usage",
};

struct PrefixCase {
    const char *name;
    std::vector<std::string> args; // before --verbose-listing and the route
    std::string expect;            // a piece of standard output the option gives
    bool listing;                  // whether the --verbose listing is printed
};

// Each prefix that an added option would otherwise make ambiguous, in
// both argument forms where it takes one, and the prefixes that keep
// getopt_long's own reading.
const PrefixCase PREFIX_CASES[] = {
    // "--gp": gpsHits, not also gpx.
    {"GpIsGpsHits", {"--verbose", "--gp", "8"}, "gpsHits...........................8\n", true},
    {"GpEqualsIsGpsHits", {"--verbose", "--gp=8"}, "gpsHits...........................8\n", true},
    // "--b": brief, not also bathymetry: the listing turned on before is off.
    {"BIsBrief", {"--verbose", "--b"}, " **** Wrote mission script: ", false},
    // Prefixes of one core option and of no other option name that
    // core option.
    {"GuIsGulperMission", {"--verbose", "--gu", "0"}, "gulperMission.....................0\n", true},
    {"DIsDiveAngle", {"--verbose", "--d", "20"}, "diveAngle.........................20.0\n", true},
    // A prefix of added options only is getopt_long's.
    {"GpxIsWhole", {"--verbose", "--gp=8", "--gpx"}, " **** Wrote GPX file : 2014_5_37.gpx ****", true},
    {"ChIsCheck", {"--verbose", "--ch"}, "Check only: no file written\n", true},
    {"MissionTIsMissionTimer", {"--verbose", "--missionT", "900"}, "missionTimer......................900\n", true},
};

void PrintTo(const PrefixCase &c, std::ostream *os)
{
    *os << c.name;
}

class OptionPrefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(OptionPrefix, NamesTheOptionItNamedBefore)
{
    const PrefixCase &c = GetParam();
    const LurovResult r = runRoute(exampleFile("single.txt"), c.args, ROUTE);
    EXPECT_EQ(r.status, 0) << visible(r.out);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(c.expect), std::string::npos) << visible(r.out);
    EXPECT_EQ(r.out.find("Parameters Set:") != std::string::npos, c.listing) << visible(r.out);
    EXPECT_EQ(r.out.find("lurov Command Line Parameters:"), std::string::npos) << visible(r.out);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, OptionPrefix, testing::ValuesIn(PREFIX_CASES),
                         [](const testing::TestParamInfo<PrefixCase> &i) { return std::string(i.param.name); });

// A prefix of several options, no core option alone, is
// refused by getopt_long with its notice and the help text, and the run
// goes on with the value unset.
TEST(OptionPrefix, SeveralOptionsStayAmbiguous)
{
    const LurovResult r = runRoute(exampleFile("single.txt"), {"--verbose", "--g=8"}, ROUTE);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("option '--g=8' is ambiguous"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("lurov Command Line Parameters:"), std::string::npos);
    EXPECT_NE(r.out.find("gpsHits...........................30\n"), std::string::npos);
}

// Every prefix of exactly one core option that another option of the
// table also starts with is a row above: an option that comes to share
// such a prefix needs a row.
TEST(OptionPrefix, TableCoversEveryPrefixAnAddedOptionShares)
{
    const std::vector<OptionRow> table = optionTable();
    ASSERT_GT(table.size(), CLASSIC.size());
    std::string covered;
    for (const PrefixCase &c : PREFIX_CASES)
        for (const std::string &a : c.args)
            covered += " " + a.substr(0, a.find('=')) + " ";
    for (const std::string &name : CLASSIC) {
        for (size_t n = 1; n < name.size(); n++) {
            const std::string prefix = name.substr(0, n);
            int classicMatches = 0;
            for (const std::string &c : CLASSIC)
                classicMatches += c.compare(0, n, prefix) == 0;
            bool exact = false;
            int matches = 0;
            for (const OptionRow &o : table) {
                exact = exact || o.name == prefix;
                matches += o.name.compare(0, n, prefix) == 0;
            }
            if (classicMatches == 1 && !exact && matches > 1) {
                EXPECT_NE(covered.find(" --" + prefix + " "), std::string::npos)
                    << "--" << prefix << " names " << name << " and also an added option: add a row";
            }
        }
    }
}

} // namespace
