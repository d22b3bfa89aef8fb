// The framing loop: reads a supout file line by line and decodes every
// section between the BEGIN and END marker lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "byte_buffer.h"
#include "error.h"
#include "section_decoder.h"
#include "section_sink.h"

namespace rifcat {

// Frames a file that is handed over in pieces of any size, so that each
// front end reads in the size that suits it. Each END marker hands the text
// gathered since the last BEGIN marker to mikrotikDecode, and a section that
// fails is reported to the sink with failed(). Lines may be of any length;
// a line that cannot be held fails the run with a kRead error, "read <path>:
// cannot allocate memory". Any error from the sink stops the run too.
class SectionFramer {
 public:
  SectionFramer(std::string_view path, SectionSink& sink,
                const DecodeOptions& options = {});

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
  Result decode(std::string_view section);

  std::string path_;
  SectionSink& sink_;
  DecodeOptions options_;
  // The gathered section text, and the place in it where the current line
  // starts. A line goes straight into the text as it is read, however long,
  // and the markers are recognised once the line is complete.
  ByteBuffer text_;
  size_t lineStart_ = 0;
  bool inLine_ = false;
  DecodeScratch scratch_;
};

// Reads `fd` to its end through a SectionFramer. Returns a kRead error when
// reading fails (the bytes read before the failure are still framed), or
// the sink's error.
Result frameSections(int fd, std::string_view path, SectionSink& sink,
                     const DecodeOptions& options = {});

}  // namespace rifcat
