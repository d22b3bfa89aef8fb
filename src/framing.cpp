#include "framing.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "byte_buffer.h"
#include "errno_text.h"

namespace rifcat {
namespace {

constexpr std::string_view kBeginMarker = "--BEGIN ROUTEROS SUPOUT SECTION";
constexpr std::string_view kEndMarker = "--END ROUTEROS SUPOUT SECTION";
constexpr size_t kReadSize = size_t{64} << 10;

// The gathered section text, and the place in it where the current line
// starts. A line goes straight into the text as it is read, however long,
// and the markers are recognised once the line is complete.
class Framer {
 public:
  Framer(std::string_view path, OutputWriter& out, const DecodeOptions& options)
      : path_(path), out_(out), options_(options) {}

  // Adds bytes of the current line (no line feed among them).
  Result addToLine(const char* bytes, size_t n) {
    if (!text_.append(bytes, n)) return readError(ENOMEM);
    inLine_ = true;
    return {};
  }

  // Ends the current line, which starts at lineStart_ in the text.
  Result endLine() {
    size_t end = text_.size();
    if (end > lineStart_ && text_.data()[end - 1] == '\r') --end;
    text_.setSize(end);
    const std::string_view line = text_.view().substr(lineStart_);
    Result r;
    if (line == kBeginMarker) {
      text_.clear();
    } else if (line == kEndMarker) {
      // The END line stays in the text, behind what was just decoded.
      r = decode(text_.view().substr(0, lineStart_));
    }
    lineStart_ = text_.size();
    inLine_ = false;
    return r;
  }

  // Bytes after the last line feed make one more line.
  Result endInput() { return inLine_ ? endLine() : Result{}; }

  Error readError(int err) const {
    return Error{Error::Kind::kRead,
                 "read " + std::string(path_) + ": " + errnoText(err)};
  }

 private:
  Result decode(std::string_view section) {
    Result r = mikrotikDecode(section, out_, scratch_, options_);
    if (!r || r->kind != Error::Kind::kSection) return r;
    if (Result w = out_.write("Error decoding RIF section: ")) return w;
    if (Result w = out_.write(r->message)) return w;
    return out_.write("\n");
  }

  std::string_view path_;
  OutputWriter& out_;
  const DecodeOptions& options_;
  ByteBuffer text_;
  size_t lineStart_ = 0;
  bool inLine_ = false;
  DecodeScratch scratch_;
};

}  // namespace

Result frameSections(int fd, std::string_view path, OutputWriter& out,
                     const DecodeOptions& options) {
  Framer framer(path, out, options);
  const auto buffer = std::make_unique<char[]>(kReadSize);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.get(), kReadSize);
    if (got == 0) return framer.endInput();
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      if (Result r = framer.endInput()) return r;
      return framer.readError(err);
    }
    const char* p = buffer.get();
    const char* end = p + got;
    while (p < end) {
      const auto* lf = static_cast<const char*>(
          std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* stop = lf == nullptr ? end : lf;
      if (Result r = framer.addToLine(p, static_cast<size_t>(stop - p))) {
        return r;
      }
      if (lf == nullptr) break;
      if (Result r = framer.endLine()) return r;
      p = lf + 1;
    }
  }
}

}  // namespace rifcat
