// The threads the user's data is written on: the storyboard's and the
// settings' write back into the user's files.

#include "ViewModelTesting.h"

#include "viewmodel/SettingsMirror.h"
#include "viewmodel/StoreThread.h"
#include "viewmodel/StoresInFlight.h"

#include "componentmodel/RunFolder.h"
#include "componentmodel/SettingsFiles.h"
#include "componentmodel/SettingsMemory.h"

#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace ViewModel;
using namespace std::chrono_literals;

// A store held on the disk keeps what is put meanwhile waiting, never the
// caller; of what waits only the newest is written, and the thread's end
// writes it. A store is in flight from its put to its end.
TEST(StoresThreadsTest, AStoreThreadWritesTheNewestOfWhatWaitedAndWaitsForItAtItsEnd)
{
    std::mutex mutex;
    std::vector<int> written;
    const auto write = [&](int which) {
        const std::lock_guard<std::mutex> lock(mutex);
        written.push_back(which);
    };
    std::promise<void> started, disk;
    {
        StoreThread thread;
        // The disk answers however the test ends, so that the thread can.
        const std::shared_ptr<void> answers(nullptr, [&](void*) { disk.set_value(); });
        thread.put([&, held = disk.get_future().share()] {
            started.set_value();
            held.wait();
            write(0);
        });
        ASSERT_EQ(std::future_status::ready, started.get_future().wait_for(kestrel::test::scaled(10s)));
        for (int which = 1; which <= 3; ++which)
            thread.put([&, which] { write(which); });
        EXPECT_TRUE(storeInFlight());
    }
    EXPECT_EQ((std::vector<int>{0, 3}), written);
    EXPECT_FALSE(storeInFlight());
}

namespace {

// The application's names and the settings' format as the program had
// them, put back however the test ends: the later tests of the program read
// and write their own settings, never this test's held in memory.
class ProgramsSettings {
public:
    ProgramsSettings()
        : organisation_(QCoreApplication::organizationName()), application_(QCoreApplication::applicationName()),
          format_(QSettings::defaultFormat())
    {
    }
    ~ProgramsSettings()
    {
        QSettings::setDefaultFormat(format_);
        QCoreApplication::setOrganizationName(organisation_);
        QCoreApplication::setApplicationName(application_);
    }
    ProgramsSettings(const ProgramsSettings&) = delete;
    ProgramsSettings& operator=(const ProgramsSettings&) = delete;

private:
    const QString organisation_, application_;
    const QSettings::Format format_;
};

struct SettingsMirrorThreadsTest : ::testing::Test {
    SettingsMirrorThreadsTest()
    {
        QCoreApplication::setOrganizationName("Orvik");
        QCoreApplication::setApplicationName("Lumivista");
    }
    ~SettingsMirrorThreadsTest() override { QDir(run.path()).removeRecursively(); }

    QString user() const { return folder.filePath("user/Orvik/Lumivista.conf"); }
    // Where Qt's settings open the run's files: a folder of this test's
    // own. Qt keeps what a QSettings set in a file, by the file's path, for
    // the whole process (the memory's format never writes it), and the
    // run's handle, a descriptor's number, comes again in the next test.
    QString views() const { return run.handle() + "/views-" + QString::number(number); }
    // What Qt's settings open for the file, in the run's folder.
    QString standIn() const { return views() + "/Orvik/Lumivista.conf"; }
    QString stored(const QString& key) const { return QSettings(user(), QSettings::IniFormat).value(key).toString(); }

    // What the mirror reported, a line each: the file (or the run's
    // folder), and why it failed.
    QStringList reports() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return reported;
    }

