// The framing loop: reads a supout file line by line and decodes every
// section between the BEGIN and END marker lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "byte_buffer.h"
#include "error.h"
#include "section_decoder.h"
#include "section_sink.h"

namespace rifcat {

// Where the framing loop hands each section: its text, the lines gathered
// since the last BEGIN marker joined without their line ends (and so empty
// for an END line straight after a BEGIN line). The text is valid only
// during the call. An error stops the run.
class SectionTextSink {
 public:
  virtual ~SectionTextSink() = default;
  virtual Result sectionText(std::string_view text) = 0;

 protected:
  SectionTextSink() = default;
  SectionTextSink(const SectionTextSink&) = default;
  SectionTextSink& operator=(const SectionTextSink&) = default;
};

// The command line's consumer: decodes each section at once, in the framing
// loop's own thread, and reports it to `sink`.
class InlineDecoder final : public SectionTextSink {
 public:
  explicit InlineDecoder(SectionSink& sink, const DecodeOptions& options = {})
      : sink_(sink), options_(options) {}
  Result sectionText(std::string_view text) override {
    return decodeAndReport(text, sink_, scratch_, options_);
  }

 private:
  SectionSink& sink_;
  DecodeOptions options_;
  DecodeScratch scratch_;
};

// Frames a file that is handed over in pieces of any size, so that each
// front end reads in the size that suits it. Each END marker hands the text
// gathered since the last BEGIN marker to the SectionTextSink; with a
// SectionSink instead, it is decoded at once (InlineDecoder). Lines may be
// of any length; a line that cannot be held fails the run with a kRead
// error, "read <path>: cannot allocate memory". Any error from the sink
// stops the run too.
class SectionFramer {
 public:
  SectionFramer(std::string_view path, SectionTextSink& texts);
  SectionFramer(std::string_view path, SectionSink& sink,
                const DecodeOptions& options = {});
  SectionFramer(const SectionFramer&) = delete;
  SectionFramer& operator=(const SectionFramer&) = delete;

  // The next `n` bytes of the file.
  Result feed(const char* bytes, size_t n);
  // The end of the file: bytes after the last line feed make one more line.
  Result finish();
  // The kRead error for a reader that failed with `err`: "read <path>: <errno
  // text>". Whatever was fed before should still be finish()ed first.
  Error readError(int err) const;

 private:
  Result addToLine(const char* bytes, size_t n);
  Result endLine();

  std::string path_;
  // The decoder of the SectionSink constructor, which `texts_` then names.
  std::optional<InlineDecoder> inline_;
  SectionTextSink& texts_;
  // The gathered section text, and the place in it where the current line
  // starts. A line goes straight into the text as it is read, however long,
  // and the markers are recognised once the line is complete.
  ByteBuffer text_;
  size_t lineStart_ = 0;
  bool inLine_ = false;
};

// Reads `fd` to its end through a SectionFramer. Returns a kRead error when
// reading fails (the bytes read before the failure are still framed), or
// the sink's error.
Result frameSections(int fd, std::string_view path, SectionSink& sink,
                     const DecodeOptions& options = {});

}  // namespace rifcat
