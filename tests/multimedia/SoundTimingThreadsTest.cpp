// The preview's sound through the sound process (multimedia/SoundProcess.h)
// on a JACK server at 48 kHz, a rate other than the music's, heard by a
// JACK client of the test and set against the clock the pictures follow,
// as the preview is paused, played and sought again and again, on a server
// of short cycles and one of long ones: the sound stays at the pictures'
// time, stops soon after Pause and comes soon after Play; Play goes on
// from where the sound stopped, nothing heard again and nothing left out;
// a seek's sound, once it has come, goes on without a hole.

#include "multimedia/ClockLooks.h"
#include "multimedia/HeardMusic.h"
#include "multimedia/JackListener.h"
#include "multimedia/MachineStalls.h"
#include "multimedia/MusicAndPictures.h"
#include "multimedia/PlayersJackServer.h"
#include "multimedia/RunEvents.h"
#include "multimedia/ThroughSoundProcess.h"

#include "multimedia/VideoPlayer.h"
#include "multimedia/VideoSurface.h"

#include "audio/DTAudioTrackFile.h"
#include "support/MusicFiles.h"
#include "support/TestFiles.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using Multimedia::Player;
using Multimedia::test::HeardMusic;
using Multimedia::test::JackListener;
using Heard = JackListener::Heard;
using Clock = std::chrono::steady_clock;
using Multimedia::test::ClockLook;
using Multimedia::test::clockAt;
using Multimedia::test::medianOf;
using Multimedia::test::msBetween;
using kestrel::test::scaled;

namespace {

const int serverRate = 48000;
const double showMs = 60000.0;
const int cycles = 8;
// Each run is sought this far on midway. The music's second read after a
// seek answers this late, as a disk's after its cache's: the sound sent
// ahead of it must wait for it, not play silence in its place.
const qint64 seekStep = 3000;
const std::chrono::milliseconds readLateAfterASeek(10);
// The music heard against the clock through each run, and how soon after
// Pause the last of it is heard and after Play the first (medians): within
// three of the server's cycles, which the server and PortAudio take
// between a callback and what is heard, and the moments that the four
// processes on the way (the test, the sound process, the server and the
// listener, none of them real-time here) each wait for a processor on a
// machine that runs the whole suite at once: tens of milliseconds there
// (18 ms alone, 40 ms beside the suite at 256 frames). A Pause that let
// the sound sent ahead play out, or a Play that waited for a full lead,
// would take the pump's lead (at least 70 ms) more than that.
const double gapBound = 40.0;
double stopOrComeBound(int periodFrames)
{
    return 50.0 + 3.0 * periodFrames * 1000.0 / serverRate;
}
// How much of the music a Play may hear again or leave out, in ms: what
// the listener's stride leaves unknown at each end, and a little.
const double resumeBound = 2.0;
// A run's first moments and a seek's are left out of the gap: the clock
// stands until the run is heard.
const auto settled = std::chrono::milliseconds(150);
// How soon the sound stops and comes, and whether it goes on where it was,
// is what users hear in the build they run; a sanitizer's build would
// measure the sanitizer against the server's real time, which no factor
// stretches.
const bool heardAsUsersHearIt = kestrel::test::promisesHold;
// A thread of the test kept waiting this long for a processor: the sound's
// own threads may have waited as long, a fair share of the lead sent ahead.
const std::chrono::milliseconds machineStall(20);
// How soon the sound stopped or came is left out where the machine kept
// the test's thread waiting this long, all told, while it was on its way.
const std::chrono::milliseconds keptFromTheWay(10);

// Frames a cycle of the server: short ones, and long ones whose callbacks
// take four times as much at a time.
class SoundTiming : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(SoundTiming, PausePlayAndSeeksKeepTheSoundAtThePicturesTimeOnAServerAt48kHz)
{
    skipUnderTheRaceChecker();
    kestrel::test::TempDir dir;
    kestrel::test::make_clock_file(dir.file("clock.wav"), showMs / 1000.0);
    Multimedia::test::PlayersJackServer server(serverRate, true, GetParam());
    const Multimedia::test::ThroughSoundProcess sound;
    JackListener ears;
    ASSERT_EQ(double(serverRate), ears.rate());
    auto* showImpl = new Multimedia::test::MusicAndPictures(
        kestrel::create_audio_track_file(dir.file("clock.wav"), nullptr, true), showMs);
    showImpl->answerLateAfterAMove(readLateAfterASeek);
    const kestrel::av_source_ptr show = boost::make_shared<kestrel::av_source>(showImpl);

    Multimedia::VideoSurface surface;
    Multimedia::VideoPlayer player;
    player.setSurface(&surface);
    std::vector<ClockLook> seen;
    // When the player found the sound output not answering: a machine so
    // busy that the sound stood still for half a second, as a server's
    // missed cycle or a stall of the machine, tells nothing of where the
    // sound goes on.
    std::vector<Clock::time_point> unanswered;
    const auto run = [&](const std::function<bool()>& done, int ms) {
        return Multimedia::test::runEventsUntil([&] {
            ears.connectNew();
            seen.push_back(ClockLook{Clock::now(), player.time()});
            if (!player.soundOutputAnswers())
                unanswered.push_back(seen.back().at);
            return done();
        }, ms);
    };
    const Multimedia::test::MachineStalls stalls(machineStall);
    player.setSource(show);
    ASSERT_EQ(Player::PauseState, player.state());
    // The stream opens and is heard first.
    const Clock::time_point firstPlayed = Clock::now();
    player.play();
    ASSERT_TRUE(run([&] { return ears.heardSound() && player.time() > 300; }, scaled(15000)))
        << "no sound through " << server.name();
    player.pause();
    run([] { return false; }, 300);