    // A run's mirror of the user's file as it is now, held in memory.
    std::unique_ptr<SettingsMirror> mirror()
    {
        const ComponentModel::SettingsValues values = ComponentModel::settingsValues(user());
        EXPECT_EQ(0, ComponentModel::SettingsMemory::use(views(), {{"Orvik/Lumivista.conf", values}}));
        return std::make_unique<SettingsMirror>(
            run, QList<SettingsMirror::File>{{user(), "Orvik/Lumivista.conf", values}},
            [this](SettingsMirror::Place place, const QString& file, const QString& cause) {
                const std::lock_guard<std::mutex> lock(mutex);
                reported << (place == SettingsMirror::Place::Copies ? "copies " : "") + file +
                                (cause.isEmpty() ? QString() : ": " + cause);
            });
    }

    // First, so that it is put back last, after the mirror and its folder.
    ProgramsSettings programs;
    QTemporaryDir folder;
    ComponentModel::RunFolder run{"StoresThreadsTest"};
    static inline int made = 0;
    const int number = ++made;
    mutable std::mutex mutex;
    QStringList reported;
};

} // namespace

// The run's changes go into the user's file, and only they: what another
// program wrote there meanwhile stays, nothing unchanged is written, and a
// key leaves the user's file only as the run removes it. What stands for
// the settings on the disk is never read back as them: removed with its
// folder, or left empty or cut short by a save that failed, the run's
// settings read as they were and the user's file loses nothing.
TEST_F(SettingsMirrorThreadsTest, TheRunsChangesReachTheUsersFileAndOnlyThey)
{
    ASSERT_TRUE(run.isValid());
    QDir().mkpath(QFileInfo(user()).path());
    {
        QSettings held(user(), QSettings::IniFormat);
        held.setValue("kept", "as it was");
        held.setValue("gone", "soon");
        held.setValue("Storyboard/slides", "/home/storyboard.xml");
    }
    auto mirror = this->mirror();
    mirror->writeBack(true);
    ASSERT_TRUE(viewmodeltest::storesWritten());
    EXPECT_EQ(QStringList(), reports()) << "nothing changed, nothing written";

    QSettings().setValue("Settings/slideshowName", "Summer");
    mirror->remove("gone");
    QSettings(user(), QSettings::IniFormat).setValue("socialVia", "another program");
    mirror->writeBack(false);
    ASSERT_TRUE(viewmodeltest::storesWritten());
    EXPECT_EQ(QStringList{user()}, reports());
    EXPECT_EQ("Summer", stored("Settings/slideshowName"));
    EXPECT_EQ("as it was", stored("kept"));
    EXPECT_EQ("another program", stored("socialVia"));
    EXPECT_FALSE(QSettings(user(), QSettings::IniFormat).contains("gone"));
    EXPECT_FALSE(QSettings().contains("gone"));

    const QStringList kept = {"Settings/quality", "Settings/slideshowName", "Storyboard/slides", "kept", "socialVia"};
    const auto loseTheDisksWord = std::vector<std::pair<const char*, std::function<void()>>>{
        {"its file removed", [&] { QFile::remove(standIn()); }},
        {"its folder removed", [&] { QDir(run.path()).removeRecursively(); }},
        {"left empty", [&] { QFile::remove(standIn()), kestrel::test::write_file(standIn().toStdString(), ""); }},
        {"cut short",
         [&] { QFile::remove(standIn()), kestrel::test::write_file(standIn().toStdString(), "[Story"); }},
    };
    for (const auto& [how, lose] : loseTheDisksWord) {
        SCOPED_TRACE(how);
        lose();
        // What stands there is never read: only a file gone is seen, and
        // made again by the next look.
        mirror->writeBack(false);
        ASSERT_TRUE(viewmodeltest::storesWritten());
        EXPECT_EQ("/home/storyboard.xml", QSettings().value("Storyboard/slides").toString());
        QSettings().setValue("Settings/quality", how);
        mirror->writeBack(true);
        ASSERT_TRUE(viewmodeltest::storesWritten());
        QStringList keys = QSettings(user(), QSettings::IniFormat).allKeys();
        keys.sort();
        EXPECT_EQ(kept, keys);
        EXPECT_EQ(how, stored("Settings/quality"));
        EXPECT_EQ("/home/storyboard.xml", QSettings().value("Storyboard/slides").toString());
        EXPECT_TRUE(run.intact());
    }

    QSettings().setValue("Settings/slideshowName", "Winter");
    mirror.reset();
    EXPECT_EQ("Winter", stored("Settings/slideshowName")) << "written at the end";
}

