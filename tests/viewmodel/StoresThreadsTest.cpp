// The threads the user's data is written on: the storyboard's and the
// settings' write back into the user's files.

#include "ViewModelTesting.h"

#include "viewmodel/SettingsMirror.h"
#include "viewmodel/StoreThread.h"
#include "viewmodel/StoresInFlight.h"

#include "componentmodel/RunFolder.h"
#include "componentmodel/SettingsFiles.h"
#include "componentmodel/SettingsMemory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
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
        ASSERT_EQ(std::future_status::ready, started.get_future().wait_for(10s));
        for (int which = 1; which <= 3; ++which)
            thread.put([&, which] { write(which); });
        EXPECT_TRUE(storeInFlight());
    }
    EXPECT_EQ((std::vector<int>{0, 3}), written);
    EXPECT_FALSE(storeInFlight());
}

namespace {

struct SettingsMirrorThreadsTest : ::testing::Test {
    SettingsMirrorThreadsTest()
    {
        QCoreApplication::setOrganizationName("Orvik");
        QCoreApplication::setApplicationName("Lumivista");
    }
    ~SettingsMirrorThreadsTest() override { QDir(run.path()).removeRecursively(); }

    QString user() const { return folder.filePath("user/Orvik/Lumivista.conf"); }
    // What Qt's settings open for the file, in the run's folder.
    QString standIn() const { return run.handle() + "/views/Orvik/Lumivista.conf"; }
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
        EXPECT_EQ(0, ComponentModel::SettingsMemory::use(run.handle() + "/views", {{"Orvik/Lumivista.conf", values}}));
        return std::make_unique<SettingsMirror>(
            run, QList<SettingsMirror::File>{{user(), "Orvik/Lumivista.conf", values}},
            [this](SettingsMirror::Place place, const QString& file, const QString& cause) {
                const std::lock_guard<std::mutex> lock(mutex);
                reported << (place == SettingsMirror::Place::Copies ? "copies " : "") + file +
                                (cause.isEmpty() ? QString() : ": " + cause);
            });
    }

    QTemporaryDir folder;
    ComponentModel::RunFolder run{"StoresThreadsTest"};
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
