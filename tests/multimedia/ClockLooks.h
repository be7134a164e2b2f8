#pragma once
// The preview's clock as the test's window saw it, turn by turn, read back
// at any moment between two looks: for setting what a JACK listener heard
// (JackListener.h) against the clock the pictures follow. GUI thread.

#include <algorithm>
#include <chrono>
#include <vector>

namespace Multimedia {
namespace test {

using LookClock = std::chrono::steady_clock;

struct ClockLook {
    LookClock::time_point at;
    long long clock; // ms
};

inline double msBetween(LookClock::time_point from, LookClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// 0 for none.
inline double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The clock at `at`, between the two looks around it; -1 outside them.
inline double clockAt(const std::vector<ClockLook>& looks, LookClock::time_point at)
{
    const auto after = std::lower_bound(looks.begin(), looks.end(), at,
                                        [](const ClockLook& look, LookClock::time_point t) { return look.at < t; });
    if (after == looks.begin() || after == looks.end())
        return -1.0;
    const ClockLook& before = *(after - 1);
    const double share = msBetween(before.at, at) / std::max(1e-3, msBetween(before.at, after->at));
    return double(before.clock) + share * double(after->clock - before.clock);
}

} // namespace test
} // namespace Multimedia
