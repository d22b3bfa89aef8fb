/*
 * Recognises IPv4, IPv6 and MAC addresses in text and tells whether an IP address is in a public
 * range. The parsers write the bytes in the order they are printed, highest first, which is how
 * the range checks read them. The IPv4 and MAC checks look at the start of the text, while the
 * IPv6 parser must use up all of it and calls the IPv4 one for a dotted ending.
 */
#include "addresses.h"

#include "printed_text.h"

namespace rifcat::redact {

using namespace printed;

bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Anything that is not a digit or a to f is taken for A to F, so isHexDigit must have accepted the
// character first.
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// An IPv4 address at s[0]: its four bytes and its length.
std::optional<size_t> parseIpv4(std::string_view s, uint8_t out[4]) {
  // `out` may be partly written when this fails, so it counts only when a length comes back.
  size_t i = 0;
  for (int part = 0; part < 4; part++) {
    if (part > 0) {
      if (i >= s.size() || s[i] != '.') return std::nullopt;
      i++;
    }
    size_t digits = 0;
    unsigned v = 0;
    while (i < s.size() && isDigit(s[i]) && digits < 4) {
      v = v * 10 + static_cast<unsigned>(s[i] - '0');
      i++;
      digits++;
    }
    if (digits == 0 || digits > 3 || v > 255) return std::nullopt;
    out[part] = static_cast<uint8_t>(v);
  }
  return i;
}

bool isPublicIpv4(const uint8_t a[4]) {
  const auto in = [&](unsigned b0, unsigned b1, unsigned b2, int bits) {
    const uint32_t addr = (uint32_t{a[0]} << 24) | (uint32_t{a[1]} << 16) |
                          (uint32_t{a[2]} << 8) | a[3];
    const uint32_t net = (b0 << 24) | (b1 << 16) | (b2 << 8);
    const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    return (addr & mask) == net;
  };
  return !(in(0, 0, 0, 8) || in(10, 0, 0, 8) || in(100, 64, 0, 10) ||
           in(127, 0, 0, 8) || in(169, 254, 0, 16) || in(172, 16, 0, 12) ||
           in(192, 0, 0, 24) || in(192, 0, 2, 24) || in(192, 168, 0, 16) ||
           in(198, 18, 0, 15) || in(198, 51, 100, 24) || in(203, 0, 113, 24) ||
           in(224, 0, 0, 3));
}

// An IPv6 address that is all of `s`, into 16 bytes.
bool parseIpv6(std::string_view s, uint8_t out[16]) {
  if (s.find(':') == std::string_view::npos) return false;
  // Groups before `::` go to `head`, those after it to `tail`. "2001:db8::1" gives two and one;
  // the tail is set against the end, so the 1 lands in group 7 and the groups between stay 0.
  uint16_t head[8];
  uint16_t tail[8];
  size_t nHead = 0;
  size_t nTail = 0;
  bool gap = false;
  size_t i = 0;
  if (s.starts_with("::")) {
    gap = true;
    i = 2;
  }
  while (i < s.size()) {
    // An IPv4 address may end it.
    uint8_t v4[4];
    // A dotted ending fills two groups, so at most six may come before it.
    const size_t groups = nHead + nTail;
    if (const std::optional<size_t> n = parseIpv4(s.substr(i), v4);
        n && i + *n == s.size() && groups <= 6) {
      uint16_t* into = gap ? tail : head;
      size_t& count = gap ? nTail : nHead;
      into[count++] = static_cast<uint16_t>((v4[0] << 8) | v4[1]);
      into[count++] = static_cast<uint16_t>((v4[2] << 8) | v4[3]);
      i = s.size();
      break;
    }
    size_t digits = 0;
    unsigned v = 0;
    while (i < s.size() && isHexDigit(s[i])) {
      if (++digits > 4) return false;
      v = v * 16 + static_cast<unsigned>(hexValue(s[i]));
      i++;
    }
    if (digits == 0) return false;
    // Checked before the write, as each array has room for eight.
    if (nHead + nTail >= 8) return false;
    (gap ? tail[nTail++] : head[nHead++]) = static_cast<uint16_t>(v);
    if (i == s.size()) break;
    if (s[i] != ':') return false;
    i++;
    if (i < s.size() && s[i] == ':') {
      // A second `::` would leave it open how many zeros each one stands for.
      if (gap) return false;
      gap = true;
      i++;
    } else if (i == s.size()) {
      return false;  // a lone `:` at the end
    }
  }
  const size_t n = nHead + nTail;
  // A `::` must replace at least one group, so at most seven may be written beside it; without it
  // there must be exactly eight.
  if (gap ? n > 7 : n != 8) return false;
  uint16_t all[8] = {};
  for (size_t k = 0; k < nHead; k++) all[k] = head[k];
  for (size_t k = 0; k < nTail; k++) all[8 - nTail + k] = tail[k];
  for (size_t k = 0; k < 8; k++) {
    out[2 * k] = static_cast<uint8_t>(all[k] >> 8);
    out[2 * k + 1] = static_cast<uint8_t>(all[k] & 0xff);
  }
  return true;
}

// Global unicast (2000::/3) but for the documentation range 2001:db8::/32.
bool isPublicIpv6(const uint8_t a[16]) {
  if ((a[0] & 0xe0) != 0x20) return false;
  return !(a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0d && a[3] == 0xb8);
}

// A MAC address at s[0], six pairs of hex digits joined by `:`.
bool isMacAt(std::string_view s) {
  if (s.size() < 17) return false;
  for (size_t k = 0; k < 17; k++) {
    if (k % 3 == 2 ? s[k] != ':' : !isHexDigit(s[k])) return false;
  }
  // A further hex digit or colon means a longer run, such as a seventh pair. What stands before
  // `s` is for the caller to check.
  return s.size() == 17 || !(isHexDigit(s[17]) || s[17] == ':');
}

}  // namespace rifcat::redact
