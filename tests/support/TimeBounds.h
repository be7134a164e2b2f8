#pragma once
// Every time bound a test holds is written for the build users run and
// stretched here by what this build costs. A sanitizer runs the program's
// threads several times slower (the race checker 5 to 15 times on busy
// cores, the address checker two to three times), so a bound that means
// "soon" in the build users run would measure the checker in theirs.
//
// A bound that stands for a promise to users (the window never held a
// second, a stop within 2 s) is checked as written where `promisesHold`:
// the build users run. In a sanitized build the same test checks that the
// thing happens, within the stretched bound.
//
// Header only, with no library of its own: any test program, the threaded
// ones too, reads the factor from here.

namespace kestrel {
namespace test {

#if defined(__SANITIZE_THREAD__)
inline constexpr int buildSlowdown = 5;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int buildSlowdown = 3;
#else
inline constexpr int buildSlowdown = 1;
#endif

// True in the build users run: there a promise's bound is checked as it is.
inline constexpr bool promisesHold = buildSlowdown == 1;

// `bound` (milliseconds, seconds, a std::chrono duration) as this build
// needs it.
template <typename Bound>
constexpr auto scaled(Bound bound)
{
    return bound * buildSlowdown;
}

} // namespace test
} // namespace kestrel
