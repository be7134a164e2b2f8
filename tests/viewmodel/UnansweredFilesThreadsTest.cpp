// Photos and music that do not answer (on a share that hangs, under another
// program's lease) hold nothing of the window back: the window's thread
// never waits for a look at them, within their patience the storyboard and
// the music stop loading and name them, a production leaves the photos out
// and names them, waiting music refuses a start at once, and whatever
// answers later comes in by itself. A production that waits long for a
// file names it while it waits; one made without the music chosen names
// it.

#include "ViewModelDoubles.h"
#include "ViewModelTesting.h"

#include "viewmodel/ConvertViewModel.h"
#include "viewmodel/MusicViewModel.h"
#include "viewmodel/PlayerViewModel.h"
#include "viewmodel/StoryboardFile.h"

#include "componentmodel/DesktopLauncher.h"
#include "multimedia/FakeAudioOutput.h"
#include "multimedia/VideoSurface.h"
#include "support/HangingShare.h"
#include "support/LeaseHolder.h"
#include "support/TimeBounds.h"
#include "support/WindowThreadFileCalls.h"
#include "support-qt/WindowHeartbeat.h"

#include "files/DTPathWalk.h"
#include "files/DTReadThreads.h"
#include "slideshow2/DTSlideshowProduce.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using ViewModel::ConvertViewModel;
using ViewModel::MusicViewModel;
using ViewModel::SettingsViewModel;
using ViewModel::SlideViewModel;
using ViewModel::StoryboardEntry;
using kestrel::test::scaled;
using namespace ViewModelTest;

namespace {

// Bounds of the waits for what the view models do by themselves: far past
// their patience and their asking again (every 5 s) with a sanitizer on
// two busy cores, and short enough for a test without the fix to fail
// within a minute or so.
const int answerBound = scaled(14000);

// The longest the GUI thread may be held while the view models start and
// their files answer or not: well below the 1.5 s one look may wait, and
// well above the 0.2 s the slowest start takes on two loaded cores.
const qint64 holdBound = scaled(600);

// The longest a stop may hold the GUI thread while the video's writes hang:
// well below the 1.5 s a stop once waited for them, and well above the
// 0.3 s it waits in all, with room for two busy cores. A sanitizer slows
// the stop's own work (the address checker's 0.86 s seen on two busy
// cores): the build's factor stretches it.
const qint64 stopBound = scaled(800);

// Runs the GUI thread's events until `done` (or `ms` have passed, false)
// and measures meanwhile the longest the thread stood still (held in a
// wait, not merely slowed by busy cores or a race checker); `first` runs
// before, inside the measure. A hold past holdBound prints where the
// thread waits.
struct HeldLoop {
    qint64 longest = 0;

    bool run(const std::function<void()>& first, const std::function<bool()>& done, int ms)
    {
        WindowHeartbeat heartbeat(2, std::chrono::milliseconds(holdBound));
        heartbeat.arm(QStringLiteral("the window's thread"));
        first();
        const bool ended = qmltest::waitFor(done, ms);
        longest = heartbeat.longestStall();
        return ended;
    }
};

// A local photo and a share (a.jpg, b.jpg, two songs) that hangs on demand,
// with the storyboard, the music and a production of them into the
// smallest video.
class UnansweredFiles : public testing::Test {
protected:
    void SetUp() override
    {
        clearSettingsStore();
        const std::string source = dir.file("source"), mounted = dir.file("share");
        ASSERT_EQ(0, ::mkdir(source.c_str(), 0700));
        ASSERT_EQ(0, ::mkdir(mounted.c_str(), 0700));
        viewmodeltest::writePhoto(source + "/a.jpg");
        viewmodeltest::writePhoto(source + "/b.jpg");
        kestrel::test::write_file(source + "/song.wav", viewmodeltest::waveFile());
        kestrel::test::write_file(source + "/other song.wav", viewmodeltest::waveFile());
        viewmodeltest::writePhoto(dir.file("local.jpg"));
        share = std::make_unique<kestrel::test::hanging_share>(source, mounted);

        show = kestrel::slideshow2::create_gil_slideshow();
        settings = QSharedPointer<SettingsViewModel>::create(show);
        settings->setFormat(SettingsViewModel::YouTubeFormat);
        settings->setQuality(SettingsViewModel::LowQuality);
        settings->setOutputFolder(QString::fromStdString(dir.file("videos")));
        ASSERT_EQ(0, ::mkdir(dir.file("videos").c_str(), 0700));
        settings->setSlideshowName("Trip");
        settings->setSlideDuration(0.5);
        settings->apply();
        start();
    }

