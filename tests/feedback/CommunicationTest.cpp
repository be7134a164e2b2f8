/*
 * Tests the problem report. reportProblem builds a mailto address from the mailSupport setting,
 * percent-encoding the title into the subject and the description into the body, and appends a
 * fixed tail with application and system details. When the mail launch fails, it falls back to the
 * webFeedback page. SetUp sets the name, version and both settings the reports read, and TearDown
 * clears them. Two tests replace the launcher with LaunchRecorder, and the third puts a fake
 * xdg-open script on PATH and also checks the reportNotSent message when both launches fail.
 */
#include "FeedbackTesting.h"

#include "feedback/Communication.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace FeedbackTesting;

// The fixed end of every body: two encoded newlines, then the application name, version and
// operating system, which is expected to be linux-64.
const QString tail = "%0A%0AApplication%20Name%3A%20Orvik%20Lumivista%0AApplication%20Version%3A%201.0.1.50"
                     "%0AOperating%20System%3A%20linux-64";

class ProblemReport : public testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName("Orvik Lumivista");
        QCoreApplication::setApplicationVersion("1.0.1.50");
        QSettings settings;
        settings.setValue("mailSupport", "mailto:support@lumivista.example");
        settings.setValue("webFeedback", "http://site/feedback");
    }
    void TearDown() override
    {
        clearSettings();
        QCoreApplication::setApplicationName("lumivista-tests");
        QCoreApplication::setApplicationVersion(QString());
    }
};

TEST_F(ProblemReport, MailAddressCarriesEncodedSubjectAndBody)
{
    struct Case {
        QString title, description, subject, body;
    };
    // The rows cover a plain report, an empty title and description (the subject keeps its
    // [Problem] prefix and space), URL delimiters and % that must be escaped, and UTF-8 bytes in
    // the description.
    const Case cases[] = {
        {"Slideshow creation failed", "Video encoder failed.\nError code: 4",
         "%5BProblem%5D%20Slideshow%20creation%20failed", "Video%20encoder%20failed.%0AError%20code%3A%204"},
        {"", "", "%5BProblem%5D%20", ""},
        {"a&b=c", "?#%1%2", "%5BProblem%5D%20a%26b%3Dc", "%3F%23%251%252"},
        {"x", QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e"), "%5BProblem%5D%20x", "Gr%C3%BC%C3%9Fe"},
    };
    for (const Case& c : cases) {
        QStringList opened;
        {
            // Scoped so that the previous launcher is restored before the next row, with the
            // opened list copied out first.
            LaunchRecorder launches;
            Feedback::Communication().reportProblem(c.title, c.description);
            opened = launches.opened;
        }
        EXPECT_EQ(QStringList("mailto:support@lumivista.example?subject=" + c.subject + "&body=" + c.body + tail),
                  opened);
    }
}

TEST_F(ProblemReport, FeedbackPageWhenNoMailProgramTakesIt)
{
    // Refusing mailto makes the report open the feedback page next, in that order.
    LaunchRecorder launches({"mailto"});
    Feedback::Communication().reportProblem("t", "d");
    ASSERT_EQ(2, launches.opened.size());
    EXPECT_TRUE(launches.opened[0].startsWith("mailto:"));
    EXPECT_EQ("http://site/feedback", launches.opened[1]);
}

// The desktop's opener is there but fails for "mailto:" (no mail
// program, xdg-open's status 3): the page is tried with it, and when it
// fails there too, the user is told.
TEST_F(ProblemReport, AnOpenerThatFailsCountsAsNoMailProgram)
{
    kestrel::test::TestEnvironment environment;
    QTemporaryDir bin;
    const QString tried = bin.filePath("tried");
    QFile opener(bin.filePath("xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script appends its argument to the tried file, exits with 3 for any mailto address, and
    // otherwise exits with PAGE_STATUS.
    opener.write("#!/bin/sh\necho \"$1\" >> '" + tried.toUtf8() +
                 "'\ncase \"$1\" in mailto:*) exit 3;; esac\nexit $PAGE_STATUS\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Puts the script's directory first on PATH, so it is found before the system's opener.
    environment.set("PATH", (QFile::encodeName(bin.path()) + ':' + qgetenv("PATH")).toStdString());
    for (const char* pageStatus : {"0", "4"}) {
        SCOPED_TRACE(pageStatus);
        environment.set("PAGE_STATUS", pageStatus);
        // Clears the lines of the previous round, since the script appends.
        QFile::remove(tried);
        Feedback::Communication communication;
        QStringList told;
        QObject::connect(&communication, &Feedback::Communication::reportNotSent,
                         [&told](const QString& message) { told << message; });
        communication.reportProblem("t", "d");
        const auto triedLines = [&] {
            QFile file(tried);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                                  : QStringList();
        };
        // The test must run events and wait here, because both tries reach the script only later;
        // it waits until the script has logged both.
        ASSERT_TRUE(runEventsUntil([&] { return triedLines().size() == 2; })) << triedLines().join('|').toStdString();
        EXPECT_TRUE(triedLines()[0].startsWith("mailto:support@lumivista.example?subject="));
        EXPECT_EQ(triedLines()[1], "http://site/feedback");
        if (QByteArray(pageStatus) == "0") {
            // Runs events for 300 ms with no exit condition, giving a late reportNotSent time to
            // arrive before checking that none did.
            runEventsUntil([] { return false; }, kestrel::test::scaled(300));
            EXPECT_EQ(told, QStringList());
        } else {
            ASSERT_TRUE(runEventsUntil([&] { return !told.isEmpty(); }));
            EXPECT_EQ(told, QStringList(QStringLiteral("The desktop has no program to send the report to "
                                                       "\"support@lumivista.example\" nor to open the page "
                                                       "\"http://site/feedback\".")));
        }
    }
}

} // namespace
