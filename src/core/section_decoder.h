// Decoding of one section: its text into bytes, the bytes into a name and a
// zlib stream, and the stream into the content that is reported.
#pragma once

#include <cstddef>
#include <string_view>

#include "rifcat/byte_buffer.h"
#include "rifcat/error.h"
#include "rifcat/kept_section.h"
#include "rifcat/run.h"
#include "rifcat/section_sink.h"

namespace rifcat {

// Decodes one section and, on success, hands it to `sink`: its name, its
// content in pieces, and the end. A kSection error says why the section
// failed, and the caller reports it to the sink; the name has then already
// gone to the sink if the zlib header was good. Any other error is the
// sink's own, returned as it came.
Result mikrotikDecode(std::string_view section, SectionSink& sink,
                      DecodeScratch& scratch,
                      const DecodeOptions& options = {});

}  // namespace rifcat
