#include <cstdint>
#include <cstring>
#include <string>

#include "rifcat/kept_section.h"

namespace rifcat {

namespace {

// The UTF-8 sequence that starts at s[i] (i < n): the bytes it takes, and
// whether they are well formed. Overlong forms, surrogates and code points
// past U+10FFFF are ill-formed; an ill-formed sequence is a maximal
// ill-formed subsequence, read as one U+FFFD, and the byte that broke it
// starts the next.
struct Utf8Step {
  size_t size;
  bool wellFormed;
};

Utf8Step utf8Step(const uint8_t* s, size_t i, size_t n) {
  const uint8_t b = s[i];
  if (b < 0x80) return {1, true};
  // The continuation bytes this lead byte needs, and the range allowed for
  // the first of them.
  int need = 0;
  uint8_t lo = 0x80;
  uint8_t hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  size_t j = i + 1;
  int got = 0;
  while (got < need && j < n && s[j] >= lo && s[j] <= hi) {
    lo = 0x80;
    hi = 0xBF;
    j++;
    got++;
  }
  return {j - i, got == need};
}

}  // namespace

bool looksBinary(std::string_view content) {
  const std::string_view head = content.substr(0, kBinaryHead);
  if (std::memchr(head.data(), 0, head.size()) != nullptr) return true;
  const auto* s = reinterpret_cast<const uint8_t*>(head.data());
  const size_t n = head.size();
  size_t i = n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF ? 3 : 0;
  uint64_t units = 0;
  uint64_t replaced = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      units++;
      i++;
      continue;
    }
    const Utf8Step step = utf8Step(s, i, n);
    if (!step.wellFormed) {
      units++;
      replaced++;
    } else {
      // A four-byte sequence is two UTF-16 code units; U+FFFD already in the
      // text counts as replaced.
      units += step.size == 4 ? 2 : 1;
      if (step.size == 3 && s[i] == 0xEF && s[i + 1] == 0xBF &&
          s[i + 2] == 0xBD) {
        replaced++;
      }
    }
    i += step.size;
  }
  return replaced * 10 > units;
}

std::string validUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    const Utf8Step step = utf8Step(s, i, n);
    if (step.wellFormed) {
      out.append(text.substr(i, step.size));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += step.size;
  }
  return out;
}

}  // namespace rifcat
