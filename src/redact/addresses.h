// The addresses that a redacted copy replaces by choice: IPv4 and IPv6
// addresses read as RouterOS writes them, which of them are public, and
// MAC addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rifcat::redact {

bool isHexDigit(char c);
int hexValue(char c);
bool isWordChar(char c);

// An IPv4 address at s[0]: its four bytes and its length.
std::optional<size_t> parseIpv4(std::string_view s, uint8_t out[4]);
// Any but this network, private, shared (100.64/10), loopback,
// link-local, IETF, documentation, benchmarking, multicast and reserved
// addresses.
bool isPublicIpv4(const uint8_t a[4]);
// An IPv6 address that is all of `s`, into 16 bytes.
bool parseIpv6(std::string_view s, uint8_t out[16]);
// Global unicast (2000::/3) but for the documentation range 2001:db8::/32.
bool isPublicIpv6(const uint8_t a[16]);
// A MAC address at s[0], six pairs of hex digits joined by `:`.
bool isMacAt(std::string_view s);

}  // namespace rifcat::redact