    // The storyboard, the music and the conversion as a start makes them,
    // from what is stored.
    void start()
    {
        storyboard = QSharedPointer<ViewModel::StoryboardViewModel>::create(show, photos);
        music = QSharedPointer<MusicViewModel>::create(show);
        vm = std::make_unique<ConvertViewModel>(show, storyboard, settings, photos, music);
        QObject::connect(vm.get(), &ConvertViewModel::conversionSucceeded, [this](QString unreadable) {
            outcome = "succeeded";
            unreadablePhotos = unreadable;
        });
        QObject::connect(vm.get(), &ConvertViewModel::conversionFailed,
                         [this](int code, QString text) { outcome = QString("%1 %2").arg(code).arg(text); });
    }

    // As the program ends: what they store is stored, the show left empty.
    void end()
    {
        vm.reset();
        storyboard.reset();
        music.reset();
        show->clear();
        show->set_audio_track(kestrel::audio_track_ptr());
    }

    void TearDown() override
    {
        // What still waits on the share comes back before the view models go.
        if (share && share->unavailable().empty())
            share->answer();
        // The calls given up on it too, before the next test watches the
        // window's thread: they are this test's file calls.
        QElapsedTimer back;
        back.start();
        while (kestrel::read_threads::process().left_waiting() > 0 && back.elapsed() < scaled(10000))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    bool noShare() const { return !share->unavailable().empty(); }
    // The share as the output folder; the notices are kept in `notices`.
    QString outputOnShare()
    {
        const QString folder = QString::fromStdString(dir.file("share"));
        settings->setOutputFolder(folder);
        QObject::connect(vm.get(), &ConvertViewModel::conversionNotice, [this](QString text) { notices << text; });
        return folder;
    }
    QString onShare(const char* name) const { return QString::fromStdString(dir.file("share/") + name); }
    QString local() const { return QString::fromStdString(dir.file("local.jpg")); }
    QStringList videos() const { return QDir(QString::fromStdString(dir.file("videos"))).entryList(QDir::Files); }

    QList<SlideViewModel::State> states() const
    {
        QList<SlideViewModel::State> list;
        for (int i = 0; i < storyboard->slideList()->count(); ++i)
            list << viewmodeltest::slideAt(*storyboard, i)->state();
        return list;
    }

    // Whether the call returned by itself; else the share is made to
    // answer after `seconds`, so that the test ends.
    bool returnsUnhelped(const std::function<void()>& call, int seconds = scaled(10))
    {
        return kestrel::test::returns_unhelped(*share, std::chrono::seconds(seconds), call);
    }

    // Starts a production and waits for its end; what the view model said.
    QString convert()
    {
        outcome.clear();
        vm->start();
        qmltest::waitFor([this] { return !outcome.isEmpty(); }, scaled(20000));
        return outcome;
    }

    kestrel::test::TempDir dir;
    std::unique_ptr<kestrel::test::hanging_share> share;
    UsageEventRecorder events;
    kestrel::slideshow2::slideshow_ptr show;
    QSharedPointer<ComponentModel::ImageProvider> photos = QSharedPointer<ComponentModel::ImageProvider>::create();
    QSharedPointer<ViewModel::StoryboardViewModel> storyboard;
    QSharedPointer<MusicViewModel> music;
    QSharedPointer<SettingsViewModel> settings;
    std::unique_ptr<ConvertViewModel> vm;
    QString outcome;
    QString unreadablePhotos;
    QStringList notices;
};

// The engine's producer, whose end is told only once `beforeEnd` has run
// on its worker: the video is complete by then.
class ProduceThen : public kestrel::slideshow2::slideshow_produce::Impl {
public:
    using Produce = kestrel::slideshow2::slideshow_produce;
    ProduceThen(kestrel::slideshow2::slideshow_produce_ptr engine, std::function<void()> beforeEnd)
        : engine_(std::move(engine)), beforeEnd_(std::move(beforeEnd))
    {
    }
    void start(const Produce::progress_callback& progress, const Produce::finished_callback& finished) override
    {
        engine_->produce(progress, [finished, beforeEnd = beforeEnd_](Produce::Result result) {
            beforeEnd();
            finished(result);
        });
    }
    void pause() override { engine_->pause(); }
    void resume() override { engine_->resume(); }
    void stop() override { engine_->stop(); }
    std::vector<kestrel::slideshow2::unreadable_photo> unreadable_photos() const override
    {
        return engine_->unreadable_photos();
    }

private:
    kestrel::slideshow2::slideshow_produce_ptr engine_;
    std::function<void()> beforeEnd_;
};

struct ProduceThenFacade : kestrel::slideshow2::slideshow_produce {
    explicit ProduceThenFacade(Impl* impl) : slideshow_produce(impl) {}
};

// Takes the places of a file system for calls left waiting, as calls that
// hang there would, and gives them back when it goes.
class TakenPlaces {
public:
    explicit TakenPlaces(kestrel::file_system_id fileSystem) : fileSystem_(fileSystem) {}
    ~TakenPlaces() { giveBack(); }
    void take()
    {
        for (; taken_ < kestrel::read_threads::max_left_waiting; ++taken_)
            kestrel::read_threads::process().take_place(fileSystem_);
    }
    void giveBack()
    {
        for (; taken_ > 0; --taken_)
            kestrel::read_threads::process().give_back_place(fileSystem_);
    }

private:
    const kestrel::file_system_id fileSystem_;
    std::atomic<int> taken_{0};
};

} // namespace

// Every action of the user with the share hung, each row from a fresh start:
// the window's thread makes no file call on the share (support/
// WindowThreadFileCalls.h refuses it at once and names it) and keeps
// running its events, readied, acting and for a while after. What an
// action leaves to be done once the share answers, it then does.
class EveryWindowAction : public UnansweredFiles, public testing::WithParamInterface<int> {
public:
    struct Row {
        const char* name;
        std::function<void(EveryWindowAction&)> ready; // with the share answering
        std::function<void(EveryWindowAction&)> act;   // with the share hung
        std::function<void(EveryWindowAction&)> after; // once it answers again
    };
    static const std::vector<Row>& rows();

protected:
    void loaded(const QString& path)
    {
        storyboard->addSlide(path);
        ASSERT_TRUE(viewmodeltest::settled(*storyboard));
        ASSERT_EQ(states().last(), SlideViewModel::DoneState);
    }
    // Runs the window's events for `ms`.
    static void linger(int ms) { qmltest::waitFor([] { return false; }, ms); }
    // The preview opened, played and closed, as its window does.
    void preview()
    {
        Multimedia::test::FakeSoundCard card;
        Multimedia::VideoSurface surface;
        ViewModel::PlayerViewModel model(show);
        model.setSurface(&surface);
        model.initialize();
        model.videoPlayer().play();
        linger(300);
        model.deinitialize();
    }
    void madeOnShare()
    {
        outputOnShare();
        loaded(local());
        ASSERT_EQ(convert(), "succeeded");
    }
};

const std::vector<EveryWindowAction::Row>& EveryWindowAction::rows()
{
    using T = EveryWindowAction;
    const auto none = [](T&) {};
    const auto photoOnShare = [](T& t) {
        t.loaded(t.onShare("a.jpg"));
        t.loaded(t.local());
    };
    static const std::vector<Row> table = {
        {"AddPhotos", none, [](T& t) { t.storyboard->addSlide(t.onShare("a.jpg")); }, none},
        {"DropMusic", none, [](T& t) { t.music->setFilePath(t.onShare("song.wav")); }, none},
        {"InsertPhoto", [](T& t) { t.loaded(t.local()); },
         [](T& t) {
             t.storyboard->setIndex(0);
             t.storyboard->insertSlide(t.onShare("b.jpg"));
         },
         none},
        {"Rotate", photoOnShare,
         [](T& t) {
             t.storyboard->setIndex(0);
             t.storyboard->rotateSlideCwAction()->trigger();
         },
         [](T& t) {
             EXPECT_TRUE(qmltest::waitFor(
                 [&] {
                     const QString id = viewmodeltest::slideAt(*t.storyboard, 0)->photoId();
                     return viewmodeltest::redQuadrant(viewmodeltest::thumbnail(*t.photos, id)) == viewmodeltest::TopRight;
                 },
                 answerBound))
                 << "the slide does not show its photo turned";
         }},
        {"Remove", photoOnShare,
         [](T& t) {
             t.storyboard->setIndex(0);
             t.storyboard->removeSlideAction()->trigger();
         },
         [](T& t) { EXPECT_EQ(viewmodeltest::names(*t.storyboard), QStringList{"local.jpg"}); }},
        {"PreviewPhotos", photoOnShare, [](T& t) { t.preview(); }, none},
        {"PreviewMusic",
         [](T& t) {
             t.loaded(t.local());
             t.music->setFilePath(t.onShare("song.wav"));
             ASSERT_TRUE(qmltest::waitFor([&] { return !t.music->loading() && !t.music->waiting(); }, answerBound));
         },
         [](T& t) { t.preview(); }, none},
        {"Make", photoOnShare, [](T& t) { t.vm->start(); }, none},
        {"Cancel", photoOnShare,
         [](T& t) {
             t.vm->start();
             linger(300);
             t.vm->stopAction()->trigger();
         },
         none},
        {"Quit", photoOnShare,
         [](T& t) {
             t.vm->start();
             linger(300);
             t.end();
         },
         none},
        {"ShowInFolder", [](T& t) { t.madeOnShare(); }, [](T& t) { t.vm->showResult(); }, none},
        {"Play", [](T& t) { t.madeOnShare(); }, [](T& t) { t.vm->openResult(); }, none},
        {"ChangeOutputFolder", none,
         [](T& t) {
             t.settings->setOutputFolder(QString::fromStdString(t.dir.file("share")));
             t.settings->apply();
         },
         none},
        {"Restore", photoOnShare, [](T& t) {
             t.end();
             t.start();
         },
         none},
    };
    return table;
}

TEST_P(EveryWindowAction, NeverMakesTheWindowWaitForTheShare)
{
    const Row& row = rows()[std::size_t(GetParam())];
    if (noShare())
        GTEST_SKIP() << "no share that hangs can be made here: " << share->unavailable();
    // The desktop is never asked to open anything.
    const ComponentModel::UrlLauncher launcher =
        ComponentModel::setUrlLauncher([](const QUrl&, ComponentModel::LaunchMode) { return true; });
    window_file_calls_watch(dir.file("share").c_str());
    row.ready(*this);
    share->hang("all");
    HeldLoop loop;
    // Far past the time the action and its aftermath are watched.
    EXPECT_TRUE(returnsUnhelped([&] { loop.run([&] { row.act(*this); }, [] { return false; }, scaled(1500)); },
                                scaled(8)))
        << "the window waited for the share";
    window_file_calls_end();
    share->answer();
    EXPECT_STREQ(window_file_calls_forbidden(), "") << "a file call on the window's thread";
    EXPECT_LT(loop.longest, holdBound) << "ms the window's thread was held";
    row.after(*this);
    ComponentModel::setUrlLauncher(launcher);
}

INSTANTIATE_TEST_SUITE_P(WithTheShareHung, EveryWindowAction,
                         testing::Range(0, int(EveryWindowAction::rows().size())),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(EveryWindowAction::rows()[std::size_t(info.param)].name);
                         });

