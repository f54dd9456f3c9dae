// The filter of requests whose addresses came from article content: which addresses count as public, the
// networks a user may allow, and the filter at work on the address each connection is made to, redirects and
// both transports included, against fake servers on loopback (reachable only through a test's allowance).
#include "http/address_policy.h"
#include "http/http_client.h"
#include "support/fake_http_server.h"
#include "text/literal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kc::http::AddressKind;
using kc::http::ContentPolicy;
using kc::http::HttpClient;
using kc::http::IpAddress;

struct KindCase {
    const char* address;
    AddressKind kind;
};

TEST(ClassifyAddress, EveryRangeInBothFamiliesAndTheMappedForms)
{
    const KindCase cases[] = {
        {"8.8.8.8", AddressKind::kPublic},
        {"172.32.0.1", AddressKind::kPublic}, // just past 172.16/12
        {"100.128.0.1", AddressKind::kPublic}, // just past 100.64/10
        {"169.253.255.255", AddressKind::kPublic},
        {"223.255.255.255", AddressKind::kPublic},
        {"127.0.0.1", AddressKind::kLoopback},
        {"127.255.255.254", AddressKind::kLoopback},
        {"10.0.0.1", AddressKind::kPrivate},
        {"172.16.0.1", AddressKind::kPrivate},
        {"172.31.255.255", AddressKind::kPrivate},
        {"192.168.1.1", AddressKind::kPrivate},
        {"100.64.0.1", AddressKind::kPrivate},
        {"100.127.255.255", AddressKind::kPrivate},
        {"169.254.169.254", AddressKind::kLinkLocal}, // a cloud's instance metadata
        {"0.0.0.0", AddressKind::kUnspecified},
        {"0.1.2.3", AddressKind::kUnspecified},
        {"224.0.0.1", AddressKind::kMulticast},
        {"239.255.255.255", AddressKind::kMulticast},
        {"255.255.255.255", AddressKind::kBroadcast},
        {"240.0.0.1", AddressKind::kReserved},
        {"2001:4860:4860::8888", AddressKind::kPublic},
        {"::1", AddressKind::kLoopback},
        {"::", AddressKind::kUnspecified},
        {"fc00::1", AddressKind::kPrivate},
        {"fd12:3456::1", AddressKind::kPrivate},
        {"fe80::1", AddressKind::kLinkLocal},
        {"febf:ffff::1", AddressKind::kLinkLocal},
        {"fec0::1", AddressKind::kPrivate},
        {"ff02::1", AddressKind::kMulticast},
        // IPv6 forms that carry an IPv4 address count as that address.
        {"::ffff:127.0.0.1", AddressKind::kLoopback},
        {"::ffff:169.254.169.254", AddressKind::kLinkLocal},
        {"::ffff:10.1.2.3", AddressKind::kPrivate},
        {"::ffff:0.0.0.0", AddressKind::kUnspecified},
        {"::ffff:8.8.8.8", AddressKind::kPublic},
        {"::127.0.0.1", AddressKind::kLoopback},
        {"64:ff9b::a9fe:a9fe", AddressKind::kLinkLocal}, // NAT64 of 169.254.169.254
        {"64:ff9b::808:808", AddressKind::kPublic},
        {"[::ffff:192.168.0.1]", AddressKind::kPrivate},
    };
    for (const KindCase& c : cases) {
        const auto address = IpAddress::Parse(c.address);
        ASSERT_TRUE(address) << c.address;
        EXPECT_EQ(kc::http::ClassifyAddress(*address), c.kind) << c.address;
    }
    for (const char* text : {"", "localhost", "1.2.3", "256.1.1.1", "01.2.3.4x", "::g", "[::1"})
        EXPECT_FALSE(IpAddress::Parse(text)) << text;
}

TEST(ParseNetwork, AddressesAndPrefixesInEitherFamily)
{
    struct Case {
        const char* text;
        const char* network; // as ToString gives it; nullptr when the text is no network
    };
    const Case cases[] = {
        {"192.168.5.0/24", "192.168.5.0/24"},
        {"192.168.5.77/24", "192.168.5.0/24"}, // host bits dropped
        {"10.0.0.7", "10.0.0.7/32"},
        {"fd00::/8", "fd00::/8"},
        {"[fd00::1]", "fd00::1/128"},
        {"0.0.0.0/0", "0.0.0.0/0"},
        {"10.0.0.0/33", nullptr},
        {"10.0.0.0/", nullptr},
        {"10.0.0.0/-1", nullptr},
        {"10.0.0.0/8x", nullptr},
        {"intranet.local", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto network = kc::http::ParseNetwork(c.text);
        ASSERT_EQ(network.has_value(), c.network != nullptr) << c.text;
        if (network) {
            EXPECT_EQ(network->ToString(), c.network) << c.text;
        }
    }
    std::vector<std::string> bad;
    const auto list = kc::http::ParseNetworkList(" 192.168.1.0/24,10.0.0.5;\r\nfd00::/8  pictures.lan ", &bad);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].ToString(), "10.0.0.5/32");
    EXPECT_EQ(bad, std::vector<std::string>{"pictures.lan"});
    EXPECT_TRUE(kc::http::ParseNetworkList("").empty());
}

