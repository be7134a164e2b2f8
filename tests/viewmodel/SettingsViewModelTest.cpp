/*
 * Tests SettingsViewModel against a show double and the QSettings store: the range rules and
 * signal order of its setters, how a device format overrides the user's aspect and quality,
 * defaults and fallbacks when loading, what apply sends and stores, and how a failure to read or
 * store is reported. SetUp clears the store before each test. make() builds the view model and
 * records its change signals into one shared log, so tests compare that log as a string list. Two
 * parameterised suites walk tables of duration steps and of hand-edited stored values.
 */
#include "ViewModelDoubles.h"
#include "ViewModelTesting.h"

#include "viewmodel/SettingsViewModel.h"
#include "support/RowNames.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

using ViewModel::SettingsViewModel;
using namespace ViewModelTest;

namespace {

// Fed to duration setters and to hand-edited rows; the rows expect it to change nothing and to
// send no signal.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Every change signal, in the order it came, with its argument when it has one.
void logSignals(SettingsViewModel& vm, QStringList& log)
{
    // plain builds a slot that drops the signal's arguments and logs only the name, for the five
    // signals logged without a value.
    auto plain = [&log](const char* name) { return [&log, name] { log << QString::fromLatin1(name); }; };
    QObject::connect(&vm, &SettingsViewModel::useAudioDurationChanged, plain("useAudioDuration"));
    QObject::connect(&vm, &SettingsViewModel::useKenBurnsChanged, plain("useKenBurns"));
    QObject::connect(&vm, &SettingsViewModel::slideDurationChanged, plain("slideDuration"));
    QObject::connect(&vm, &SettingsViewModel::transitionDurationChanged, plain("transitionDuration"));
    QObject::connect(&vm, &SettingsViewModel::outputFolderChanged, plain("outputFolder"));
    QObject::connect(&vm, &SettingsViewModel::slideshowNameChanged, [&log](QString v) { log << "slideshowName=" + v; });
    QObject::connect(&vm, &SettingsViewModel::fileExtentionChanged, [&log](QString v) { log << "fileExtention=" + v; });
    QObject::connect(&vm, &SettingsViewModel::formatChanged,
                     [&log](SettingsViewModel::Format v) { log << "format=" + QString::number(v); });
    // Seventeen significant digits print the double in full, so 4/3 shows as 1.3333333333333333 in
    // the expected lists.
    QObject::connect(&vm, &SettingsViewModel::aspectChanged,
                     [&log](double v) { log << "aspect=" + QString::number(v, 'g', 17); });
    QObject::connect(&vm, &SettingsViewModel::aspectEnabledChanged,
                     [&log](bool v) { log << "aspectEnabled=" + QString::number(v); });
    QObject::connect(&vm, &SettingsViewModel::qualityChanged,
                     [&log](SettingsViewModel::Quality v) { log << "quality=" + QString::number(v); });
    QObject::connect(&vm, &SettingsViewModel::qualityEnabledChanged,
                     [&log](bool v) { log << "qualityEnabled=" + QString::number(v); });
    QObject::connect(&vm, &SettingsViewModel::qualityHintChanged, [&log](QString v) { log << "qualityHint=" + v; });
    QObject::connect(&vm, &SettingsViewModel::needClarifyChanged,
                     [&log](bool v) { log << "needClarify=" + QString::number(v); });
    QObject::connect(&vm, &SettingsViewModel::modeChanged,
                     [&log](SettingsViewModel::Mode v) { log << "mode=" + QString::number(v); });
}

class SettingsViewModelTest : public testing::Test {
protected:
    // Each test starts from a cleared store. The restart tests depend on the store keeping its
    // values between two constructions within one test.
    void SetUp() override { clearSettingsStore(); }

    std::unique_ptr<SettingsViewModel> make()
    {
        // The log is connected only after the constructor returns, so nothing the constructor
        // loads or applies ever reaches it.
        auto vm = std::make_unique<SettingsViewModel>(show.show);
        logSignals(*vm, log);
        return vm;
    }
    // Reads the show's newest applied entry. Construction already applies once, so there is always
    // an entry after make().
    std::string lastApplied(const char* key) const { return show.record->applied.back()->get(key); }

