/*
 * Tests for ConvertViewModel that run no real encoding. The fixture installs a producer factory
 * that hands out ProducerDouble objects, and it writes each signal the view model emits into one
 * text log, so a whole sequence can be compared in one step. A test plays the worker by calling
 * the progress and finished callbacks the double stored. It then calls deliver() to flush what
 * those callbacks posted to the view model. Checks cover the files left in a temporary output
 * folder, the usage events, the enabled actions, the launcher calls made through a swapped URL
 * launcher, and the wording of outputFolderProblem.
 */
#include "ViewModelDoubles.h"
#include "ViewModelTesting.h"

#include "viewmodel/ConvertViewModel.h"
#include "viewmodel/OutputFolderProblem.h"

#include "componentmodel/DesktopLauncher.h"
#include "componentmodel/ImageProvider.h"
#include "support/TestPictures.h"
#include "support/TimeBounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <ostream>
#include <string>

using ViewModel::ConvertViewModel;
using ViewModel::SettingsViewModel;
using namespace ViewModelTest;
using kestrel::test::scaled;

namespace {

// A producer that produces nothing: it keeps the callbacks it is started
// with so the test can play the worker, and records what it is asked.
struct ProducerRecord {
    // The output path the view model passed to the factory; the tests resolve it to find the
    // hidden unfinished file.
    std::string path;
    // The media settings the factory received; the tests read "produce-preset" from them.
    kestrel::media_settings_ptr settings;
    // Stored by start and called later by the test as the worker would; what it posts shows up
    // only after deliver().
    kestrel::slideshow2::slideshow_produce::progress_callback progress;
    kestrel::slideshow2::slideshow_produce::finished_callback finished;
    // Each call into the impl in order, ending in "released" when the impl is destroyed, which
    // shows the view model has let its producer go.
    QStringList calls;
    // Filled by a test before it calls finished; unreadable_photos hands back a copy of it.
    std::vector<kestrel::slideshow2::unreadable_photo> unreadable;  // what it reports
};

// Every override only appends to or reads the shared record, so the record outlives the producer
// and can be checked after release.
class ProducerDouble : public kestrel::slideshow2::slideshow_produce {
    struct impl : Impl {
        explicit impl(std::shared_ptr<ProducerRecord> record) : record(std::move(record)) {}
        // Written in the destructor, so "released" shows when the last owner of the producer let
        // it go, such as at stop or when the view model is destroyed.
        ~impl() override { record->calls << "released"; }
        // Nothing is run here: no progress and no end happen until the test calls the stored
        // callbacks itself.
        void start(const progress_callback& progress, const finished_callback& finished) override
        {
            record->progress = progress;
            record->finished = finished;
            record->calls << "produce";
        }
        void pause() override { record->calls << "pause"; }
        void resume() override { record->calls << "resume"; }
        void stop() override { record->calls << "stop"; }
        std::vector<kestrel::slideshow2::unreadable_photo> unreadable_photos() const override
        {
            return record->unreadable;
        }
        std::shared_ptr<ProducerRecord> record;
    };

public:
    // Passes a newly made impl to the slideshow_produce base that takes it in its constructor.
    explicit ProducerDouble(std::shared_ptr<ProducerRecord> record) : slideshow_produce(new impl(std::move(record))) {}
};

// Members are destroyed in reverse order, so vm goes first while log, producers and the temporary
// folder still exist for its destructor.
class ConvertViewModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Cleared first so that values saved by an earlier test cannot change the output folder,
        // the name or the preset.
        clearSettingsStore();
        storyboard = QSharedPointer<ViewModel::StoryboardViewModel>::create(viewmodeltest::create_gil_slideshow(), photos);
        settings = QSharedPointer<SettingsViewModel>::create(show.show);
        settings->setOutputFolder(folder.path());
        settings->setSlideshowName("Trip");
        // The slide count the view model sees; it reappears as "Slides Count: 10" in the usage
        // event sent at start.
        show.record->slides = 10;
        vm = std::make_unique<ConvertViewModel>(show.show, storyboard, settings, photos);
        // Each start that gets as far as making a producer adds one record, so producers.size()
        // counts the productions that were begun.
        vm->setProducerFactory(
            [this](const kestrel::slideshow2::slideshow_ptr&, const std::string& path, const kestrel::media_settings_ptr& m) {
                // The callbacks, calls and unreadable photos start out empty, to be filled by
                // start and by the test.
                producers.push_back(std::make_shared<ProducerRecord>(ProducerRecord{path, m, {}, {}, {}, {}}));
                return boost::make_shared<ProducerDouble>(producers.back());
            });
        // Each signal becomes one text line, so the order of emissions is checked by comparing
        // whole lists.
        QObject::connect(vm.get(), &ConvertViewModel::stateChanged,
                         [this](ConvertViewModel::State s) { log << "state=" + QString::number(s); });
        QObject::connect(vm.get(), &ConvertViewModel::progressChanged,
                         [this](int v) { log << "progress=" + QString::number(v); });
        QObject::connect(vm.get(), &ConvertViewModel::slideIndexChanged,
                         [this](int v) { log << "slide=" + QString::number(v); });
        QObject::connect(vm.get(), &ConvertViewModel::photoIdChanged, [this](QString) { log << "photo"; });
        // An empty text means a plain success; otherwise the note about unreadable photos follows
        // "succeeded ".
        QObject::connect(vm.get(), &ConvertViewModel::conversionSucceeded, [this](QString unreadable) {
            log << (unreadable.isEmpty() ? QString("succeeded") : "succeeded " + unreadable);
        });
        QObject::connect(vm.get(), &ConvertViewModel::conversionFailed,
                         [this](int code, QString text) { log << QString("failed=%1 %2").arg(code).arg(text); });
    }

    // Delivers what the producer's callbacks posted.
    void deliver() { QCoreApplication::sendPostedEvents(vm.get()); }
    // With the default of -1 it returns the latest producer; when none was made, size() - 1 wraps
    // to the largest size_t and at() throws, so the test fails instead of reading past the vector.
    ProducerRecord& producer(int index = -1)
    {
        return *producers.at(index < 0 ? producers.size() - 1 : index);
    }
    // Every file in the output folder, hidden ones too.
    QStringList filesInFolder() const
    {
        // Sorted by name, so each expected list below is written in that order.
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    QString actions()
    {
        // One digit each for start, pause and stop being enabled: "100" means only start, "011"
        // means pause and stop while converting.
        return QString("%1%2%3").arg(vm->startAction()->isEnabled()).arg(vm->pauseAction()->isEnabled())
            .arg(vm->stopAction()->isEnabled());
    }

    // Declared first so it is destroyed last, after the view model has finished removing any
    // unfinished file.
    QTemporaryDir folder;
    // Collects the usage events sent while it lives; tests clear events.events before the step
    // they check.
    UsageEventRecorder events;
    ShowDouble show;
    QSharedPointer<SettingsViewModel> settings;
    // The same provider is shared by the storyboard and the view model, so slide photos and
    // encoded previews are both looked up through it.
    QSharedPointer<ComponentModel::ImageProvider> photos = QSharedPointer<ComponentModel::ImageProvider>::create();
    QSharedPointer<ViewModel::StoryboardViewModel> storyboard;
    // The records stay alive after the view model drops a producer, so its calls can still be
    // read.
    std::vector<std::shared_ptr<ProducerRecord>> producers;  // every one made
    QStringList log;  // before vm: its destructor still signals
    // Made last in SetUp, after the factory's inputs exist, and destroyed first.
    std::unique_ptr<ConvertViewModel> vm;
};

} // namespace

