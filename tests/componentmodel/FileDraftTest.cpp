// The one writer of the user's files behind links: it writes where the
// links end, and only over a regular file or where nothing stands in a
// folder that exists. A device, a named pipe, a folder, a file in a missing
// folder or a loop at the end of a link is refused before anything is made,
// and every link stays.

#include "componentmodel/SettingsFiles.h"
#include "componentmodel/FileStore.h"

#include "support/TestFiles.h"
#include "support/TimeBounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <vector>

namespace {

using namespace ComponentModel;

// The store of a whole file as the storyboard's: 0, or why it failed.
int writeWholeFile(const QString& path, const QByteArray& content, const std::function<void()>& beforePlacing = {},
                   struct stat* placed = nullptr)
{
    const StoreResult stored =
        storeFile(StorePlace::usersFile(path, false), {content}, [&](const QByteArray&, const struct stat&) {
            if (beforePlacing)
                beforePlacing();
        });
    if (placed)
        *placed = stored.state;
    return stored.placed ? 0 : stored.error;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The answer of `write`, which must come within seconds: a write that
// opens the named pipe `pipe` would wait for a writer for good, and is
// given one to end it.
int within(const std::function<int()>& write, const QString& pipe)
{
    auto answer = std::async(std::launch::async, write);
    if (answer.wait_for(kestrel::test::scaled(std::chrono::seconds(5))) == std::future_status::timeout) {
        ADD_FAILURE() << "the write opened the named pipe and waited";
        const int end = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (end >= 0)
            ::close(end);
    }
    return answer.get();
}

} // namespace

// Each end the links may lead to that is no place for a file: refused with
// its reason by both writers (the whole file's and the settings'), with
// nothing made or replaced, at the end or beside it, and the link as it was.
TEST(FileDraft, NothingButARegularFileOrAFileNotMadeYetIsWrittenBehindALink)
{
    kestrel::test::TempDir root;
    const QString ends = QString::fromStdString(root.file("ends")), links = QString::fromStdString(root.file("links"));
    ASSERT_TRUE(QDir().mkpath(ends) && QDir().mkpath(links));
    const QString pipe = ends + "/pipe", folder = ends + "/folder", device = ends + "/null";
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(pipe).constData(), 0600));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A device of the test's own, never the machine's: one the writer
    // replaced would be gone.
    const bool hasDevice = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (!hasDevice)
        std::printf("no device node of the test's own (%s, needs root): that end is not tried\n",
                    std::strerror(errno));
    struct Case {
        const char* name;
        QString target;
        int error;
    };
    std::vector<Case> cases = {
        {"named pipe", pipe, EINVAL},
        {"folder", folder, EISDIR},
        {"file in a missing folder", ends + "/missing/x.conf", ENOENT},
        {"loop", "loop", ELOOP},
    };
    if (hasDevice)
        cases.push_back({"device", device, EINVAL});
    ASSERT_TRUE(QFile::link(links + "/loop", links + "/loop2") && QFile::link("loop2", links + "/loop"));
    const QStringList endsBefore = entries(ends);

    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString link = links + "/" + row.name + ".conf";
        if (row.target != "loop") {
            ASSERT_TRUE(QFile::link(row.target, link));
        }
        const QString at = row.target == "loop" ? links + "/loop" : link;
        const QString pointsAt = QFileInfo(at).symLinkTarget();

        EXPECT_EQ(row.error, within([&] { return writeWholeFile(at, "[a]\nkey=value\n"); }, pipe));
        const SettingsWrite settings = [&] {
            SettingsWrite written;
            within(
                [&] {
                    written = writeSettingsChanges(at, {{{"a/key", "value"}}, {}});
                    return 0;
                },
                pipe);
            return written;
        }();
        EXPECT_FALSE(settings.worked());
        EXPECT_EQ(row.error, settings.error);

        EXPECT_TRUE(QFileInfo(at).isSymLink());
        EXPECT_EQ(pointsAt, QFileInfo(at).symLinkTarget());
    }
    struct stat status;
    ASSERT_EQ(0, ::lstat(QFile::encodeName(pipe).constData(), &status));
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    if (hasDevice) {
        ASSERT_EQ(0, ::lstat(QFile::encodeName(device).constData(), &status));
        EXPECT_TRUE(S_ISCHR(status.st_mode));
        EXPECT_EQ(makedev(1, 3), status.st_rdev);
    }
    EXPECT_TRUE(entries(folder).isEmpty());
    EXPECT_EQ(endsBefore, entries(ends)) << "nothing made beside what the links lead to";
    EXPECT_FALSE(QFileInfo::exists(ends + "/missing"));
}

