/*
 * Builds the text block of one section: the name, a zero byte and the zlib-compressed content
 * become text in a 64-character alphabet, set between a BEGIN and an END line. supportSection
 * makes the bytes, encodeSectionText the text, and appendSectionBlockOfText writes the lines for
 * the other block functions.
 */
#include "rifcat/section_writer.h"

#include <zlib.h>

#include <climits>
#include <cstdint>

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
      // The first byte goes into the lowest bits, unlike in standard Base64: the single byte 0x41
      // gives v = 65, so 65 & 63 = 1 and 65 >> 6 = 1, written `BB==` and not `QQ==`.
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

std::string sectionBlock(std::string_view bytes, size_t width, bool crlf) {
  return sectionBlockOfText(encodeSectionText(bytes), width, crlf);
}

std::string sectionBlockOfText(std::string_view text, size_t width, bool crlf) {
  std::string block;
  const size_t step = width == 0 ? text.size() : width;
  // The step is 0 for an empty text with no width, which would divide by zero here.
  const size_t lines = step == 0 ? 0 : (text.size() + step - 1) / step;
  block.reserve(text.size() + (lines + 2) * 2 + 62);
  appendSectionBlockOfText(block, text, width, crlf);
  return block;
}

// `text` must not point into `out`, whose buffer an append may move.
void appendSectionBlockOfText(std::string& out, std::string_view text,
                              size_t width, bool crlf) {
  const std::string_view eol = crlf ? "\r\n" : "\n";
  const size_t step = width == 0 ? text.size() : width;
  out += "--BEGIN ROUTEROS SUPOUT SECTION";
  out += eol;
  for (size_t i = 0; i < text.size(); i += step) {
    out.append(text.substr(i, step));
    out += eol;
  }
  out += "--END ROUTEROS SUPOUT SECTION";
  out += eol;
}

std::optional<std::string> supportSection(std::string_view name,
                                          std::string_view content, int level) {
  if (content.size() > UINT_MAX) return std::nullopt;
  z_stream zs{};
  if (deflateInit(&zs, level) != Z_OK) return std::nullopt;
  std::string bytes(name);
  bytes += '\0';
  const size_t head = bytes.size();
  const uLong bound = deflateBound(&zs, static_cast<uLong>(content.size()));
  // The bound can wrap where uLong has 32 bits, and avail_out below is a uInt.
  if (bound > UINT_MAX || bound < content.size()) {
    deflateEnd(&zs);
    return std::nullopt;
  }
  // Room for the worst case lets one deflate call with Z_FINISH reach the end. The resize comes
  // before next_out is taken, as it may move the bytes.
  bytes.resize(head + bound);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  zs.avail_in = static_cast<uInt>(content.size());
  zs.next_out = reinterpret_cast<Bytef*>(bytes.data() + head);
  zs.avail_out = static_cast<uInt>(bytes.size() - head);
  const int ret = deflate(&zs, Z_FINISH);
  bytes.resize(head + zs.total_out);
  deflateEnd(&zs);
  if (ret != Z_STREAM_END) return std::nullopt;
  return sectionBlock(bytes);
}

}  // namespace rifcat
