/*
 * Hashes byte strings with SHA-256 and builds keyed digests on top of it. Input streams through a
 * 64-byte buffer that is compressed into eight 32-bit state words each time it fills; finishing
 * pads the last block and writes the words out big-endian. The keyed form hashes its two padded
 * key blocks once, at construction, and keeps just the two resulting states. Each message then
 * resumes from copies of them, so one object serves many messages unchanged.
 */
#include "hmac_sha256.h"

#include <cstring>
#include <string>

namespace rifcat {
namespace {

constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1,
    0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
    0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

class Sha256 {
 public:
  using State = std::array<uint32_t, 8>;
  Sha256() = default;
  // Going on from `state`, after `length` bytes (a whole number of blocks).
  Sha256(const State& state, uint64_t length)
      : state_(state), length_(length) {}
  // Covers whole blocks only: bytes still waiting in `block_` are not in it, so it can be resumed
  // from only after a multiple of 64 bytes.
  const State& state() const { return state_; }

  void add(std::string_view data) {
    length_ += data.size();
    for (const char c : data) {
      block_[filled_++] = static_cast<uint8_t>(c);
      // Compressing at once keeps `filled_` below 64 between calls, which leaves finish() room for
      // its 0x80 byte.
      if (filled_ == 64) {
        compress();
        filled_ = 0;
      }
    }
  }

  // Pads in the object's own buffer and state, so it may be called once, with no add() after it.
  Sha256Digest finish() {
    const uint64_t bits = length_ * 8;
    block_[filled_++] = 0x80;
    // The length takes the block's last 8 bytes. With 55 bytes waiting, 0x80 makes 56 and it still
    // fits; with 56 it makes 57, so this block is zero-filled and the length goes into another.
    if (filled_ > 56) {
      while (filled_ < 64) block_[filled_++] = 0;
      compress();
      filled_ = 0;
    }
    while (filled_ < 56) block_[filled_++] = 0;
    for (int k = 7; k >= 0; k--)
      block_[filled_++] = static_cast<uint8_t>(bits >> (8 * k));
    compress();
    Sha256Digest out{};
    for (size_t k = 0; k < 8; k++) {
      for (size_t b = 0; b < 4; b++)
        out[4 * k + b] = static_cast<uint8_t>(state_[k] >> (24 - 8 * b));
    }
    return out;
  }

 private:
  void compress() {
    std::array<uint32_t, 64> w{};
    for (size_t k = 0; k < 16; k++) {
      w[k] = uint32_t{block_[4 * k]} << 24 | uint32_t{block_[4 * k + 1]} << 16 |
             uint32_t{block_[4 * k + 2]} << 8 | uint32_t{block_[4 * k + 3]};
    }
    for (size_t k = 16; k < 64; k++) {
      const uint32_t s0 =
          rotr(w[k - 15], 7) ^ rotr(w[k - 15], 18) ^ (w[k - 15] >> 3);
      const uint32_t s1 =
          rotr(w[k - 2], 17) ^ rotr(w[k - 2], 19) ^ (w[k - 2] >> 10);
      w[k] = w[k - 16] + s0 + w[k - 7] + s1;
    }
    // The working variables a to h.
    std::array<uint32_t, 8> v = state_;
    for (size_t k = 0; k < 64; k++) {
      const uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
      const uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const uint32_t t1 = v[7] + s1 + ch + kRound[k] + w[k];
      const uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
      const uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      // Shifts from the top down so that no word is overwritten before it is copied; `v[4]` then
      // holds the old `v[3]`, ready for `t1`.
      for (size_t j = 7; j > 0; j--) v[j] = v[j - 1];
      v[4] += t1;
      v[0] = t1 + s0 + maj;
    }
    for (size_t j = 0; j < 8; j++) state_[j] += v[j];
  }

  std::array<uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372,
                                    0xa54ff53a, 0x510e527f, 0x9b05688c,
                                    0x1f83d9ab, 0x5be0cd19};
  std::array<uint8_t, 64> block_{};
  size_t filled_ = 0;
  uint64_t length_ = 0;
};

}  // namespace

Sha256Digest sha256(std::string_view data) {
  Sha256 h;
  h.add(data);
  return h.finish();
}

HmacSha256::HmacSha256(std::string_view key) {
  std::array<uint8_t, 64> padded{};
  // A key of exactly 64 bytes is used as it is; a longer one becomes its 32-byte digest, and the
  // rest stays zero.
  if (key.size() > padded.size()) {
    const Sha256Digest short_key = sha256(key);
    std::memcpy(padded.data(), short_key.data(), short_key.size());
  } else {
    std::memcpy(padded.data(), key.data(), key.size());
  }
  std::string inner(64, '\0');
  std::string outer(64, '\0');
  for (size_t k = 0; k < 64; k++) {
    inner[k] = static_cast<char>(padded[k] ^ 0x36);
    outer[k] = static_cast<char>(padded[k] ^ 0x5c);
  }
  Sha256 in;
  in.add(inner);
  inner_ = in.state();
  Sha256 out;
  out.add(outer);
  outer_ = out.state();
}

Sha256Digest HmacSha256::of(std::string_view message) const {
  // The 64 counts the key block already hashed, so a 3-byte message is padded with a length of 67
  // bytes, 536 bits.
  Sha256 in(inner_, 64);
  in.add(message);
  const Sha256Digest innerDigest = in.finish();
  Sha256 out(outer_, 64);
  out.add(std::string_view(reinterpret_cast<const char*>(innerDigest.data()),
                           innerDigest.size()));
  return out.finish();
}

Sha256Digest hmacSha256(std::string_view key, std::string_view message) {
  return HmacSha256(key).of(message);
}

}  // namespace rifcat