// a.jpg's opening hangs, b.jpg's very look hangs (the window's own look
// gives up), local.jpg opens: the storyboard stops loading with the two
// named, the video is made of the local photo with the two black and
// named, and once the share answers both come in. a.jpg waits as soon as
// its opening is given up, even when the window's thread was too busy to
// look at it before.
TEST_F(UnansweredFiles, PhotosThatDoNotAnswerAreNamedLeftOutOfTheVideoAndComeInWhenTheyAnswer)
{
    if (noShare())
        GTEST_SKIP() << "no share that hangs can be made here: " << share->unavailable();
    share->hang("open");
    const int leftBefore = kestrel::read_threads::process().left_waiting();
    storyboard->addSlide(onShare("a.jpg"));
    storyboard->addSlide(local());
    ASSERT_TRUE(viewmodeltest::looked(*storyboard));
    // The window's thread stands still until the opening is given up (its
    // call left waiting on the share), far past the storyboard's patience.
    QElapsedTimer stall;
    stall.start();
    while (kestrel::read_threads::process().left_waiting() == leftBefore && stall.elapsed() < scaled(7000))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GT(kestrel::read_threads::process().left_waiting(), leftBefore) << "the opening was never given up";
    // Without it, until the photo's next asking had waited long enough.
    EXPECT_TRUE(qmltest::waitFor([&] { return !storyboard->loading(); }, scaled(2500)))
        << "a photo given up still holds the storyboard loading";
    share->hang("lookup");
    ASSERT_TRUE(returnsUnhelped([&] { storyboard->addSlide(onShare("b.jpg")); }))
        << "the window's look waited for the share";

    ASSERT_TRUE(qmltest::waitFor([&] { return !storyboard->loading(); }, answerBound))
        << "photos that do not answer hold the storyboard loading";
    EXPECT_EQ(states(), QList<SlideViewModel::State>({SlideViewModel::InitState, SlideViewModel::DoneState,
                                                      SlideViewModel::InitState}));
    EXPECT_EQ(storyboard->waitingText(), "Waiting for \"a.jpg\": it does not answer, and for 1 more.");

    ASSERT_EQ(convert(), "succeeded");
    EXPECT_EQ(unreadablePhotos, "These photos could not be read; their slides are black in the video:\n\n" +
                                    onShare("a.jpg") + ": does not answer\n" + onShare("b.jpg") +
                                    ": does not answer");
    EXPECT_EQ(videos(), QStringList{"Trip.flv"});

    share->answer();
    EXPECT_TRUE(qmltest::waitFor(
        [&] {
            return states() == QList<SlideViewModel::State>(3, SlideViewModel::DoneState) &&
                   storyboard->waitingText().isEmpty();
        },
        answerBound))
        << storyboard->waitingText().toStdString();
    EXPECT_TRUE(viewmodeltest::listsAgree(*storyboard, show));
}