TEST_F(ConvertViewModelTest, ProductionRunsFromStartThroughProgressToSuccess)
{
    // With no slides yet, there is no photo to show.
    EXPECT_EQ(vm->photoId(), "");
    const std::string photo = folder.filePath("photo.jpg").toStdString();
    viewmodeltest::writePhoto(photo);
    storyboard->addSlide(viewmodeltest::qtPath(photo));
    // Waits until the storyboard has finished adding the slide, so that its photo id is set.
    ASSERT_TRUE(viewmodeltest::settled(*storyboard));
    const QString firstSlide = viewmodeltest::slideAt(*storyboard, 0)->photoId();
    ASSERT_FALSE(firstSlide.isEmpty());
    // While idle the view model shows the first slide's photo.
    EXPECT_EQ(vm->photoId(), firstSlide);
    EXPECT_EQ(actions(), "100");
    events.events.clear();
    // What a killed run left goes; a file that only looks alike stays.
    for (const char* name : {".lumivista-unfinished-0badf00d", ".lumivista-unfinished-notes"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Starting sends one usage event with the preset and the slide count, and makes exactly one
    // producer.
    vm->startAction()->trigger();
    EXPECT_EQ(events.events, QStringList{"Lumivista|Make Slideshow|Preset: mac-medium, Slides Count: 10|"});
    ASSERT_EQ(producers.size(), 1u);
    // The result path is decided at start from the folder, the slideshow name and the extension.
    EXPECT_EQ(vm->resultPath(), QDir(folder.path()).absoluteFilePath("Trip.mp4"));
    // The video is written under a hidden temporary name beside it.
    const QFileInfo unfinished(QFileInfo(QString::fromStdString(producer().path)).canonicalFilePath());
    EXPECT_EQ(unfinished.absolutePath(), QFileInfo(folder.path()).canonicalFilePath());
    EXPECT_TRUE(unfinished.fileName().startsWith(".lumivista-unfinished-")) << unfinished.fileName().toStdString();
    EXPECT_EQ(filesInFolder(), (QStringList{unfinished.fileName(), ".lumivista-unfinished-notes", "photo.jpg"}));
    EXPECT_EQ(producer().settings->get("produce-preset"), "mac-medium");
    EXPECT_EQ(producer().calls, QStringList{"produce"});
    // Start emits progress 0, slide 0, the photo and state 2, in that order; state 2 is the
    // converting state.
    EXPECT_EQ(log, (QStringList{"progress=0", "slide=0", "photo", "state=2"}));
    EXPECT_EQ(actions(), "011");
    // Stays -1 until a progress report arrives.
    EXPECT_EQ(vm->remainingTime(), -1);
    log.clear();

    // A frame whose rows are padded: the preview must follow the stride.
    const kestrel::video_data_ptr frame = kestrel::test::make_rgb_picture(50, 20, 3);
    ASSERT_GT(frame->line_size(0), 150);
    // 37.9 percent of 10 slides is 3.79, logged as progress 37 and slide 3, plus a photo change
    // because a frame came with it; 38.2 without a frame gives 38 and slide 3 again, but no photo
    // change.
    producer().progress(37.9, frame);
    producer().progress(38.2, kestrel::video_data_ptr());
    // Nothing is logged before this, because the callbacks only post events.
    deliver();
    EXPECT_EQ(log, (QStringList{"progress=37", "slide=3", "photo", "progress=38", "slide=3"}));
    EXPECT_EQ(vm->progress(), 38);
    const QString previewId = vm->photoId();
    // The preview id has the braced UUID form: 36 characters plus two braces make 38.
    EXPECT_TRUE(previewId.startsWith('{') && previewId.endsWith('}') && previewId.size() == 38) << previewId.toStdString();
    QSize size;
    // The provider reports the frame's own size, 50 by 20.
    const QImage shown = photos->requestPixmap(previewId, &size, QSize()).toImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(size, QSize(50, 20));
    for (const QPoint p : {QPoint(0, 0), QPoint(49, 19), QPoint(17, 11)}) {
        // Each pixel is read through the stride: at (17, 11) it starts at 11 times line_size plus
        // 51.
        const uint8_t* pixel = frame->data() + p.y() * frame->line_size(0) + 3 * p.x();
        EXPECT_EQ(shown.pixel(p), qRgb(pixel[0], pixel[1], pixel[2])) << p.x() << "," << p.y();
    }
    log.clear();

    // Something else took the result's name meanwhile: it is left alone.
    QFile taken(vm->resultPath());
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("not a video");
    taken.close();
    // On success the hidden file gets the next free name, "Trip (2).mp4", and the producer is
    // released.
    producer().finished(kestrel::slideshow2::slideshow_produce::done);
    deliver();
    EXPECT_EQ(log, (QStringList{"state=0", "succeeded"}));
    EXPECT_EQ(producer().calls, (QStringList{"produce", "released"}));
    EXPECT_EQ(vm->resultPath(), QDir(folder.path()).absoluteFilePath("Trip (2).mp4"));
    EXPECT_EQ(filesInFolder(), (QStringList{".lumivista-unfinished-notes", "Trip (2).mp4", "Trip.mp4", "photo.jpg"}));
    EXPECT_EQ(taken.size(), 11);
    EXPECT_EQ(actions(), "100");
    // The progress goes back to 0 once the producer is gone.
    EXPECT_EQ(vm->progress(), 0);  // no producer any more
    EXPECT_EQ(vm->photoId(), previewId);  // the last frame stays

    // The next start clears the old preview from the provider.
    vm->start();
    EXPECT_TRUE(photos->requestPixmap(previewId, &size, QSize()).isNull());
    EXPECT_EQ(vm->photoId(), firstSlide);
}

namespace {

// A producer result code and the log line it should add after "state=0"; an empty text means
// nothing more is logged.
struct ResultRow {
    int result;
    const char* reported;
};

// Lets googletest print a row by its code and expected text when a case fails.
void PrintTo(const ResultRow& row, std::ostream* out)
{
    *out << "result " << row.result << " reported as " << testing::PrintToString(std::string(row.reported));
}

class ConvertResults : public ConvertViewModelTest, public testing::WithParamInterface<ResultRow> {};

} // namespace

// Every row ends stopped, and only result 0 keeps a file.
TEST_P(ConvertResults, FinishReportsItsResultAndOnlyAMadeVideoKeepsAFile)
{
    // A failure's file frees its room before the message is shown (a full
    // disk stays full while it is open otherwise).
    QStringList filesAtMessage{"no message"};
    // The value "no message" tells a signal that never came apart from a folder that was empty
    // when it came.
    QObject::connect(vm.get(), &ConvertViewModel::conversionFailed, [&] { filesAtMessage = filesInFolder(); });
    vm->start();
    log.clear();
    // The row's integer is cast to the producer's Result, as a worker would report it.
    producer().finished(kestrel::slideshow2::slideshow_produce::Result(GetParam().result));
    deliver();
    // For each failure the unfinished file is already gone when the message is sent.
    if (GetParam().result > 1) {
        EXPECT_EQ(filesAtMessage, QStringList());
    }
    QStringList expected{"state=0"};
    // Only the row for result 5 has a %1, which is filled with the folder's absolute path; other
    // texts come back unchanged.
    if (*GetParam().reported)
        expected << QString::fromUtf8(GetParam().reported).arg(QFileInfo(folder.path()).absoluteFilePath());
    EXPECT_EQ(log, expected);
    EXPECT_EQ(vm->state(), ConvertViewModel::StopState);
    // Result 0 leaves just the final video, and every other result leaves nothing, not even the
    // hidden file.
    EXPECT_EQ(filesInFolder(), GetParam().result == 0 ? QStringList{"Trip.mp4"} : QStringList());
}

// Results 7 and 9 share one text, and result 1 adds no line after "state=0".
INSTANTIATE_TEST_SUITE_P(Codes, ConvertResults,
                         testing::Values(ResultRow{0, "succeeded"}, ResultRow{1, ""},
                                         ResultRow{2, "failed=2 Can't find preset."},
                                         ResultRow{3, "failed=3 Audio encoder failed."},
                                         ResultRow{4, "failed=4 Video encoder failed."},
                                         ResultRow{5, "failed=5 Can't create output file.\n"
                                                      "The file could not be made in the folder \"%1\"."},
                                         ResultRow{6, "failed=6 Media muxer failed."},
                                         ResultRow{7, "failed=7 Unexpected error."},
                                         ResultRow{9, "failed=9 Unexpected error."}),
                         [](const testing::TestParamInfo<ResultRow>& info) {
                             // Names each case by its code, as in "Result5".
                             return "Result" + std::to_string(info.param.result);
                         });

namespace {

// The parameter is the number of unreadable photos the producer reports.
class UnreadablePhotos : public ConvertViewModelTest, public testing::WithParamInterface<int> {};

} // namespace

// The photos the production could not read follow the good news, one line
// each with why, twenty at most; the video is kept.
TEST_P(UnreadablePhotos, TheGoodNewsNamesThemAndTheVideoIsKept)
{
    // Odd indices are "not found" and even ones are the PNG reason; only the first 20 get a line
    // of their own.
    const int count = GetParam();
    vm->start();
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const QString path = QString("/photos/trip %1.jpg").arg(i);
        const char* reason = i % 2 ? "not found" : "not a JPEG file (it is a PNG)";
        producer().unreadable.push_back({path.toStdString(), reason});
        if (i < 20)
            lines << path + ": " + reason;
    }
    // Photos past twenty are counted in one tail line: 26 gives 20 lines and "and 6 more", 21
    // gives "and 1 more", and 20 gives no tail.
    if (count > 20)
        lines << QString("and %1 more").arg(count - 20);
    log.clear();
    producer().finished(kestrel::slideshow2::slideshow_produce::done);
    deliver();
    // With no unreadable photos the success carries no text.
    const QString expected =
        count == 0 ? QString("succeeded")
                   : "succeeded These photos could not be read; their slides are black in the video:\n\n" +
                         lines.join('\n');
    EXPECT_EQ(log, (QStringList{"state=0", expected}));
    // Unreadable photos do not cost the video: it is kept under its final name.
    EXPECT_EQ(filesInFolder(), QStringList{"Trip.mp4"});
}

// The counts sit around the limit of twenty: none, one, exactly twenty, one past it, and several
// past it.
INSTANTIATE_TEST_SUITE_P(Counts, UnreadablePhotos, testing::Values(0, 1, 20, 21, 26),
    [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "_unreadable"; });

TEST_F(ConvertViewModelTest, PauseResumeAndStopFollowTheStates)
{
    // Before any start, pause and stop change nothing and emit nothing.
    vm->pause();
    vm->stop();
    EXPECT_TRUE(log.isEmpty());

    vm->start();
    events.events.clear();
    log.clear();
    vm->pauseAction()->trigger();
    EXPECT_EQ(vm->state(), ConvertViewModel::PauseState);
    vm->start();  // neither converting nor paused starts again
    // The pause action switches back: triggered while paused, it resumes and emits state 2.
    vm->pauseAction()->trigger();
    vm->start();
    // Pausing, resuming and the ignored starts send no usage event and make no second producer.
    EXPECT_EQ(events.events, QStringList());
    EXPECT_EQ(producers.size(), 1u);
    EXPECT_EQ(log, (QStringList{"state=1", "state=2"}));
    EXPECT_EQ(actions(), "011");

    // Stopped, the production is let go at once: its file goes with it.
    vm->stopAction()->trigger();
    // Stop does not wait for the worker's end: stop is called and the producer is released at
    // once.
    EXPECT_EQ(producer().calls, (QStringList{"produce", "pause", "resume", "stop", "released"}));
    EXPECT_EQ(vm->state(), ConvertViewModel::StopState);
    EXPECT_EQ(vm->remainingTime(), -1);
    EXPECT_EQ(actions(), "100");
    log.clear();

    // What the stopping production still sends changes nothing, and its
    // cancelled end is silent.
    producer().progress(80.0, kestrel::test::make_rgb_picture(8, 8, 1));
    producer().finished(kestrel::slideshow2::slideshow_produce::cancelled);
    deliver();
    EXPECT_TRUE(log.isEmpty()) << log.join(',').toStdString();
    EXPECT_EQ(producer().calls.last(), "released");
}

TEST_F(ConvertViewModelTest, NothingToProduceOrAFailingSetUpNeverLeavesTheStopState)
{
    // With no slides, start returns before making a producer or sending an event.
    show.record->slides = 0;
    events.events.clear();
    vm->start();
    EXPECT_TRUE(producers.empty());
    EXPECT_TRUE(events.events.isEmpty());

    show.record->slides = 3;
    // A factory that throws is reported as failure 7 and the view model stays stopped with only
    // start enabled.
    vm->setProducerFactory([](auto&&...) -> kestrel::slideshow2::slideshow_produce_ptr {
        throw std::runtime_error("no producer today");
    });
    vm->start();
    EXPECT_EQ(log, QStringList{"failed=7 Unexpected error."});
    EXPECT_EQ(vm->state(), ConvertViewModel::StopState);
    EXPECT_EQ(actions(), "100");
    EXPECT_TRUE(vm->photoId().isEmpty());
}

TEST_F(ConvertViewModelTest, ResultIsShownOrOpenedOnlyOnceAFileWasMade)
{
    QList<QPair<QUrl, ComponentModel::LaunchMode>> launched;
    // Recording launcher that reports success; the previous one is kept and put back below.
    const auto previous = ComponentModel::setUrlLauncher([&](const QUrl& url, ComponentModel::LaunchMode mode) {
        launched << qMakePair(url, mode);
        return true;
    });
    // Before any video exists, showing or opening it launches nothing.
    vm->showResult();
    vm->openResult();
    EXPECT_TRUE(launched.isEmpty());

    vm->start();
    producer().finished(kestrel::slideshow2::slideshow_produce::done);
    deliver();
    vm->showResult();
    vm->openResult();
    // Both are looked at off the window's thread, each in its own time.
    EXPECT_TRUE(qmltest::waitFor([&] { return launched.size() >= 2; }, scaled(10000)));
    ComponentModel::setUrlLauncher(previous);
    ASSERT_EQ(launched.size(), 2);
    if (launched[0].second == ComponentModel::LaunchMode::Open)
        std::swap(launched[0], launched[1]);
    // The launched URL is the canonical path of the result.
    EXPECT_EQ(launched[0].first.toLocalFile(), QFileInfo(vm->resultPath()).canonicalFilePath());
    EXPECT_EQ(launched[0].second, ComponentModel::LaunchMode::ShowInFolder);
    EXPECT_EQ(launched[1].second, ComponentModel::LaunchMode::Open);

    // A desktop with no program for them: the window says so, naming the video.
    QStringList notices;
    QObject::connect(vm.get(), &ConvertViewModel::conversionNotice, [&](QString text) { notices << text; });
    // A launcher that fails makes the view model emit a notice naming the video, one for each
    // action; the notices are sorted because their order is not fixed.
    ComponentModel::setUrlLauncher([](const QUrl&, ComponentModel::LaunchMode) { return false; });
    vm->showResult();
    vm->openResult();
    EXPECT_TRUE(qmltest::waitFor([&] { return notices.size() >= 2; }, scaled(10000)));
    ComponentModel::setUrlLauncher(previous);
    notices.sort();
    EXPECT_EQ(notices, QStringList({"The desktop has no program to play \"" + vm->resultPath() + "\".",
                                    "The desktop has no program to show \"" + vm->resultPath() +
                                        "\" in its folder."}));
}

// The output folder moved, renamed or removed (and made again) while the
// video was made: the video is named where the folder is now, and that is
// where it is reported and shown; a folder that is gone keeps no hidden
// video, and one made again in its place is not taken for it.
TEST_F(ConvertViewModelTest, AFolderMovedDuringTheConversionGetsTheVideoWhereItIsNow)
{
    // The numeric value of each fate goes into the folder names and into the trace, so every row
    // has folders of its own.
    enum Fate { Moved, MovedAndNameTaken, Removed };
    const struct {
        Fate fate;
        const char* outcome;
        const char* resultName;
    } rows[] = {{Moved, "succeeded", "Trip.mp4"},
                {MovedAndNameTaken, "succeeded", "Trip (2).mp4"},
                {Removed,
                 "failed=5 Can't create output file.\nThe folder \"%1\" was removed while the video was made; if a "
                 "folder of that name is there again, make the video again. Otherwise choose another output folder in "
                 "the settings.",
                 "Trip.mp4"}};
    QList<QUrl> shown;
    const auto previous = ComponentModel::setUrlLauncher([&](const QUrl& url, ComponentModel::LaunchMode) {
        shown << url;
        return true;
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fate);
        const QString out = folder.filePath(QString("out %1").arg(row.fate));
        const QString moved = folder.filePath(QString("moved %1").arg(row.fate));
        ASSERT_TRUE(QDir().mkpath(out));
        settings->setOutputFolder(out);
        vm->start();
        // Right after start the only file in the folder is the hidden unfinished one.
        ASSERT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // Removed deletes the folder with its unfinished file and makes an empty one at the same
        // path; the other fates rename it and also leave an empty folder at the old path.
        if (row.fate == Removed) {
            ASSERT_TRUE(QDir(out).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(out));
        } else {
            ASSERT_TRUE(QDir().rename(out, moved));
            ASSERT_TRUE(QDir().mkpath(out));  // a new folder where the old one was stays empty
        }
        if (row.fate == MovedAndNameTaken) {
            // With "Trip.mp4" already in the moved folder, the result takes the next number.
            QFile taken(moved + "/Trip.mp4");
            ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        }
        log.clear();
        producer().finished(kestrel::slideshow2::slideshow_produce::done);
        deliver();
        // The first line is "state=0" and the second is the outcome; the Removed row reports
        // failure 5 naming the old path.
        ASSERT_EQ(log.size(), 2);
        EXPECT_TRUE(log[1].startsWith(QString::fromUtf8(row.outcome).arg(out))) << log[1].toStdString();
        if (row.fate == Removed) {
            // The folder made again at the old path does not receive the video.
            EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
            continue;
        }
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The result lies in the folder's new place, by its canonical path.
        const QString result = QDir(QFileInfo(moved).canonicalFilePath()).absoluteFilePath(row.resultName);
        EXPECT_EQ(vm->resultPath(), result);
        EXPECT_TRUE(QFileInfo(result).isFile());
        shown.clear();
        vm->showResult();
        // Show runs off the window's thread, so the test waits for the launcher to be called.
        ASSERT_TRUE(qmltest::waitFor([&] { return !shown.isEmpty(); }, scaled(10000)));
        EXPECT_EQ(shown.last().toLocalFile(), QFileInfo(result).canonicalFilePath());
    }
    ComponentModel::setUrlLauncher(previous);
}

TEST_F(ConvertViewModelTest, MissingMoviesFolderIsMadeButAChosenFolderNever)
{
    // The default output folder is removed so that start has to make it again.
    const QString movies = SettingsViewModel::defaultOutputFolder();
    QDir(movies).removeRecursively();
    settings->setOutputFolder(movies);
    vm->start();
    EXPECT_TRUE(QFileInfo(movies).isDir());
    EXPECT_EQ(vm->resultPath(), QDir(movies).absoluteFilePath("Trip.mp4"));
    // The unfinished file is written inside that folder, which is made anew.
    EXPECT_EQ(QFileInfo(QFileInfo(QString::fromStdString(producer().path)).canonicalFilePath()).absolutePath(),
              QFileInfo(movies).canonicalFilePath());
    vm->stop();
    log.clear();

    // A name with nothing left of it after cleaning falls back to "My slideshow", as the result
    // path shows.
    settings->setSlideshowName(" ?/:");  // nothing left of it but blanks
    const QString chosen = folder.filePath("not there");
    // A folder the user chose is never made: the start fails with code 5 and no second producer is
    // made.
    settings->setOutputFolder(chosen);
    vm->start();
    EXPECT_FALSE(QFileInfo::exists(chosen));
    EXPECT_EQ(vm->resultPath(), QDir(chosen).absoluteFilePath("My slideshow.mp4"));
    EXPECT_EQ(producers.size(), 1u);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("failed=5 Can't create output file.\nThe folder \"" + chosen + "\" does not exist."))
        << log[0].toStdString();
    EXPECT_EQ(vm->state(), ConvertViewModel::StopState);
}

