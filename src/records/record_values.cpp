/*
 * Reads printed values as numbers so that they can be put in order. valueOrder offers a value to
 * one reader after another: written times, IPv4 addresses, durations, then quantities. The first
 * that accepts the whole text gives the kind and the number, and what none accepts is plain text.
 * A reader must therefore return nothing, rather than a partial result, for text it doesn't fully
 * understand.
 */
#include <array>
#include <cmath>
#include <cstdint>

#include "printed_text.h"
#include "rifcat/records.h"
#include "rifcat/calendar.h"

namespace rifcat {

using namespace printed;

namespace {

// A decimal number at s[*at] (a sign, digits, a fraction), *at after it.
std::optional<double> numberAt(std::string_view s, size_t* at) {
  // `*at` moves only on success, so after a failure the caller's position still holds.
  size_t i = *at;
  const bool negative = i < s.size() && s[i] == '-';
  if (negative || (i < s.size() && s[i] == '+')) i++;
  const size_t start = i;
  double value = 0;
  for (; i < s.size() && isDigit(s[i]); i++) value = value * 10 + (s[i] - '0');
  if (i == start) return std::nullopt;
  // A dot belongs to the number only when a digit follows: "5." stops before the dot, and "1.5.2"
  // gives 1.5 with ".2" left over.
  if (i + 1 < s.size() && s[i] == '.' && isDigit(s[i + 1])) {
    double scale = 1;
    for (i++; i < s.size() && isDigit(s[i]); i++) {
      scale /= 10;
      value += (s[i] - '0') * scale;
    }
  }
  *at = i;
  return negative ? -value : value;
}

struct Unit {
  std::string_view name;
  double factor;
};

// Names are matched with their case. Bits per second and bytes are each scaled in their own unit
// and not converted into one another.
constexpr std::array<Unit, 14> kUnits = {{
    {"B", 1},
    {"KiB", 1024.0},
    {"MiB", 1024.0 * 1024},
    {"GiB", 1024.0 * 1024 * 1024},
    {"TiB", 1024.0 * 1024 * 1024 * 1024},
    {"kB", 1e3},
    {"KB", 1e3},
    {"MB", 1e6},
    {"GB", 1e9},
    {"TB", 1e12},
    {"bps", 1},
    {"kbps", 1e3},
    {"Mbps", 1e6},
    {"Gbps", 1e9},
}};

}  // namespace

std::optional<double> quantityOf(std::string_view value) {
  const std::string_view t = trim(value);
  size_t i = 0;
  const std::optional<double> number = numberAt(t, &i);
  if (!number) return std::nullopt;
  // The unit must follow the number directly: in "10 MB" it would be " MB", which no entry matches
  // and whose space the letter check refuses.
  const std::string_view unit = t.substr(i);
  if (unit.empty() || unit == "%") return number;
  for (const Unit& u : kUnits) {
    if (unit == u.name) return *number * u.factor;
  }
  for (char c : unit) {
    if (!isLetter(c)) return std::nullopt;
  }
  // An unknown unit made of letters leaves the number unscaled.
  return number;
}

std::optional<double> durationOf(std::string_view value) {
  const std::string_view t = trim(value);
  if (t.empty()) return std::nullopt;
  // The order matters: `next` only moves forward, so each unit comes at most once and from large
  // to small. "1h30m" is 3600 + 1800 = 5400, while "30m1h" is refused.
  static constexpr std::array<std::pair<std::string_view, double>, 7> kParts = {
      {
          {"w", 7 * 86400.0},
          {"d", 86400.0},
          {"h", 3600.0},
          {"m", 60.0},
          {"s", 1.0},
          {"ms", 1e-3},
          {"us", 1e-6},
      }};
  double seconds = 0;
  size_t i = 0;
  size_t next = 0;  // the first part that may still come
  while (i < t.size() && isDigit(t[i])) {
    size_t digits = i;
    while (digits < t.size() && isDigit(t[digits])) digits++;
    if (digits < t.size() && t[digits] == ':') break;  // HH:MM:SS from here
    size_t at = i;
    const std::optional<double> n = numberAt(t, &at);
    size_t end = at;
    while (end < t.size() && isLower(t[end])) end++;
    const std::string_view unit = t.substr(at, end - at);
    size_t k = next;
    while (k < kParts.size() && kParts[k].first != unit) k++;
    // A bare number such as "15" has no unit and is refused here, which leaves it to quantityOf.
    if (!n || k == kParts.size()) return std::nullopt;
    seconds += *n * kParts[k].second;
    next = k + 1;
    i = end;
  }
  if (i == t.size()) return next > 0 ? std::optional(seconds) : std::nullopt;
  // Only weeks and days come before HH:MM:SS[.fraction].
  const std::string_view clock = t.substr(i);
  // The length is checked first so that the fixed positions below exist. "1d02:03:04" gets here
  // with 86400 seconds and adds 7384, giving 93784.
  if (next > 2 || clock.size() < 8 || clock[2] != ':' || clock[5] != ':')
    return std::nullopt;
  for (const size_t k : {0, 1, 3, 4, 6, 7}) {
    if (!isDigit(clock[k])) return std::nullopt;
  }
  double fraction = 0;
  if (clock.size() > 8) {
    if (clock[8] != '.' || clock.size() == 9) return std::nullopt;
    double scale = 1;
    for (size_t k = 9; k < clock.size(); k++) {
      if (!isDigit(clock[k])) return std::nullopt;
      scale /= 10;
      fraction += (clock[k] - '0') * scale;
    }
  }
  const int hours = (clock[0] - '0') * 10 + (clock[1] - '0');
  const int minutes = (clock[3] - '0') * 10 + (clock[4] - '0');
  const int secs = (clock[6] - '0') * 10 + (clock[7] - '0');
  // Hours may go up to 99, as this is a length of time and not a time of day.
  if (minutes > 59 || secs > 59) return std::nullopt;
  return seconds + hours * 3600.0 + minutes * 60.0 + secs + fraction;
}

namespace {

// a.b.c.d, optionally /prefix or :port (the port is not part of the order).
std::optional<double> ipv4Of(std::string_view t) {
  uint64_t address = 0;
  size_t i = 0;
  for (int part = 0; part < 4; part++) {
    if (part > 0) {
      if (i >= t.size() || t[i] != '.') return std::nullopt;
      i++;
    }
    const size_t start = i;
    unsigned v = 0;
    // At most three digits are taken; a fourth then stands where a dot, `/`, `:` or the end must
    // be, and the text is refused.
    while (i < t.size() && isDigit(t[i]) && i - start < 3)
      v = v * 10 + (t[i++] - '0');
    if (i == start || v > 255) return std::nullopt;
    address = address * 256 + v;
  }
  // An address without a prefix counts as a /32.
  unsigned prefix = 32;
  if (i < t.size() && t[i] == '/') {
    const size_t start = ++i;
    prefix = 0;
    while (i < t.size() && isDigit(t[i]) && i - start < 2)
      prefix = prefix * 10 + (t[i++] - '0');
    if (i == start || prefix > 32) return std::nullopt;
  } else if (i < t.size() && t[i] == ':') {
    const size_t start = ++i;
    while (i < t.size() && isDigit(t[i])) i++;
    if (i == start) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  return static_cast<double>(address) * 64 + prefix;
}

}  // namespace

ValueOrder valueOrder(std::string_view value) {
  const std::string_view t = trim(value);
  if (t.empty()) return {ValueKind::kBlank, 0};
  if (const std::optional<int64_t> s = secondsOfWritten(t)) {
    return {t.find(' ') == std::string_view::npos && t[2] == ':'
                ? ValueKind::kNumber
                : ValueKind::kTime,
            static_cast<double>(*s)};
  }
  if (const std::optional<double> a = ipv4Of(t))
    return {ValueKind::kAddress, *a};
  // Durations must be tried before quantities: quantityOf would take the "m" of "5m" for an
  // unknown unit and give 5 instead of 300.
  if (const std::optional<double> d = durationOf(t))
    return {ValueKind::kNumber, *d};
  if (const std::optional<double> q = quantityOf(t))
    return {ValueKind::kNumber, *q};
  return {ValueKind::kText, 0};
}

}  // namespace rifcat