// Music whose opening hangs stops loading and is named; Make then fails at
// once naming it, and nothing is made. Music whose very look hangs waits
// at once, the window's look given up. Once it answers it is the music.
TEST_F(UnansweredFiles, MusicThatDoesNotAnswerFailsAStartAtOnceNamingIt)
{
    if (noShare())
        GTEST_SKIP() << "no share that hangs can be made here: " << share->unavailable();
    storyboard->addSlide(local());
    ASSERT_TRUE(viewmodeltest::settled(*storyboard));
    share->hang("open");
    music->setFilePath(onShare("song.wav"));
    ASSERT_TRUE(qmltest::waitFor([&] { return !music->loading(); }, answerBound))
        << "music that does not answer holds the music loading";
    EXPECT_EQ(music->waitingText(), "Waiting for \"song.wav\": it does not answer.");

    vm->start();
    EXPECT_EQ(outcome, "66 The music \"" + onShare("song.wav") +
                           "\" does not answer; choose other music or remove it, or make the slideshow once it "
                           "answers.");
    EXPECT_EQ(vm->state(), ConvertViewModel::StopState);
    EXPECT_EQ(videos(), QStringList());

    share->hang("lookup");
    ASSERT_TRUE(returnsUnhelped([&] { music->setFilePath(onShare("other song.wav")); }))
        << "the window's look waited for the share";
    EXPECT_TRUE(qmltest::waitFor([&] { return music->waiting(); }, answerBound));
    EXPECT_FALSE(music->loading());

    share->answer();
    EXPECT_TRUE(qmltest::waitFor([&] { return !music->waiting(); }, answerBound));
    EXPECT_EQ(music->filePath(), onShare("other song.wav"));
    EXPECT_EQ(music->waitingText(), "");
}