namespace {

// A case name, the slideshow name to try, and the reason expected for refusing it.
struct NameRow {
    const char* what;
    QString name;
    const char* refusal;  // empty: accepted
};

// Prints only the case name, because some names hold a NUL or hundreds of letters.
void PrintTo(const NameRow& row, std::ostream* out) { *out << row.what; }

class SlideshowNames : public ConvertViewModelTest, public testing::WithParamInterface<NameRow> {};

} // namespace

// A slideshow name that would make a hidden file, or one longer than the
// folder's file system takes with the extension and a number after it, is
// refused with why before anything is made.
TEST_P(SlideshowNames, ANameThatCannotNameTheVideoIsRefusedWithWhy)
{
    settings->setSlideshowName(GetParam().name);
    vm->start();
    // The limit is counted in UTF-8 bytes: 244 bytes hold "a" and 121 two-byte letters, which
    // makes the 122 characters named in the refusal.
    const QString refusal = QString::fromUtf8(GetParam().refusal);
    // An accepted name makes one producer; a refused one leaves no producer and no file, and
    // stops.
    if (refusal.isEmpty()) {
        EXPECT_EQ(producers.size(), 1u) << log.join('|').toStdString();
        return;
    }
    EXPECT_EQ(log, QStringList{"failed=5 Can't create output file.\n" + refusal});
    EXPECT_TRUE(producers.empty());
    EXPECT_EQ(filesInFolder(), QStringList());
    EXPECT_EQ(vm->state(), ConvertViewModel::StopState);
}

