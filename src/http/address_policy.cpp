// Classifying addresses and networks for the requests whose addresses came from article content.
#include "http/address_policy.h"

#include "text/literal.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kc::http {
namespace {

IpAddress V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    IpAddress address;
    address.bytes[0] = a;
    address.bytes[1] = b;
    address.bytes[2] = c;
    address.bytes[3] = d;
    return address;
}

// The first bits bits of a and b are equal.
bool SamePrefix(const std::array<std::uint8_t, 16>& a, const std::array<std::uint8_t, 16>& b, int bits)
{
    int k = 0;
    for (; bits >= 8; bits -= 8, ++k) {
        if (a[static_cast<size_t>(k)] != b[static_cast<size_t>(k)])
            return false;
    }
    if (bits == 0)
        return true;
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - bits));
    return (a[static_cast<size_t>(k)] & mask) == (b[static_cast<size_t>(k)] & mask);
}

bool InV4(const IpAddress& address, std::uint8_t a, std::uint8_t b, int bits)
{
    return SamePrefix(address.bytes, V4(a, b, 0, 0).bytes, bits);
}

std::string_view Unbracketed(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        return text.substr(1, text.size() - 2);
    return text;
}

} // namespace

std::optional<IpAddress> IpAddress::Parse(std::string_view text)
{
    text = Unbracketed(text);
    if (text.empty() || text.size() > INET6_ADDRSTRLEN)
        return std::nullopt;
    const std::string copy(text);
    IpAddress address;
    if (::inet_pton(AF_INET, copy.c_str(), address.bytes.data()) == 1)
        return address;
    address.v6 = true;
    if (::inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1)
        return address;
    return std::nullopt;
}

std::optional<IpAddress> IpAddress::FromSockaddr(const sockaddr* address)
{
    if (address == nullptr)
        return std::nullopt;
    IpAddress result;
    if (address->sa_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, address, sizeof in);
        std::memcpy(result.bytes.data(), &in.sin_addr, 4);
        return result;
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        result.v6 = true;
        std::memcpy(result.bytes.data(), &in6.sin6_addr, 16);
        return result;
    }
    return std::nullopt;
}

IpAddress IpAddress::Unwrapped() const
{
    if (!v6)
        return *this;
    static constexpr std::array<std::uint8_t, 16> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static constexpr std::array<std::uint8_t, 16> kNat64{0x00, 0x64, 0xFF, 0x9B};
    static constexpr std::array<std::uint8_t, 16> kZero{};
    const bool mapped = SamePrefix(bytes, kMapped, 96);
    const bool nat64 = SamePrefix(bytes, kNat64, 96);
    // ::a.b.c.d, the old IPv4-compatible form; :: and ::1 are IPv6's own.
    const bool compatible = SamePrefix(bytes, kZero, 96) && ((bytes[12] | bytes[13] | bytes[14]) != 0 || bytes[15] > 1);
    if (!mapped && !nat64 && !compatible)
        return *this;
    return V4(bytes[12], bytes[13], bytes[14], bytes[15]);
}

std::string IpAddress::ToString() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (::inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text) == nullptr)
        return {};
    return text;
}

AddressKind ClassifyAddress(const IpAddress& given)
{
    const IpAddress address = given.Unwrapped();
    if (!address.v6) {
        const auto& b = address.bytes;
        if (b[0] == 0)
            return AddressKind::kUnspecified;
        if (b[0] == 127)
            return AddressKind::kLoopback;
        if (b[0] == 10 || InV4(address, 172, 16, 12) || InV4(address, 192, 168, 16) || InV4(address, 100, 64, 10))
            return AddressKind::kPrivate;
        if (InV4(address, 169, 254, 16))
            return AddressKind::kLinkLocal;
        if (b[0] == 255 && b[1] == 255 && b[2] == 255 && b[3] == 255)
            return AddressKind::kBroadcast;
        if ((b[0] & 0xF0) == 224)
            return AddressKind::kMulticast;
        if ((b[0] & 0xF0) == 240)
            return AddressKind::kReserved;
        return AddressKind::kPublic;
    }
    const auto& b = address.bytes;
    static constexpr std::array<std::uint8_t, 16> kZero{};
    if (SamePrefix(b, kZero, 127))
        return b[15] == 1 ? AddressKind::kLoopback : AddressKind::kUnspecified;
    if ((b[0] & 0xFE) == 0xFC)
        return AddressKind::kPrivate; // unique local fc00::/7
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)
        return AddressKind::kLinkLocal;
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0)
        return AddressKind::kPrivate; // the old site-local fec0::/10
    if (b[0] == 0xFF)
        return AddressKind::kMulticast;
    // 64:ff9b:1::/48, NAT64 for a local network only.
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B && b[4] == 0x00 && b[5] == 0x01)
        return AddressKind::kPrivate;
    return AddressKind::kPublic;
}