// Another program holds a lease on a photo when Make starts: the progress
// line names the photo and the lease while the production waits, and once
// the lease goes the production ends as ever, the line gone.
TEST_F(UnansweredFiles, AProductionThatWaitsForALeaseNamesTheFileAndGoesOnWhenItIsLetGo)
{
    storyboard->addSlide(local());
    ASSERT_TRUE(viewmodeltest::settled(*storyboard));
    kestrel::test::lease_holder holder(dir.file("local.jpg"));
    ASSERT_EQ('l', holder.next()) << "no lease could be taken";

    outcome.clear();
    vm->start();
    const QString named = "Waiting for \"" + local() + "\": another program holds a lease on it.";
    EXPECT_TRUE(qmltest::waitFor([&] { return vm->waitingText() == named; }, answerBound))
        << vm->waitingText().toStdString();
    EXPECT_EQ(outcome, "");
    holder.let_go();
    EXPECT_TRUE(qmltest::waitFor([&] { return !outcome.isEmpty(); }, scaled(20000)));
    EXPECT_EQ(outcome, "succeeded");
    EXPECT_EQ(unreadablePhotos, "");
    EXPECT_EQ(vm->waitingText(), "");
}

// More photos whose openings hang than the photo manager has workers: each
// frees its worker once it has waited its patience, so a local photo added
// after them comes in meanwhile, and once the share answers they come in
// too, asked again by themselves.
TEST_F(UnansweredFiles, PhotosThatDoNotAnswerHoldNoWorkerFromThePhotosAfterThem)
{
    if (noShare())
        GTEST_SKIP() << "no share that hangs can be made here: " << share->unavailable();
    const unsigned int hung = std::max(1u, std::thread::hardware_concurrency()) + 1;
    for (unsigned int i = 0; i < hung; ++i)
        viewmodeltest::writePhoto(dir.file("source/hung " + std::to_string(i) + ".jpg"));
    share->hang("open");
    for (unsigned int i = 0; i < hung; ++i)
        storyboard->addSlide(onShare(("hung " + std::to_string(i) + ".jpg").c_str()));
    ASSERT_TRUE(viewmodeltest::looked(*storyboard)); // their openings asked for
    storyboard->addSlide(local());
    EXPECT_TRUE(qmltest::waitFor([&] { return states().last() == SlideViewModel::DoneState; }, answerBound))
        << "the photos that do not answer hold every worker";

    share->answer();
    EXPECT_TRUE(qmltest::waitFor(
        [&] { return states() == QList<SlideViewModel::State>(int(hung) + 1, SlideViewModel::DoneState); },
        answerBound));
    EXPECT_TRUE(viewmodeltest::listsAgree(*storyboard, show));
}