// ".mp4" and " (9999)" leave 244 of the 255 bytes a name may have here.
INSTANTIATE_TEST_SUITE_P(
    Names, SlideshowNames,
    testing::Values(
        NameRow{"Dot", ".", "The slideshow name may not begin with a dot: the video would be a hidden file. "
                            "Choose another name in the settings."},
        NameRow{"DotDot", "..", "The slideshow name may not begin with a dot: the video would be a hidden file. "
                                "Choose another name in the settings."},
        NameRow{"Hidden", ".trip", "The slideshow name may not begin with a dot: the video would be a hidden file. "
                                   "Choose another name in the settings."},
        NameRow{"ClimbingOut", "../trip", "The slideshow name may not begin with a dot: the video would be a hidden "
                                          "file. Choose another name in the settings."},
        NameRow{"Nul", QString("tr") + QChar(0) + "ip",
                "The slideshow name holds a character that no file name may hold. Choose another name in the "
                "settings."},
        NameRow{"Longest", QString(244, 'a'), ""},
        NameRow{"TooLong", QString(290, 'a'), "The slideshow name is too long: a file name can hold 244 of its 290 "
                                              "characters. Choose a shorter name in the settings."},
        NameRow{"TooLongInTwoByteLetters", "a" + QString(150, QChar(0xE9)),
                "The slideshow name is too long: a file name can hold 122 of its 151 characters. Choose a shorter "
                "name in the settings."},
        NameRow{"SlashesAreCleaned", "a/b", ""}),
    [](const testing::TestParamInfo<NameRow>& info) { return std::string(info.param.what); });

