// The interface through which every decoded section reaches its consumer:
// the command line prints it (ReportPrinter), the browser viewer records it.
#pragma once

#include <cstdint>
#include <string_view>

#include "rifcat/byte_buffer.h"
#include "rifcat/error.h"

namespace rifcat {

// Events for one section come in this order: name() once its zlib header has
// been checked, then contentBegins(size) and content() piece by piece, only
// after the Adler-32 has matched (for content over the streaming threshold,
// while it is inflated a second time), then end() with the content's size in
// bytes, counted in 64 bits even where size_t has 32. A section that fails gets
// failed() instead of end(), after name() or before it when the failure came
// before the name was read. Every call may fail (a write error); the framing
// loop then stops.
//
// A virtual interface rather than a template parameter: the calls come once
// per section or per piece of content of up to 256 KiB, so an indirect call
// costs nothing that can be measured, and the framing loop and the decoder
// are compiled once, outside the headers, for every consumer.
class SectionSink {
 public:
  virtual ~SectionSink() = default;
  virtual Result name(std::string_view name) = 0;
  // Once the content has been checked, before the first content() or
  // wholeContent(): its size in bytes, so that a sink can make room for all
  // of it at once. By default nothing is done.
  virtual Result contentBegins(uint64_t contentSize) {
    (void)contentSize;
    return {};
  }
  virtual Result content(std::string_view piece) = 0;
  // The whole content at once, in place of content(): the decoder calls this
  // when it inflated the content into one buffer of its own, `whole`. A sink
  // may take the buffer over (swap it out, leaving whole empty) instead of
  // copying it; the decoder makes no further use of what it held. By
  // default it is handed to content() as one piece.
  virtual Result wholeContent(ByteBuffer& whole) {
    return content(whole.view());
  }
  virtual Result end(uint64_t contentSize) = 0;
  // `message` is the decoder's, without the "Error decoding RIF section: "
  // that the report puts before it.
  virtual Result failed(std::string_view message) = 0;

 protected:
  SectionSink() = default;
  SectionSink(const SectionSink&) = default;
  SectionSink& operator=(const SectionSink&) = default;
};

}  // namespace rifcat