// A start with ten photos on a share whose look-ups hang, a local photo
// among them, and the music there too: the window's thread is never held
// by a look, every slide shows at once in its place, the local photo comes
// in meanwhile, and the music, refused while the photos' looks hold the
// share's places, waits. Once the share answers, the photos and the music
// come in by themselves. At a later start without the music the video is
// made silent, and the good news names the music and why.
TEST_F(UnansweredFiles, AStartFromAShareThatHangsHoldsNoWindowAndEverythingComesInWhenItAnswers)
{
    if (noShare())
        GTEST_SKIP() << "no share that hangs can be made here: " << share->unavailable();
    QList<StoryboardEntry> stored;
    QStringList expected;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        viewmodeltest::writePhoto(dir.file("source/" + name));
        stored.append({onShare(name.c_str()), QString()});
        expected << QString::fromStdString(name);
        if (i == 4) {
            stored.append({local(), QString()});
            expected << "local.jpg";
        }
    }
    end();
    ASSERT_TRUE(ViewModel::StoryboardFile::save(stored));
    QSettings().setValue("Music/filePath", onShare("song.wav"));
    share->hang("lookup");

    HeldLoop loop;
    const auto settledWaiting = [&] {
        return !storyboard->loading() && !music->loading() && music->waiting() &&
               states().count(SlideViewModel::InitState) == 10;
    };
    QStringList shownAtOnce;
    ASSERT_TRUE(loop.run(
        [&] {
            start();
            shownAtOnce = viewmodeltest::names(*storyboard);
        },
        settledWaiting, answerBound))
        << storyboard->waitingText().toStdString() << " / " << music->waitingText().toStdString();
    EXPECT_LT(loop.longest, holdBound) << "ms the window's thread was held";
    EXPECT_EQ(shownAtOnce, expected);
    EXPECT_EQ(states()[5], SlideViewModel::DoneState);
    EXPECT_EQ(storyboard->waitingText(), "Waiting for \"p0.jpg\": it does not answer, and for 9 more.");
    EXPECT_EQ(music->waitingText(), "Waiting for \"song.wav\": it does not answer.");
    EXPECT_TRUE(viewmodeltest::listsAgree(*storyboard, show));

    share->answer();
    EXPECT_TRUE(qmltest::waitFor(
        [&] {
            return states() == QList<SlideViewModel::State>(11, SlideViewModel::DoneState) && !music->waiting() &&
                   music->filePath() == onShare("song.wav");
        },
        answerBound))
        << storyboard->waitingText().toStdString() << " / " << music->waitingText().toStdString();
    EXPECT_EQ(viewmodeltest::names(*storyboard), expected);
    EXPECT_EQ(music->awayPath(), "");

    end();
    ASSERT_EQ(0, ::unlink(dir.file("source/song.wav").c_str()));
    start();
    // A look given up before may still hold one of the share's places for
    // a moment: a photo or the music refused meanwhile comes in, or is
    // found away, at its next try.
    ASSERT_TRUE(qmltest::waitFor(
        [&] {
            return states() == QList<SlideViewModel::State>(11, SlideViewModel::DoneState) && !music->loading() &&
                   !music->waiting();
        },
        answerBound));
    ASSERT_EQ(music->awayPath(), onShare("song.wav"));
    ASSERT_EQ(convert(), "succeeded");
    // A photo read past its patience on a loaded machine is named before it.
    EXPECT_TRUE(unreadablePhotos.endsWith("made without its music \"song.wav\": not found"))
        << unreadablePhotos.toStdString();
}

// A look that answers after its slide has gone, or that is under way when
// its storyboard goes, touches nothing of either; the next start has the
// slides that were left, in their places.
TEST_F(UnansweredFiles, ALookThatAnswersAfterItsSlideHasGoneTouchesNothing)
{
    if (noShare())
        GTEST_SKIP() << "no share that hangs can be made here: " << share->unavailable();
    viewmodeltest::writePhoto(dir.file("source/c.jpg"));
    share->hang("lookup");
    storyboard->addSlide(onShare("a.jpg"));
    storyboard->removeSlide();
    storyboard->addSlide(local());
    storyboard->addSlide(onShare("b.jpg"));
    ASSERT_TRUE(qmltest::waitFor([&] { return !storyboard->loading(); }, answerBound));
    EXPECT_EQ(viewmodeltest::names(*storyboard), (QStringList{"local.jpg", "b.jpg"}));
    storyboard->addSlide(onShare("c.jpg"));
    end();
    share->answer();
    start();
    ASSERT_TRUE(qmltest::waitFor(
        [&] { return states() == QList<SlideViewModel::State>(3, SlideViewModel::DoneState); }, answerBound));
    EXPECT_EQ(viewmodeltest::names(*storyboard), (QStringList{"local.jpg", "b.jpg", "c.jpg"}));
}

