// A run: a support file's bytes go in, in pieces of any size, and section
// events come out. A run works in one of three ways:
//   inline:   each section is decoded as soon as its END line is read, and
//             reported to a SectionSink (the command line's way);
//   framing:  each section's text is handed to a SectionTextSink
//             undecoded, for decoding elsewhere;
//   decoding: section texts framed elsewhere are decoded one at a time
//             (decodeAndReport), with a DecodeScratch that serves them all.
// FileReader is the one loop that reads a file descriptor into a run.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rifcat/byte_buffer.h"
#include "rifcat/error.h"
#include "rifcat/section_sink.h"

namespace rifcat {

// Content up to this size is inflated into memory, checked, then handed
// over. Longer content is checked in a first pass and inflated again to be
// handed over, so memory stays bounded however much a small section
// expands to.
constexpr size_t kStreamThreshold = size_t{64} << 20;

struct DecodeOptions {
  size_t streamThreshold = kStreamThreshold;
  // Content longer than this is checked and counted but not handed to the
  // sink: name() and end(size) come, content() does not. The command line
  // prints everything; the viewer, which does not keep such sections, saves
  // the second inflate.
  uint64_t checkOnlyAbove = UINT64_MAX;
};

// Buffers that one section's decoding needs. A run keeps one set for all
// its sections, so that the memory of one section serves the next.
struct DecodeScratch {
  ByteBuffer decoded;
  ByteBuffer content;
  ByteBuffer chunk;
  // Makes room for decoding a section text of `n` bytes: the inflater's
  // own, and content as large as it is likely to be (eight times the bytes
  // the text stands for, up to options.streamThreshold), so that nothing is
  // made or copied while it is decoded. What is not used is never touched. A
  // failure here only means growing later.
  void prepare(size_t n, const DecodeOptions& options);
};

// Decodes one section's text and hands it to `sink`: its name, its content
// in pieces, and the end; a section that fails is reported to the sink as
// failed(). Only the sink's own errors are returned.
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

// One section's text decoded as it comes, a piece at a time: a front end
// that frames a large section in one place and decodes it in another hands
// each piece on as it is framed, and the bytes are decoded and the content
// inflated as they arrive, so that little is left to do at its END. What
// finish() reports is exactly what decodeAndReport would of the whole text:
// a content inflated whole and checked is handed over as it is, and
// anything else (a failure, a content past the stream threshold or the
// options' limit) is decoded again the usual way from the bytes held.
// Memory: the decoded bytes and at most the stream threshold of content.
class SectionStream {
 public:
  SectionStream();
  ~SectionStream();
  SectionStream(const SectionStream&) = delete;
  SectionStream& operator=(const SectionStream&) = delete;

  // Whether a section is being decoded (a piece came since the last
  // finish() or drop()).
  bool open() const { return open_; }
  // The next piece of the section's text; false when the memory for it
  // cannot be had (the section cannot be decoded, nor the run go on).
  [[nodiscard]] bool add(const char* text, size_t n,
                         const DecodeOptions& options = {});
  // The last piece: the section is reported to `sink` as decodeAndReport
  // would report the whole text. Only the sink's own errors are returned.
  Result finish(const char* text, size_t n, SectionSink& sink,
                DecodeScratch& scratch, const DecodeOptions& options = {});
  // The pieces so far are no section after all; their memory goes back.
  void drop();
  // Whether the last section finished was handed over as it was inflated
  // while its pieces came, rather than decoded again.
  bool streamed() const { return streamed_; }

 private:
  struct State;
  bool decodeMore(const char* text, size_t n, bool last);
  void inflateMore();
  std::unique_ptr<State> state_;
  bool open_ = false;
  bool streamed_ = false;
};

// Where a framing run hands each section: its text, the lines gathered
// since the last BEGIN marker joined without their line ends (and so empty
// for an END line straight after a BEGIN line). The text is valid only
// during the call. An error stops the run.
class SectionTextSink {
 public:
  virtual ~SectionTextSink() = default;
  virtual Result sectionText(std::string_view text) = 0;
  // Only from a framer that hands pieces on (SectionFramer's handOnAbove):
  // the lines so far of a section in the making, after its BEGIN line,
  // which the END line's sectionText() then follows with the rest of them
  // alone; or sectionDropped() instead, when they were no section after all
  // (a BEGIN line started the text again, or the file ended). A sink that
  // does not take pieces fails the run if it is given them.
  virtual Result sectionPiece(std::string_view text);
  virtual Result sectionDropped();

 protected:
  SectionTextSink() = default;
  SectionTextSink(const SectionTextSink&) = default;
  SectionTextSink& operator=(const SectionTextSink&) = default;
};

// The inline way's consumer: decodes each section at once, in the framing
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
// error, "read <path>: cannot allocate memory", whose errnum is ENOMEM.
// Any error from the sink stops the run too.
class SectionFramer {
 public:
  // With `handOnAbove`, the text of a section that begins with a BEGIN line
  // is handed on in pieces (sectionPiece) of at least that many bytes of
  // whole lines while it is read. The framer still holds all of it, so
  // that the text of an END line with no BEGIN before it is whole.
  SectionFramer(std::string_view path, SectionTextSink& texts,
                size_t handOnAbove = SIZE_MAX);
  SectionFramer(std::string_view path, SectionSink& sink,
                const DecodeOptions& options = {});
  SectionFramer(const SectionFramer&) = delete;
  SectionFramer& operator=(const SectionFramer&) = delete;

  // The next `n` bytes of the file.
  Result feed(const char* bytes, size_t n);
  // The end of the file: bytes after the last line feed make one more line.
  Result finish();
  // The kRead error for a reader that failed with `err`: "read <path>: <errno
  // text>", with `err` as its errnum. Whatever was fed before should still
  // be finish()ed first.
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
  // Pieces: how large, whether the text began at a BEGIN line, and how much
  // of it has been handed on.
  size_t handOnAbove_ = SIZE_MAX;
  bool afterBegin_ = false;
  size_t handedOn_ = 0;
};

// The command line's read size; other front ends choose their own.
constexpr size_t kReadSize = size_t{64} << 10;

// Reads a file descriptor into a SectionFramer a piece at a time: from the
// descriptor's own offset, or from the start of the file with pread (which
// leaves the descriptor's offset alone).
class FileReader {
 public:
  enum class From { kOffset, kStart };
  FileReader(int fd, SectionFramer& framer, size_t pieceSize = kReadSize,
             From from = From::kOffset);

  // Reads and frames the next piece. At the end of the file, or when a read
  // fails, the framer is finish()ed and done() becomes true. A read that
  // fails gives the framer's readError() (after any error of finishing); a
  // framer's or sink's error is returned as it came, and ends the reading.
  Result step();
  bool done() const { return done_; }
  // Steps to the end.
  Result readAll();

 private:
  int fd_;
  SectionFramer& framer_;
  size_t pieceSize_;
  From from_;
  off_t offset_ = 0;
  std::unique_ptr<char[]> buffer_;
  bool done_ = false;
};

// Reads `fd` to its end through an inline run that reports to `sink`.
// Returns a kRead error when reading fails (the bytes read before the
// failure are still framed), or the sink's error.
Result frameSections(int fd, std::string_view path, SectionSink& sink,
                     const DecodeOptions& options = {});

}  // namespace rifcat
