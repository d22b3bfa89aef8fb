// Decoding of one section: its text into bytes, the bytes into a name and a
// zlib stream, and the stream into the report that is printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "byte_buffer.h"
#include "error.h"
#include "section_sink.h"

namespace rifcat {

// Content up to this size is inflated into memory, checked, then printed.
// Longer content is checked in a first pass and inflated again to be printed,
// so memory stays bounded however much a small section expands to.
constexpr size_t kStreamThreshold = size_t{64} << 20;

struct DecodeOptions {
  size_t streamThreshold = kStreamThreshold;
  // Content longer than this is checked and counted but not handed to the
  // sink: name() and end(size) come, content() does not. The command line
  // prints everything; the viewer, which does not keep such sections, saves
  // the second inflate.
  uint64_t checkOnlyAbove = UINT64_MAX;
};

// Buffers that one section's decoding needs. The framing loop keeps one set
// for the whole run, so that the memory of one section serves the next.
struct DecodeScratch {
  ByteBuffer decoded;
  ByteBuffer content;
  ByteBuffer chunk;
};

// Turns section text into bytes, three per group of four characters, into
// `out` (resized to 3 * ceil(n / 4) bytes). A partial last group is completed
// with zero digits. Returns false when the memory cannot be had.
[[nodiscard]] bool decodeSectionText(std::string_view text, ByteBuffer& out);

// Decodes one section and, on success, hands it to `sink`: its name, its
// content in pieces, and the end. A kSection error says why the section
// failed, and the caller reports it to the sink; the name has then already
// gone to the sink if the zlib header was good. Any other error is the
// sink's own, returned as it came.
Result mikrotikDecode(std::string_view section, SectionSink& sink,
                      DecodeScratch& scratch,
                      const DecodeOptions& options = {});

// mikrotikDecode, with a failed section reported to `sink` as failed(): only
// the sink's own errors are returned.
Result decodeAndReport(std::string_view section, SectionSink& sink,
                       DecodeScratch& scratch,
                       const DecodeOptions& options = {});

// decodeAndReport for text that may be overwritten: it is decoded where it
// lies, which saves a buffer as large as the decoded bytes. The memory at
// `text` must hold inPlaceRoom(n) bytes.
Result decodeAndReportInPlace(char* text, size_t n, SectionSink& sink,
                              DecodeScratch& scratch,
                              const DecodeOptions& options = {});
size_t inPlaceRoom(size_t n);

}  // namespace rifcat