// What a drive says when a video cannot be written there, in the user's
// words with the folder named (the folders a test can make are tried end to
// end with the real producer).
TEST(OutputFolderProblem, NamesTheFolderAndTheDrivesCause)
{
    // Each error number has to produce text that names the folder in quotes and contains the
    // cause's wording.
    const struct {
        int error;
        const char* cause;
    } drives[] = {{ENOSPC, "is full"},
                  {EDQUOT, "is full"},
                  {EROFS, "can only be read"},
                  {EACCES, "You may not write"},
                  {EFBIG, "larger than one file may be"},
                  {EIO, "failed: "}};
    for (const auto& drive : drives) {
        const QString text = ViewModel::outputFolderProblem(QStringLiteral("/media/usb/Videos"), drive.error);
        EXPECT_TRUE(text.contains("\"/media/usb/Videos\"")) << text.toStdString();
        EXPECT_TRUE(text.contains(drive.cause)) << text.toStdString();
    }
    // A device where the folder should be is named as one.
    EXPECT_EQ("\"/dev/null\" is a device, not a folder. Choose another output folder in the settings.",
              ViewModel::outputFolderProblem(QStringLiteral("/dev/null"), ENOTDIR));
}

TEST_F(ConvertViewModelTest, DestroyingWhileConvertingStopsAndReleasesTheProducer)
{
    vm->start();
    // A copy of the record is kept, so its calls can still be read after the view model is gone.
    const auto record = producers.back();
    // Destroying the view model while it converts stops and releases the producer before it
    // returns, and removes the unfinished file.
    vm.reset();
    EXPECT_EQ(record->calls, (QStringList{"produce", "stop", "released"}));
    EXPECT_EQ(filesInFolder(), QStringList()) << "the unfinished file stays";
    record->progress(50.0, kestrel::video_data_ptr());  // a late call posts nothing
    // A late end after destruction must also post nothing and do nothing.
    record->finished(kestrel::slideshow2::slideshow_produce::cancelled);
}