// The output folder on the share: a creation that hangs fails the start
// within the window's patience, naming the folder and the file it may yet
// make; Cancel while the video's writes hang, and the program's end while
// they hang again, return within a stop's time (about 0.3 s) and name the
// unfinished file the share holds, which goes by itself once the share
// answers.
TEST_F(UnansweredFiles, AnOutputFolderThatDoesNotAnswerNeverHoldsTheWindowAndIsToldAsItStands)
{
    if (noShare())
        GTEST_SKIP() << "no share that hangs can be made here: " << share->unavailable();
    storyboard->addSlide(local());
    ASSERT_TRUE(viewmodeltest::settled(*storyboard));
    const QString folder = outputOnShare();
    const auto hidden = [this] {
        QStringList names = QDir(QString::fromStdString(dir.file("source"))).entryList(QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& name) { return !name.startsWith(".lumivista-unfinished-"); });
        return names;
    };

    share->hang("create");
    outcome.clear();
    ASSERT_TRUE(returnsUnhelped([&] { vm->start(); })) << "the video's creation held the window";
    // What the creation held is looked at here, so that a later look sees
    // only the writes (on a loaded machine the start may give up before).
    share->held_within(scaled(std::chrono::milliseconds(500)));
    // The file the creation may yet make is named, and what becomes of it.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(
                                       QRegularExpression::escape("5 Can't create output file.\nThe folder \"" + folder +
                                                                  "\" does not answer.\nThe unfinished file \"" +
                                                                  folder + "/.lumivista-unfinished-") +
                                       "[0-9a-f]{8}" +
                                       QRegularExpression::escape(
                                           "\" may still be made once the disk answers; it is removed then if the "
                                           "program is still open, else when a slideshow is next made in that "
                                           "folder.")))
                    .match(outcome)
                    .hasMatch())
        << outcome.toStdString();
    EXPECT_EQ(vm->state(), ConvertViewModel::StopState);
    share->answer();
    // A creation answered late goes by itself.
    EXPECT_TRUE(qmltest::waitFor([&] { return hidden().isEmpty(); }, answerBound)) << hidden().join(' ').toStdString();

    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "the program ends" : "Cancel");
        notices.clear();
        outcome.clear();
        share->hang("write");
        vm->start();
        ASSERT_EQ(vm->state(), ConvertViewModel::ConvertState) << outcome.toStdString();
        ASSERT_TRUE(share->held_within(std::chrono::milliseconds(answerBound)));
        ASSERT_EQ(hidden().size(), 1);
        const QString unfinished = folder + "/" + hidden().first();
        QElapsedTimer stopping;
        stopping.start();
        EXPECT_TRUE(returnsUnhelped([&] {
            if (quit)
                vm.reset();
            else
                vm->stopAction()->trigger();
        })) << "a write that hangs held the window";
        std::printf("%s returned after %lld ms\n", quit ? "the end" : "Cancel",
                    static_cast<long long>(stopping.elapsed()));
        EXPECT_LT(stopping.elapsed(), stopBound) << "the stop waited for the share";
        // Whether the system lets the name go while a write hangs is its
        // own affair: a name it keeps is named.
        if (!quit) {
            EXPECT_EQ(vm->state(), ConvertViewModel::StopState);
        }
        if (!quit && (!notices.isEmpty() || !hidden().isEmpty())) {
            EXPECT_EQ(notices, QStringList{"The unfinished file \"" + unfinished +
                                           "\" could not be removed yet; it goes once the disk answers if the "
                                           "program is still open, else when a slideshow is next made in that "
                                           "folder."});
        }
        EXPECT_EQ(outcome, "");
        share->answer();
        EXPECT_TRUE(qmltest::waitFor([&] { return hidden().isEmpty(); }, answerBound))
            << "left by " << (quit ? "the end" : "Cancel") << ": " << hidden().join(' ').toStdString();
    }
}

