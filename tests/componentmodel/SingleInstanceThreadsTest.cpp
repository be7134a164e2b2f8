#include "componentmodel/SingleInstanceChannel.h"

#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using ComponentModel::SingleInstanceChannel;
using kestrel::test::scaled;

// A first instance busy before its event loop (its settings on a slow
// share) answers a later start in time; the word reaches it once its event
// loop runs, and from then on only that loop answers: a window that hangs
// is told as one that does not answer.
TEST(SingleInstanceChannel, AStartAnswersLaterStartsBeforeItsEventLoop)
{
    const QString key = QStringLiteral("lumivista-test-%1-meanwhile").arg(QCoreApplication::applicationPid());
    SingleInstanceChannel first(key);
    QStringList words;
    QObject::connect(&first, &SingleInstanceChannel::messageAvailable, [&words](const QString& m) { words << m; });
    first.answerMeanwhile();

    SingleInstanceChannel later(key);
    ASSERT_TRUE(later.sendMessage(QStringLiteral("show")));
    EXPECT_TRUE(later.messageTaken(scaled(3000))) << "a start busy before its event loop did not answer";
    EXPECT_TRUE(words.isEmpty()) << "a word was emitted on the answerer's thread";

    first.answerFromTheEventLoop();
    EXPECT_EQ(words, QStringList{QStringLiteral("show")});
    ASSERT_TRUE(later.sendMessage(QStringLiteral("raise")));
    EXPECT_FALSE(later.messageTaken(300)) << "a thread answered for the event loop";
    first.checkForMessage();
    EXPECT_EQ(words, (QStringList{QStringLiteral("show"), QStringLiteral("raise")}));
    EXPECT_TRUE(later.messageTaken(0));
}
