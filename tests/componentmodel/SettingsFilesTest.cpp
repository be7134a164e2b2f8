// Settings files written whole or not at all: on a disk that takes only
// part of a write, beside a lock its owner left empty, beside one a live
// process keeps, and where something that is no lock stands at its place.

#include "componentmodel/SettingsFileLock.h"
#include "componentmodel/SettingsFiles.h"

#include "support/HangingShare.h"
#include "support/TestFiles.h"
#include "support/TimeBounds.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <future>

namespace {

using namespace ComponentModel;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the settings file at `path` holds on the disk: read under a name
// this process's settings never saw, which would answer from memory.
SettingsValues onDisk(const QString& path)
{
    const QString fresh = path + "~" + QUuid::createUuid().toString(QUuid::Id128);
    if (!QFile::copy(path, fresh))
        return {};
    const SettingsValues values = settingsValues(fresh);
    QFile::remove(fresh);
    return values;
}

// About 7 KiB of settings, as a user's file holds after a while.
SettingsValues aUsersSettings()
{
    SettingsValues values;
    for (int i = 0; i < 60; ++i)
        values.insert(QString("Group%1/key%2").arg(i % 6).arg(i), QString(100, QChar('a' + i % 26)));
    return values;
}

// Armed by a test: the folder that is moved to `movedTo`, a file put in
// its place, just after Qt's settings open a draft in it by its name to
// read it back (the draft's second name, after the write's own rename).
std::atomic<bool> moveOnReadBack{false};
QByteArray folderToMove, movedTo, secondDraftName;

} // namespace

// Stands in front of the C library's for the whole test program: each
// call is the library's own unless a test armed the move above.
extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static const auto next = reinterpret_cast<int (*)(int, const char*, int, const char*)>(::dlsym(RTLD_NEXT, "renameat"));
    const int result = next(fromFolder, from, toFolder, to);
    if (result == 0 && moveOnReadBack && std::strstr(from, ".lumivista-draft-") && std::strstr(to, ".lumivista-draft-"))
        secondDraftName = QByteArray("/") + to;
    return result;
}

extern "C" int open64(const char* path, int flags, ...)
{
    static const auto next = reinterpret_cast<int (*)(const char*, int, ...)>(::dlsym(RTLD_NEXT, "open64"));
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    const int fd = next(path, flags, mode);
    if (fd >= 0 && !secondDraftName.isEmpty() && QByteArray(path).endsWith(secondDraftName) &&
        moveOnReadBack.exchange(false)) {
        ::rename(folderToMove.constData(), movedTo.constData());
        kestrel::test::write_file(folderToMove.toStdString(), "in the way");
    }
    return fd;
}