    UsageEventRecorder events;
    ShowDouble show;
    QStringList log;
};

// One row: the durations set first, which setter gets the value, the durations expected
// afterwards, and the comma-joined signals expected, in order.
struct DurationStep {
    double slideBefore;
    double transitionBefore;
    bool setSlide;  // else the transition is set
    double value;
    double slideAfter;
    double transitionAfter;
    const char* signalsSeen;
};

// Lets gtest print a failing row readably, for example "slide 0.2 from 6/1.2".
void PrintTo(const DurationStep& s, std::ostream* os)
{
    *os << (s.setSlide ? "slide " : "transition ") << s.value << " from " << s.slideBefore << "/" << s.transitionBefore;
}

class DurationClamps : public SettingsViewModelTest, public testing::WithParamInterface<DurationStep> {};

} // namespace

// The rows expect a slide time from 0.5 to 20 and a transition from 0 to half the slide time. When
// a shorter slide forces a shorter transition, the transition is announced first: slide 2.0 from
// 6/1.2 gives transition 1.0, then slide 2.0.
TEST_P(DurationClamps, KeepDurationsInRangeAndSignalInOrder)
{
    const DurationStep& step = GetParam();
    auto vm = make();
    vm->setSlideDuration(step.slideBefore);
    vm->setTransitionDuration(step.transitionBefore);
    // The starting values go through the same setters, so their signals are dropped before the
    // step under test.
    log.clear();

    if (step.setSlide)
        vm->setSlideDuration(step.value);
    else
        vm->setTransitionDuration(step.value);

    EXPECT_EQ(vm->slideDuration(), step.slideAfter);
    EXPECT_EQ(vm->transitionDuration(), step.transitionAfter);
    // The joined string makes the order of the signals count as much as the signals themselves.
    EXPECT_EQ(log.join(','), QString::fromLatin1(step.signalsSeen));
}

// Traced rows: slide 0.2 rises to 0.5 and halves the transition to 0.25. Slide 25 stops at 20.
// Transition 10 under a 6-second slide stops at 3. -INFINITY acts like any value below the
// minimum.
INSTANTIATE_TEST_SUITE_P(
    Steps, DurationClamps,
    testing::Values(DurationStep{6.0, 1.2, true, 0.2, 0.5, 0.25, "transitionDuration,slideDuration"},
                    DurationStep{6.0, 1.2, true, 25.0, 20.0, 1.2, "slideDuration"},
                    DurationStep{6.0, 1.2, true, 20.0, 20.0, 1.2, "slideDuration"},
                    DurationStep{6.0, 1.2, true, 2.0, 2.0, 1.0, "transitionDuration,slideDuration"},
                    DurationStep{6.0, 1.2, true, 3.0, 3.0, 1.2, "slideDuration"},
                    // The clamped value equals the stored one: stored again, still announced.
                    DurationStep{0.5, 0.0, true, 0.3, 0.5, 0.0, "slideDuration"},
                    DurationStep{6.0, 1.2, true, -INFINITY, 0.5, 0.25, "transitionDuration,slideDuration"},
                    DurationStep{6.0, 1.2, false, -1.0, 6.0, 0.0, "transitionDuration"},
                    DurationStep{6.0, 1.2, false, 10.0, 6.0, 3.0, "transitionDuration"},
                    DurationStep{6.0, 3.0, false, 10.0, 6.0, 3.0, "transitionDuration"},
                    // Equal values and NaN change nothing and say nothing.
                    DurationStep{6.0, 1.2, true, 6.0, 6.0, 1.2, ""},
                    DurationStep{6.0, 1.2, false, 1.2, 6.0, 1.2, ""},
                    DurationStep{6.0, 1.2, true, notANumber, 6.0, 1.2, ""},
                    DurationStep{6.0, 1.2, false, notANumber, 6.0, 1.2, ""}),
    [](const testing::TestParamInfo<DurationStep>& info) {
        // Names join the row index with the setter and value; the index keeps the two "transition
        // 10" rows apart.
        return kestrel::test::row_name(info.index, std::string(info.param.setSlide ? "slide " : "transition ") +
                                                       QString::number(info.param.value).toStdString());
    });