TEST(ContentPolicy, PublicAddressesAndTheAllowedNetworksOnly)
{
    ContentPolicy policy;
    const auto allows = [&policy](const char* text) { return policy.Allows(*IpAddress::Parse(text)); };
    EXPECT_TRUE(allows("8.8.8.8"));
    EXPECT_FALSE(allows("192.168.1.7"));
    EXPECT_FALSE(allows("::ffff:192.168.1.7"));

    policy.allowedNetworks = kc::http::ParseNetworkList("192.168.1.0/24, fd00::/16");
    EXPECT_TRUE(allows("192.168.1.7"));
    EXPECT_TRUE(allows("::ffff:192.168.1.7")); // the mapped form of an allowed address is allowed too
    EXPECT_TRUE(allows("fd00::5"));
    EXPECT_FALSE(allows("192.168.2.7"));
    EXPECT_FALSE(allows("127.0.0.1"));
    EXPECT_FALSE(allows("fd01::5"));
}

// Transfers under a policy, against servers on loopback addresses that no policy allows unless a test says so.
class ContentTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_picture.IsRunning() && m_inner.IsRunning());
        m_picture.On("/p.jpg", kc::test::FakeAnswer::Text("JPEG"));
        m_inner.On("/latest/meta-data", kc::test::FakeAnswer::Text("secret-credentials"));
        m_picture.On(
            "/jump", kc::test::FakeAnswer::Text("", 302).WithHeader("Location", m_inner.Url("/latest/meta-data")));
    }

    // The test's allowance: the picture server's address stands for a public one.
    static ContentPolicy Allowing(const char* network)
    {
        ContentPolicy policy;
        policy.allowedNetworks = kc::http::ParseNetworkList(network);
        return policy;
    }

    kc::test::FakeHttpServer m_picture{"127.0.0.9"};
    kc::test::FakeHttpServer m_inner{"127.0.0.1"};
};

TEST_F(ContentTransfer, EachTransportRefusesALoopbackAddressBeforeConnecting)
{
    const ContentPolicy publicOnly;
    HttpClient client;
    struct Case {
        const char* name;
        std::string url;
        const char* address; // the address the refusal names (a name may resolve to ::1 first)
    };
    const Case cases[] = {
        {"an address", m_inner.Url("/latest/meta-data"), "127.0.0.1"},
        // A name is judged by what it resolves to, never by how it looks.
        {"a name for loopback", "http://localhost:" + std::to_string(m_inner.Port()) + "/latest/meta-data", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client.FetchBytes(c.url, &publicOnly), "") << c.name;
        EXPECT_TRUE(kc::http::LastRequestRefused()) << c.name;
        const std::string problem = kc::text::ToUtf8(kc::http::LastTransportProblem());
        EXPECT_NE(problem.find(c.address), std::string::npos) << problem;
        EXPECT_NE(problem.find("本机回环地址"), std::string::npos) << problem;

        EXPECT_EQ(HttpClient::WorkerRequest(c.url, false, {}, {}, {}, 0, nullptr, nullptr, &publicOnly), "") << c.name;
        EXPECT_TRUE(kc::http::LastRequestRefused()) << c.name;
    }
    EXPECT_EQ(m_inner.RequestCount(), 0u);

    // Without a policy (a shop's own request) the same address is reached, and nothing counts as refused.
    EXPECT_EQ(client.FetchBytes(m_inner.Url("/latest/meta-data")), "secret-credentials");
    EXPECT_FALSE(kc::http::LastRequestRefused());
}

TEST_F(ContentTransfer, AnAllowedNetworkIsReachedAndARedirectOutOfItIsRefused)
{
    const ContentPolicy allowance = Allowing("127.0.0.9/32");
    HttpClient client;
    EXPECT_EQ(client.FetchBytes(m_picture.Url("/p.jpg"), &allowance), "JPEG");
    EXPECT_FALSE(kc::http::LastRequestRefused());

    // The first hop is allowed; the address the redirect leads to is checked when its connection is made.
    EXPECT_EQ(client.FetchBytes(m_picture.Url("/jump"), &allowance), "");
    EXPECT_TRUE(kc::http::LastRequestRefused());
    EXPECT_NE(kc::http::LastTransportProblem().find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(
        HttpClient::WorkerRequest(m_picture.Url("/jump"), false, {}, {}, {}, 0, nullptr, nullptr, &allowance), "");
    EXPECT_TRUE(kc::http::LastRequestRefused());
    EXPECT_EQ(m_picture.RequestCount(), 3u);
    EXPECT_EQ(m_inner.RequestCount(), 0u);
}

TEST_F(ContentTransfer, AnAnswerOverTheLimitIsDroppedWhole)
{
    m_picture.On("/big.jpg", kc::test::FakeAnswer::Text(std::string(5000, 'x')));
    ContentPolicy limited = Allowing("127.0.0.9/32");
    limited.mostBytes = 4096;
    HttpClient client;
    EXPECT_EQ(client.FetchBytes(m_picture.Url("/big.jpg"), &limited), "");
    EXPECT_TRUE(kc::http::LastRequestRefused());
    EXPECT_EQ(
        HttpClient::WorkerRequest(m_picture.Url("/big.jpg"), false, {}, {}, {}, 0, nullptr, nullptr, &limited), "");
    EXPECT_TRUE(kc::http::LastRequestRefused());
    limited.mostBytes = 5000;
    EXPECT_EQ(client.FetchBytes(m_picture.Url("/big.jpg"), &limited).size(), 5000u);
}

} // namespace
