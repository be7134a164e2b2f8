// A run's folder is taken and removed only as the run's: one of the
// user's that bears the name is never looked into, and of a run's folder
// only the files named as the run's go, the folder with the last of them.

#include "componentmodel/RunFolder.h"
#include "componentmodel/StoreLeftovers.h"

#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ComponentModel::RunFolder;

void write(const QString& path, const char* content)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    kestrel::test::write_file(path.toStdString(), content);
}

std::string readAll(const QString& path) { return kestrel::test::read_file(path.toStdString()); }

} // namespace

TEST(RunFolder, OnlyTheRunsOwnFilesAreRemovedAndAFolderOfTheUsersIsNeverTaken)
{
    QTemporaryDir place;
    kestrel::test::TestEnvironment environment;
    environment.set("TMPDIR", QFile::encodeName(place.path()).toStdString());
    environment.unset("XDG_RUNTIME_DIR");
    const RunFolder::OwnFile own = ComponentModel::ownFiles({"org/app.conf", "views/org/app.conf"});

    // The user's, named as a run's would be.
    const QString users = place.path() + "/RunFolderTest-photos";
    ASSERT_TRUE(QDir().mkpath(users));
    QFile::setPermissions(users, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    write(users + "/org/app.conf", "mine");
    {
        RunFolder made("RunFolderTest", place.path());
        ASSERT_TRUE(made.isValid());
        for (const char* file : {"org/app.conf", "views/org/app.conf", "org/.app.conf.lumivista-draft-Ab12Cd",
                                    "org/app.conf.lock"})
            write(made.path() + "/" + file, "run's");
        write(made.path() + "/org/notes.txt", "the user's");
        EXPECT_EQ(QStringList(), RunFolder::leftBehind("RunFolderTest")) << "a live run's folder, or the user's";
        EXPECT_FALSE(RunFolder::holdsOnly(made.path(), own));
        // Left by a run (its lock gone with it) holding a file of the
        // user's: the run's files go, the rest stays.
        const QString left = made.path();
        EXPECT_FALSE(RunFolder::removeFolder(users, own)) << "a folder no run made";
        EXPECT_EQ("mine", readAll(users + "/org/app.conf"));
        EXPECT_FALSE(made.remove(own));
        EXPECT_EQ(QStringList{"notes.txt"}, QDir(left + "/org").entryList(QDir::Files | QDir::Hidden));
        EXPECT_FALSE(QFile::exists(left + "/views"));
        ASSERT_TRUE(QFile::remove(left + "/org/notes.txt"));
        EXPECT_TRUE(RunFolder::holdsOnly(left, own));
        EXPECT_TRUE(made.remove(own));
        EXPECT_FALSE(QFile::exists(left));
    }
    EXPECT_EQ("mine", readAll(users + "/org/app.conf"));
}