// A write that fails is reported with why, tried again when a store asks
// but not on a look for changes, and reported written once it is.
TEST_F(SettingsMirrorThreadsTest, AFailedWriteIsToldAndTriedAgainWhenAStoreAsks)
{
    auto mirror = this->mirror();
    const QString blocking = QFileInfo(QFileInfo(user()).path()).path();
    QDir().mkpath(QFileInfo(blocking).path());
    QFile(blocking).open(QIODevice::WriteOnly);
    QSettings().setValue("Settings/quality", 2);
    mirror->writeBack(false);
    ASSERT_TRUE(viewmodeltest::storesWritten());
    ASSERT_EQ(1, reports().size());
    EXPECT_EQ(user() + ": \"" + blocking + "\" is a file where a folder should be", reports()[0]);
    mirror->writeBack(false);
    ASSERT_TRUE(viewmodeltest::storesWritten());
    EXPECT_EQ(1, reports().size()) << "tried again without a store's asking";
    mirror->writeBack(true);
    ASSERT_TRUE(viewmodeltest::storesWritten());
    EXPECT_EQ(2, reports().size());
    QFile::remove(blocking);
    mirror->writeBack(true);
    ASSERT_TRUE(viewmodeltest::storesWritten());
    EXPECT_EQ(QStringList({reports()[0], reports()[0], user()}), reports());
    EXPECT_EQ("2", stored("Settings/quality"));
}

