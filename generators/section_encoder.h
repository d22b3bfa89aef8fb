// The writing side of the format, for building test files, the demo and the
// benchmark data: zlib streams of any level and strategy, and a section's
// bytes; the encoding and the section's lines are the writer's.
#pragma once

#include <string>
#include <string_view>

// encodeSectionText and sectionBlock are the writer's.
#include "rifcat/section_writer.h"

namespace rifcat {

// zlib stream of `content` (level 0 to 9, a zlib strategy).
std::string zlibCompress(std::string_view content, int level = 6,
                         int strategy = 0);

// The decoded bytes of a section: name, zero byte, zlib stream.
std::string sectionBytes(std::string_view name, std::string_view zlibStream);

}  // namespace rifcat