// A user's settings file on a small disk with a few pages free: each change
// either reaches the file with every key it held, or fails as the disk
// fills, said so, with the file as it was to the byte; nothing stays
// beside it either way.
TEST(SettingsFiles, AWriteTheDiskTakesOnlyPartOfLeavesTheFileAsItWas)
{
    kestrel::test::TempDir root;
    const QString small = QString::fromStdString(root.file("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    const kestrel::test::scoped_mount disk("tmpfs", small.toStdString(), "tmpfs", 0, "size=64k");
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    const QString file = small + "/settings.conf", filler = small + "/filler";
    const SettingsValues held = aUsersSettings();
    ASSERT_TRUE(writeSettingsValues(file, held).worked());
    int failed = 0;
    for (int pages = 0; pages <= 8; ++pages) {
        SCOPED_TRACE(pages);
        ASSERT_TRUE(kestrel::test::leave_free(filler.toStdString(), pages));
        const QByteArray before = readAll(file);
        const QString music = QString("/music %1").arg(pages);
        const SettingsWrite written = writeSettingsChanges(file, {{{"Music/filePath", music}}, {}});
        if (written.worked()) {
            const SettingsValues now = onDisk(file);
            EXPECT_EQ(music, now.value("Music/filePath").toString());
            QStringList lost;
            for (auto value = held.cbegin(); value != held.cend(); ++value)
                if (now.value(value.key()) != value.value())
                    lost << value.key();
            EXPECT_EQ(QStringList(), lost);
        } else {
            ++failed;
            EXPECT_EQ(ENOSPC, written.error);
            EXPECT_EQ(before, readAll(file));
        }
        EXPECT_EQ(QStringList({"filler", "settings.conf"}), QDir(small).entryList(QDir::Files | QDir::Hidden));
        QFile::remove(filler);
    }
    EXPECT_GE(failed, 2) << "the disk took every write: the test no longer fills it";
    EXPECT_LE(failed, 7) << "no write took";

    // A file written anew from nothing, as the run's records are: one the
    // disk did not take whole is never told as written.
    for (int pages = 0; pages <= 8; ++pages) {
        SCOPED_TRACE(pages);
        ASSERT_TRUE(kestrel::test::leave_free(filler.toStdString(), pages));
        const QString record = small + "/record.conf";
        if (writeSettingsValues(record, held).worked()) {
            EXPECT_EQ(held, onDisk(record));
        }
        QFile::remove(record);
        QFile::remove(filler);
    }
}

// A lock its owner left empty (it ended between making it and naming
// itself, as a process ended while a share held the make) stops no write;
// one a live process holds stops it for the patience given, said as held.
TEST(SettingsFiles, OnlyALockALiveProcessHoldsStopsAWrite)
{
    kestrel::test::TempDir root;
    const QString file = QString::fromStdString(root.file("settings.conf")), lock = file + ".lock";
    kestrel::test::write_file(lock.toStdString(), "");
    QFile left(lock);
    ASSERT_TRUE(left.open(QIODevice::ReadWrite) &&
                left.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
    left.close();
    ASSERT_TRUE(writeSettingsChanges(file, {{{"key", "value"}}, {}}).worked());
    EXPECT_EQ("value", onDisk(file).value("key").toString());
    EXPECT_FALSE(QFile::exists(lock));

    QLockFile held(lock);
    ASSERT_TRUE(held.tryLock());
    const SettingsFileLock waited(file, std::chrono::milliseconds(300));
    EXPECT_FALSE(waited.taken());
    EXPECT_EQ(EAGAIN, waited.error());
    held.unlock();
    EXPECT_TRUE(SettingsFileLock(file).taken());
}

// Each take of a lock runs on a thread of its own, given ten seconds. One
// that waits in open() for a named pipe's writer is let go: the test opens
// the pipe, takes it away, and closes it, so that what was waiting reads
// nothing and the pipe is opened no more.
template <typename Take>
auto takenWithin(Take take, const QString& pipe = QString())
{
    auto taking = std::async(std::launch::async, take);
    if (taking.wait_for(kestrel::test::scaled(std::chrono::seconds(10))) != std::future_status::ready) {
        ADD_FAILURE() << "the take waits";
        const int letGo = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK);
        QFile::remove(pipe);
        ::close(letGo);
    }
    return taking.get();
}

// A named pipe, a folder, a link to a device or to nothing where a settings
// file's lock belongs: the write fails at once, said so, and neither the
// file nor what stands there changes. Opening the pipe would wait for a
// writer for good; the folder would pass for a lock held.
TEST(SettingsFiles, WhatIsNoLockAtTheLocksPlaceStopsAWriteAtOnce)
{
    kestrel::test::TempDir root;
    const QString file = QString::fromStdString(root.file("settings.conf"));
    kestrel::test::write_file(file.toStdString(), "[a]\nkey=before\n");
    const auto pipe = [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    const struct {
        const char* name;
        QString place;
        std::function<bool(const QString&)> make;
        mode_t kind; // lstat's
    } rows[] = {
        {"a named pipe", file + ".lock", pipe, S_IFIFO},
        {"a folder", file + ".lock", [](const QString& path) { return QDir().mkdir(path); }, S_IFDIR},
        {"a link to a device", file + ".lock", [](const QString& path) { return QFile::link("/dev/null", path); },
         S_IFLNK},
        {"a link to nothing", file + ".lock",
         [](const QString& path) { return QFile::link(path + ".gone", path); }, S_IFLNK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.make(row.place));
        const SettingsWrite written =
            takenWithin([&] { return writeSettingsChanges(file, {{{"a/key", "after"}}, {}}); }, row.place);
        EXPECT_FALSE(written.worked());
        EXPECT_EQ(ENOLCK, written.error);
        EXPECT_EQ("[a]\nkey=before\n", readAll(file));
        struct stat status;
        EXPECT_TRUE(::lstat(QFile::encodeName(row.place).constData(), &status) == 0 &&
                    (status.st_mode & S_IFMT) == row.kind);
        EXPECT_TRUE(lockObstacle(row.place).stands);
        EXPECT_FALSE(takenWithin([&] { return removeAbandonedLock(row.place); }, row.place));
        ASSERT_TRUE(QFile::remove(row.place) || QDir().rmdir(row.place));
    }
    EXPECT_TRUE(writeSettingsChanges(file, {{{"a/key", "after"}}, {}}).worked());
}

// A settings file kept elsewhere behind a link (a user's folder of
// configuration files under version control) stays a link: the change
// reaches the file it points at, with that file's permissions.
TEST(SettingsFiles, AWriteThroughALinkKeepsTheLink)
{
    kestrel::test::TempDir root;
    const QString kept = QString::fromStdString(root.file("dotfiles/settings.conf")),
                  link = QString::fromStdString(root.file("config/settings.conf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).path()) && QDir().mkpath(QFileInfo(link).path()));
    ASSERT_TRUE(writeSettingsValues(kept, {{"Music/filePath", "/music/old.mp3"}}).worked());
    ASSERT_TRUE(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(QFile::link(kept, link));

    ASSERT_TRUE(writeSettingsChanges(link, {{{"Music/filePath", "/music/new.mp3"}}, {}}).worked());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ("/music/new.mp3", onDisk(kept).value("Music/filePath").toString());
    EXPECT_EQ(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup,
              QFile::permissions(kept) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
}

// The user's settings folder moved away (and a file put at its name) as
// the write reads its new content back: the write goes on in the folder it
// opened, and the state it tells, which its caller notes as the file's,
// is that of the file it put there, so that a later start finds the file
// as noted.
TEST(SettingsFiles, AFolderMovedWhileTheWriteReadsBackLeavesTheStateOfTheFilePlaced)
{
    kestrel::test::TempDir root;
    const QString folder = QString::fromStdString(root.file("settings")), away = folder + ".away";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeSettingsValues(folder + "/app.conf", {{"Music/filePath", "/music 0"}}).worked());
    folderToMove = QFile::encodeName(folder);
    movedTo = QFile::encodeName(away);
    secondDraftName.clear();
    moveOnReadBack = true;
    QByteArray noted;
    const SettingsWrite written = rewriteSettingsFileAsFound(
        folder + "/app.conf", [](QSettings& settings, const QByteArray&) { settings.setValue("Music/filePath", "/music 1"); },
        [&noted](const QByteArray& state) { noted = state; });
    const bool moved = !moveOnReadBack.exchange(false);
    ASSERT_TRUE(moved) << "the write no longer reads its draft back by name: the test moves nothing";
    ASSERT_TRUE(written.worked()) << written.error;
    const QString placed = away + "/app.conf";
    EXPECT_EQ("/music 1", onDisk(placed).value("Music/filePath").toString());
    EXPECT_EQ(settingsFileState(placed, readAll(placed)).toStdString(), written.state.toStdString());
    EXPECT_EQ(written.state.toStdString(), noted.toStdString());
}