    // Runs of the preview, each from Play to Pause, each sought midway.
    struct Run {
        Clock::time_point played, paused;
        Clock::time_point soughtAt;
        qint64 soughtTo = 0;
    };
    std::vector<Run> runs;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        Run r;
        r.played = Clock::now();
        player.play();
        const qint64 from = player.time();
        ASSERT_TRUE(run([&] { return player.time() > from + 250; }, scaled(5000)))
            << "the clock stands in run " << cycle;
        r.soughtAt = Clock::now();
        player.setTime(player.time() + seekStep);
        r.soughtTo = player.time();
        ASSERT_TRUE(run([&] { return player.time() > r.soughtTo + 300; }, scaled(5000)))
            << "the clock stands after the seek";
        r.paused = Clock::now();
        player.pause();
        run([] { return false; }, 300);
        runs.push_back(r);
    }
    // Whatever stood still on the way, the output answers by the end.
    if (heardAsUsersHearIt) {
        EXPECT_TRUE(player.soundOutputAnswers());
    }

    const HeardMusic music(ears);
    std::vector<double> stops, comes;
    int resumesMeasured = 0, seeksMeasured = 0, runsMeasured = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        const Run& r = runs[i];
        const Clock::time_point before = i > 0 ? runs[i - 1].played : firstPlayed;
        const Clock::time_point next = i + 1 < runs.size() ? runs[i + 1].played : Clock::time_point::max();
        if (std::any_of(unanswered.begin(), unanswered.end(),
                        [&](Clock::time_point at) { return at >= before && at < next; }) ||
            stalls.within(before, next))
            continue;
        ++runsMeasured;
        std::vector<double> gaps;
        Clock::time_point first = Clock::time_point::max(), last = r.paused;
        for (const Heard& h : music.heard()) {
            if (HeardMusic::silent(h) || h.at < r.played || h.at >= next)
                continue;
            first = std::min(first, h.at);
            last = std::max(last, h.at);
            const bool aside = h.at < r.played + settled || (h.at >= r.soughtAt && h.at < r.soughtAt + settled);
            const double clock = clockAt(seen, h.at);
            if (!aside && h.at < r.paused && clock >= 0.0)
                gaps.push_back(h.musicMs - clock);
        }
        ASSERT_FALSE(gaps.empty()) << "no music heard";
        EXPECT_LT(std::abs(medianOf(gaps)), gapBound) << "the music is not at the pictures' time: music - clock";
        if (stalls.keptWaiting(r.played, first) < keptFromTheWay)
            comes.push_back(msBetween(r.played, first));
        if (stalls.keptWaiting(r.paused, last) < keptFromTheWay)
            stops.push_back(msBetween(r.paused, last));
        if (!heardAsUsersHearIt)
            continue;
        const std::optional<double> stopped = music.whereItStopped(before, r.played);
        const std::optional<double> started = music.whereItStarted(r.played, r.soughtAt);
        if (stopped && started) {
            ++resumesMeasured;
            EXPECT_NEAR(*stopped, *started, resumeBound)
                << "Play went on elsewhere than where the sound stopped (ms heard again: " << *stopped - *started
                << ")";
        }
        if (const std::optional<double> hole = music.silenceAfterItCame(r.soughtAt, r.paused, double(r.soughtTo))) {
            ++seeksMeasured;
            EXPECT_EQ(0.0, *hole) << "a hole of silence after the seek to " << r.soughtTo << " ms";
        }
    }
    if (runsMeasured == 0 || comes.empty() || stops.empty())
        GTEST_SKIP() << "the sound output stood still, or the machine kept the test waiting, in every run: a "
                        "machine this busy tells nothing";
    std::printf("%d frames a cycle: sound stops %.1f ms after Pause, comes %.1f ms after Play (medians of %zu and "
                "%zu of %d runs)\n",
                GetParam(), medianOf(stops), medianOf(comes), stops.size(), comes.size(), runsMeasured);
    if (!heardAsUsersHearIt)
        return;
    // Around a cycle the server missed, how soon the sound came tells of
    // the machine, not of the player.
    if (resumesMeasured == 0 || seeksMeasured == 0)
        GTEST_SKIP() << "the server missed cycles around every Play or every seek: a machine this busy tells "
                        "nothing of where the sound goes on";
    // The few runs no stall was seen in, on a machine that stalled most,
    // were kept waiting too, less: their medians tell of the machine.
    const std::size_t measuredBoth = std::min(stops.size(), comes.size());
    if (2 * measuredBoth < runs.size())
        GTEST_SKIP() << "the machine kept the test waiting in " << runs.size() - measuredBoth << " of "
                     << runs.size() << " runs: a machine this busy tells nothing of how soon the sound follows";
    EXPECT_LT(medianOf(stops), stopOrComeBound(GetParam())) << "the sound goes on after Pause";
    EXPECT_LT(medianOf(comes), stopOrComeBound(GetParam())) << "the sound comes late after Play";
}

INSTANTIATE_TEST_SUITE_P(PeriodsOfAServer, SoundTiming, ::testing::Values(256, 1024),
                         [](const ::testing::TestParamInfo<int>& period) {
                             return std::to_string(period.param) + "Frames";
                         });
