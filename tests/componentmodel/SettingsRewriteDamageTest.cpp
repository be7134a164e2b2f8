// A settings file holding what Qt's settings cannot write back as it is
// keeps a copy of its bytes at the run's first store over it; a file Qt's
// settings wrote keeps none.

#include "componentmodel/SettingsFiles.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ComponentModel;

// The names in `folder`, hidden ones too, in the order of their bytes.
QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What Qt's settings write of a user's settings over a few runs: groups
// added after others, a list, bytes, text beyond ASCII, a key removed.
QByteArray writtenByQt(const QString& scratch)
{
    {
        QSettings settings(scratch, QSettings::IniFormat);
        settings.setValue("Window/geometry", QByteArray("\0\1\xff", 3));
        settings.setValue("Storyboard/slides", QString::fromUtf8("/home/\u00e9l\u00e9onore/story.xml"));
        settings.setValue("gone", 1);
    }
    {
        QSettings settings(scratch, QSettings::IniFormat);
        settings.setValue("Recent/folders", QStringList({"/a b", "/c,d"}));
        settings.setValue("Output/quality", 0.75);
        settings.remove("gone");
    }
    return readAll(scratch);
}

} // namespace

// Each kind of file Qt's settings cannot give back (a line without "=", a
// value in Latin-1, two groups of one name, bytes that are no text): the
// first store keeps its bytes exactly in "<name>.damaged" (or " (2)" beside
// an earlier copy, which stays), with its owner and permissions where the
// test may give a file away; the store goes on, and a second one makes no
// second copy. A file Qt wrote gets none.
TEST(SettingsDamage, TheFirstStoreKeepsWhatQtCannotWriteBackInACopy)
{
    kestrel::test::TempDir root;
    const bool asRoot = ::geteuid() == 0;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool copied;
        bool earlierCopy = false;
    };
    static const char garbage[] = "[a]\nkey=1\n\x00\x01\xff\xfe[\x80\n=\x00\x1f";
    const Case cases[] = {
        {"line without =", "[a]\nkey=1\nno equals sign\n", true},
        {"Latin-1 value", "[a]\nkey=1\nname=caf\xe9\n", true},
        {"two groups of one name", "[a]\nkey=1\n\n[b]\nx=1\n\n[a]\ny=2\n", true, true},
        {"binary garbage", QByteArray(garbage, sizeof garbage - 1), true},
        {"written by Qt", writtenByQt(QString::fromStdString(root.file("scratch.conf"))), false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString folder = QString::fromStdString(root.file(row.name)), file = folder + "/s.conf";
        ASSERT_TRUE(QDir().mkpath(folder));
        kestrel::test::write_file(file.toStdString(), row.bytes.toStdString());
        if (asRoot) {
            ASSERT_EQ(0, ::chown(QFile::encodeName(file).constData(), 4242, 4242));
        }
        ASSERT_EQ(0, ::chmod(QFile::encodeName(file).constData(), 0640));
        if (row.earlierCopy)
            kestrel::test::write_file((file + ".damaged").toStdString(), "earlier");
        const QString copy = file + (row.earlierCopy ? " (2).damaged" : ".damaged");

        EXPECT_TRUE(writeSettingsChanges(file, {{{"b/added", "1"}}, {}}).worked());
        EXPECT_TRUE(writeSettingsChanges(file, {{{"b/added", "2"}}, {}}).worked());

        QStringList expected{"s.conf"};
        if (row.earlierCopy)
            expected << "s.conf.damaged";
        if (row.copied)
            expected << QFileInfo(copy).fileName();
        expected.sort();
        EXPECT_EQ(expected, entries(folder));
        if (row.copied) {
            EXPECT_EQ(row.bytes, readAll(copy));
            struct stat status;
            ASSERT_EQ(0, ::stat(QFile::encodeName(copy).constData(), &status));
            EXPECT_EQ(0640u, status.st_mode & 07777);
            if (asRoot) {
                EXPECT_TRUE(status.st_uid == 4242 && status.st_gid == 4242) << status.st_uid << ":" << status.st_gid;
            }
        }
        if (row.earlierCopy) {
            EXPECT_EQ("earlier", readAll(file + ".damaged"));
        }
        EXPECT_TRUE(readAll(file).contains("added=2\n"));
    }
}
