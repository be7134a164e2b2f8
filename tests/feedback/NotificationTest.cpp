/*
 * Tests Feedback::Notification: how a parsed feed becomes at most one message or update offer a
 * day, how a feed fetched over HTTP reaches its receivers, how registerRun sorts the run count
 * into an analytics event, and when the thanks page opens. Every test starts and ends with cleared
 * settings and application version 1.0.1.50. Update versions in the feed are compared against that
 * version. The feed helper builds notification objects in memory, so the daily rules run without a
 * network. Pages the code asks to open are read back from the fixture's LaunchRecorder.
 */
#include "FeedbackTesting.h"

#include "feedback/FeedText.h"
#include "feedback/GoogleAnalytics.h"
#include "feedback/Notification.h"

#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace FeedbackTesting;
using namespace kestrel::appnotification;
using kestrel::test::HttpReply;
using kestrel::test::LoopbackHttpServer;

class NotificationTest : public testing::Test {
protected:
    // Clearing first stops lastDate, commonId or runCount left by an earlier test from deciding
    // this one's outcome.
    void SetUp() override
    {
        clearSettings();
        QCoreApplication::setApplicationVersion("1.0.1.50");
    }
    void TearDown() override
    {
        // The version is reset to empty so that later tests in the same program do not compare
        // against 1.0.1.50.
        QCoreApplication::setApplicationVersion(QString());
        clearSettings();
    }
    LaunchRecorder launches;
};

// The main record carries the id and message. A non-empty platform adds one update record for it,
// with message "Update!", the given version and page. With an empty platform the feed has no
// updates. The feed_data pointer is passed into the notification's constructor, and the returned
// notification_ptr holds the notification.
notification_ptr feed(const std::string& id, const std::string& message, const std::string& platform = "",
                      const std::string& version = "", const std::string& page = "http://site/get")
{
    auto* data = new feed_data{id, record(id, "", "", message, "", ""), {}};
    if (!platform.empty())
        data->updates.push_back({platform, record("u", "", "", "Update!", version, page)});
    return notification_ptr(new notification(data));
}

// A fixed day keeps the cases independent of the real clock; the default lastDate and the
// ClockSetBack case are counted from it.
const QDate today(2024, 5, 10);

// Unless a case says otherwise: checked yesterday, message "7" seen.
struct DailyCase {
    const char* name;
    notification_ptr feed;
    QStringList outcome; // "message: …", "update: …", "open: …" in order
    // The update receiver writes this value into its bool reference, and that value decides
    // whether the page is opened.
    bool acceptUpdate = true;
    // An invalid date, as in NeverCheckedBefore, keeps the key from being written at all.
    QDate lastDate = today.addDays(-1);
    QString seenId = "7";
};
// Gives gtest the case name to print instead of a byte dump of the struct.
void PrintTo(const DailyCase& c, std::ostream* out)
{
    *out << c.name;
}

class DailyCheck : public NotificationTest, public testing::WithParamInterface<DailyCase> {};

TEST_P(DailyCheck, ShowsAtMostOneNoticeADay)
{
    const DailyCase& c = GetParam();
    QSettings settings;
    // Only a valid date is stored, so an invalid one looks like a first start with no key.
    if (c.lastDate.isValid())
        settings.setValue("Notification/lastDate", c.lastDate);
    settings.setValue("Notification/commonId", c.seenId);
    // The address is not a URL; the feed under test is passed to processNotification directly
    // below.
    Feedback::Notification notification("no url", "client");
    QStringList outcome;
    QObject::connect(&notification, &Feedback::Notification::messageReceived,
                     [&](const QString& message) { outcome << "message: " + message; });
    QObject::connect(&notification, &Feedback::Notification::updateReceived, [&](const QString& message, bool& need) {
        outcome << "update: " + message;
        need = c.acceptUpdate;
    });

    notification.processNotification(c.feed, today);

    // Opened pages are appended after the signals, so a case lists its messages and updates first,
    // then its opens.
    for (const QString& url : launches.opened)
        outcome << "open: " + url;
    EXPECT_EQ(c.outcome, outcome);
    // A check that ran records the day; one that did not leaves it alone.
    EXPECT_EQ(qMax(today, c.lastDate), settings.value("Notification/lastDate").toDate());
    // commonId takes the feed's id only when a message was shown first. In NewIdWithoutMessage the
    // id 8 comes with no message, so "7" is kept.
    const bool messageShown = !outcome.isEmpty() && outcome[0].startsWith("message");
    EXPECT_EQ(messageShown ? QString::fromStdString(c.feed->id()) : c.seenId,
              settings.value("Notification/commonId").toString());
}