TEST_F(SettingsViewModelTest, FormatChangeAnnouncesTheEffectiveValuesInOrder)
{
    auto vm = make();
    ASSERT_EQ(vm->format(), SettingsViewModel::MacFormat);
    // Choosing Low first makes both the device's forced quality and the later return to the user's
    // choice show up as changes.
    vm->setQuality(SettingsViewModel::LowQuality);
    log.clear();

    vm->setFormat(SettingsViewModel::IPadFormat);
    // iPad (5) forces 4/3 and quality 2 and disables both controls. Each property is followed by
    // what depends on it, ending with the extension.
    EXPECT_EQ(log, (QStringList{"format=5", "aspectEnabled=0", "aspect=1.3333333333333333", "qualityEnabled=0",
                                "quality=2", "qualityHint=Video: 1024x768, H264. Audio: AAC.",
                                "fileExtention=.m4v"}));
    log.clear();

    // The user's choices under a device format: stored, only the hint moves.
    vm->setAspect(16.0 / 9.0);
    vm->setQuality(SettingsViewModel::MediumQuality);
    // The setters still announce, but with the device's values: aspect stays 4/3 and quality 2,
    // each followed by the unchanged hint.
    EXPECT_EQ(log, (QStringList{"aspect=1.3333333333333333", "qualityHint=Video: 1024x768, H264. Audio: AAC.",
                                "quality=2", "qualityHint=Video: 1024x768, H264. Audio: AAC."}));
    log.clear();

    // Back on a free format the user's choices rule again.
    vm->setFormat(SettingsViewModel::MacFormat);
    // Mac (1) enables both again. The stored 16/9 and Medium (1) return, and the hint becomes
    // 1280x720.
    EXPECT_EQ(log, (QStringList{"format=1", "aspectEnabled=1", "aspect=1.7777777777777777", "qualityEnabled=1",
                                "quality=1", "qualityHint=Video: 1280x720, H264. Audio: AAC.",
                                "fileExtention=.mp4"}));
}

TEST_F(SettingsViewModelTest, EachPropertyAnnouncesAChangeOnceAndAnEqualValueNever)
{
    auto vm = make();
    // The second round repeats the same values and must add nothing to the log.
    for (int round = 0; round < 2; ++round) {
        vm->setUseAudioDuration(true);
        vm->setUseKenBurns(false);
        vm->setOutputFolder("/tmp/out");
        vm->setSlideshowName("Holiday");
        vm->setNeedClarify(false);
        vm->setMode(SettingsViewModel::ConvertMode);
        vm->setQuality(SettingsViewModel::HighQuality);
        // Aspects no frame can have are refused.
        for (double aspect : {16.0 / 9.0, notANumber, 0.0, -1.5, 100.0, double(INFINITY)})
            vm->setAspect(aspect);
    }
    // High at the default 4/3 gives 1440x1080. Then 16/9 moves the hint to 1920x1080. The refused
    // aspects leave no entry in either round.
    EXPECT_EQ(log, (QStringList{"useAudioDuration", "useKenBurns", "outputFolder", "slideshowName=Holiday",
                                "needClarify=0", "mode=1", "quality=2", "qualityHint=Video: 1440x1080, H264. Audio: AAC.",
                                "aspect=1.7777777777777777", "qualityHint=Video: 1920x1080, H264. Audio: AAC."}));
}

