#include <cstdint>
#include <cstring>

#include "rifcat/kept_section.h"

namespace rifcat {

bool looksBinary(std::string_view content) {
  const std::string_view head = content.substr(0, kBinaryHead);
  if (std::memchr(head.data(), 0, head.size()) != nullptr) return true;
  const auto* s = reinterpret_cast<const uint8_t*>(head.data());
  const size_t n = head.size();
  size_t i = n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF ? 3 : 0;
  uint64_t units = 0;
  uint64_t replaced = 0;
  while (i < n) {
    const uint8_t b = s[i];
    if (b < 0x80) {
      units++;
      i++;
      continue;
    }
    // The continuation bytes this lead byte needs, and the range allowed
    // for the first of them (overlong forms, surrogates and code points past
    // U+10FFFF are ill-formed).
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
      units++;
      replaced++;
      i++;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < n && s[j] >= lo && s[j] <= hi) {
      lo = 0x80;
      hi = 0xBF;
      j++;
      got++;
    }
    if (got < need) {
      // The bytes taken so far make one U+FFFD; the byte that broke the
      // sequence is read again as the start of the next.
      units++;
      replaced++;
      i = j;
      continue;
    }
    units += need == 3 ? 2 : 1;
    if (need == 2 && b == 0xEF && s[i + 1] == 0xBF && s[i + 2] == 0xBD) {
      replaced++;
    }
    i = j;
  }
  return replaced * 10 > units;
}

}  // namespace rifcat