// Outcome of an update that is offered and accepted: the receiver sees it, then the page opens.
const QStringList offered{"update: Update!", "open: http://site/get"};
INSTANTIATE_TEST_SUITE_P(
    Table, DailyCheck,
    testing::Values(DailyCase{"FirstCheckShowsTheMessage", feed("8", "Hi", "linux-64", "9.0.0.0"), {"message: Hi"}},
                    DailyCase{"NeverCheckedBefore", feed("7", "Hi"), {"message: Hi"}, true, QDate(), ""},
                    DailyCase{"SecondCheckOfTheDay", feed("8", "Hi"), {}, true, today},
                    DailyCase{"ClockSetBack", feed("8", "Hi"), {}, true, today.addDays(3)},
                    DailyCase{"SeenMessageOffersTheUpdate", feed("7", "Hi", "linux-64", "1.0.1.51"), offered},
                    DailyCase{"NewIdWithoutMessage", feed("8", "", "linux-64", "1.0.1.51"), offered},
                    DailyCase{"ReceiverDeclines", feed("7", "Hi", "linux-64", "1.0.1.51"), {"update: Update!"}, false},
                    DailyCase{"VersionsCompareAsNumbers", feed("7", "Hi", "linux-64", "1.0.1.100"), offered},
                    DailyCase{"OlderAsNumbersNewerAsText", feed("7", "Hi", "linux-64", "1.0.1.6"), {}},
                    DailyCase{"SameVersion", feed("7", "Hi", "linux-64", "1.0.1.50"), {}},
                    DailyCase{"OtherPlatformOnly", feed("7", "Hi", "windows-32", "9.0.0.0"), {}},
                    DailyCase{"Utf8Message", feed("8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"),
                              {QString::fromUtf8("message: Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC")}},
                    DailyCase{"Latin1Message", feed("8", "Gr\xFC\xDF" "e"),
                              {QString::fromUtf8("message: Gr\xC3\xBC\xC3\x9F" "e")}},
                    DailyCase{"MessageOfAMebibyteIsCut", feed("8", std::string(1 << 20, 'x')),
                              {"message: " + QString(Feedback::maxShownCharacters, 'x') + QChar(0x2026)}},
                    DailyCase{"UpdatePageOnlyOnTheWeb", feed("7", "Hi", "linux-64", "1.0.1.51", "file:///etc/passwd"),
                              {"update: Update!"}}),
    [](const testing::TestParamInfo<DailyCase>& info) { return info.param.name; });

// The feed is served by a loopback server, and lastDate is set to yesterday so that the daily
// check runs.
TEST_F(NotificationTest, FeedFromTheSiteIsCheckedOnTheGuiThread)
{
    LoopbackHttpServer site;
    site.answer("/feed.xml", HttpReply::ok("<notification><id>42</id><message>Hi there</message></notification>"));
    QSettings().setValue("Notification/lastDate", QDate::currentDate().addDays(-1));
    // The second argument reaches the server as the User-Agent header, as checked below.
    Feedback::Notification notification(QString::fromStdString(site.url("/feed.xml")), "Orvik Lumivista 1.0.1.50, linux-64");
    QStringList shown;
    QObject::connect(&notification, &Feedback::Notification::messageReceived,
                     [&](const QString& message) { shown << message; });

    // runEventsUntil spins the event loop, so the message is delivered on the thread that runs
    // that loop.
    ASSERT_TRUE(runEventsUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(QStringList{"Hi there"}, shown);
    EXPECT_EQ("42", QSettings().value("Notification/commonId").toString());
    EXPECT_NE(std::string::npos, site.requests()[0].find("User-Agent: Orvik Lumivista 1.0.1.50, linux-64\r\n"));
}

// earlierRuns is the stored runCount before the run, event is a substring expected in the
// analytics request target, and runsAfter is the stored count afterwards.
struct RunCase {
    int earlierRuns;
    const char* event;
    int runsAfter;
};
void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << c.earlierRuns << " earlier runs";
}