// A naming that hangs ends the conversion saying only that the video may
// still appear under its name, or the next free one; another program takes
// the name meanwhile, and once the share answers the complete video is the
// next free name, the other file left as it was, and a notice says so. A
// naming done while only the close of the video's lock hangs is made. A
// naming refused at once (the share's places all taken by calls that wait)
// says the video stays under its hidden name, which it does.
TEST_F(UnansweredFiles, AVideoWhoseNamingDoesNotAnswerIsNeitherMadeNorFailedNorEverLost)
{
    if (noShare())
        GTEST_SKIP() << "no share that hangs can be made here: " << share->unavailable();
    storyboard->addSlide(local());
    ASSERT_TRUE(viewmodeltest::settled(*storyboard));
    const QString folder = outputOnShare(), served = QString::fromStdString(dir.file("source"));
    const auto hidden = [served] {
        return QDir(served).entryList({".lumivista-unfinished-*"}, QDir::Files | QDir::Hidden);
    };
    share->hang("rename");
    outcome.clear();
    vm->start();
    EXPECT_TRUE(returnsUnhelped(
        [&] { qmltest::waitFor([&] { return !notices.isEmpty() || !outcome.isEmpty(); }, scaled(20000)); }))
        << "the naming held the window";
    EXPECT_EQ(outcome, "");
    EXPECT_EQ(notices, QStringList{"The slideshow is complete, but the disk has not answered its naming as \"" +
                                   folder + "/Trip.flv\"; it may still appear under that name once the disk "
                                   "answers, or under the next free one should that be taken. The log says which."});
    EXPECT_EQ(vm->state(), ConvertViewModel::StopState);
    const std::string other = "another program's file\n";
    kestrel::test::write_file(dir.file("source/Trip.flv"), other);
    share->answer();
    EXPECT_TRUE(qmltest::waitFor([&] { return hidden().isEmpty(); }, answerBound)) << hidden().join(' ').toStdString();
    EXPECT_EQ(kestrel::test::read_file(dir.file("source/Trip.flv")), other);
    EXPECT_GT(QFileInfo(served + "/Trip (2).flv").size(), qint64(other.size())) << "the complete video was lost";
    // Told as the naming answers, which the hidden name's going shows.
    EXPECT_TRUE(qmltest::waitFor([&] { return notices.size() == 2; }, scaled(5000)));
    EXPECT_EQ(notices.value(1), "The disk has answered: the slideshow is complete as \"" + folder + "/Trip (2).flv\".");

    // The lock's close is held from the moment the production has ended.
    QObject::connect(vm.get(), &ConvertViewModel::stateChanged, [this](ConvertViewModel::State state) {
        if (state == ConvertViewModel::StopState)
            share->hang("flush");
    });
    notices.clear();
    outcome.clear();
    vm->start();
    EXPECT_TRUE(returnsUnhelped(
        [&] { qmltest::waitFor([&] { return !notices.isEmpty() || !outcome.isEmpty(); }, scaled(20000)); }))
        << "the lock's close held the window";
    EXPECT_EQ(outcome, "succeeded");
    EXPECT_EQ(notices, QStringList());
    EXPECT_EQ(vm->resultPath(), folder + "/Trip (3).flv");
    share->answer();
    EXPECT_GT(QFileInfo(served + "/Trip (3).flv").size(), qint64(other.size()));

    // The share's places are taken once the video is complete.
    TakenPlaces taken(kestrel::file_system_reached(folder.toStdString()));
    vm->setProducerFactory([&taken](const kestrel::slideshow2::slideshow_ptr& slideshow, const std::string& path,
                                    const kestrel::media_settings_ptr& settings) {
        return kestrel::slideshow2::slideshow_produce_ptr(new ProduceThenFacade(
            new ProduceThen(ConvertViewModel::createEngineProducer(slideshow, path, settings),
                            [&taken] { taken.take(); })));
    });
    notices.clear();
    outcome.clear();
    vm->start();
    const auto answered = [&] { return !notices.isEmpty() || !outcome.isEmpty(); };
    EXPECT_TRUE(returnsUnhelped([&] { qmltest::waitFor(answered, scaled(20000)); }))
        << "the refused naming held the window";
    EXPECT_EQ(outcome, "");
    ASSERT_EQ(hidden().size(), 1);
    EXPECT_EQ(notices, QStringList{"The slideshow is complete, but it could not be named \"" + folder +
                                   "/Trip (4).flv\": earlier requests to its disk still wait. It stays as the hidden "
                                   "file \"" + folder + "/" + hidden().first() +
                                   "\" until a slideshow is next made in that folder, which removes it."});
    taken.giveBack();
    // Never removed, never named, nothing more said.
    EXPECT_FALSE(qmltest::waitFor([&] { return hidden().isEmpty() || notices.size() > 1; }, scaled(1000)))
        << notices.join('\n').toStdString();
    EXPECT_GT(QFileInfo(served + "/" + hidden().value(0)).size(), qint64(other.size()));
    EXPECT_FALSE(QFileInfo::exists(served + "/Trip (4).flv"));
}

// Show In Folder and Play with the video's share hung hold no window: each
// says its folder does not answer, and nothing goes to the desktop. Once
// the share answers both hand the video over.
TEST_F(UnansweredFiles, ShowInFolderAndPlayNeverHoldTheWindowAndActOnceTheVideoAnswers)
{
    if (noShare())
        GTEST_SKIP() << "no share that hangs can be made here: " << share->unavailable();
    storyboard->addSlide(local());
    ASSERT_TRUE(viewmodeltest::settled(*storyboard));
    const QString folder = outputOnShare();
    ASSERT_EQ(convert(), "succeeded");
    const QString video = folder + "/Trip.flv";
    ASSERT_EQ(vm->resultPath(), video);
    QStringList launched;
    const auto previous = ComponentModel::setUrlLauncher([&](const QUrl& url, ComponentModel::LaunchMode mode) {
        launched << (mode == ComponentModel::LaunchMode::ShowInFolder ? "show " : "open ") + url.toLocalFile();
        return true;
    });
    const auto showAndPlay = [&] {
        vm->showResult();
        vm->openResult();
    };
    const auto bothAnswered = [&] { return launched.size() + notices.size() >= 2; };

    share->hang("lookup");
    HeldLoop loop;
    EXPECT_TRUE(returnsUnhelped([&] { loop.run(showAndPlay, bothAnswered, answerBound); }, scaled(5)))
        << "a look at the video held the window";
    EXPECT_LT(loop.longest, holdBound) << "ms the window's thread was held";
    EXPECT_EQ(notices, QStringList(2, "The folder \"" + folder + "\" does not answer."));
    EXPECT_EQ(launched, QStringList());

    share->answer();
    // A look given up before may hold one of the share's places a moment.
    for (int attempt = 0; attempt < 20 && launched.size() < 2; ++attempt) {
        launched.clear();
        notices.clear();
        showAndPlay();
        ASSERT_TRUE(qmltest::waitFor(bothAnswered, answerBound));
    }
    ComponentModel::setUrlLauncher(previous);
    launched.sort();
    EXPECT_EQ(launched, QStringList({"open " + video, "show " + QFileInfo(video).canonicalFilePath()}));
    EXPECT_EQ(notices, QStringList());
}
