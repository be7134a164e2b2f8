/*
 * Tests that the advertisement and notification feeds are fetched over HTTP on a thread of their
 * own, which then calls the callback. Each test points LUMIVISTA_WEB_BASE at a loopback server. A
 * CallbackRecorder keeps every call's arguments and the thread it came from: calls() reads what
 * has arrived so far, and wait_for(n) is used to take the calls once n are expected. The tests
 * also check the exact request bytes, and that an address which is not a URL is refused without
 * any fetch.
 */
#include "feeds/DTAdvertisementProvider.h"
#include "feeds/DTAppNotification.h"
#include "feeds/DTServiceAddress.h"

#include "support/CallbackRecorder.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using kestrel::test::CallbackRecorder;
using kestrel::test::HttpReply;
using kestrel::test::LoopbackHttpServer;
namespace advertisement = kestrel::advertisement;
namespace appnotification = kestrel::appnotification;

// The template arguments match the callback's arguments: the ad provider's state and provider, and
// the notification's success flag and notification.
typedef CallbackRecorder<advertisement::provider::State, advertisement::provider_ptr> AdRecorder;
typedef CallbackRecorder<bool, appnotification::notification_ptr> NoticeRecorder;

// The site's address comes from the environment, as a test install sets it.
class FeedThreads : public testing::Test {
protected:
    // This runs after the server member is constructed, so every feed URL built from the web base
    // points at it.
    void SetUp() override { environment.set("LUMIVISTA_WEB_BASE", server.url("/")); }

    // The HTTP/1.0 request the client must send byte for byte; the Host header carries the
    // server's loopback port.
    std::string expected_request(const std::string& target, const std::string& agent) const {
        return "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
               "\r\nAccept: */*\r\nUser-Agent: " + agent + "\r\nConnection: close\r\n\r\n";
    }

    kestrel::test::TestEnvironment environment;
    LoopbackHttpServer server;
};

TEST_F(FeedThreads, AdvertisementFeedArrivesOnItsOwnThread) {
    server.answer("/files/advertisement/lumivista.xml",
                  HttpReply::ok("<ads><g><p os=\"linux-64\"><c id=\"banner\"><i rate=\"2\" id=\"a\"/></c></p></g></ads>"));
    auto received = std::make_shared<AdRecorder>();
    EXPECT_TRUE(advertisement::provider::start(kestrel::services::advertisement_feed_url(), "slideshow",
                                               "linux-64", "1.0.1.50", "", "C", received->receiver()));
    const auto calls = received->wait_for(1);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(advertisement::provider::state_loaded, std::get<0>(calls[0]));
    ASSERT_TRUE(std::get<1>(calls[0]));
    // The feed has one item, id "a", under the "banner" context, so create_instance finds it.
    const advertisement::instance_ptr ad = std::get<1>(calls[0])->create_instance("banner");
    ASSERT_TRUE(ad);
    EXPECT_EQ("a", ad->id());
    // The callback ran on a thread other than the test's own.
    EXPECT_NE(std::this_thread::get_id(), received->threads()[0]);
    // Advertisement requests carry the fixed agent "kestrel(Linux)" instead of one passed in.
    EXPECT_EQ(expected_request("/files/advertisement/lumivista.xml", "kestrel(Linux)"), server.requests().at(0));
}

TEST_F(FeedThreads, AdvertisementAddressThatIsNoUrlIsReportedAtOnce) {
    auto received = std::make_shared<AdRecorder>();
    // An address that is not a URL makes start return false after the callback has already run on
    // the calling thread, with state_bad_url and a null provider.
    EXPECT_FALSE(advertisement::provider::start("no url", "slideshow", "linux-64", "1.0.1.50", "GB", "en",
                                                received->receiver()));
    const auto calls = received->calls(); // already there: no thread was started
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(advertisement::provider::state_bad_url, std::get<0>(calls[0]));
    EXPECT_FALSE(std::get<1>(calls[0]));
    EXPECT_EQ(std::this_thread::get_id(), received->threads()[0]);
    // wait_for(1) still finds one call, so no second call follows.
    EXPECT_EQ(1u, received->wait_for(1).size());
    // A bad address with an empty callback is also refused with false.
    EXPECT_FALSE(advertisement::provider::start("no url", "", "", "", "", "", advertisement::provider::callback()));
}

TEST_F(FeedThreads, NotificationFeedArrivesOnItsOwnThread) {
    server.answer("/files/notification/lumivista.xml",
                  HttpReply::ok("<notification><id>7</id><message>Hi</message></notification>"));
    auto received = std::make_shared<NoticeRecorder>();
    const std::string agent = "Orvik Lumivista 1.0.1.50, linux-64";
    // The third argument becomes the User-Agent header in expected_request below.
    EXPECT_TRUE(appnotification::start(kestrel::services::notification_feed_url(), received->receiver(), agent));
    const auto calls = received->wait_for(1);
    ASSERT_EQ(1u, calls.size());
    EXPECT_TRUE(std::get<0>(calls[0]));
    ASSERT_TRUE(std::get<1>(calls[0]));
    EXPECT_EQ("Hi", std::get<1>(calls[0])->main_record().message());
    EXPECT_NE(std::this_thread::get_id(), received->threads()[0]);
    EXPECT_EQ(expected_request("/files/notification/lumivista.xml", agent), server.requests().at(0));

    // A missing feed: one failure, from the feed thread.
    auto failed = std::make_shared<NoticeRecorder>();
    // The server has no answer for /gone.xml, so the fetch fails and the callback gets false. This
    // call passes no agent.
    EXPECT_TRUE(appnotification::start(server.url("/gone.xml"), failed->throwing_receiver()));
    const auto failures = failed->wait_for(1);
    ASSERT_EQ(1u, failures.size());
    EXPECT_FALSE(std::get<0>(failures[0]));
}

// Nobody is told but the log.
TEST_F(FeedThreads, NotificationAddressThatIsNoUrlStartsNothing) {
    auto received = std::make_shared<NoticeRecorder>();
    testing::internal::CaptureStdout();
    // A malformed URL makes start return false and write a warning to stdout; no callback follows
    // and no request reaches the server.
    EXPECT_FALSE(appnotification::start("http://[broken", received->receiver()));
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::StartsWith("[kestrel][warning][feeds] \"http://[broken\" not a URL: "));
    EXPECT_TRUE(received->wait_for(0).empty());
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