// A link to a file not made yet (a folder of configuration files whose file
// is not there yet) makes that file and stays a link; a relative chain of
// two links to a regular file replaces that file and both links stay. The
// drafts and the locks go, nothing is left beside either end.
TEST(FileDraft, ALinkToAFileNotMadeYetMakesItAndAChainOfLinksStays)
{
    kestrel::test::TempDir root;
    const QString dotfiles = QString::fromStdString(root.file("dotfiles")),
                  config = QString::fromStdString(root.file("config"));
    ASSERT_TRUE(QDir().mkpath(dotfiles) && QDir().mkpath(config));

    const QString notYet = config + "/story.xml", settingsNotYet = config + "/settings.conf";
    ASSERT_TRUE(QFile::link(dotfiles + "/story.xml", notYet));
    ASSERT_TRUE(QFile::link("../dotfiles/settings.conf", settingsNotYet));
    EXPECT_EQ(0, writeWholeFile(notYet, "<Slides/>\n"));
    EXPECT_TRUE(writeSettingsChanges(settingsNotYet, {{{"a/key", "made"}}, {}}).worked());
    EXPECT_TRUE(QFileInfo(notYet).isSymLink());
    EXPECT_TRUE(QFileInfo(settingsNotYet).isSymLink());
    EXPECT_EQ("<Slides/>\n", readAll(dotfiles + "/story.xml"));
    EXPECT_EQ("[a]\nkey=made\n", readAll(dotfiles + "/settings.conf"));

    // config/chained.conf -> middle.conf -> ../dotfiles/settings.conf
    const QString chained = config + "/chained.conf", middle = config + "/middle.conf";
    ASSERT_TRUE(QFile::link("middle.conf", chained) && QFile::link("../dotfiles/settings.conf", middle));
    EXPECT_TRUE(writeSettingsChanges(chained, {{{"a/key", "changed"}}, {}}).worked());
    EXPECT_EQ(0, writeWholeFile(chained, readAll(dotfiles + "/settings.conf") + "[b]\nother=1\n"));
    EXPECT_EQ("[a]\nkey=changed\n[b]\nother=1\n", readAll(dotfiles + "/settings.conf"));
    EXPECT_EQ(middle, QFileInfo(chained).symLinkTarget());
    EXPECT_EQ(QFileInfo(dotfiles + "/settings.conf").absoluteFilePath(), QFileInfo(middle).canonicalFilePath());

    EXPECT_EQ(QStringList({"settings.conf", "story.xml"}), entries(dotfiles));
    EXPECT_EQ(QStringList({"chained.conf", "middle.conf", "settings.conf", "story.xml"}), entries(config));
}

// A store ends in the folder it began in: the folder moved and a link to
// another folder put at its name before the new file is placed, the file
// takes its place in the folder it began in, whole, and nothing is made
// in the other one.
TEST(FileDraft, AStoreEndsInTheFolderItBeganIn)
{
    kestrel::test::TempDir root;
    const QString folder = QString::fromStdString(root.file("config")), moved = folder + ".moved",
                  other = QString::fromStdString(root.file("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(other));
    kestrel::test::write_file((folder + "/story.xml").toStdString(), "old");
    struct stat placed;
    EXPECT_EQ(0, writeWholeFile(
                     folder + "/story.xml", "new",
                     [&] { ASSERT_TRUE(QDir().rename(folder, moved) && QFile::link(other, folder)); }, &placed));
    EXPECT_EQ("new", readAll(moved + "/story.xml"));
    EXPECT_EQ(QStringList(), entries(other));
    EXPECT_EQ(QStringList({"story.xml"}), entries(moved)) << "a draft left";
    struct stat now;
    ASSERT_EQ(0, ::stat(QFile::encodeName(moved + "/story.xml").constData(), &now));
    EXPECT_EQ(now.st_ino, placed.st_ino);
}
