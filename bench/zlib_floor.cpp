// The floor for the benchmark: inflates every stream of a .streams file
// whole into memory with the calls rifcat uses (raw inflate, whole content,
// Adler-32 check) and writes nothing.
//   zlib-floor FILE.streams
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "streams_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zlib-floor FILE.streams\n");
    return 2;
  }
  const std::optional<std::string> file = readWhole(argv[1]);
  if (!file) return 2;
  const std::string& all = *file;
  size_t total = 0;
  const bool ok = forEachStream(all, [&](z_stream& zs) {
    size_t capacity = size_t{1} << 20;
    size_t size = 0;
    auto* content = static_cast<Bytef*>(std::malloc(capacity));
    int ret = Z_OK;
    while (ret == Z_OK) {
      if (size == capacity) {
        capacity *= 2;
        content = static_cast<Bytef*>(std::realloc(content, capacity));
      }
      zs.next_out = content + size;
      zs.avail_out = static_cast<uInt>(capacity - size);
      ret = inflate(&zs, Z_NO_FLUSH);
      size = capacity - zs.avail_out;
    }
    bool good = ret == Z_STREAM_END;
    if (good) {
      const Bytef* trailer = zs.next_in;
      const uint32_t want = (uint32_t{trailer[0]} << 24) |
                            (uint32_t{trailer[1]} << 16) |
                            (uint32_t{trailer[2]} << 8) | trailer[3];
      good = adler32_z(adler32(0, nullptr, 0), content, size) == want;
    }
    std::free(content);
    total += size;
    return good;
  });
  if (!ok) return 1;
  return total == 0 ? 1 : 0;
}
