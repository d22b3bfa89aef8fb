// The framing loop: reads a supout file line by line and decodes every
// section between the BEGIN and END marker lines.
#pragma once

#include <string_view>

#include "error.h"
#include "output_writer.h"
#include "section_decoder.h"

namespace rifcat {

// Reads `fd` to its end. Each END marker hands the text gathered since the
// last BEGIN marker to mikrotikDecode, and a section that fails gets the line
// "Error decoding RIF section: <message>". Returns a kRead error, with the
// message "read <path>: <errno text>", when reading fails (the bytes read
// before the failure are still framed), or a kWrite error when `out` fails.
Result frameSections(int fd, std::string_view path, OutputWriter& out,
                     const DecodeOptions& options = {});

}  // namespace rifcat
