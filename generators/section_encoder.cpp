/*
 * Builds a section from the inside out: content is compressed, joined to its name, then encoded as
 * text and framed by marker lines. The result of zlibCompress feeds sectionBytes, whose result
 * feeds sectionBlock, which calls encodeSectionText itself. The functions share no state.
 */
#include "section_encoder.h"

#include <zlib.h>

#include <climits>
#include <cstdint>
#include <stdexcept>

namespace rifcat {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string encodeSectionText(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t have = bytes.size() - i < 3 ? bytes.size() - i : 3;
    uint32_t v = 0;
    for (size_t k = 0; k < have; ++k) {
      // The first byte lands in the lowest bits, unlike standard base64: a lone byte 65 gives
      // digits 1 and 1, so "BB==".
      v |= uint32_t{static_cast<unsigned char>(bytes[i + k])} << (8 * k);
    }
    // Characters needed for the bits present: 8 bits take 2, 16 take 3.
    const size_t chars = have + 1;
    for (size_t k = 0; k < 4; ++k) {
      text += k < chars ? kAlphabet[(v >> (6 * k)) & 63] : '=';
    }
  }
  return text;
}

std::string zlibCompress(std::string_view content, int level, int strategy) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, MAX_WBITS, 8, strategy) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  if (content.size() > UINT_MAX) throw std::length_error("content too large");
  std::string out(deflateBound(&zs, content.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  zs.avail_in = static_cast<uInt>(content.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // One call is enough because deflateBound sized the output for the whole input; any result but
  // Z_STREAM_END is a failure.
  const int ret = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  // Thrown only after deflateEnd, so the stream's memory is released first.
  if (ret != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::string sectionBytes(std::string_view name, std::string_view zlibStream) {
  std::string bytes(name);
  // Appended as a char, since a "\0" literal would add nothing.
  bytes += '\0';
  bytes += zlibStream;
  return bytes;
}

std::string sectionBlock(std::string_view bytes, size_t width, bool crlf) {
  const std::string_view eol = crlf ? "\r\n" : "\n";
  const std::string text = encodeSectionText(bytes);
  std::string block = "--BEGIN ROUTEROS SUPOUT SECTION";
  block += eol;
  // Empty text makes the step 0, but the loop then never runs.
  const size_t step = width == 0 ? text.size() : width;
  for (size_t i = 0; i < text.size(); i += step) {
    block.append(text, i, step);
    block += eol;
  }
  block += "--END ROUTEROS SUPOUT SECTION";
  block += eol;
  return block;
}

}  // namespace rifcat
