// Qt's memory of its file dialog (QtProject.conf, shared by every Qt
// program of the user) where the chooser finds no place for its private
// copy: the dialog remembers nothing, and the user's file is never written
// by Qt's own save, which takes a file a full disk cut short for written.

#include "mvvm/QtFileDialogMemory.h"

#include "support/HangingShare.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <chrono>

TEST(QtFileDialogMemory, WithNoPlaceForItsCopyTheUsersFileIsLeftAsItWas)
{
    kestrel::test::TempDir root;
    const QString config = QString::fromStdString(root.file("config")),
                  temporary = QString::fromStdString(root.file("no-room"));
    ASSERT_TRUE(QDir().mkpath(config));
    const kestrel::test::full_of_files disk(temporary.toStdString());
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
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
