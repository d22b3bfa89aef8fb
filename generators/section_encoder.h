// The writing side of the format, for building test files, the demo and the
// benchmark data. The tool itself never encodes.
#pragma once

#include <string>
#include <string_view>

namespace rifcat {

// Section text for `bytes`: each three bytes, lowest first, become four
// characters, lowest six bits first. A last group of one or two bytes is
// finished with "=" digits, which decode as zero bytes.
std::string encodeSectionText(std::string_view bytes);

// zlib stream of `content` (level 0 to 9, a zlib strategy).
std::string zlibCompress(std::string_view content, int level = 6,
                         int strategy = 0);

// The decoded bytes of a section: name, zero byte, zlib stream.
std::string sectionBytes(std::string_view name, std::string_view zlibStream);

// A whole section: the BEGIN line, `bytes` encoded and cut into lines of
// `width` characters (0: one line), and the END line; "\r\n" line ends when
// `crlf` is set.
std::string sectionBlock(std::string_view bytes, size_t width = 76,
                         bool crlf = false);

}  // namespace rifcat
