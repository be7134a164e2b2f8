// A file stored in pieces is judged by what the disk gives back, piece by
// piece: the pieces handed over the second time stand for what was meant,
// so giving other ones there is a disk that gave back other bytes.

#include "componentmodel/FileStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace ComponentModel;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// `lines` lines, the line at `changed` (from 0) read "changed" instead.
void handLines(const PieceSink& sink, int lines, int changed = -1)
{
    for (int i = 0; i < lines; ++i)
        if (!sink(i == changed ? QByteArray("changed\n") : QByteArray::number(i).append(" a line of the file\n")))
            return;
}

} // namespace

TEST(FileStorePieces, OnlyPiecesTheDiskGivesBackWholeArePlaced)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath("story.xml");
    QByteArray expected;
    handLines([&](QByteArrayView piece) { return expected.append(piece), true; }, 20000);
    ASSERT_GT(expected.size(), 3 << 16) << "more than the store's buffer, to cross its edges";

    StoreContent content;
    content.pieces = [](const PieceSink& sink) { handLines(sink, 20000); };
    const StoreResult stored = storeFile(StorePlace::usersFile(path), content);
    ASSERT_TRUE(stored.placed) << stored.error;
    EXPECT_EQ(expected, readAll(path));
    EXPECT_EQ(expected.size(), stored.state.st_size);

    // What was written, then other pieces to judge it by: a byte changed
    // (within a buffer and at a buffer's end), the draft shorter or longer
    // than what was meant.
    struct Case {
        const char* name;
        int linesJudged, changed;
    };
    for (const Case c : {Case{"a line changed", 20000, 7}, Case{"a line changed late", 20000, 19990},
                         Case{"the disk gave back less", 20001, -1}, Case{"the disk gave back more", 19999, -1}}) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        content.pieces = [&](const PieceSink& sink) {
            if (++calls == 1)
                handLines(sink, 20000);
            else
                handLines(sink, c.linesJudged, c.changed);
        };
        const StoreResult refused = storeFile(StorePlace::usersFile(path), content);
        EXPECT_FALSE(refused.placed);
        EXPECT_EQ(ENOSPC, refused.error);
        EXPECT_EQ(2, calls);
        EXPECT_EQ(expected, readAll(path));
        EXPECT_EQ(QStringList({"story.xml"}), QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden));
    }
}
