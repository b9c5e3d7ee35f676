// --missionTimer: the operator's mission timer replaces the 120% rule in
// the script, the time model, its warnings and --check; anything but a
// whole number of seconds from 1 to 2^31 - 1 is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_lurov.hpp"

namespace {

const char *const ROUTE = "route.txt";

// The golden script of a run at the default timer with its two timer
// lines replaced as the operator's timer writes them.
std::string withOperatorTimer(std::string cfg, int defaultTimer, int timer)
{
    const std::string ruleComment = "# mission timer set to 120% of estimated time of mission\r\n";
    const std::string ruleTimeOut = "timeOut = " + std::to_string(defaultTimer) + ";\r\n";
    const size_t c = cfg.find(ruleComment);
    const size_t t = cfg.find(ruleTimeOut);
    EXPECT_NE(c, std::string::npos);
    EXPECT_NE(t, std::string::npos);
    if (c == std::string::npos || t == std::string::npos)
        return cfg;
    cfg.replace(t, ruleTimeOut.size(), "timeOut = " + std::to_string(timer) + ";\r\n");
    cfg.replace(c, ruleComment.size(), "# mission timer set by the operator\r\n");
    return cfg;
}

struct TimerCase {
    const char *name;
    const char *timer;      // the argument of --missionTimer
    const char *golden;     // tests/golden/<golden>.{txt route, cfg at the default timer}
    const char *route;      // route file under the source tree
    int defaultTimer;       // timeOut of that golden script
    std::string warnings;   // console before the "Wrote" lines
};

// single.txt: the launch leg alone, 500 m; transit 384.9 s, the 120% timer
// 461 s.  The model: arming 5 s, fix + setpoint + descent 66.667 s, the
// leg to 456.567 s, the ascent (171.530 s) to 628.097 s, the final fix to
// 928.097 s.  A timer of 1200 s covers it; 500 s ends in the ascent;
// 2147483647 s, the largest, covers it; so does 1200 s written with
// leading zeros.  "+10" is 10 s: past the arming (5 s), it ends the
// mission in the first surfacing (5 to 71.667 s).
// monterey3.txt: mission time 8855.1 s, the 120% timer 10626 s, model
// 11060.7 s (the README's yoyo run); 20000 s covers it.
const TimerCase TIMER_CASES[] = {
    {"CoversTheLoneWaypoint", "1200", "single", "tests/golden/single.txt", 461, ""},
    {"LargestTimer", "2147483647", "single", "tests/golden/single.txt", 461, ""},
    {"EndsInTheAscent", "500", "single", "tests/golden/single.txt", 461,
     timerWarning(500, "928.1", "in the ascent at waypoint 1", "384.9", 1, "238.2", true, ASCENT_YOYO_90, 1114)},
    {"LeadingZeros", "0001200", "single", "tests/golden/single.txt", 461, ""},
    {"LeadingPlusSign", "+10", "single", "tests/golden/single.txt", 461,
     timerWarning(10, "928.1", "at the surfacing before the leg to waypoint 1", "384.9", 1, "238.2", true,
                  ASCENT_YOYO_90, 1114)},
    {"TypicalRoute", "20000", "typical_yoyo", "examples/monterey3.txt", 10626, ""},
};

void PrintTo(const TimerCase &c, std::ostream *os)
{
    *os << c.name;
}

class MissionTimerSet : public testing::TestWithParam<TimerCase> {};

TEST_P(MissionTimerSet, ReplacesTheRuleInTheScriptOnly)
{
    const TimerCase &c = GetParam();
    LurovRun run;
    run.args = {"--missionTimer", c.timer, ROUTE};
    run.inputFiles[ROUTE] = readFile(std::string(LUROV_SOURCE_DIR) + "/" + c.route);
    const LurovResult r = runLurov(run);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.warnings + wroteLines());
    const int timer = std::stoi(c.timer);
    EXPECT_EQ(r.files.at("2014_5_37.cfg"), withOperatorTimer(golden(std::string(c.golden) + ".cfg"), c.defaultTimer, timer));
    // The other three files do not hold the timer.
    for (const char *ext : {"wpt", "pts", "csv"})
        EXPECT_EQ(r.files.at(std::string("2014_5_37.") + ext), golden(std::string(c.golden) + "." + ext)) << ext;
}

INSTANTIATE_TEST_SUITE_P(Timers, MissionTimerSet, testing::ValuesIn(TIMER_CASES),
                         [](const testing::TestParamInfo<TimerCase> &i) { return std::string(i.param.name); });

// Refused after option parsing, before the file is read: nothing written.
TEST(MissionTimer, RefusesAnythingButWholeSecondsInRange)
{
    const std::vector<std::string> bad = {"0", "-5", "2147483648", "99999999999999999999", "12.5", "abc", "",
                                          " 10", "10 ", "+-10", "1e3", "0x10"};
    for (const std::string &arg : bad) {
        LurovRun run;
        run.args = {"--missionTimer", arg, ROUTE};
        run.inputFiles[ROUTE] = exampleFile("single.txt");
        const LurovResult r = runLurov(run);
        EXPECT_EQ(r.status, 1) << quoted(arg);
        EXPECT_EQ(r.out, "\n*** INVALID PARAMETER missionTimer " + arg +
                             ": it must be a whole number of seconds from 1 to 2147483647 ***\n")
            << quoted(arg);
        EXPECT_TRUE(r.files.empty()) << quoted(arg);
    }
}

// --check shows the operator's timer and measures the margin against it;
// --verbose lists it as the listing's last line, and only when given.
TEST(MissionTimer, CheckAndListingShowTheOperatorsTimer)
{
    LurovRun run;
    run.args = {"--check", "--missionTimer", "1200", ROUTE};
    run.inputFiles[ROUTE] = exampleFile("single.txt");
    LurovResult r = runLurov(run);
    EXPECT_EQ(r.status, 0);
    // 1200 - 928.097 = 271.903 s, 29.297% of the model.
    EXPECT_NE(r.out.find("Mission time 384.9 seconds (0 hours 6 minutes), mission timer 1200 seconds\n"),
              std::string::npos) << visible(r.out);
    EXPECT_NE(r.out.find("Mission timer 1200 seconds leaves a margin of 271.9 seconds (29.3%) over the "
                         "modelled mission time\n"),
              std::string::npos) << visible(r.out);
    EXPECT_EQ(r.out.find("*** WARNING"), std::string::npos) << visible(r.out);

    run.args = {"--verbose", "--missionTimer", "1200", ROUTE};
    r = runLurov(run);
    EXPECT_NE(r.out.find("wayPointDepth.....................50.0\nmissionTimer......................1200\n"),
              std::string::npos) << visible(r.out);
    run.args = {"--verbose", ROUTE};
    r = runLurov(run);
    EXPECT_EQ(r.out.find("missionTimer"), std::string::npos) << visible(r.out);
}

} // namespace
