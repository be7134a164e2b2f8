/*
 * Runs the advertisement service against a loopback HTTP site that serves a feed of six slots and
 * their banners, and checks which retreived signals come out and what each Ad carries. Each test
 * starts a service on a feed URL, waits for the feed-ended event, requests slots by name, and then
 * settles until no banner watcher child is left, so signals are counted only after every request
 * has ended. The last test also uses a second loopback collector to check how a UTF-8 id is
 * percent-encoded in both the ad's link and an analytics hit.
 */
#include "FeedbackTesting.h"

#include "feedback/Advertisement.h"
#include "feedback/GoogleAnalytics.h"

#include "componentmodel/EventTypes.h"

#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QFutureWatcher>
#include <QUrl>

namespace {

using namespace FeedbackTesting;
using kestrel::test::HttpReply;
using kestrel::test::LoopbackHttpServer;

std::string slot(const std::string& context, const std::string& id, const std::string& text,
                 const std::string& banner)
{
    return "<c id=\"" + context + "\"><i rate=\"1\" id=\"" + id + "\"><url>http://link/" + id + "</url><text>" +
           text + "</text><bannerurl>" + banner + "</bannerurl></i></c>";
}

// A 4 by 3 PNG filled with one colour, so a test can check both the size and a corner pixel of the
// decoded pixmap.
std::string pngBanner()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class AdvertisementService : public testing::Test {
protected:
    AdvertisementService()
    {
        site.answer("/banner.png", HttpReply::ok(pngBanner(), "image/png"));
        site.answer("/page.html", HttpReply::ok("<html>Sorry</html>", "text/html"));
        // Six slots, one per case: a PNG banner with UTF-8 text, no banner address, an HTML page,
        // an unanswered path, a banner address that is no URL, and text bytes that are not UTF-8.
        site.answer("/ads.xml", HttpReply::ok("<ads><g><p>" +
                                              slot("banner", "ad1", "Gr\xC3\xBC\xC3\x9F" "e", site.url("/banner.png")) +
                                              slot("none", "ad2", "t", "") + slot("html", "ad3", "t", site.url("/page.html")) +
                                              slot("missing", "ad4", "t", site.url("/missing.png")) +
                                              slot("bad", "ad5", "t", "not a url") + slot("broken", "ad6", "\xFF", "") +
                                              "</p></g></ads>"));
    }

    // Every banner job done and its result handed over: each request's
    // watcher goes once it has.
    static void settle(const Feedback::Advertisement& service)
    {
        // Fails after the default time-out of runEventsUntil rather than hanging when a watcher
        // stays.
        EXPECT_TRUE(runEventsUntil([&] { return service.findChildren<QFutureWatcherBase*>().isEmpty(); }))
            << "a banner request never ended";
    }

    std::unique_ptr<Feedback::Advertisement> start(const std::string& feed)
    {
        auto service = std::make_unique<Feedback::Advertisement>("slideshow", "1.0.1.50",
                                                                 QString::fromStdString(site.url(feed)));
        // Collects every signalled Ad in the fixture, so a test can count signals, including any
        // that arrive late.
        QObject::connect(service.get(), &Feedback::Advertisement::retreived,
                         [this](const Feedback::Ad& ad) { received.push_back(ad); });
        return service;
    }

    static void waitForFeed(Feedback::Advertisement& service)
    {
        // The filter is installed before the wait, so an event delivered while events run is not
        // missed; exactly one feed end is expected.
        EventCounter feeds(&service, ComponentModel::EventTypes::advertisementFeedEnded);
        ASSERT_TRUE(runEventsUntil([&] { return feeds.count == 1; }));
    }

    LoopbackHttpServer site;
    std::vector<Feedback::Ad> received;
};

TEST_F(AdvertisementService, BannerArrivesAsPictureOnceTheFeedIsThere)
{
    auto service = start("/ads.xml");
    service->retreive("banner"); // no feed yet: this request is dropped for good
    waitForFeed(*service);
    settle(*service);
    EXPECT_TRUE(received.empty());
    // Only the feed was fetched, so the dropped request started no banner download.
    EXPECT_EQ(1u, site.requests().size());

    service->retreive("banner");
    ASSERT_TRUE(runEventsUntil([&] { return !received.empty(); }));
    const Feedback::Ad& ad = received.at(0);
    EXPECT_TRUE(ad.valid);
    EXPECT_EQ("ad1", ad.id);
    EXPECT_EQ("http://link/ad1", ad.url);
    EXPECT_EQ(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e"), ad.text);
    ASSERT_EQ(QSize(4, 3), ad.pixmap.size());
    EXPECT_EQ(QColor(10, 200, 30), ad.pixmap.toImage().pixelColor(3, 2));
    // The banner request goes out as HTTP/1.0 with a fixed browser agent and Connection: close,
    // and its Host carries the site's port.
    EXPECT_EQ("GET /banner.png HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(site.port()) +
                  "\r\nAccept: */*\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)\r\n"
                  "Connection: close\r\n\r\n",
              site.requests().at(1));
    // Settling again and still finding a single Ad shows that a request signals once, not again
    // when its watcher ends.
    settle(*service);
    EXPECT_EQ(1u, received.size());
}

TEST_F(AdvertisementService, BannerThatIsNoPictureGivesANullPixmap)
{
    auto service = start("/ads.xml");
    waitForFeed(*service);
    // No banner address, an HTML page, a 404 and an address that is no URL;
    // all in flight at once, each with a signal of its own.
    for (const char* name : {"none", "html", "missing", "bad"})
        service->retreive(name);
    settle(*service);
    QStringList ids;
    for (const Feedback::Ad& ad : received) {
        ids << ad.id;
        EXPECT_TRUE(ad.valid);
        EXPECT_EQ("http://link/" + ad.id, ad.url);
        EXPECT_TRUE(ad.pixmap.isNull()) << ad.id.toStdString();
    }
    // Sorted, because the four downloads can finish in any order.
    ids.sort();
    EXPECT_EQ(QStringList({"ad2", "ad3", "ad4", "ad5"}), ids);
}

TEST_F(AdvertisementService, NoSignalWithoutAFittingAdvertisement)
{
    auto service = start("/ads.xml");
    waitForFeed(*service);
    service->retreive("top");    // no such slot
    service->retreive();         // no slot without a name
    service->retreive("broken"); // text that is not UTF-8
    settle(*service);
    EXPECT_TRUE(received.empty());

    // A feed path the site does not answer: the feed still ends once, and a later request yields
    // no signal.
    auto failed = start("/nothing-here.xml");
    waitForFeed(*failed);
    failed->retreive("banner");
    settle(*failed);
    EXPECT_TRUE(received.empty());

    // Events other than its own still reach QObject: deleteLater works.
    QPointer<Feedback::Advertisement> gone = failed.release();
    gone->deleteLater();
    // Delivers the deferred delete now instead of waiting for a turn of the loop; the QPointer
    // becomes null once the object is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

// The feed's UTF-8 id and link go out as their bytes, percent-encoded once.
TEST_F(AdvertisementService, IdAndLinkAreEncodedOnce)
{
    kestrel::test::TestEnvironment environment;
    site.answer("/utf8.xml", HttpReply::ok("<ads><g><p>" + slot("s", "caf\xC3\xA9", "t", "") + "</p></g></ads>"));
    LoopbackHttpServer collector;
    // Points the analytics sender at the second loopback server; it is set before initialize
    // creates the sender.
    environment.set("LUMIVISTA_ANALYTICS_HOST", "127.0.0.1:" + std::to_string(collector.port()));
    Feedback::GoogleAnalytics::initialize("UA-1", "host.example", "1");

    auto service = start("/utf8.xml");
    waitForFeed(*service);
    service->retreive("s");
    ASSERT_TRUE(runEventsUntil([&] { return !received.empty(); }));
    const Feedback::Ad& ad = received.at(0);
    EXPECT_EQ(QString::fromUtf8("caf\xC3\xA9"), ad.id);
    // The id's two UTF-8 bytes appear as %C3%A9 exactly once; encoding them twice would give
    // %25C3%25A9.
    EXPECT_EQ("http://link/caf%C3%A9", QUrl(ad.url).toString(QUrl::FullyEncoded));

    Feedback::GoogleAnalytics::instance()->addEvent("Advertisement", "Show", ad.id);
    ASSERT_TRUE(collector.wait_for_requests(1));
    const std::string target = collector.targets().at(0);
    // The hit's event text must carry the id with the same single encoding, with & on both sides
    // so that it is a whole utme parameter.
    EXPECT_NE(std::string::npos, target.find("&utme=5(Advertisement*Show*caf%C3%A9)&")) << target;
}

} // namespace
