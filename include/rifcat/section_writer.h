// Writing support files: a section as RouterOS writes one, its name and
// zlib stream encoded in lines of text between the BEGIN and END lines.
// The command line never writes; the index writes a text file that is one
// RouterOS output (an export) as a file of one section, to read it as it
// reads any support file, and the test files are made with it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rifcat {

// Section text for `bytes`: each three bytes, lowest first, become four
// characters, lowest six bits first. A last group of one or two bytes is
// finished with "=" digits, which decode as zero bytes.
std::string encodeSectionText(std::string_view bytes);

// A whole section: the BEGIN line, `bytes` (a name, a zero byte and a zlib
// stream) encoded and cut into lines of `width` characters (0: one line),
// and the END line; "\r\n" line ends when `crlf` is set.
std::string sectionBlock(std::string_view bytes, size_t width = 76,
                         bool crlf = false);

// A whole section from its text as a support file holds it (the
// characters between its BEGIN and END lines, joined), cut as above.
std::string sectionBlockOfText(std::string_view text, size_t width = 76,
                               bool crlf = false);
// The same, put at the end of `out`.
void appendSectionBlockOfText(std::string& out, std::string_view text,
                              size_t width = 76, bool crlf = false);

// A whole section named `name` that holds `content`, compressed by zlib at
// `level` (its default, or 1 to 9); none when zlib cannot (out of memory,
// or a content near 4 GiB or over, whose compressed bound zlib cannot
// count).
std::optional<std::string> supportSection(std::string_view name,
                                          std::string_view content,
                                          int level = -1);

}  // namespace rifcat
