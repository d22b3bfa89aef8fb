// The zlib (RFC 1950) layer of a section's payload: our own header check,
// and zlib's raw inflate for the DEFLATE data and the Adler-32 after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "rifcat/byte_buffer.h"
#include "rifcat/error.h"
#include "rifcat/section_sink.h"

namespace rifcat {

// The inflater's output at a time, past the content it keeps.
constexpr size_t kInflateChunk = size_t{256} << 10;

// Checks the two header bytes and, when FDICT is set, the dictionary id.
// On success *deflateStart is the offset of the DEFLATE data in `payload`.
Result readZlibHeader(const uint8_t* payload, size_t n, size_t* deflateStart);

// Inflates `data` (DEFLATE data, then the big-endian Adler-32 of the content)
// into `content` and checks the Adler-32. *contentSize is the content's
// length, in 64 bits whatever size_t is. At most `limit` bytes are kept; if
// the content is longer, the rest is inflated through `chunk` only to be
// checked and counted, and `content` holds nothing of use. Errors carry the
// section messages ("unexpected EOF", "zlib: invalid checksum",
// "flate: corrupt input before offset N", "out of memory").
Result inflateToBuffer(const uint8_t* data, size_t n, size_t limit,
                       ByteBuffer& content, ByteBuffer& chunk,
                       uint64_t* contentSize);

// Inflates `data`, already checked by inflateToBuffer, once more and hands
// the content to `sink` piece by piece.
Result inflateToSink(const uint8_t* data, size_t n, ByteBuffer& chunk,
                     SectionSink& sink);

// The message for a stream that zlib could not finish: fed again one byte
// per call, zlib fetches input only when it needs more bits, so the number
// of bytes taken when it fails is the offset in the message.
std::string diagnoseInflateFailure(const uint8_t* data, size_t n);

// Inflates DEFLATE data that comes a piece at a time into a content of at
// most `limit` bytes, with the content's Adler-32: a section's stream
// inflated while its text is still being read. It gives up at anything but
// a stream that is good so far and within the limit (corrupt data, content
// past the limit, memory that cannot be had); the caller then decodes the
// whole section the usual way, for the exact outcome.
class PieceInflater {
 public:
  explicit PieceInflater(size_t limit);
  ~PieceInflater();
  PieceInflater(const PieceInflater&) = delete;
  PieceInflater& operator=(const PieceInflater&) = delete;

  // The data so far, `n` bytes at `data`, of which those given before are
  // the same: the rest is inflated. The memory may have moved since.
  void more(const uint8_t* data, size_t n);
  bool gaveUp() const;
  // The DEFLATE data have ended; end() is where, in the data.
  bool ended() const;
  size_t end() const;
  uint32_t adler() const;
  ByteBuffer& content();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace rifcat