// While another program keeps the user's file locked, a store waits for
// it (three seconds) on the writing thread; a change made meanwhile still
// reaches the run's records at once, so that a kill in that wait costs it
// nothing. The user's file takes it once the lock goes.
TEST_F(SettingsMirrorThreadsTest, AChangeReachesTheRecordsWhileAnotherProgramKeepsTheUsersFileLocked)
{
    QDir().mkpath(QFileInfo(user()).path());
    auto mirror = this->mirror();
    QLockFile another(user() + ".lock");
    ASSERT_TRUE(another.tryLock(0));
    QSettings().setValue("Music/filePath", "/music/first.wav");
    mirror->writeBack(true);
    QThread::msleep(100);
    QSettings().setValue("Music/filePath", "/music/second.wav");
    mirror->writeBack(true);
    const QString record = run.path() + "/Orvik/Lumivista.conf";
    QDeadlineTimer withinTheWait(2000);
    while (!viewmodeltest::readAll(record).contains("second.wav") && !withinTheWait.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(viewmodeltest::readAll(record).contains("second.wav")) << "the records waited for the lock";
    another.unlock();
    mirror->writeBack(true);
    ASSERT_TRUE(viewmodeltest::storesWritten());
    mirror->writeBack(true);
    ASSERT_TRUE(viewmodeltest::storesWritten());
    EXPECT_EQ("/music/second.wav", stored("Music/filePath"));
}

// What the start took from a killed run counts only where the user's file
// still stands as the start read it: another program's write between the
// start's read and the run's first write stays, and the run takes it; the
// run's own changes after that reach the file as ever.
TEST_F(SettingsMirrorThreadsTest, WhatAKilledRunLeftGivesWayToAWriteOfTheUsersFileSinceTheStartReadIt)
{
    ASSERT_TRUE(ComponentModel::writeSettingsValues(user(), {{"Music/filePath", "/music/old.wav"}}).worked());
    const ComponentModel::SettingsValues read = ComponentModel::settingsValues(user());
    const QByteArray state = ComponentModel::settingsFileState(user(), viewmodeltest::readAll(user()));
    const ComponentModel::SettingsValues taken{{"Music/filePath", "/music/left.wav"}};
    ASSERT_EQ(0, ComponentModel::SettingsMemory::use(views(), {{"Orvik/Lumivista.conf", taken}}));
    ASSERT_TRUE(
        ComponentModel::writeSettingsChanges(user(), {{{"Music/filePath", "/music/theirs.wav"}}, {}}).worked());
    SettingsMirror::File file{user(), "Orvik/Lumivista.conf", read, {}, state, taken};
    auto mirror = std::make_unique<SettingsMirror>(run, QList<SettingsMirror::File>{file},
                                                   [](SettingsMirror::Place, const QString&, const QString&) {});
    mirror->writeBack(true);
    ASSERT_TRUE(viewmodeltest::storesWritten());
    EXPECT_EQ("/music/theirs.wav", stored("Music/filePath"));
    EXPECT_EQ("/music/theirs.wav", QSettings().value("Music/filePath").toString());
    QSettings().setValue("Music/filePath", "/music/mine.wav");
    mirror.reset();
    EXPECT_EQ("/music/mine.wav", stored("Music/filePath"));
}

// A look at what Qt's settings hold and a removal are one step each
// against the other: a key removed meanwhile never comes back as no value.
// The removals go on for a time rather than a count: each waits for the
// spinning looks, so a count's time grows with the machine's load.
TEST_F(SettingsMirrorThreadsTest, ALookNeverBringsBackAKeyRemovedMeanwhile)
{
    auto mirror = this->mirror();
    mirror->stopLooking();
    std::atomic<bool> done{false};
    std::thread removing([&] {
        const auto end = std::chrono::steady_clock::now() + kestrel::test::scaled(3s);
        for (int i = 0; i < 100 || std::chrono::steady_clock::now() < end; ++i) {
            QSettings().setValue("Recent/key", i);
            ComponentModel::SettingsMemory::remove("Recent/key");
        }
        done = true;
    });
    int broken = 0;
    while (!done) {
        ComponentModel::SettingsMemory::capture();
        const ComponentModel::SettingsValues held = ComponentModel::SettingsMemory::values("Orvik/Lumivista.conf");
        if (held.contains("Recent/key") && !held.value("Recent/key").isValid())
            ++broken;
    }
    removing.join();
    EXPECT_EQ(0, broken);
}

// A run ended at any moment of a write of the user's file leaves records
// that fit the file as it then stands, also where the file's folder is
// moved right after. Here the record of what the user's file holds takes
// nothing after the start (a folder holds its lock), as a kill right after
// the new file was put in place leaves it; the next change never reaches
// the file (its folder gone), and what the start takes of the records is
// that change.
TEST_F(SettingsMirrorThreadsTest, ARunEndedAsAWriteWasPutInPlaceLeavesItsNextChangeToTheNextStart)
{
    const QString name = "Orvik/Lumivista.conf";
    ASSERT_TRUE(ComponentModel::writeSettingsValues(user(), {{"Music/filePath", "m0"}}).worked());
    auto mirror = this->mirror();
    ASSERT_TRUE(QDir().mkpath(run.path() + "/stored/" + name + ".lock"));
    QSettings().setValue("Music/filePath", "m1");
    mirror->writeBack(true);
    ASSERT_TRUE(viewmodeltest::storesWritten());
    ASSERT_EQ("m1", stored("Music/filePath"));

    const QString folder = QFileInfo(user()).path(), away = folder + ".away";
    ASSERT_TRUE(QDir().rename(folder, away));
    kestrel::test::write_file(folder.toStdString(), "in the way");
    QSettings().setValue("Music/filePath", "m2");
    mirror->writeBack(true);
    ASSERT_TRUE(viewmodeltest::storesWritten());
    const auto left = SettingsMirror::leftBehind(run.path(), name);
    mirror->discard();
    mirror.reset();
    ASSERT_TRUE(QFile::remove(folder) && QDir().rename(away, folder));

    ASSERT_TRUE(left.has_value());
    const QByteArray state = ComponentModel::settingsFileState(user(), viewmodeltest::readAll(user()));
    EXPECT_EQ("m2", SettingsMirror::mergeLeftBehind(ComponentModel::settingsValues(user()), state, {*left})
                        .set.value("Music/filePath")
                        .toString());
}
