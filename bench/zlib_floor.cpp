// The floor for the benchmark: inflates every stream of a .streams file
// whole into memory with the calls rifcat uses (raw inflate, whole content,
// Adler-32 check) and writes nothing.
//   zlib-floor FILE.streams
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zlib-floor FILE.streams\n");
    return 2;
  }
  // The whole file in one read, so that reading costs what it must.
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) return 2;
  std::fseek(f, 0, SEEK_END);
  const auto fileSize = static_cast<size_t>(std::ftell(f));
  std::fseek(f, 0, SEEK_SET);
  std::string all(fileSize, '\0');
  if (std::fread(all.data(), 1, fileSize, f) != fileSize) return 2;
  std::fclose(f);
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
    if (ret != Z_STREAM_END) return 1;
    const Bytef* trailer = zs.next_in;
    const uint32_t want = (uint32_t{trailer[0]} << 24) |
                          (uint32_t{trailer[1]} << 16) |
                          (uint32_t{trailer[2]} << 8) | trailer[3];
    if (adler32_z(adler32(0, nullptr, 0), content, size) != want) return 1;
    inflateEnd(&zs);
    std::free(content);
    total += size;
  }
  return total == 0 ? 1 : 0;
}
