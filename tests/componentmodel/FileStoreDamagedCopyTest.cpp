// A damaged file's copy holds the bytes the program read, even where
// another file was put at its name since, and takes its name only once it
// holds every byte: a kill while it is made leaves a draft the next start
// removes, never a copy cut short that looks kept and pushes the next one
// to " (2)".

#include "componentmodel/FileStore.h"
#include "componentmodel/StoreLeftovers.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Made {
    std::uint32_t mask;
    QString name;
};

// What was made or named in the watched folder so far, in order.
std::vector<Made> madeIn(int watch)
{
    std::vector<Made> made;
    alignas(inotify_event) char events[1 << 16];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            made.push_back({event->mask, event->len ? QString::fromUtf8(event->name) : QString()});
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    return made;
}

} // namespace

TEST(DamagedCopy, HoldsWhatWasReadAndTakesItsNameOnlyOnceWhole)
{
    kestrel::test::TempDir dir;
    const QString original = QString::fromStdString(dir.file("story.xml"));
    std::string bytes(1 << 20, '\0');
    std::mt19937 random(7);
    for (char& byte : bytes)
        byte = char(random());
    kestrel::test::write_file(original.toStdString(), bytes);
    // Another program puts its file in place after the damaged one was
    // read: the copy holds what was read.
    const int read = ::open(QFile::encodeName(original).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(read, 0);
    char first[100];
    ASSERT_EQ(ssize_t(sizeof first), ::read(read, first, sizeof first));
    kestrel::test::write_file(dir.file("other.xml"), "<storyboard/>");
    ASSERT_EQ(0, ::rename(dir.file("other.xml").c_str(), QFile::encodeName(original).constData()));
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);

    const QString copy = ComponentModel::keepDamagedCopy(original, read);
    ::close(read);
    ASSERT_EQ(original + ".damaged", copy);
    EXPECT_TRUE(bytes == kestrel::test::read_file(copy.toStdString())) << "the copy holds other bytes than those read";
    const std::vector<Made> made = madeIn(watch);
    ::close(watch);
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(made.front().mask & IN_CREATE);
    EXPECT_EQ(ComponentModel::StoreLeftover::File, ComponentModel::storeLeftoverKind(made.front().name, "story.xml"))
        << "made first: " << made.front().name.toStdString();
    for (const Made& m : made) {
        if (m.name == "story.xml.damaged") {
            EXPECT_TRUE(m.mask & IN_MOVED_TO) << "the copy was made at its name, not named once whole";
        }
    }

    const QString second = ComponentModel::keepDamagedCopy(original, QByteArray("[cut"));
    EXPECT_EQ(original + " (2).damaged", second) << "an earlier copy stays";
    EXPECT_EQ("[cut", kestrel::test::read_file(second.toStdString()));
    EXPECT_EQ(QStringList({"story.xml", "story.xml (2).damaged", "story.xml.damaged"}),
              QDir(QString::fromStdString(dir.path())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << "no draft left";
}
