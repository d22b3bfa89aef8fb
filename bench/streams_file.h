// The benchmark's .streams files, which the yardsticks read: each stream is
// 8 bytes of length (host order), then a zlib stream as a section holds it.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

// The whole file, in one read, so that reading costs the yardsticks what it
// must and no more.
inline std::optional<std::string> readWhole(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return std::nullopt;
  std::fseek(f, 0, SEEK_END);
  const auto size = static_cast<size_t>(std::ftell(f));
  std::fseek(f, 0, SEEK_SET);
  std::string all(size, '\0');
  const bool ok = std::fread(all.data(), 1, size, f) == size;
  std::fclose(f);
  if (!ok) return std::nullopt;
  return all;
}

// Calls inflateStream(zs) for each stream in `all`, with `zs` a raw inflate
// set on its DEFLATE data (the 2-byte zlib header skipped), and ends it
// after. Stops at the first call that returns false, and then returns false.
template <typename F>
bool forEachStream(const std::string& all, F inflateStream) {
  size_t pos = 0;
  while (pos + 8 <= all.size()) {
    uint64_t length = 0;
    std::memcpy(&length, all.data() + pos, 8);
    pos += 8;
    const auto* stream = reinterpret_cast<const Bytef*>(all.data() + pos);
    pos += length;
    z_stream zs{};
    inflateInit2(&zs, -MAX_WBITS);
    zs.next_in = const_cast<Bytef*>(stream + 2);
    zs.avail_in = static_cast<uInt>(length - 2);
    const bool ok = inflateStream(zs);
    inflateEnd(&zs);
    if (!ok) return false;
  }
  return true;
}
