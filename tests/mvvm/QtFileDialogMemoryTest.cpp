// Qt's memory of its file dialog (QtProject.conf, shared by every Qt
// program of the user): only the keys the dialog changed in its private
// copy reach the user's file. Where the chooser finds no place for that
// copy, or the disk takes only part of it, the dialog remembers nothing,
// and the user's file is never written: not by Qt's own save, which takes
// a file a full disk cut short for written, nor with Qt's defaults taken
// for the dialog's changes.

#include "mvvm/QtFileDialogMemory.h"

#include "support/HangingShare.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// The private folders made in `temporary` while `environment` lives.
void privateFoldersIn(kestrel::test::TestEnvironment& environment, const QString& temporary)
{
    environment.unset("XDG_RUNTIME_DIR");
    environment.set("TMPDIR", QFile::encodeName(temporary).toStdString());
}

// The user's settings, which the test and the dialog's memory move to
// folders of their own, back in Qt's own folder once the test ends, however
// it ends: Qt cannot tell where they were, and the program's later tests
// read and write theirs there.
class UsersSettingsPutBack {
public:
    UsersSettingsPutBack() = default;
    ~UsersSettingsPutBack()
    {
        ComponentModel::useSettingsFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    UsersSettingsPutBack(const UsersSettingsPutBack&) = delete;
    UsersSettingsPutBack& operator=(const UsersSettingsPutBack&) = delete;
};

} // namespace

TEST(QtFileDialogMemory, WithNoPlaceForItsCopyTheUsersFileIsLeftAsItWas)
{
    const UsersSettingsPutBack settingsPutBack;
    kestrel::test::TempDir root;
    const QString config = QString::fromStdString(root.file("config")),
                  temporary = QString::fromStdString(root.file("no-room"));
    ASSERT_TRUE(QDir().mkpath(config));
    const kestrel::test::full_of_files disk(temporary.toStdString());
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    kestrel::test::TestEnvironment environment;
    privateFoldersIn(environment, temporary);
    ComponentModel::useSettingsFolder(config);
    const QString users = config + "/QtProject.conf";
    const QByteArray before = "[FileDialog]\nlastVisited=file:///home/someone\nshortcuts=file:///home\n";
    kestrel::test::write_file(users.toStdString(), before.toStdString());

    Mvvm::QtFileDialogMemory memory(root.path().c_str(), std::chrono::milliseconds(500));
    EXPECT_TRUE(memory.privatePaths().isEmpty());
    memory.storeBack();
    QFile file(users);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(before, file.readAll());
}

// The private folder on a small disk: with room, only what the dialog
// changed reaches the user's file, beside what another program wrote
// there meanwhile; then with room for Qt's small save of the dialog's
// memory only, not for the copy of the user's file, nothing does.
TEST(QtFileDialogMemory, OnlyTheDialogsOwnChangesToAWholeCopyReachTheUsersFile)
{
    const UsersSettingsPutBack settingsPutBack;
    kestrel::test::TempDir root;
    const QString config = QString::fromStdString(root.file("config")),
                  temporary = QString::fromStdString(root.file("small"));
    ASSERT_TRUE(QDir().mkpath(config) && QDir().mkpath(temporary));
    const kestrel::test::scoped_mount disk("tmpfs", temporary.toStdString(), "tmpfs", 0, "size=256k,mode=0700");
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    kestrel::test::TestEnvironment environment;
    privateFoldersIn(environment, temporary);
    const QString users = config + "/QtProject.conf";
    QByteArray history = "file:///home/someone";
    while (history.size() < 6 * 4096)
        history += ", file:///home/someone/" + QByteArray(40, 'p');
    const auto dialogStoresItsHistory = [&](const Mvvm::QtFileDialogMemory& memory) {
        ASSERT_FALSE(memory.privatePaths().isEmpty()) << "no private folder";
        QSettings qt(QSettings::UserScope, "QtProject");
        qt.setValue("FileDialog/history", QStringList{"file:///elsewhere"});
        qt.sync();
    };

    ComponentModel::useSettingsFolder(config);
    kestrel::test::write_file(users.toStdString(), "[FileDialog]\nhistory=" + history.toStdString() +
                                                       "\nshortcuts=file:///home/someone/Photos\nviewMode=Detail\n");
    {
        Mvvm::QtFileDialogMemory memory(root.path().c_str(), std::chrono::milliseconds(500));
        dialogStoresItsHistory(memory);
        kestrel::test::write_file(users.toStdString(), "[FileDialog]\nhistory=" + history.toStdString() +
                                                           "\nshortcuts=file:///mnt/photos\nviewMode=Detail\n");
        memory.storeBack();
    }
    const ComponentModel::SettingsValues now = ComponentModel::settingsValues(users);
    EXPECT_EQ(QStringList{"file:///elsewhere"}, now.value("FileDialog/history").toStringList());
    EXPECT_EQ("file:///mnt/photos", now.value("FileDialog/shortcuts").toString());
    EXPECT_EQ("Detail", now.value("FileDialog/viewMode").toString());

    ComponentModel::useSettingsFolder(config);
    const QByteArray before = "[FileDialog]\nhistory=" + history + "\nshortcuts=file:///home/someone/Photos\n";
    kestrel::test::write_file(users.toStdString(), before.toStdString());
    ASSERT_TRUE(kestrel::test::leave_free((temporary + "/filler").toStdString(), 3));
    {
        Mvvm::QtFileDialogMemory memory(root.path().c_str(), std::chrono::milliseconds(500));
        dialogStoresItsHistory(memory);
        memory.storeBack();
    }
    QFile file(users);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(before.toStdString(), file.readAll().toStdString());
}

// Qt's memory kept behind a link to a device (people link such files to
// /dev/null so that nothing is remembered), here a node of the test's own:
// the dialog remembers nothing, the device stays as it stands and nothing
// is made beside it or the link.
TEST(QtFileDialogMemory, BehindALinkToADeviceNothingIsWritten)
{
    const UsersSettingsPutBack settingsPutBack;
    kestrel::test::TempDir root;
    const QString config = QString::fromStdString(root.file("config")),
                  devices = QString::fromStdString(root.file("devices")),
                  temporary = QString::fromStdString(root.file("tmp"));
    ASSERT_TRUE(QDir().mkpath(config) && QDir().mkpath(devices) && QDir().mkpath(temporary));
    const QString device = devices + "/null", users = config + "/QtProject.conf";
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node of the test's own (needs root): " << std::strerror(errno);
    ASSERT_TRUE(QFile::link(device, users));
    kestrel::test::TestEnvironment environment;
    privateFoldersIn(environment, temporary);
    ComponentModel::useSettingsFolder(config);
    {
        Mvvm::QtFileDialogMemory memory(root.path().c_str(), std::chrono::milliseconds(500));
        QSettings qt(QSettings::UserScope, "QtProject");
        qt.setValue("FileDialog/history", QStringList{"file:///elsewhere"});
        qt.sync();
        memory.storeBack();
    }
    struct stat status;
    ASSERT_EQ(0, ::lstat(QFile::encodeName(device).constData(), &status));
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(makedev(1, 3), status.st_rdev);
    EXPECT_EQ(device, QFileInfo(users).symLinkTarget());
    const auto entries = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    EXPECT_EQ(QStringList{"null"}, entries(devices));
    EXPECT_EQ(QStringList{"QtProject.conf"}, entries(config));
}