std::string AddressKindText(AddressKind kind)
{
    switch (kind) {
    case AddressKind::kPublic:
        return KC_TEXT("公网地址");
    case AddressKind::kLoopback:
        return KC_TEXT("本机回环地址");
    case AddressKind::kPrivate:
        return KC_TEXT("内网地址");
    case AddressKind::kLinkLocal:
        return KC_TEXT("链路本地地址");
    case AddressKind::kUnspecified:
        return KC_TEXT("未指定地址");
    case AddressKind::kMulticast:
        return KC_TEXT("组播地址");
    case AddressKind::kBroadcast:
        return KC_TEXT("广播地址");
    case AddressKind::kReserved:
        return KC_TEXT("保留地址");
    }
    return {};
}

bool IpNetwork::Contains(const IpAddress& given) const
{
    const IpAddress address = given.Unwrapped();
    const IpAddress network = base.Unwrapped();
    if (address.v6 != network.v6)
        return false;
    // A mapped base keeps its prefix counted over 128 bits; its IPv4 part is the last 32 of them.
    const int bits = base.v6 && !network.v6 ? prefix - 96 : prefix;
    return SamePrefix(address.bytes, network.bytes, bits < 0 ? 0 : bits);
}

std::string IpNetwork::ToString() const
{
    return base.ToString() + "/" + std::to_string(prefix);
}

std::optional<IpNetwork> ParseNetwork(std::string_view text)
{
    const size_t slash = text.find('/');
    const std::optional<IpAddress> address
        = IpAddress::Parse(slash == std::string_view::npos ? text : text.substr(0, slash));
    if (!address)
        return std::nullopt;
    const int most = address->v6 ? 128 : 32;
    int prefix = most;
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        if (digits.empty() || digits.size() > 3)
            return std::nullopt;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
        if (error != std::errc() || end != digits.data() + digits.size() || prefix < 0 || prefix > most)
            return std::nullopt;
    }
    IpNetwork network;
    network.base = *address;
    network.prefix = prefix;
    for (int bit = prefix; bit < most; ++bit)
        network.base.bytes[static_cast<size_t>(bit / 8)] &= static_cast<std::uint8_t>(~(0x80 >> (bit % 8)));
    return network;
}

std::vector<IpNetwork> ParseNetworkList(std::string_view text, std::vector<std::string>* bad)
{
    std::vector<IpNetwork> networks;
    constexpr std::string_view kSeparators = ",; \t\r\n";
    size_t start = text.find_first_not_of(kSeparators);
    while (start != std::string_view::npos) {
        const size_t end = text.find_first_of(kSeparators, start);
        const std::string_view entry = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (const auto network = ParseNetwork(entry))
            networks.push_back(*network);
        else if (bad)
            bad->emplace_back(entry);
        start = end == std::string_view::npos ? end : text.find_first_not_of(kSeparators, end);
    }
    return networks;
}

bool ContentPolicy::Allows(const IpAddress& address) const
{
    if (ClassifyAddress(address) == AddressKind::kPublic)
        return true;
    for (const IpNetwork& network : allowedNetworks) {
        if (network.Contains(address))
            return true;
    }
    return false;
}

} // namespace kc::http
