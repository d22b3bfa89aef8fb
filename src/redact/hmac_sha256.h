// SHA-256 (FIPS 180-4) and HMAC-SHA-256 (RFC 2104), the core's own: the
// redacted copy's pseudonyms are made with them, alike in every front end
// and in the viewer's engine, with no library to build for each.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rifcat {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(std::string_view data);

// HMAC-SHA-256 of `message` under `key` (of any length).
Sha256Digest hmacSha256(std::string_view key, std::string_view message);

// The same for many messages under one key: the key's two padded blocks
// are hashed once.
class HmacSha256 {
 public:
  explicit HmacSha256(std::string_view key);
  Sha256Digest of(std::string_view message) const;

 private:
  std::array<uint32_t, 8> inner_{};
  std::array<uint32_t, 8> outer_{};
};

}  // namespace rifcat
