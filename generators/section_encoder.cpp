/*
 * Builds a section's bytes in two steps: zlibCompress makes the stream, and sectionBytes puts the
 * name and a zero byte before it.
 */
#include "section_encoder.h"

#include <zlib.h>

#include <climits>
#include <cstdint>
#include <stdexcept>

namespace rifcat {
std::string zlibCompress(std::string_view content, int level, int strategy) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, MAX_WBITS, 8, strategy) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // avail_in is a uInt, so the cast below would cut a larger size short.
  if (content.size() > UINT_MAX) throw std::length_error("content too large");
  // Room for the worst case lets the single Z_FINISH call end the stream.
  std::string out(deflateBound(&zs, content.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  zs.avail_in = static_cast<uInt>(content.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int ret = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (ret != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::string sectionBytes(std::string_view name, std::string_view zlibStream) {
  std::string bytes(name);
  // Added as a char, since the string literal would append nothing.
  bytes += '\0';
  bytes += zlibStream;
  return bytes;
}

}  // namespace rifcat
