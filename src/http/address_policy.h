// Which addresses a request may connect to when its URL came from article content (a remote picture and its
// redirects): public ones only, unless the user allows named networks. A crafted article must not make the
// program fetch a cloud's metadata service, a LAN host or a loopback service and copy the answer to a shop.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace kc::http {

// An IPv4 or IPv6 address as it goes over the wire.
struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{}; // IPv4 in the first four

    // "10.1.2.3", "fe80::1", "[::1]", "::ffff:127.0.0.1"; nothing for anything else (names included).
    static std::optional<IpAddress> Parse(std::string_view text);
    // The address of a socket address of family AF_INET or AF_INET6; nothing for another family.
    static std::optional<IpAddress> FromSockaddr(const sockaddr* address);
    // The IPv4 address an IPv6 one carries (IPv4-mapped ::ffff:a.b.c.d, IPv4-compatible ::a.b.c.d, NAT64
    // 64:ff9b::a.b.c.d), else the address itself.
    IpAddress Unwrapped() const;
    std::string ToString() const;
    bool operator==(const IpAddress&) const = default;
};

// What kind of address an address is, judged on the IPv4 address an IPv6 form carries.
enum class AddressKind {
    kPublic,
    kLoopback, // 127/8, ::1
    kPrivate, // 10/8, 172.16/12, 192.168/16, 100.64/10 (carrier-grade NAT), fc00::/7
    kLinkLocal, // 169.254/16 (where clouds serve instance metadata), fe80::/10
    kUnspecified, // 0/8 ("this host": 0.0.0.0 reaches the local machine), ::
    kMulticast, // 224/4, ff00::/8
    kBroadcast, // 255.255.255.255
    kReserved, // 240/4 (never routed)
};
AddressKind ClassifyAddress(const IpAddress& address);
// The kind in words for a log line (internal text): "本机回环地址", "内网地址", …
std::string AddressKindText(AddressKind kind);

// A network: an address and the number of leading bits that count.
struct IpNetwork {
    IpAddress base; // with the bits past prefix cleared
    int prefix = 0;
    bool Contains(const IpAddress& address) const;
    std::string ToString() const;
};

// "192.168.5.0/24", "10.0.0.7" (one address), "fd00::/8", "[fd00::1]"; nothing for anything else.
std::optional<IpNetwork> ParseNetwork(std::string_view text);
// A list of networks separated by commas, semicolons, blanks or line breaks (the setting's text). Entries that
// are no network are left out and, when bad is given, listed there as written.
std::vector<IpNetwork> ParseNetworkList(std::string_view text, std::vector<std::string>* bad = nullptr);

// The rules a request carries when its address came from content. Only such a request carries one; the requests
// to the user's own shops and services carry none and go wherever their addresses lead.
struct ContentPolicy {
    // Networks the request may reach although they are not public: the user's intranet picture server, or a
    // test's fake server on loopback. Empty: public addresses only.
    std::vector<IpNetwork> allowedNetworks;
    // The most bytes of an answer body; a longer answer is cut off and the request fails. 0: no limit.
    std::size_t mostBytes = 0;
    // The whole exchange, every redirect included; 0: the transport's own limits.
    std::chrono::milliseconds timeout{0};

    // Whether a connection to address is allowed: a public address, or one inside an allowed network.
    bool Allows(const IpAddress& address) const;
};

} // namespace kc::http
