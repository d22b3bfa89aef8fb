#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rifcat/kept_section.h"

namespace rifcat {
namespace {

std::string times(const std::string& s, size_t n) {
  std::string out;
  for (size_t k = 0; k < n; k++) out += s;
  return out;
}

struct BinaryCase {
  const char* name;
  std::string content;
  bool binary;
};

// The edges of the rule, each on one side of it: a tenth of the characters
// is the line, so 1 bad character in 10 is text and 1 in 9 is not.
TEST(LooksBinary, TheViewersRule) {
  const std::vector<BinaryCase> cases = {
      {"empty", "", false},
      {"plain text", "interface print\n", false},
      {"a zero byte", std::string("abc\0def", 7), true},
      {"a zero byte past the head", std::string(kBinaryHead, 'a') + '\0',
       false},
      {"a zero byte at the head's last byte",
       std::string(kBinaryHead - 1, 'a') + '\0', true},
      {"one bad byte in ten characters",
       "\xFF"
       "123456789",
       false},
      {"one bad byte in nine characters",
       "\xFF"
       "12345678",
       true},
      {"a literal U+FFFD counts as bad",
       "\xEF\xBF\xBD"
       "12345678",
       true},
      {"a literal U+FFFD in ten",
       "\xEF\xBF\xBD"
       "123456789",
       false},
      {"the byte order mark is not a character",
       "\xEF\xBB\xBF\xFF"
       "12345678",
       true},
      {"a byte order mark later is one",
       "1\xEF\xBB\xBF\xFF"
       "2345678",
       false},
      // E2 82 is cut by "x": one U+FFFD for both, then x.
      {"a cut sequence is one bad character", times("\xE2\x82x", 3) + "1234",
       true},
      {"a cut sequence, with enough text",
       times("\xE2\x82x", 3) + "123456789012345678901234", false},
      // E0 80: E0 needs A0..BF next, so E0 alone is bad, then 80 alone.
      {"an overlong lead is two bad characters",
       "\xE0\x80"
       "12345678901234567",
       true},
      {"an overlong lead, with enough text",
       "\xE0\x80"
       "123456789012345678",
       false},
      {"a surrogate is bad",
       "\xED\xA0\x80"
       "123456789",
       true},
      {"past U+10FFFF is bad",
       "\xF4\x90\x80\x80"
       "12",
       true},
      // Four-byte characters are two UTF-16 units each: 1 bad in 10 units.
      {"astral characters count twice",
       std::string("\xFF") + times("\xF0\x9F\x98\x80", 4) + "1", false},
      {"astral characters, one unit fewer",
       std::string("\xFF") + times("\xF0\x9F\x98\x80", 4), true},
      {"a sequence cut by the end of the head",
       std::string(kBinaryHead - 1, 'a') + "\xE2\x82\xAC", false},
      {"a sequence cut by the end is one bad character", "abcdefgh\xF0\x9F\x98",
       true},
      {"Latin-1 text",
       "caf\xE9 cr\xE8me br\xFBl\xE9"
       "e",
       true},
      {"UTF-8 text",
       "caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
       "e",
       false},
  };
  for (const BinaryCase& c : cases) {
    EXPECT_EQ(looksBinary(c.content), c.binary) << c.name;
  }
}

TEST(ValidUtf8Test, MaximalSubparts) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                              // cut: one
      {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFFz", "a\xEF\xBF\xBDz"},
  };
  for (const auto& c : cases) EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace rifcat
