/*
 * Cuts a byte stream into the sections between marker lines and hands their text to a sink.
 * FileReader reads the file piece by piece and feeds SectionFramer, which gathers lines in text_
 * across the borders of pieces and acts when a line ends. finish() must follow the last feed(),
 * because a last line without a line feed is handled there. A Result that tests true holds an
 * error and stops the reading.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "rifcat/error.h"
#include "rifcat/run.h"

namespace rifcat {
namespace {

constexpr std::string_view kBeginMarker = "--BEGIN ROUTEROS SUPOUT SECTION";
constexpr std::string_view kEndMarker = "--END ROUTEROS SUPOUT SECTION";

}  // namespace

Result SectionTextSink::sectionPiece(std::string_view) {
  return Error{Error::Kind::kRead, "the section's text came in pieces"};
}

Result SectionTextSink::sectionDropped() {
  return Error{Error::Kind::kRead, "the section's text came in pieces"};
}

SectionFramer::SectionFramer(std::string_view path, SectionTextSink& texts,
                             size_t handOnAbove)
    : path_(path), texts_(texts), handOnAbove_(handOnAbove) {}

// Here the framer holds the sink it feeds: texts_ refers to the object inside inline_, so inline_
// has to be constructed first.
SectionFramer::SectionFramer(std::string_view path, SectionSink& sink,
                             const DecodeOptions& options)
    : path_(path), inline_(std::in_place, sink, options), texts_(*inline_) {}

Result SectionFramer::feed(const char* bytes, size_t n) {
  const char* p = bytes;
  const char* end = bytes + n;
  while (p < end) {
    const auto* lf = static_cast<const char*>(
        std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* stop = lf == nullptr ? end : lf;
    if (Result r = addToLine(p, static_cast<size_t>(stop - p))) return r;
    if (lf == nullptr) break;
    if (Result r = endLine()) return r;
    p = lf + 1;
  }
  return {};
}

Result SectionFramer::finish() {
  Result r = inLine_ ? endLine() : Result{};
  // A section that was partly handed on but never reached its END line is called off; one with
  // nothing handed on is left out without a call.
  if (!r && handedOn_ > 0) {
    handedOn_ = 0;
    r = texts_.sectionDropped();
  }
  return r;
}

Error SectionFramer::readError(int err) const {
  return Error{Error::Kind::kRead, "read " + path_ + ": " + errnoText(err),
               err};
}

// Adds bytes of the current line (no line feed among them).
Result SectionFramer::addToLine(const char* bytes, size_t n) {
  if (!text_.append(bytes, n)) return readError(ENOMEM);
  inLine_ = true;
  return {};
}

// Ends the current line, which starts at lineStart_ in the text.
Result SectionFramer::endLine() {
  size_t end = text_.size();
  // Line feeds are never stored, so with the '\r' gone too the body lines join up: "AB\r\nCD\r\n"
  // becomes "ABCD".
  if (end > lineStart_ && text_.data()[end - 1] == '\r') --end;
  text_.setSize(end);
  const std::string_view line = text_.view().substr(lineStart_);
  Result r;
  if (line == kBeginMarker) {
    if (handedOn_ > 0) r = texts_.sectionDropped();
    text_.clear();
    afterBegin_ = true;
    handedOn_ = 0;
  } else if (line == kEndMarker) {
    // The END line stays in the text, behind what was just decoded; what
    // follows it did not begin at a BEGIN line.
    r = texts_.sectionText(
        text_.view().substr(handedOn_, lineStart_ - handedOn_));
    afterBegin_ = false;
    handedOn_ = 0;
  } else if (afterBegin_ && text_.size() - handedOn_ >= handOnAbove_) {
    // With handOnAbove_ at 100 and lines of 76, the second line hands on bytes 0 to 151; the third
    // waits, and the END line sends 152 to 227 through sectionText().
    r = texts_.sectionPiece(text_.view().substr(handedOn_));
    handedOn_ = text_.size();
  }
  lineStart_ = text_.size();
  inLine_ = false;
  return r;
}

// A piece size of 0 becomes 1, since a read of 0 bytes returns 0 and would pass for the end of the
// file.
FileReader::FileReader(int fd, SectionFramer& framer, size_t pieceSize,
                       From from)
    : fd_(fd),
      framer_(framer),
      pieceSize_(pieceSize == 0 ? 1 : pieceSize),
      from_(from),
      buffer_(new char[pieceSize_]) {}

Result FileReader::step() {
  if (done_) return {};
  for (;;) {
    const ssize_t got = from_ == From::kStart
                            ? ::pread(fd_, buffer_.get(), pieceSize_, offset_)
                            : ::read(fd_, buffer_.get(), pieceSize_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Saved first because finish() may change errno. finish() runs after a read error too, and
      // its own error takes precedence.
      const int err = got < 0 ? errno : 0;
      done_ = true;
      if (Result r = framer_.finish()) return r;
      if (err != 0) return framer_.readError(err);
      return {};
    }
    offset_ += got;
    Result r = framer_.feed(buffer_.get(), static_cast<size_t>(got));
    if (r) done_ = true;
    return r;
  }
}

Result FileReader::readAll() {
  while (!done_) {
    if (Result r = step()) return r;
  }
  return {};
}

Result frameSections(int fd, std::string_view path, SectionSink& sink,
                     const DecodeOptions& options) {
  SectionFramer framer(path, sink, options);
  return FileReader(fd, framer).readAll();
}

}  // namespace rifcat
