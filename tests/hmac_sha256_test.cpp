/*
 * Compares sha256 and hmacSha256 with known digests, written as lower-case hexadecimal text. Each
 * test walks a table of inputs and passes the digest through hex before comparing, so a mismatch
 * shows two readable strings. The HMAC inputs cover keys shorter and longer than the 64-byte block
 * of SHA-256.
 */
#include "hmac_sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace rifcat {
namespace {

// The high four bits go first, so the byte 0xba comes out as "ba" and a 32-byte digest as 64
// characters.
std::string hex(const Sha256Digest& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : d) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

TEST(Sha256, FipsExamples) {
  // The last message has 56 bytes: with the 0x80 byte and the 8-byte length it passes 64, so the
  // padding takes a second block.
  const struct {
    std::string data;
    const char* want;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(sha256(c.data)), c.want) << c.data;
}

// RFC 4231's test cases; the fifth is of the first 128 bits.
TEST(HmacSha256, Rfc4231) {
  std::string key4;
  // The bytes 0x01 to 0x19, 25 of them.
  for (int b = 1; b <= 25; b++) key4 += static_cast<char>(b);
  const struct {
    const char* name;
    std::string key;
    std::string data;
    const char* want;
  } cases[] = {
      {"1", std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3", std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4", key4, std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"5", std::string(20, '\x0c'), "Test With Truncation",
       "a3b6167473100ee06e0c796c2955552b"},
      {"6", std::string(131, '\xaa'),
       "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7", std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than "
       "block-size data. The key needs to be hashed before being used by the "
       "HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : cases) {
    const std::string want = c.want;
    // Compares as many digits as want has: 32 in case 5, which is 16 bytes, and the full 64 in the
    // others.
    EXPECT_EQ(hex(hmacSha256(c.key, c.data)).substr(0, want.size()), want)
        << "test case " << c.name;
  }
}

}  // namespace
}  // namespace rifcat
