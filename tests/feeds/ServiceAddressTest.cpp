/*
 * Tests how service addresses are read from environment variables. web_address_from_environment,
 * http_address_from_environment and web_host_from_environment each return the variable's value
 * when it is acceptable. Otherwise they return their default, and the log names the variable and
 * quotes the value. A table runs each reader against values of TEST_ADDRESS. Two further tests go
 * through LUMIVISTA_WEB_BASE: an https or file base yields the built-in base in every feed URL
 * with a single warning, and a feed in a local folder is never read.
 */
#include "feeds/DTAppNotification.h"
#include "feeds/DTServiceAddress.h"
#include "feeds/DTWebAddress.h"

#include "support/CallbackRecorder.h"
#include "support/LogLines.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

using namespace kestrel;

// Reads the built-in base with the variable unset inside a TestEnvironment of its own; the tests
// below compare refused addresses against it.
std::string builtInWebBase()
{
    test::TestEnvironment environment;
    environment.unset("LUMIVISTA_WEB_BASE");
    return services::web_base();
}

// read is the reader under test, and warned tells whether the log is expected to mention
// TEST_ADDRESS.
struct AddressCase {
    const char* name;
    std::function<std::string()> read; // reads TEST_ADDRESS
    const char* value;                 // of TEST_ADDRESS; null: unset
    std::string expected;
    bool warned;
};
void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << c.name;
}

class AddressFromEnvironment : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressFromEnvironment, TakesOnlyWebAddressesAndNamesTheVariableItRefuses)
{
    const AddressCase& c = GetParam();
    test::TestEnvironment environment;
    if (c.value)
        environment.set("TEST_ADDRESS", c.value);
    else
        environment.unset("TEST_ADDRESS");
    testing::internal::CaptureStdout();
    // Stdout is captured around the read alone, so any warning found was produced by that read.
    const std::string address = c.read();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.expected, address);
    EXPECT_EQ(c.warned, log.find("TEST_ADDRESS") != std::string::npos) << log;
    // A refused value that was set must appear in quotes in the warning.
    if (c.warned && c.value) {
        EXPECT_NE(std::string::npos, log.find(std::string("\"") + c.value + "\"")) << log;
    }
}

std::string site()
{
    return feeds::web_address_from_environment("TEST_ADDRESS", "http://127.0.0.1:8765");
}
std::string fetched()
{
    return feeds::http_address_from_environment("TEST_ADDRESS", "http://127.0.0.1:8765");
}
// The host reader wants host[:port] only, with no scheme, user or path.
std::string host()
{
    return feeds::web_host_from_environment("TEST_ADDRESS", "127.0.0.1:8766");
}

