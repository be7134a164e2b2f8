// Another program's act placed between two steps of the store, at the
// moment the store's own call of the system returns: a link put where a
// run's record goes, a folder put in place of the one the store just made.
// Neither leads anything the store writes out of the place it chose.

#include "componentmodel/RunFolder.h"
#include "componentmodel/SettingsFiles.h"
#include "componentmodel/StoreLeftovers.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// The act, run once right after the store's next call `call` on a path
// whose last name begins with `name`.
struct Act {
    std::string call, name;
    std::function<void(const std::string& path)> act;
};
Act pending;

// `path` in the folder open at `folder`, as the system names it.
void actAfter(const char* call, const char* path, int folder = AT_FDCWD)
{
    if (pending.call != call || !path)
        return;
    const char* slash = std::strrchr(path, '/');
    const char* last = slash ? slash + 1 : path;
    if (std::strncmp(last, pending.name.c_str(), pending.name.size()) != 0)
        return;
    const auto act = std::move(pending.act);
    pending = {};
    act(path[0] == '/' || folder == AT_FDCWD ? std::string(path)
                                              : "/proc/self/fd/" + std::to_string(folder) + "/" + path);
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int mkdir(const char* path, mode_t mode)
{
    const int result = next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
    actAfter("mkdir", path);
    return result;
}

extern "C" int mkdirat(int folder, const char* path, mode_t mode)
{
    const int result = next<int (*)(int, const char*, mode_t)>("mkdirat")(folder, path, mode);
    actAfter("mkdir", path, folder);
    return result;
}

extern "C" char* mkdtemp(char* path)
{
    char* result = next<char* (*)(char*)>("mkdtemp")(path);
    actAfter("mkdtemp", result);
    return result;
}

extern "C" int unlinkat(int folder, const char* path, int flags)
{
    const int result = next<int (*)(int, const char*, int)>("unlinkat")(folder, path, flags);
    actAfter("unlinkat", path, folder);
    return result;
}

namespace {

using namespace ComponentModel;

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString valueIn(const QString& file) { return QSettings(file, QSettings::IniFormat).value("a/key").toString(); }

// Another program puts a link to `to` in place of the folder just made at
// `path`.
void linkInPlaceOf(const std::string& path, const QString& to)
{
    const QString made = QString::fromStdString(path);
    ASSERT_TRUE(QDir().rename(made, made + ".moved"));
    ASSERT_TRUE(QFile::link(to, made));
}

} // namespace

// A link put at a run's record in the moment after any look at it, and in
// place of a folder of records, is replaced or refused: the file it leads
// to keeps its content, and the record stands in the run's folder.
TEST(FileStore, ALinkPutAtARunsRecordIsNeverFollowed)
{
    kestrel::test::TempDir root;
    const QString place = QString::fromStdString(root.file("runs")),
                  users = QString::fromStdString(root.file("users"));
    ASSERT_TRUE(QDir().mkpath(place) && QDir().mkpath(users));
    kestrel::test::write_file((users + "/app.conf").toStdString(), "[a]\nkey=mine\n");
    RunFolder run("FileStoreTest", place);
    ASSERT_TRUE(run.isValid());
    ASSERT_TRUE(writeSettingsValues(run.placeOf("stored/app.conf"), {{"a/key", "first"}}).worked());

    const QString record = run.path() + "/stored/app.conf";
    const auto linkRecord = [&](const std::string&) {
        QFile::remove(record);
        ASSERT_TRUE(QFile::link(users + "/app.conf", record));
    };
    linkRecord({});
    pending = {"unlinkat", "app.conf", linkRecord};
    EXPECT_TRUE(writeSettingsValues(run.placeOf("stored/app.conf"), {{"a/key", "second"}}).worked());
    pending = {};
    EXPECT_EQ("mine", valueIn(users + "/app.conf"));
    EXPECT_FALSE(QFileInfo(record).isSymLink());
    EXPECT_EQ("second", valueIn(record));

    // A folder of records made by the store and replaced by a link at once.
    pending = {"mkdir", "removed", [&](const std::string& path) { linkInPlaceOf(path, users); }};
    EXPECT_FALSE(writeSettingsValues(run.placeOf("removed/app.conf"), {{"a/key", "third"}}).worked());
    pending = {};
    EXPECT_EQ(QStringList{"app.conf"}, entries(users));
    EXPECT_EQ("mine", valueIn(users + "/app.conf"));
    QFile::remove(run.path() + "/removed");
    QDir(run.path() + "/removed.moved").removeRecursively();
    EXPECT_TRUE(run.remove(ownFiles({"stored/app.conf"})));
}

// A folder the store makes, replaced in the moment after it was made by
// another program's (a link to another folder, or a folder holding the
// user's files), takes nothing: no lock, no draft, no file, no mark.
TEST(FileStore, NothingIsPutInAFolderPutInPlaceOfTheOneMade)
{
    kestrel::test::TempDir root;
    const QString config = QString::fromStdString(root.file("config")),
                  other = QString::fromStdString(root.file("other"));
    ASSERT_TRUE(QDir().mkpath(config) && QDir().mkpath(other));

    // The settings' folder, behind a link to another folder.
    pending = {"mkdir", "org", [&](const std::string& path) { linkInPlaceOf(path, other); }};
    EXPECT_FALSE(writeSettingsChanges(config + "/org/app.conf", {{{"a/key", "value"}}, {}}).worked());
    pending = {};
    EXPECT_EQ(QStringList(), entries(other));
    EXPECT_EQ(QStringList(), entries(config + "/org.moved"));

    // The run's folder, replaced by a folder of the user's.
    QString users;
    pending = {"mkdtemp", "FileStoreTest.making-", [&](const std::string& path) {
                   users = QString::fromStdString(path);
                   QDir().rename(users, users + ".moved");
                   QDir().mkpath(users);
                   kestrel::test::write_file((users + "/notes.txt").toStdString(), "the user's");
               }};
    RunFolder run("FileStoreTest", config);
    pending = {};
    ASSERT_FALSE(users.isEmpty());
    EXPECT_FALSE(run.isValid());
    EXPECT_EQ(QStringList{"notes.txt"}, entries(users)) << "the user's folder marked as a run's";
    struct stat status;
    ASSERT_EQ(0, ::stat(QFile::encodeName(users).constData(), &status));
    EXPECT_FALSE(status.st_mode & S_ISVTX);
}
