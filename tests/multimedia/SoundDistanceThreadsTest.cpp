// The sound's distance from the pictures, as a JACK client of the test hears
// the preview play through the sound process (multimedia/SoundProcess.h) on
// a JACK server at 48 kHz, and as the window shows the pictures: whatever
// it is, it stays one from the first Play on, over seeks playing and
// paused, Pause and Play, and a new stream that came while the preview was
// paused (its sound process killed), whose first Play goes on where the
// sound stopped. Distances are set against each other, never against how
// soon anything happens.

#include "multimedia/ClockLooks.h"
#include "multimedia/HeardMusic.h"
#include "multimedia/JackListener.h"
#include "multimedia/MusicAndPictures.h"
#include "multimedia/PlayersJackServer.h"
#include "multimedia/RunEvents.h"
#include "multimedia/SoundProcessStarts.h"
#include "multimedia/ThroughSoundProcess.h"

#include "multimedia/PictureImage.h"
#include "multimedia/VideoPlayer.h"
#include "multimedia/VideoSurface.h"

#include "audio/DTAudioTrackFile.h"
#include "support/MusicFiles.h"
#include "support/SyntheticShow.h"
#include "support/TestFiles.h"
#include "support/TimeBounds.h"

#include <QColor>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>

using Multimedia::test::ClockLook;
using Multimedia::test::HeardMusic;
using Multimedia::test::JackListener;
using Clock = Multimedia::test::LookClock;
using kestrel::test::scaled;

namespace {

const int serverRate = 48000;
const int serverPeriod = 256;
const double showMs = 60000.0;
const double pictureMs = 40.0; // MusicAndPictures' pictures
const qint64 seekStep = 3000;
// How far the sound may move against the pictures, either way.
const double distanceBound = 20.0;
// How far the new stream's Play may go on from where the sound stopped.
const double resumeBound = 5.0;
// After a Play or a seek the clock stands until the sound is heard: the
// clock's first moments are left out, the next measured.
const qint64 settleMs = 200;
const qint64 measureMs = 600;

// Where the picture `frame` stands in the show, by its colour; none for
// another.
std::optional<double> pictureStart(const kestrel::video_data_ptr& frame)
{
    const QColor colour = Multimedia::imageOfPicture(frame).pixelColor(0, 0);
    for (int index = 0; index < int(showMs / pictureMs); ++index) {
        const kestrel::test::rgb_colour c = kestrel::test::picture_colour(index);
        if (colour == QColor(c.red, c.green, c.blue))
            return index * pictureMs;
    }
    return std::nullopt;
}

// A stretch of play: what led to it, when it was heard, and whether the
// player found the output not answering meanwhile (a machine so busy that
// the sound stood still for half a second: its distance tells nothing).
struct Stretch {
    std::string after;
    Clock::time_point from, to;
    bool unanswered = false;
};

} // namespace