// The web reader accepts http and https in any letter case. It refuses file, javascript, ports
// above 65535, an empty host and a leading blank. The fetched reader accepts http only. A default
// that fails its own reader's test gives an empty string and a warning. The host reader accepts a
// bracketed IPv6 host.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressFromEnvironment,
    testing::Values(
        AddressCase{"Unset", site, nullptr, "http://127.0.0.1:8765", false},
        AddressCase{"Empty", site, "", "http://127.0.0.1:8765", false},
        AddressCase{"Http", site, "http://127.0.0.1:9001/base", "http://127.0.0.1:9001/base", false},
        AddressCase{"HttpsInCapitals", site, "HTTPS://host.example", "HTTPS://host.example", false},
        AddressCase{"LocalFolder", site, "file:///some/folder", "http://127.0.0.1:8765", true},
        AddressCase{"Script", site, "javascript:alert(1)", "http://127.0.0.1:8765", true},
        AddressCase{"PortPast65535", site, "http://127.0.0.1:70000", "http://127.0.0.1:8765", true},
        AddressCase{"NoHost", site, "http:///etc/passwd", "http://127.0.0.1:8765", true},
        AddressCase{"BlankInFront", site, " http://127.0.0.1:9001", "http://127.0.0.1:8765", true},
        AddressCase{"BadBuiltInAddress",
                    [] { return feeds::web_address_from_environment("TEST_ADDRESS", "file:///x"); }, nullptr, "",
                    true},
        AddressCase{"FetchedHttp", fetched, "HTTP://127.0.0.1:9001/base", "HTTP://127.0.0.1:9001/base", false},
        AddressCase{"FetchedHttps", fetched, "https://127.0.0.1:9443", "http://127.0.0.1:8765", true},
        AddressCase{"FetchedLocalFolder", fetched, "file:///some/folder", "http://127.0.0.1:8765", true},
        AddressCase{"HttpsBuiltInAddressFetched",
                    [] { return feeds::http_address_from_environment("TEST_ADDRESS", "https://127.0.0.1"); },
                    nullptr, "", true},
        AddressCase{"HostAndPort", host, "127.0.0.1:9002", "127.0.0.1:9002", false},
        AddressCase{"Ipv6Host", host, "[::1]:9002", "[::1]:9002", false},
        AddressCase{"HostPortPast65535", host, "127.0.0.1:70000", "127.0.0.1:8766", true},
        AddressCase{"HostWithPath", host, "evil.example/x?", "127.0.0.1:8766", true},
        AddressCase{"HostWithUser", host, "me@evil.example", "127.0.0.1:8766", true},
        AddressCase{"HostWithScheme", host, "http://127.0.0.1", "127.0.0.1:8766", true}),
    [](const testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

// The client has no https: an https site is refused as a local one is, in
// the same words, and told once however often the address is read.
TEST(ServiceAddress, AnHttpsSiteIsRefusedLikeALocalOneAndToldOnce)
{
    const std::string builtIn = builtInWebBase();
    std::vector<std::string> reasons;
    // Each value is read three times through every service function, and the log must hold one
    // line for the variable.
    for (const std::string value : {"https://127.0.0.1:9443", "file:///srv/site"}) {
        test::TestEnvironment environment;
        environment.set("LUMIVISTA_WEB_BASE", value);
        testing::internal::CaptureStdout();
        for (int read = 0; read < 3; ++read) {
            EXPECT_EQ(builtIn, services::web_base()) << value;
            EXPECT_EQ(builtIn + "/files/notification/lumivista.xml", services::notification_feed_url()) << value;
            EXPECT_EQ(builtIn + "/files/advertisement/lumivista.xml", services::advertisement_feed_url()) << value;
        }
        const std::vector<std::string> lines =
            test::log_lines_with(testing::internal::GetCapturedStdout(), "LUMIVISTA_WEB_BASE");
        ASSERT_EQ(1u, lines.size()) << value;
        const std::size_t quoted = lines[0].find("\"" + value + "\"");
        ASSERT_NE(std::string::npos, quoted) << lines[0];
        reasons.push_back(lines[0].substr(quoted + value.size() + 2));
    }
    // Both refusals must give the same reason.
    EXPECT_EQ(reasons[0], reasons[1]);
}

// A site in a local folder: the feed there is never read, and the log says
// which variable was refused.
TEST(ServiceAddress, LocalFolderAsTheSiteReadsNothing)
{
    // A real feed file in a temporary folder would yield the message "local" if it were read.
    const test::TempDir site;
    const std::string folder = site.path();
    std::filesystem::create_directories(folder + "/files/notification");
    std::ofstream(folder + "/files/notification/lumivista.xml")
        << "<notification><id>1</id><message>local</message></notification>";
    const std::string builtIn = builtInWebBase();

    test::TestEnvironment environment;
    environment.set("LUMIVISTA_WEB_BASE", "file://" + folder);
    testing::internal::CaptureStdout();
    const std::string feed = services::notification_feed_url();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(builtIn + "/files/notification/lumivista.xml", feed);
    EXPECT_NE(std::string::npos, log.find("LUMIVISTA_WEB_BASE \"file://" + folder + "\"")) << log;

    auto received = std::make_shared<test::CallbackRecorder<bool, appnotification::notification_ptr>>();
    // download is called on the URL built after the refusal, and it has reported once by the time
    // it returns.
    appnotification::download(feed, received->receiver(), "agent",
                              feeds::fetch_limits{1 << 20, 2000, urdl::cancellation()});
    const auto calls = received->calls();
    ASSERT_EQ(1u, calls.size());
    const appnotification::notification_ptr read = std::get<1>(calls[0]);
    // Either no notification arrived, or one came from the built-in site; it must not be the local
    // file's message.
    EXPECT_TRUE(!read || read->main_record().message() != "local");
}

} // namespace
