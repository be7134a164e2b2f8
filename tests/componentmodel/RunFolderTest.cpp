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

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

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

// A run's folder bears a run's name only once locked and marked: a start
// killed while it made one leaves a half-made folder, which a later start
// removes once no start can still be making it; a young one, one locked
// and one holding more than a mark stay.
TEST(RunFolder, AFolderTakesARunsNameOnlyMarkedAndAHalfMadeOneGoes)
{
    QTemporaryDir place;
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(place.path()).constData(), IN_CREATE | IN_MOVED_TO), 0);
    {
        RunFolder made("RunFolderTest", place.path());
        ASSERT_TRUE(made.isValid());
        EXPECT_TRUE(QFileInfo(made.path()).fileName().startsWith("RunFolderTest-"));
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->mask & IN_CREATE) {
                EXPECT_TRUE(QString::fromUtf8(event->name).startsWith("RunFolderTest.making-")) << event->name;
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
        EXPECT_TRUE(made.remove({}));
    }
    ::close(watch);

    kestrel::test::TestEnvironment environment;
    environment.set("TMPDIR", QFile::encodeName(place.path()).toStdString());
    environment.unset("XDG_RUNTIME_DIR");
    const auto halfMade = [&](const QString& name, bool old, const char* inside) {
        const QString path = place.path() + "/" + name;
        EXPECT_TRUE(QDir().mkpath(path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (inside)
            write(path + "/" + inside, "");
        const timespec then[2] = {{::time(nullptr) - (old ? 60 : 0), 0}, {::time(nullptr) - (old ? 60 : 0), 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), then, 0);
        return path;
    };
    const QString killedEarly = halfMade("RunFolderTest.making-Ab12Cd", true, nullptr),
                  killedMarked = halfMade("RunFolderTest.making-Ef34Gh", true, ".lumivista-run"),
                  young = halfMade("RunFolderTest.making-Ij56Kl", false, nullptr),
                  usersOwn = halfMade("RunFolderTest.making-Mn78Op", true, "notes.txt"),
                  locked = halfMade("RunFolderTest.making-Qr90St", true, nullptr);
    const int lock = ::open(QFile::encodeName(locked).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(0, ::flock(lock, LOCK_EX));
    RunFolder::removeHalfMade("RunFolderTest");
    ::close(lock);
    EXPECT_FALSE(QFileInfo::exists(killedEarly));
    EXPECT_FALSE(QFileInfo::exists(killedMarked));
    for (const QString& stays : {young, usersOwn, locked})
        EXPECT_TRUE(QFileInfo(stays).isDir()) << stays.toStdString();
}
