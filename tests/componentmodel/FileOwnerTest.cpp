// A run as root over the user's own files (sudo) leaves them the user's:
// each writer of the user's files keeps a replaced file's owner, group and
// permissions, also behind a link, and gives a file and the folders it
// makes where none stood the owner and group of the folder they are made
// in.

#include "componentmodel/FileStore.h"
#include "componentmodel/FileDraft.h"
#include "componentmodel/SettingsFiles.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace {

using namespace ComponentModel;

// The store of a whole file, its folder made first.
bool writeSettingsFile(const QString& path, const QByteArray& content)
{
    return storeFile(StorePlace::usersFile(path), {content}).placed;
}

// The user the files belong to: none of this machine's, so that no file of
// the test's can pass for the user's by chance.
const uid_t user = 4242;
const gid_t group = 4242;

struct Owner {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    bool operator==(const Owner& other) const
    {
        return uid == other.uid && gid == other.gid && mode == other.mode;
    }
};

std::ostream& operator<<(std::ostream& out, const Owner& owner)
{
    return out << owner.uid << ':' << owner.gid << " mode " << std::oct << owner.mode << std::dec;
}

// The names in `folder`, hidden ones too, in the order of their bytes.
QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

Owner ownerOf(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

bool giveAway(const QString& path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), user, group) == 0 && ::chmod(name.constData(), mode) == 0;
}

} // namespace

// Each writer as root: a file of the user's (0640) replaced where it
// stands and through a link from a folder of root's, a file made where
// none stood in the user's folder, and a file in folders not made yet
// there, which it makes.
TEST(FileOwner, ARunAsRootLeavesTheUsersFilesAndFoldersTheUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user: a run as the user makes only its own";
    kestrel::test::TempDir root;
    const QString theirs = QString::fromStdString(root.file("home")), links = QString::fromStdString(root.file("links"));
    ASSERT_TRUE(QDir().mkpath(theirs) && QDir().mkpath(links));
    ASSERT_TRUE(giveAway(theirs, 0755));
    const QByteArray clean = "[a]\nkey=old\n";

    struct Writer {
        const char* name;
        std::function<bool(const QString&)> write;
    };
    const Writer writers[] = {
        {"whole file", [](const QString& path) { return writeSettingsFile(path, "[a]\nkey=new\n"); }},
        {"settings", [](const QString& path) { return writeSettingsChanges(path, {{{"a/key", "new"}}, {}}).worked(); }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        const QString stem = theirs + "/" + writer.name;
        const QString replaced = stem + ".conf", linked = stem + " linked.conf", link = links + "/" + writer.name;
        for (const QString& file : {replaced, linked}) {
            kestrel::test::write_file(file.toStdString(), clean.toStdString());
            ASSERT_TRUE(giveAway(file, 0640));
        }
        ASSERT_TRUE(QFile::link(linked, link));

        EXPECT_TRUE(writer.write(replaced));
        EXPECT_TRUE(writer.write(link));
        EXPECT_TRUE(writer.write(stem + " new.conf"));
        EXPECT_TRUE(writer.write(stem + " made/below/new.conf"));

        const Owner kept{user, group, 0640};
        EXPECT_EQ(kept, ownerOf(replaced));
        EXPECT_EQ(kept, ownerOf(linked));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ("[a]\nkey=new\n", kestrel::test::read_file(linked.toStdString()));
        for (const QString& made : {stem + " new.conf", stem + " made/below/new.conf", stem + " made/below", stem + " made"}) {
            SCOPED_TRACE(made.toStdString());
            const Owner owner = ownerOf(made);
            EXPECT_EQ(user, owner.uid);
            EXPECT_EQ(group, owner.gid);
        }
    }
    EXPECT_EQ(QStringList({"settings linked.conf", "settings made", "settings new.conf", "settings.conf",
                           "whole file linked.conf", "whole file made", "whole file new.conf", "whole file.conf"}),
              entries(theirs))
        << "nothing left beside them";
}

// A run as root over a user's home meets the user's links and modes: a
// link of the user's to a file of root's, or to nothing in a folder of
// root's, is neither written, read nor copied, and nothing is made there;
// the user's link to the user's own file is followed. No file made or
// replaced takes a set-user-ID or set-group-ID bit, nor the damaged copy.
TEST(FileOwner, ARunAsRootGivesNothingOfRootsToTheUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "what a run as root does";
    kestrel::test::TempDir dir;
    const QString home = QString::fromStdString(dir.file("home")), roots = QString::fromStdString(dir.file("root"));
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(roots));
    ASSERT_TRUE(giveAway(home, 0755));
    ASSERT_EQ(0, ::chmod(QFile::encodeName(roots).constData(), 0700));
    const QString secret = roots + "/secret";
    kestrel::test::write_file(secret.toStdString(), "[root]\nkey=root's\n");
    const auto usersLink = [&](const QString& name, const QString& target) {
        const QString link = home + "/" + name;
        return QFile::link(target, link) && ::lchown(QFile::encodeName(link).constData(), user, group) == 0
                   ? link
                   : QString();
    };

    const QString toSecret = usersLink("settings.conf", secret), toNothing = usersLink("new.conf", roots + "/new.conf");
    ASSERT_FALSE(toSecret.isEmpty() || toNothing.isEmpty());
    for (const QString& link : {toSecret, toNothing}) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_FALSE(writeSettingsFile(link, "[a]\nkey=new\n"));
        EXPECT_FALSE(writeSettingsChanges(link, {{{"a/key", "new"}}, {}}).worked());
        QByteArray read;
        EXPECT_EQ(EPERM, readWholeFile(link, read));
        EXPECT_TRUE(read.isEmpty());
        EXPECT_TRUE(keepDamagedCopy(link, QByteArray("[a\n")).isEmpty());
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    EXPECT_EQ("[root]\nkey=root's\n", kestrel::test::read_file(secret.toStdString()));
    EXPECT_EQ(QStringList({"secret"}), entries(roots)) << "nothing made in root's folder";
    EXPECT_EQ(QStringList({"new.conf", "settings.conf"}), entries(home)) << "nothing copied into the user's";

    const QString own = home + "/own.conf";
    kestrel::test::write_file(own.toStdString(), "[a]\nkey=old\n");
    ASSERT_TRUE(giveAway(own, 04777));
    const QString toOwn = usersLink("own link.conf", own);
    ASSERT_TRUE(writeSettingsChanges(toOwn, {{{"a/key", "new"}}, {}}).worked());
    EXPECT_EQ((Owner{user, group, 0777}), ownerOf(own)) << "no set-ID bit comes back";
    ASSERT_TRUE(giveAway(own, 06755));
    ASSERT_TRUE(writeSettingsFile(toOwn, "[a]\nkey=newer\n"));
    EXPECT_EQ((Owner{user, group, 0755}), ownerOf(own));
    ASSERT_TRUE(giveAway(own, 04755));
    const QString copy = keepDamagedCopy(toOwn, QByteArray("[a\n"));
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(home, QFileInfo(copy).absolutePath());
    EXPECT_EQ((Owner{user, group, 0755}), ownerOf(copy));
}
