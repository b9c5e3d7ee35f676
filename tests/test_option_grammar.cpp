// test_option_grammar.cpp - the one grammar of numbers given as option
// arguments (parseWhole, parseReal), the refusal of an argument outside
// it or outside its option's bounds, and the help text and --verbose
// listing as made from the option table (optionSpecs).
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "data/coastline.hpp"
#include "read/lineInput.hpp"
#include "lurov.hpp"
#include "run_lurov.hpp"

namespace {

const long long INT_LO = -2147483648LL; // a 32-bit parameter's range
const long long INT_HI = 2147483647LL;
const double INF = std::numeric_limits<double>::infinity();

// parseWhole's and parseReal's answers.
enum { OK = 0, NOT_A_NUMBER = 1, OUT_OF_BOUNDS = 2 };

struct WholeCase {
    const char *text;
    long long lo, hi;
    int status;
    long long value; // when OK
};

const WholeCase WHOLE_CASES[] = {
    // An optional sign and decimal digits.
    {"0", INT_LO, INT_HI, OK, 0},
    {"-0", INT_LO, INT_HI, OK, 0},
    {"+12", INT_LO, INT_HI, OK, 12},
    {"007", INT_LO, INT_HI, OK, 7},
    {"2147483647", INT_LO, INT_HI, OK, INT_HI},
    {"-2147483648", INT_LO, INT_HI, OK, INT_LO},
    // Nothing else.
    {"", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {" 1", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"1 ", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"12abc", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"abc", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"0x10", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"1.5", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"1e3", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"inf", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"nan", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"--1", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"+-1", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"+", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"-", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"1,5", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"10m", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    {"1\t", INT_LO, INT_HI, NOT_A_NUMBER, 0},
    // Numbers outside the bounds, which are inclusive.
    {"2147483648", INT_LO, INT_HI, OUT_OF_BOUNDS, 0},
    {"-2147483649", INT_LO, INT_HI, OUT_OF_BOUNDS, 0},
    {"9223372036854775807", INT_LO, INT_HI, OUT_OF_BOUNDS, 0},
    {"99999999999999999999999", INT_LO, INT_HI, OUT_OF_BOUNDS, 0},
    {"-99999999999999999999999", INT_LO, INT_HI, OUT_OF_BOUNDS, 0},
    {"1", 1, 10, OK, 1},
    {"10", 1, 10, OK, 10},
    {"0", 1, 10, OUT_OF_BOUNDS, 0},
    {"11", 1, 10, OUT_OF_BOUNDS, 0},
    {"-1", 1, 10, OUT_OF_BOUNDS, 0},
};

TEST(OptionGrammar, WholeNumbers)
{
    for (const WholeCase &c : WHOLE_CASES) {
        long long v = -42;
        EXPECT_EQ(parseWhole(c.text, c.lo, c.hi, &v), c.status)
            << quoted(c.text) << " within " << c.lo << ".." << c.hi;
        if (c.status == OK) {
            EXPECT_EQ(v, c.value) << quoted(c.text);
        }
    }
}

struct RealCase {
    const char *text;
    double lo, hi;
    int status;
    double value; // when OK
};

const double ABOVE_0 = std::numeric_limits<double>::denorm_min(); // the open bound "greater than 0"

const RealCase REAL_CASES[] = {
    // An optional sign, digits with an optional point, an optional exponent.
    {"0", -INF, INF, OK, 0.0},
    {"-0", -INF, INF, OK, 0.0},
    {"+12", -INF, INF, OK, 12.0},
    {"2147483647", -INF, INF, OK, 2147483647.0},
    {"1.5", -INF, INF, OK, 1.5},
    {".5", -INF, INF, OK, 0.5},
    {"5.", -INF, INF, OK, 5.0},
    {"1e3", -INF, INF, OK, 1000.0},
    {"-2.5E-3", -INF, INF, OK, -0.0025},
    {"+1.5e+1", -INF, INF, OK, 15.0},
    {"1e-400", -INF, INF, OK, 0.0}, // below the smallest double: zero
    // Nothing else.
    {"", -INF, INF, NOT_A_NUMBER, 0.0},
    {" 1", -INF, INF, NOT_A_NUMBER, 0.0},
    {"1 ", -INF, INF, NOT_A_NUMBER, 0.0},
    {"12abc", -INF, INF, NOT_A_NUMBER, 0.0},
    {"abc", -INF, INF, NOT_A_NUMBER, 0.0},
    {"0x10", -INF, INF, NOT_A_NUMBER, 0.0},
    {"1e", -INF, INF, NOT_A_NUMBER, 0.0},
    {"1e+", -INF, INF, NOT_A_NUMBER, 0.0},
    {".", -INF, INF, NOT_A_NUMBER, 0.0},
    {"e5", -INF, INF, NOT_A_NUMBER, 0.0},
    {"1.5.2", -INF, INF, NOT_A_NUMBER, 0.0},
    {"inf", -INF, INF, NOT_A_NUMBER, 0.0},
    {"-infinity", -INF, INF, NOT_A_NUMBER, 0.0},
    {"nan", -INF, INF, NOT_A_NUMBER, 0.0},
    {"--1", -INF, INF, NOT_A_NUMBER, 0.0},
    {"1,5", -INF, INF, NOT_A_NUMBER, 0.0},
    {"10m", -INF, INF, NOT_A_NUMBER, 0.0},
    // Numbers outside the bounds, which are inclusive; a number beyond
    // a double's range is outside any.
    {"1e400", -INF, INF, OUT_OF_BOUNDS, 0.0},
    {"-1e400", -INF, INF, OUT_OF_BOUNDS, 0.0},
    {"0", 0.0, 10000.0, OK, 0.0},
    {"-0", 0.0, 10000.0, OK, 0.0},
    {"10000", 0.0, 10000.0, OK, 10000.0},
    {"10000.000001", 0.0, 10000.0, OUT_OF_BOUNDS, 0.0},
    {"-1e-300", 0.0, 10000.0, OUT_OF_BOUNDS, 0.0},
    // An open bound is the next double inside it.
    {"0", ABOVE_0, INF, OUT_OF_BOUNDS, 0.0},
    {"5e-324", ABOVE_0, INF, OK, ABOVE_0},
    {"1e-400", ABOVE_0, INF, OUT_OF_BOUNDS, 0.0},
};

TEST(OptionGrammar, RealNumbers)
{
    for (const RealCase &c : REAL_CASES) {
        double v = -42.0;
        EXPECT_EQ(parseReal(c.text, c.lo, c.hi, &v), c.status)
            << quoted(c.text) << " within " << c.lo << ".." << c.hi;
        if (c.status == OK) {
            EXPECT_EQ(v, c.value) << quoted(c.text);
        }
    }
}

// ---------------------------------------------------------------------
// Command lines through the real binary.

// Two legs of about 1112 m and 892 m.
const std::string ROUTE_TEXT = "36.8000 -121.9000\n36.8100 -121.9000\n36.8100 -121.8900\n";

// The whole output of a run that refuses the argument of the option
// `name`, shown as `shown`, which must follow `rule`.
std::string invalid(const std::string &name, const std::string &shown, const std::string &rule)
{
    return "\n*** INVALID PARAMETER " + name + " " + shown + ": it must " + rule + " ***\n";
}

struct RefusalCase {
    const char *what;
    std::vector<std::string> args; // before the file name
    std::string name;               // the option the message names
    std::string shown;              // its argument as the message shows it
    const char *rule;
};

const char *const WHOLE_RULE = "be a whole number from -2147483648 to 2147483647";

const RefusalCase REFUSALS[] = {
    {"a word where a whole number belongs", {"--gpsHits", "abc"}, "gpsHits", "abc", WHOLE_RULE},
    {"a number followed by letters", {"--maxLegMeters", "12abc"}, "maxLegMeters", "12abc",
     "be a finite number greater than 0"},
    // One refusal of every rule.
    {"a whole number beyond 32 bits", {"--yoyoMinAltitude", "2147483648"}, "yoyoMinAltitude", "2147483648",
     WHOLE_RULE},
    {"a timer of no seconds", {"--missionTimer", "0"}, "missionTimer", "0",
     "be a whole number of seconds from 1 to 2147483647"},
    {"route 0", {"--route", "0"}, "route", "0", "be a whole number from 1"},
    {"a route number after a space", {"--route", " 10"}, "route", " 10", "be a whole number from 1"},
    {"a real beyond a double's range", {"--minDepth", "1e400"}, "minDepth", "1e400", "be a finite number"},
    {"a speed of 0", {"--missionSpeed", "0"}, "missionSpeed", "0", "be a finite number greater than 0"},
    {"a vertical dive", {"--diveAngle", "-90"}, "diveAngle", "-90", "lie strictly between -90 and 90"},
    {"a shore distance past its largest", {"--shoreMeters", "10000.5"}, "shoreMeters", "10000.5",
     "be a number from 0 to 10000"},
    {"a line spacing under 1 m", {"--area", "--lineSpacing", "0.5"}, "lineSpacing", "0.5",
     "be a number from 1 to 100000 meters"},
    // Where and how the refusal comes.
    {"before the --verbose listing", {"--verbose", "--diveAngle", "90"}, "diveAngle", "90",
     "lie strictly between -90 and 90"},
    {"the first bad argument in table order, not in command-line order", {"--maxLegMeters", "0", "--gpsHits", "x"},
     "gpsHits", "x", WHOLE_RULE},
    {"the option's full name for a short option", {"-a12abc"}, "gpsHits", "12abc", WHOLE_RULE},
    {"control bytes shown as '?'", {"--abortDepth", "5\t\x1b[0m\x7f"}, "abortDepth", "5??[0m?", "be a finite number"},
    {"an argument of 80 bytes shown whole", {"--gpsHits", std::string(80, '9')}, "gpsHits", std::string(80, '9'),
     WHOLE_RULE},
    {"an argument over 80 bytes cut at 80", {"--gpsHits", std::string(79, '9') + "\x01xyz"}, "gpsHits",
     std::string(79, '9') + "?...", WHOLE_RULE},
};

// Each is refused with its one message, status 1, and no file.
TEST(OptionArguments, RefusedWithTheirRule)
{
    for (const RefusalCase &c : REFUSALS) {
        const LurovResult r = runRoute(ROUTE_TEXT, c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, invalid(c.name, c.shown, c.rule)) << c.what;
        EXPECT_TRUE(r.files.empty()) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        if (!testing::Test::HasFailure())
            removeRunDir(r);
    }
}

// The label of a listing line: the name padded with dots to 34
// characters.
std::string listLabel(const std::string &name)
{
    std::string label = name;
    label.resize(34, '.');
    return label;
}

// A whole number in range keeps its meaning: --yoyoMission 2 is listed
// as 2 and, not being 1, plans the same mission as 0.
TEST(OptionArguments, AcceptedValueKeepsItsMeaning)
{
    const LurovResult two = runRoute(ROUTE_TEXT, {"--verbose", "--yoyoMission", "2"});
    const LurovResult zero = runRoute(ROUTE_TEXT, {"--yoyoMission", "0"});
    EXPECT_EQ(two.status, 0) << visible(two.out);
    EXPECT_NE(two.out.find("\n" + listLabel("yoyoMission") + "2\n"), std::string::npos) << visible(two.out);
    EXPECT_EQ(zero.status, 0) << visible(zero.out);
    EXPECT_EQ(two.files.size(), 4u);
    EXPECT_EQ(two.files, zero.files);
    if (!testing::Test::HasFailure()) {
        removeRunDir(two);
        removeRunDir(zero);
    }
}

// ---------------------------------------------------------------------
// The help text and the listing as the table describes them, with the
// defaults of MissionParams{}.

// %d of v.
std::string printedD(int v)
{
    return std::to_string(v);
}

// %.<decimals>f of v.
std::string printedF(int decimals, double v)
{
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// %g of v.
std::string printedG(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The default of a row as its help line shows it.
std::string helpDefault(const OptionSpec &o)
{
    static const MissionParams defaults;
    switch (o.help) {
    case HELP_WHOLE: return printedD(defaults.*o.whole);
    case HELP_REAL1: return printedF(1, defaults.*o.real);
    case HELP_REAL2: return printedF(2, defaults.*o.real);
    case HELP_G: return printedG(defaults.*o.real);
    case HELP_PATH: return COAST_DEFAULT_PATH;
    case HELP_TEXT_ONLY:
    case HELP_HIDDEN: return "";
    }
    return "";
}

// Every row with a help rank has its line in --help, naming its option,
// in rank order; no other line there starts with "--".
TEST(OptionTable, HelpTextShowsEveryRankedRowInOrder)
{
    std::vector<const OptionSpec *> ranked;
    for (int rank = 1; rank <= optionSpecCount; rank++)
        for (int i = 0; i < optionSpecCount; i++)
            if (optionSpecs[i].helpRank == rank && optionSpecs[i].help != HELP_HIDDEN)
                ranked.push_back(&optionSpecs[i]);
    int withRank = 0;
    for (int i = 0; i < optionSpecCount; i++)
        if (optionSpecs[i].helpRank != 0)
            withRank++;
    EXPECT_EQ(static_cast<int>(ranked.size()), withRank) << "help ranks repeat or run past the table's size";

    LurovRun run;
    run.args = {"--help", "--check", "route.txt"};
    run.inputFiles["route.txt"] = ROUTE_TEXT;
    const LurovResult r = runLurov(run);
    EXPECT_EQ(r.status, 0);
    const std::string end = "\nWaypoint filename must follow arguments:";
    const std::string help = r.out.substr(0, r.out.find(end));
    ASSERT_NE(r.out.find(end), std::string::npos) << visible(r.out);

    std::vector<std::string> optionLines;
    size_t at = 0;
    while (at < help.size()) {
        size_t eol = help.find('\n', at);
        if (eol == std::string::npos)
            eol = help.size();
        const std::string line = help.substr(at, eol - at);
        if (startsWith(line, "--"))
            optionLines.push_back(line);
        at = eol + 1;
    }
    ASSERT_EQ(optionLines.size(), ranked.size()) << visible(help);
    for (size_t i = 0; i < ranked.size(); i++) {
        const OptionSpec &o = *ranked[i];
        EXPECT_EQ(optionLines[i], std::string(o.helpLead) + helpDefault(o) + o.helpTail) << o.name;
        const std::string named = std::string("--") + o.name;
        const char after = optionLines[i].size() > named.size() ? optionLines[i][named.size()] : '\0';
        EXPECT_TRUE(startsWith(optionLines[i], named) && (after == ' ' || after == '.'))
            << "the help line of " << o.name << " names another option: " << optionLines[i];
    }
    if (!testing::Test::HasFailure())
        removeRunDir(r);
}

// The listing's value of a row: %d, %.3f or %.1f of the value; a row
// listed only when set is left out at 0.
std::string listed(const OptionSpec &o, const MissionParams &mp)
{
    switch (o.list) {
    case LIST_WHOLE: return listLabel(o.name) + printedD(mp.*o.whole) + "\n";
    case LIST_REAL3: return listLabel(o.name) + printedF(3, mp.*o.real) + "\n";
    case LIST_REAL1: return listLabel(o.name) + printedF(1, mp.*o.real) + "\n";
    case LIST_IF_SET: return mp.*o.whole == 0 ? "" : listLabel(o.name) + printedD(mp.*o.whole) + "\n";
    case LIST_NONE: return "";
    }
    return "";
}

// The listing at the defaults, and with every listed row given a value
// of its own: each value lands in its own row, in table order.
TEST(OptionTable, ListingShowsEveryListedRow)
{
    const std::string head = "\n\n Parameters Set:  \n";
    const MissionParams defaults;
    std::string want = head;
    for (int i = 0; i < optionSpecCount; i++)
        want += listed(optionSpecs[i], defaults);
    LurovRun run;
    run.args = {"--verbose", "--check", "route.txt"};
    run.inputFiles["route.txt"] = ROUTE_TEXT;
    LurovResult r = runLurov(run);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(startsWith(r.out, want)) << "want: " << visible(want) << "\ngot: " << visible(r.out);
    EXPECT_NE(want.find("gpsHits"), std::string::npos); // the table has listed rows
    if (!testing::Test::HasFailure())
        removeRunDir(r);

    // Values 7, 8, 9 ... (whole rows) and 2.5, 3.5 ... (real rows), each
    // within its row's bounds, given without a file: the listing, then
    // the missing-file line.
    MissionParams given;
    run = LurovRun();
    run.args = {"--verbose"};
    int k = 0;
    for (int i = 0; i < optionSpecCount; i++) {
        const OptionSpec &o = optionSpecs[i];
        if (o.list == LIST_NONE)
            continue;
        ASSERT_TRUE(o.kind == OPT_WHOLE || o.kind == OPT_REAL) << o.name << " is listed but takes no number";
        const double value = o.kind == OPT_WHOLE ? 7 + k : 2.5 + k;
        ASSERT_TRUE(value >= o.lo && value <= o.hi) << o.name << " " << value;
        std::string arg;
        if (o.kind == OPT_WHOLE) {
            given.*o.whole = 7 + k;
            arg = std::to_string(7 + k);
        } else {
            given.*o.real = value;
            arg = printedF(1, value);
        }
        run.args.push_back(std::string("--") + o.name + "=" + arg);
        k++;
    }
    want = head;
    for (int i = 0; i < optionSpecCount; i++)
        want += listed(optionSpecs[i], given);
    r = runLurov(run);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(startsWith(r.out, want + "\n\n*** WAYPOINTS FILENAME IS MISSING ***\n"))
        << "want: " << visible(want) << "\ngot: " << visible(r.out);
    if (!testing::Test::HasFailure())
        removeRunDir(r);
}

} // namespace
