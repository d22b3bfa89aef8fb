// The inflate-only limit for the benchmark: zlib's raw inflate of every
// stream of a .streams file through one reused 256 KiB output buffer, with
// no checksum, no growing buffer and no write. While zlib does the inflate,
// nothing that prints the content can be faster than this.
//   inflate-limit FILE.streams
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "streams_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: inflate-limit FILE.streams\n");
    return 2;
  }
  const std::optional<std::string> file = readWhole(argv[1]);
  if (!file) return 2;
  const std::string& all = *file;
  constexpr size_t kOut = size_t{256} << 10;
  const auto out = std::make_unique<Bytef[]>(kOut);
  size_t total = 0;
  const bool ok = forEachStream(all, [&](z_stream& zs) {
    int ret = Z_OK;
    while (ret == Z_OK) {
      zs.next_out = out.get();
      zs.avail_out = static_cast<uInt>(kOut);
      ret = inflate(&zs, Z_NO_FLUSH);
      total += kOut - zs.avail_out;
    }
    return ret == Z_STREAM_END;
  });
  if (!ok) return 1;
  return total == 0 ? 1 : 0;
}
