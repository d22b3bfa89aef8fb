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
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: inflate-limit FILE.streams\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) return 2;
  std::fseek(f, 0, SEEK_END);
  const auto fileSize = static_cast<size_t>(std::ftell(f));
  std::fseek(f, 0, SEEK_SET);
  std::string all(fileSize, '\0');
  if (std::fread(all.data(), 1, fileSize, f) != fileSize) return 2;
  std::fclose(f);
  constexpr size_t kOut = size_t{256} << 10;
  const auto out = std::make_unique<Bytef[]>(kOut);
  size_t pos = 0;
  size_t total = 0;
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
    int ret = Z_OK;
    while (ret == Z_OK) {
      zs.next_out = out.get();
      zs.avail_out = static_cast<uInt>(kOut);
      ret = inflate(&zs, Z_NO_FLUSH);
      total += kOut - zs.avail_out;
    }
    inflateEnd(&zs);
    if (ret != Z_STREAM_END) return 1;
  }
  return total == 0 ? 1 : 0;
}