class RunStatistics : public NotificationTest, public testing::WithParamInterface<RunCase> {};

TEST_P(RunStatistics, SendsTheBucketAndCountsTheStart)
{
    kestrel::test::TestEnvironment environment;
    LoopbackHttpServer collector;
    // The analytics host comes from this variable, so requests go to the loopback collector.
    environment.set("LUMIVISTA_ANALYTICS_HOST", "127.0.0.1:" + std::to_string(collector.port()));
    Feedback::GoogleAnalytics::initialize("UA-1", "host", "1");
    QSettings().setValue("Notification/runCount", GetParam().earlierRuns);

    Feedback::Notification::registerRun("Lumivista");

    ASSERT_TRUE(collector.wait_for_requests(1));
    EXPECT_NE(std::string::npos, collector.targets()[0].find(GetParam().event)) << collector.targets()[0];
    EXPECT_EQ(GetParam().runsAfter, QSettings().value("Notification/runCount").toInt());
}

// Counts sort into buckets: 0 gives First; 1 to 9, and negatives such as -3, give "Less than 10";
// 10 to 99 give "Less than 100"; 100 and up give "More than 100". The number in parentheses is the
// count before the run, and %20 is an encoded space. INT_MAX is sent as is and stays INT_MAX
// instead of wrapping.
INSTANTIATE_TEST_SUITE_P(Buckets, RunStatistics,
                         testing::Values(RunCase{0, "&utme=5(Lumivista*Run*First)(0)&", 1},
                                         RunCase{9, "&utme=5(Lumivista*Run*Less%20than%2010)(9)&", 10},
                                         RunCase{10, "&utme=5(Lumivista*Run*Less%20than%20100)(10)&", 11},
                                         RunCase{99, "&utme=5(Lumivista*Run*Less%20than%20100)(99)&", 100},
                                         RunCase{100, "&utme=5(Lumivista*Run*More%20than%20100)(100)&", 101},
                                         RunCase{-3, "&utme=5(Lumivista*Run*Less%20than%2010)(-3)&", -2},
                                         RunCase{INT_MAX, "*More%20than%20100)(2147483647)&", INT_MAX}));

TEST_F(NotificationTest, ThanksPageOpensOnTheFirstStartOfANewerVersion)
{
    QSettings settings;
    settings.setValue("webThanks", "http://site/thanks");
    // The stored values are absent, older, equal, newer and older again. lastVersion always ends
    // as the running version, even after 1.0.2.0.
    for (const char* stored : {"", "1.0.1.9", "1.0.1.50", "1.0.2.0", "0.9.9.9"}) {
        // An empty entry removes the key, which stands for the first start ever.
        if (*stored)
            settings.setValue("Notification/lastVersion", stored);
        else
            settings.remove("Notification/lastVersion");
        Feedback::Notification::registerRun("Lumivista");
        EXPECT_EQ("1.0.1.50", settings.value("Notification/lastVersion").toString());
    }
    // The first start ever, the upgrade from 1.0.1.9 and the one from 0.9.9.9.
    EXPECT_EQ(QStringList({"http://site/thanks", "http://site/thanks", "http://site/thanks"}), launches.opened);
    // Five registerRun calls on cleared settings leave a count of 5.
    EXPECT_EQ(5, settings.value("Notification/runCount").toInt());
}

} // namespace
