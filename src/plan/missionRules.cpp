// missionRules.cpp - the mission timer's rule and the horizontal speed.
#include "plan/missionRules.hpp"

#include <cmath>

#include "geo/sphere.hpp"
#include "lurov.hpp"

double horizontalSpeed(double missionSpeed, double diveAngle)
{
    return missionSpeed * cos(diveAngle * MISSION_RAD_PER_DEG);
}

double wholeHours(double missionTime)
{
    return trunc(missionTime / 3600.0);
}

int remainingMinutes(double missionTime)
{
    // The cast truncates the seconds, % 3600 drops the whole hours and / 60 keeps whole minutes:
    // 7385 s gives 185 s, then 3.
    return static_cast<int>(missionTime) % 3600 / 60;
}

double timerRuleSecs(double missionTime)
{
    return missionTime * 1.2;
}

int missionTimerSecs(double missionTime)
{
    // An operator's timer is used as set, without the 120% rule.
    if (missionParams.missionTimer > 0)
        return missionParams.missionTimer;
    return static_cast<int>(timerRuleSecs(missionTime));
}

bool missionTimeWritable(double missionTime)
{
    // A NaN or infinite time fails isfinite, so it never reaches the limit test.
    return std::isfinite(missionTime) && missionTime > 0.0 &&
           timerRuleSecs(missionTime) < TIMER_SECS_LIMIT;
}