TEST_F(SettingsViewModelTest, EmptyStoreGivesDefaultsAppliesThemAndWritesAllElevenKeys)
{
    auto vm = make();
    EXPECT_FALSE(vm->useAudioDuration());
    EXPECT_TRUE(vm->useKenBurns());
    EXPECT_EQ(vm->slideDuration(), 6.0);
    EXPECT_EQ(vm->transitionDuration(), 1.2);
    EXPECT_EQ(vm->outputFolder(), QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
    EXPECT_EQ(vm->slideshowName(), "My slideshow");
    EXPECT_EQ(vm->aspect(), 4.0 / 3.0);
    EXPECT_EQ(vm->quality(), SettingsViewModel::MediumQuality);
    EXPECT_EQ(vm->format(), SettingsViewModel::MacFormat);  // on Linux
    EXPECT_EQ(vm->presetName(), "mac-medium");
    EXPECT_TRUE(vm->needClarify());
    EXPECT_EQ(vm->mode(), SettingsViewModel::DefaultMode);

    ASSERT_EQ(show.record->applied.size(), 1u);
    std::ostringstream sent;
    sent << *show.record->applied.back();
    // Five keys go to the show, sorted by name. Durations print in their shortest form (6, 1.2)
    // and the aspect in full.
    EXPECT_EQ(sent.str(), "{\"align-to-audio\":\"0\";\"frame-aspect\":\"1.3333333333333333\";\"ken-burns\":\"1\";"
                          "\"slide-duration\":\"6\";\"transition-duration\":\"1.2\"}");
    EXPECT_EQ(events.events, QStringList{"Lumivista|Apply Settings||"});

    QSettings store;
    store.beginGroup("Settings");
    // childKeys come back sorted. chosenTransitionDuration is stored beside the transition in use.
    EXPECT_EQ(store.childKeys(),
              (QStringList{"aspect", "chosenTransitionDuration", "format", "needClarify", "outputFolder", "quality",
                           "slideDuration", "slideshowName", "transitionDuration", "useAudioDuration",
                           "useKenBurns"}));
    // The format is stored as its enum number, 1 for MacFormat.
    EXPECT_EQ(store.value("format").toInt(), 1);
    EXPECT_EQ(store.value("aspect").toDouble(), 4.0 / 3.0);
    EXPECT_TRUE(log.isEmpty());  // loading announces nothing
}

TEST_F(SettingsViewModelTest, ApplySendsEffectiveAspectAndStoresChoicesThatSurviveARestart)
{
    {
        auto vm = make();
        vm->setSlideDuration(2.5);
        vm->setTransitionDuration(0.75);
        vm->setUseAudioDuration(true);
        vm->setUseKenBurns(false);
        vm->setAspect(16.0 / 9.0);
        vm->setFormat(SettingsViewModel::IPhone5Format);
        vm->setQuality(SettingsViewModel::LowQuality);
        vm->apply();
        EXPECT_EQ(lastApplied("slide-duration"), "2.5");
        EXPECT_EQ(lastApplied("transition-duration"), "0.75");
        EXPECT_EQ(lastApplied("align-to-audio"), "1");
        EXPECT_EQ(lastApplied("ken-burns"), "0");
        // The user's 16/9 would print 1.7777777777777777; IPhone5Format sends its own aspect
        // instead.
        EXPECT_EQ(lastApplied("frame-aspect"), "1.7749999999999999");
        vm->setSlideshowName("Never applied");  // the destructor stores it
    }
    // Built without make(), so no log is attached; it reads the store the destroyed view model
    // left behind.
    SettingsViewModel again(show.show);
    EXPECT_EQ(again.slideDuration(), 2.5);
    EXPECT_EQ(again.transitionDuration(), 0.75);
    EXPECT_TRUE(again.useAudioDuration());
    EXPECT_FALSE(again.useKenBurns());
    EXPECT_EQ(again.format(), SettingsViewModel::IPhone5Format);
    // Low was chosen, but the getter reports the device's effective quality, High.
    EXPECT_EQ(again.quality(), SettingsViewModel::HighQuality);
    EXPECT_EQ(again.presetName(), "iphone5");
    EXPECT_EQ(again.slideshowName(), "Never applied");
    again.setFormat(SettingsViewModel::MacFormat);
    // A free format reveals the stored choices: the preset becomes "mac-low" and the aspect 16/9.
    EXPECT_EQ(again.presetName(), "mac-low");
    EXPECT_EQ(again.aspect(), 16.0 / 9.0);
}

// The transition a short photo time shortened is the one in use, stored
// where older stores keep it; the user's own comes back with a longer time,
// also after a restart, and a store without it starts from the one in use.
TEST_F(SettingsViewModelTest, AShortPhotoTimeShortensOnlyTheTransitionInUse)
{
    {
        auto vm = make();
        vm->setTransitionDuration(1.2);
        // Only typed, not committed: the transition is not yet shortened.
        vm->typeSlideDuration(1.0);
        EXPECT_EQ(vm->transitionDuration(), 1.2);
        vm->apply();  // a time still typed counts as committed
        EXPECT_EQ(lastApplied("transition-duration"), "0.5");
        EXPECT_EQ(QSettings().value("Settings/transitionDuration").toDouble(), 0.5);
        EXPECT_EQ(QSettings().value("Settings/chosenTransitionDuration").toDouble(), 1.2);
    }
    SettingsViewModel again(show.show);
    EXPECT_EQ(again.transitionDuration(), 0.5);
    // A 4.0 slide allows up to 2.0, so the chosen 1.2 returns in place of 0.5.
    again.setSlideDuration(4.0);
    EXPECT_EQ(again.transitionDuration(), 1.2);

    // Mimics an older store with only the transition in use (0.7), which then also serves as the
    // chosen one.
    QSettings().remove("Settings/chosenTransitionDuration");
    QSettings().setValue("Settings/transitionDuration", 0.7);
    SettingsViewModel older(show.show);
    older.setSlideDuration(10.0);
    EXPECT_EQ(older.transitionDuration(), 0.7);
}

namespace {

// One row: the key written by hand, its raw value, the property read back and the value expected.
struct StoredValue {
    const char* key;
    QVariant value;
    const char* property;
    QVariant expected;
};

void PrintTo(const StoredValue& s, std::ostream* os)
{
    *os << s.key << " = " << s.value.toString().toStdString();
}

class HandEditedStore : public SettingsViewModelTest, public testing::WithParamInterface<StoredValue> {};

} // namespace

TEST_P(HandEditedStore, UsableValuesAreTakenAsTheyAreOthersFallBack)
{
    const StoredValue& edit = GetParam();
    {
        QSettings store;
        // The QSettings writes the key when the scope closes, before the view model reads the
        // store.
        store.setValue(QLatin1String(edit.key), edit.value);
    }
    auto vm = make();
    // Reading through Qt's property system lets the table name each property as a string.
    const QVariant read = vm->property(edit.property);
    // The type of the expected value picks the comparison: Double for durations and aspect, Int
    // for format and quality, text otherwise.
    if (edit.expected.typeId() == QMetaType::Double)
        EXPECT_EQ(read.toDouble(), edit.expected.toDouble());
    else if (edit.expected.typeId() == QMetaType::Int)
        EXPECT_EQ(read.toInt(), edit.expected.toInt());
    else
        EXPECT_EQ(read.toString(), edit.expected.toString());
    // What reaches the show is what was read: 50 stays 50, unclamped.
    EXPECT_EQ(lastApplied("slide-duration"), kestrel::text::to_text(vm->slideDuration()));
    // Both sides use the same to_text, so a loaded 50 must reach the show as 50, not as the
    // clamped 20.
    EXPECT_EQ(lastApplied("transition-duration"), kestrel::text::to_text(vm->transitionDuration()));
}

// Rows trace the loader: slide times 50 and 0.2 are kept although the setters would clamp them,
// while -3, 0, "nan", "1e300" and text fall back to 6. A transition of 0 is kept. Format 8 is
// kept; 12 and text fall back to 1. Quality 0 is kept; 5 falls back to 1.
INSTANTIATE_TEST_SUITE_P(
    Edits, HandEditedStore,
    testing::Values(StoredValue{"Settings/slideDuration", 50.0, "slideDuration", 50.0},
                    StoredValue{"Settings/slideDuration", 0.2, "slideDuration", 0.2},
                    StoredValue{"Settings/slideDuration", -3.0, "slideDuration", 6.0},
                    StoredValue{"Settings/slideDuration", "nan", "slideDuration", 6.0},
                    StoredValue{"Settings/slideDuration", "1e300", "slideDuration", 6.0},
                    StoredValue{"Settings/slideDuration", "six", "slideDuration", 6.0},
                    StoredValue{"Settings/slideDuration", 0.0, "slideDuration", 6.0},
                    StoredValue{"Settings/transitionDuration", -1.0, "transitionDuration", 1.2},
                    StoredValue{"Settings/transitionDuration", "inf", "transitionDuration", 1.2},
                    StoredValue{"Settings/transitionDuration", 0.0, "transitionDuration", 0.0},
                    StoredValue{"Settings/aspect", 0.0, "aspect", 4.0 / 3.0},
                    StoredValue{"Settings/aspect", 2.0, "aspect", 2.0},
                    StoredValue{"Settings/format", 12, "format", 1},
                    StoredValue{"Settings/format", "ipad", "format", 1},
                    StoredValue{"Settings/format", 8, "format", 8},
                    StoredValue{"Settings/quality", 5, "quality", 1},
                    StoredValue{"Settings/quality", 0, "quality", 0},
                    StoredValue{"Settings/outputFolder", "", "outputFolder",
                                QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)},
                    StoredValue{"Settings/slideshowName", "", "slideshowName", "My slideshow"}),
    [](const testing::TestParamInfo<StoredValue>& info) {
        return kestrel::test::row_name(info.index,
                                       std::string(info.param.property) + " " + info.param.value.toString().toStdString());
    });