TEST(SoundDistance, TheSoundStaysAtOneDistanceFromThePicturesOverSeeksPausesAndANewStreamWhilePaused)
{
    skipUnderTheRaceChecker();
    kestrel::test::TempDir dir;
    kestrel::test::make_clock_file(dir.file("clock.wav"), showMs / 1000.0);
    Multimedia::test::PlayersJackServer server(serverRate, true, serverPeriod);
    const std::string starts = dir.file("starts");
    const Multimedia::test::SoundProcessStartsInto named(starts);
    const Multimedia::test::ThroughSoundProcess sound;
    JackListener ears;
    const kestrel::av_source_ptr show = boost::make_shared<kestrel::av_source>(new Multimedia::test::MusicAndPictures(
        kestrel::create_audio_track_file(dir.file("clock.wav"), nullptr, true), showMs));

    Multimedia::VideoSurface surface;
    Multimedia::VideoPlayer player;
    player.setSurface(&surface);
    // The start of each picture as it came on screen.
    std::vector<ClockLook> shown;
    kestrel::video_data_ptr onScreen;
    bool answers = true;
    const auto run = [&](const std::function<bool()>& done, int ms) {
        return Multimedia::test::runEventsUntil([&] {
            ears.connectNew();
            answers = answers && player.soundOutputAnswers();
            if (surface.frame() && surface.frame() != onScreen) {
                onScreen = surface.frame();
                if (const std::optional<double> start = pictureStart(onScreen))
                    shown.push_back(ClockLook{Clock::now(), qint64(*start)});
            }
            return done();
        }, ms);
    };
    std::vector<Stretch> stretches;
    const auto measure = [&](const std::string& after) {
        const qint64 from = player.time();
        Stretch s{after, {}, {}};
        if (!run([&] { return player.time() > from + settleMs; }, scaled(5000)))
            return false;
        s.from = Clock::now();
        answers = true;
        if (!run([&] { return player.time() > from + settleMs + measureMs; }, scaled(5000)))
            return false;
        s.to = Clock::now();
        s.unanswered = !answers;
        stretches.push_back(s);
        return true;
    };
    const auto pause = [&] {
        player.pause();
        run([] { return false; }, 300);
    };

    player.setSource(show);
    player.play();
    ASSERT_TRUE(run([&] { return ears.heardSound(); }, scaled(15000))) << "no sound through " << server.name();
    ASSERT_TRUE(measure("the first Play"));
    player.setTime(player.time() + seekStep);
    ASSERT_TRUE(measure("a seek playing"));
    pause();
    player.setTime(player.time() + seekStep);
    player.play();
    ASSERT_TRUE(measure("a seek paused"));
    pause();
    player.play();
    ASSERT_TRUE(measure("Pause and Play"));
    pause();

    // The sound process goes while the preview is paused: a new one, with
    // a new stream, plays the next Play.
    const std::vector<pid_t> before = Multimedia::test::startedSoundProcesses(starts);
    ASSERT_FALSE(before.empty());
    const Clock::time_point killed = Clock::now();
    ::kill(before.back(), SIGKILL);
    ASSERT_TRUE(run([&] {
        return Multimedia::test::startedSoundProcesses(starts).size() > before.size() && player.soundOutputAnswers();
    }, scaled(15000))) << "no new stream came";
    const Clock::time_point played = Clock::now();
    player.play();
    ASSERT_TRUE(measure("a new stream while paused"));
    const Clock::time_point pausedAgain = Clock::now();
    pause();
    player.play();
    ASSERT_TRUE(measure("Pause and Play on the new stream"));
    pause();

    // The distance heard: the music's time less the start of the picture
    // on screen as it was heard, a median over the pictures' steps.
    const HeardMusic music(ears);
    const auto distance = [&](const Stretch& s) {
        std::vector<double> distances;
        for (const JackListener::Heard& h : music.heard()) {
            if (HeardMusic::silent(h) || h.at < s.from || h.at >= s.to)
                continue;
            const auto next = std::upper_bound(shown.begin(), shown.end(), h.at,
                                               [](Clock::time_point t, const ClockLook& p) { return t < p.at; });
            if (next != shown.begin())
                distances.push_back(h.musicMs - double((next - 1)->clock));
        }
        return distances.empty() ? std::optional<double>() : Multimedia::test::medianOf(distances);
    };
    ASSERT_FALSE(stretches.front().unanswered) << "the output stood still at the first Play";
    const std::optional<double> first = distance(stretches.front());
    ASSERT_TRUE(first) << "nothing heard after the first Play";
    for (std::size_t i = 1; i < stretches.size(); ++i) {
        const Stretch& s = stretches[i];
        if (s.unanswered)
            continue; // the clock ran without the sound for a moment
        const std::optional<double> d = distance(s);
        ASSERT_TRUE(d) << "nothing heard after " << s.after;
        EXPECT_NEAR(*first, *d, distanceBound)
            << "the sound's distance from the pictures moved after " << s.after << " (ms, + the sound ahead)";
    }
    const std::optional<double> stopped = music.whereItStopped(killed - std::chrono::seconds(1), killed);
    const std::optional<double> came = music.whereItStarted(played, pausedAgain);
    if (stopped && came) {
        EXPECT_NEAR(*stopped, *came, resumeBound)
            << "the new stream's Play went on elsewhere than where the sound stopped (ms left out: "
            << *came - *stopped << ")";
    }
}