// Settings that cannot be stored are told once per cause, naming the file
// and why, and again after a store that worked, with a log line each time
// and what is stored left as it was; settings that cannot be read are told
// at start.
TEST_F(SettingsViewModelTest, SettingsThatCannotBeReadOrStoredAreTold)
{
    QStringList said;
    auto vm = make();
    QObject::connect(vm.get(), &SettingsViewModel::storageProblem, [&](const QString& m) { said << m; });
    // A known stored value; the check after the loop shows the failed stores left it untouched.
    vm->setSlideshowName(QStringLiteral("Kept"));
    vm->apply();
    // conf is the settings file, folder its directory and scope the directory above that. Each
    // failure rebuilds conf's path under a new root from the part after scope. With conf at scope
    // + "/X/Y.conf", plain's path is plain + "/config/X/Y.conf".
    const QString conf = QSettings().fileName(), folder = QFileInfo(conf).path(), scope = QFileInfo(folder).path();
    // Redirects user-scope settings for both the native and INI formats; the mend steps call it
    // with scope to put the paths back.
    const auto settingsIn = [](const QString& path) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    };
    QTemporaryDir scratch;
    const QString plain = scratch.filePath(QStringLiteral("plain"));
    const QString closed = scratch.filePath(QStringLiteral("closed")), locked = scratch.filePath(QStringLiteral("locked"));
    // closed and locked must exist before their permissions can be changed. plain is an ordinary
    // file placed where the path needs a folder.
    ASSERT_TRUE(QDir().mkpath(closed) && QDir().mkpath(locked));
    kestrel::test::write_file(plain.toStdString(), "");
    const viewmodeltest::StoreFailure failures[] = {
        {"a folder in the file's place", [&] { QFile::rename(conf, conf + "~") && QDir().mkpath(conf); },
         [&] { QDir().rmdir(conf) && QFile::rename(conf + "~", conf); }, conf, "a folder is in the way", conf + "~"},
        {"a file where its folder should be", [&] { settingsIn(plain + "/config"); }, [&] { settingsIn(scope); },
         plain + "/config" + conf.mid(scope.size()), "\"" + plain + "\" is a file where a folder should be", conf},
        viewmodeltest::readOnlyFolder(folder, conf),
        {"a device where its folder should be", [&] { settingsIn("/dev/null/config"); }, [&] { settingsIn(scope); },
         "/dev/null/config" + conf.mid(scope.size()), "\"/dev/null\" is a device where a folder should be", conf},
        {"a folder on the way that may not be entered",
         [&] {
             settingsIn(closed + "/config");
             // With no permissions at all the folder cannot be entered to reach config below it.
             QFile::setPermissions(closed, QFileDevice::Permissions());
         },
         [&] {
             QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
             settingsIn(scope);
         },
         closed + "/config" + conf.mid(scope.size()), "no permission to enter the folder \"" + closed + "\"", conf,
         true},
        {"a missing folder that may not be made",
         [&] {
             settingsIn(locked + "/config");
             // Read and execute without write: the folder can be entered, but config cannot be
             // made inside it.
             QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         },
         [&] {
             QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
             // Write access comes back first, because removing config inside locked needs it.
             QDir(locked + "/config").removeRecursively();
             settingsIn(scope);
         },
         locked + "/config" + conf.mid(scope.size()),
         "the folder \"" + QFileInfo(locked + "/config" + conf.mid(scope.size())).path() +
             "\" cannot be made: no permission to write in \"" + locked + "\"",
         conf, true},
    };
    // Each cause is checked in turn against the same view model, with apply as the trigger.
    for (const viewmodeltest::StoreFailure& failure : failures)
        viewmodeltest::expectToldOncePerCause(failure, "The settings could not be stored",
                                              "the settings could not be stored: ", said, [&] { vm->apply(); });
    EXPECT_EQ(QStringLiteral("Kept"), QSettings().value("Settings/slideshowName").toString());

    // The view model is destroyed while storing still works. Then the first failure is set up
    // again, so the next start cannot read its file.
    vm.reset();
    failures[0].fail();
    SettingsViewModel atStart(show.show);
    // The slot is connected after construction, so the test expects the report to arrive through
    // the event loop it runs next.
    QObject::connect(&atStart, &SettingsViewModel::storageProblem, [&](const QString& m) { said << m; });
    said.clear();
    QCoreApplication::processEvents();
    // The mend runs before the assertions, so an early ASSERT return still leaves the store
    // usable.
    failures[0].mend();
    // Two messages are expected; only the first, which names conf as unreadable, is checked.
    ASSERT_EQ(2, said.size());
    EXPECT_EQ(said[0], "The settings in \"" + conf +
                           "\" could not be read: a folder, not a file.\nThe program starts with its own settings.");
}
