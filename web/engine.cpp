// The viewer's engine: the core compiled to WebAssembly, driven by a worker
// (src/engine_host.js). An engine runs in one of three ways:
//   inline:  frames the file and decodes each section at once, as the
//            command line does;
//   framing: frames the file and hands out each section's text;
//   decoding: decodes section texts handed to it, one at a time, and keeps
//            each section's content in its own memory, where the page reads
//            and searches it.
// The page runs one framing engine and a pool of decoding engines, and puts
// their results back in file order; the inline way serves a section saved
// again. The worker copies each piece of the file (or a section's text)
// into the engine's input buffer; everything comes back through
// rifcat_event, with the texts of the report around it, so that the page
// can give the command line's exact bytes without formatting any of them.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "byte_buffer.h"
#include "errno_text.h"
#include "framing.h"
#include "line_diff.h"
#include "report.h"
#include "section_decoder.h"
#include "section_sink.h"

namespace {

// What rifcat_event carries, by kind (src/protocol.js defines the same):
//   kName:    the name's bytes; the report's header line
//   kContent: a piece of the content
//   kEnd:     the content's size in bytes; the report's trailer; from a
//             decoding engine, one byte: 1 when it keeps the content
//   kFailed:  the message; the report's "Error decoding RIF section" line
//   kStopped: the message; the report's "Error reading RIF file" line
//   kText:    a section's text, from a framing engine
enum EventKind {
  kName = 1,
  kContent = 2,
  kEnd = 3,
  kFailed = 4,
  kStopped = 5,
  kText = 6
};

// The size goes to JavaScript as a double, exact up to 2^53 bytes.
EM_JS(void, rifcat_event,
      (int kind, const char* a, size_t aLength, const char* b, size_t bLength,
       double size),
      { Module['rifcatEvent'](kind, a, aLength, b, bLength, size); });

void emit(EventKind kind, std::string_view a, std::string_view b = {},
          uint64_t size = 0) {
  rifcat_event(kind, a.data(), a.size(), b.data(), b.size(),
               static_cast<double>(size));
}

// Records sections for the viewer: every event goes straight to the worker.
class ViewerSink final : public rifcat::SectionSink {
 public:
  rifcat::Result name(std::string_view name) override {
    emit(kName, name, rifcat::reportHeader(name));
    return {};
  }
  rifcat::Result content(std::string_view piece) override {
    emit(kContent, piece);
    return {};
  }
  rifcat::Result end(uint64_t contentSize) override {
    emit(kEnd, {}, rifcat::kReportTrailer, contentSize);
    return {};
  }
  rifcat::Result failed(std::string_view message) override {
    emit(kFailed, message, rifcat::reportFailure(message));
    return {};
  }
};

// For the decoding way: sends the name, the end and a failure like
// ViewerSink, and keeps the content instead of sending it. Content held in
// the decoder's scratch buffer whole is taken over without a copy; content
// that comes in pieces is gathered. Content that cannot be kept is only
// checked, as content over the page's limit is.
class KeepingSink final : public rifcat::SectionSink {
 public:
  explicit KeepingSink(rifcat::DecodeScratch& scratch) : scratch_(scratch) {}
  rifcat::Result name(std::string_view name) override {
    start();
    emit(kName, name, rifcat::reportHeader(name));
    return {};
  }
  rifcat::Result content(std::string_view piece) override {
    if (lost_) return {};
    const auto* data = reinterpret_cast<const uint8_t*>(piece.data());
    if (kept_.size() == 0 && !whole_ && data == scratch_.content.data() &&
        piece.size() == scratch_.content.size()) {
      whole_ = true;
    } else if (whole_ || !kept_.append(piece.data(), piece.size())) {
      lost_ = true;
    }
    given_ += piece.size();
    return {};
  }
  rifcat::Result end(uint64_t contentSize) override {
    if (whole_ && !lost_) kept_.swap(scratch_.content);
    const bool keeps = !lost_ && given_ == contentSize;
    if (!keeps) {
      rifcat::ByteBuffer none;
      kept_.swap(none);
    }
    emit(kEnd, keeps ? std::string_view("\1", 1) : std::string_view("\0", 1),
         rifcat::kReportTrailer, contentSize);
    ended_ = keeps;
    return {};
  }
  rifcat::Result failed(std::string_view message) override {
    start();
    emit(kFailed, message, rifcat::reportFailure(message));
    return {};
  }
  // The content of the section just ended, if it is kept.
  bool take(rifcat::ByteBuffer& into) {
    if (!ended_) return false;
    into.swap(kept_);
    start();
    return true;
  }

 private:
  void start() {
    kept_.clear();
    whole_ = lost_ = ended_ = false;
    given_ = 0;
  }
  rifcat::DecodeScratch& scratch_;
  rifcat::ByteBuffer kept_;
  uint64_t given_ = 0;
  bool whole_ = false;
  bool lost_ = false;
  bool ended_ = false;
};

// Hands each section's text to the worker, undecoded.
class TextEmitter final : public rifcat::SectionTextSink {
 public:
  rifcat::Result sectionText(std::string_view text) override {
    emit(kText, text);
    return {};
  }
};

// A section's kept content. A buffer's memory comes in whole pages of
// 64 KiB, so a small content is copied to memory of its own size: a file of
// many small sections must not take a page for each.
class Kept {
 public:
  explicit Kept(rifcat::ByteBuffer& content) : size_(content.size()) {
    if (size_ >= kSmall) {
      buffer_.swap(content);
      buffer_.shrinkToFit();
    } else if (size_ > 0) {
      small_.reset(new uint8_t[size_]);
      std::memcpy(small_.get(), content.data(), size_);
    }
  }
  const uint8_t* data() const {
    return size_ >= kSmall ? buffer_.data() : small_.get();
  }
  size_t size() const { return size_; }

 private:
  static constexpr size_t kSmall = size_t{1} << 20;
  size_t size_;
  rifcat::ByteBuffer buffer_;
  std::unique_ptr<uint8_t[]> small_;
};

rifcat::DecodeOptions optionsFor(double keepAtMost) {
  rifcat::DecodeOptions options;
  if (keepAtMost >= 0 && keepAtMost < 18446744073709551615.0) {
    options.checkOnlyAbove = static_cast<uint64_t>(keepAtMost);
  }
  return options;
}

struct Engine {
  Engine(std::string_view path, bool frameOnly,
         const rifcat::DecodeOptions& options)
      : path(path), options(options) {
    if (frameOnly) {
      framer.emplace(path, texts);
    } else {
      framer.emplace(path, sink, options);
    }
  }
  std::string path;
  rifcat::DecodeOptions options;
  ViewerSink sink;
  TextEmitter texts;
  rifcat::DecodeScratch scratch;
  KeepingSink keeping{scratch};
  // The content kept by a decoding engine, by the page's number for each
  // section.
  std::unordered_map<int, Kept> kept;
  // The latest comparison (rifcat_compare), in the words it returns.
  std::vector<uint32_t> comparison;
  // For the inline and framing ways; a decoding engine has none.
  std::optional<rifcat::SectionFramer> framer;
  std::unique_ptr<char[]> input;
  size_t inputSize = 0;
  bool stopped = false;
};

// A run that cannot go on (a line that cannot be held) ends with the line
// the command line prints last, and nothing more is decoded.
int report(Engine* e, const rifcat::Result& r) {
  if (!r) return 1;
  e->stopped = true;
  emit(kStopped, r->message, rifcat::reportReadFailure(r->message));
  return 0;
}

rifcat::Error outOfMemory(const Engine* e) {
  return rifcat::Error{rifcat::Error::Kind::kRead,
                       "read " + e->path + ": " + rifcat::errnoText(ENOMEM)};
}

}  // namespace

extern "C" {

// A new run for the file `name` (as the path in messages): framing only
// when `frameOnly`, framing and decoding at once otherwise, and decoding
// only (rifcat_decode) when `decodeOnly`. Content longer than `keepAtMost`
// bytes is checked but not handed out (the page does not hold it). Null
// when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE Engine* rifcat_open(const char* name, size_t length,
                                         double keepAtMost, int frameOnly,
                                         int decodeOnly) {
  try {
    auto* e = new Engine(std::string_view(name, length), frameOnly != 0,
                         optionsFor(keepAtMost));
    if (decodeOnly != 0) e->framer.reset();
    return e;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The input buffer, made room for `n` bytes (and for a section's text of
// `n` bytes to be decoded where it lies); null when it cannot be.
EMSCRIPTEN_KEEPALIVE char* rifcat_input(Engine* e, size_t n) {
  const size_t room = rifcat::inPlaceRoom(n);
  if (room > e->inputSize || !e->input) {
    e->input.reset(new (std::nothrow) char[room]);
    e->inputSize = e->input ? room : 0;
  }
  return e->input.get();
}

// Frames the `n` bytes in the input buffer. Returns 0 once the run has
// stopped.
EMSCRIPTEN_KEEPALIVE int rifcat_feed(Engine* e, size_t n) {
  if (e->stopped || !e->framer) return 0;
  try {
    return report(e, e->framer->feed(e->input.get(), n));
  } catch (const std::bad_alloc&) {
    return report(e, e->framer->readError(ENOMEM));
  }
}

EMSCRIPTEN_KEEPALIVE int rifcat_finish(Engine* e) {
  if (e->stopped || !e->framer) return 0;
  try {
    return report(e, e->framer->finish());
  } catch (const std::bad_alloc&) {
    return report(e, e->framer->readError(ENOMEM));
  }
}

// Decodes the section text of `n` bytes in the input buffer (overwriting
// it), as the inline way would have at its END line, memory that cannot be had
// included: that stops the run with the line the command line would print. Its
// content is kept as section `id`. Returns 0 once the run has stopped.
EMSCRIPTEN_KEEPALIVE int rifcat_decode(Engine* e, size_t n, int id) {
  if (e->stopped) return 0;
  try {
    // Room for the content as large as it is likely to be, so that it is
    // not copied as it grows: what is not used is never touched, and goes
    // back once the content is kept. A failure here only means growing.
    const size_t likely =
        std::min<size_t>(n / 4 * 3 * 8, e->options.streamThreshold);
    if (e->scratch.content.capacity() < likely)
      (void)e->scratch.content.reserve(likely);
    // The text is decoded where it lies: no buffer as large as the decoded
    // bytes is needed beside it.
    const int going =
        report(e, rifcat::decodeAndReportInPlace(e->input.get(), n, e->keeping,
                                                 e->scratch, e->options));
    rifcat::ByteBuffer content;
    if (e->keeping.take(content)) {
      e->kept.erase(id);
      e->kept.try_emplace(id, content);
    }
    return going;
  } catch (const std::bad_alloc&) {
    return report(e, outOfMemory(e));
  }
}

// Where the content kept as section `id` lies in memory, and its size; null
// and 0 when none is kept.
EMSCRIPTEN_KEEPALIVE const uint8_t* rifcat_kept(Engine* e, int id) {
  const auto it = e->kept.find(id);
  return it == e->kept.end() ? nullptr : it->second.data();
}

EMSCRIPTEN_KEEPALIVE double rifcat_kept_size(Engine* e, int id) {
  const auto it = e->kept.find(id);
  return it == e->kept.end() ? 0 : static_cast<double>(it->second.size());
}

// Compares the content kept as section `id` with the `n` bytes at `other`
// (the other file's section, which the worker copies in), line by line.
// Returns words: identical, complete, lines removed, lines added, the first
// line that differs, the number of runs, then each run's kind and lines
// (only when `withRuns`). Null when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_compare(Engine* e, int id,
                                                    const char* other, size_t n,
                                                    int withRuns) {
  const auto it = e->kept.find(id);
  const std::string_view mine =
      it == e->kept.end()
          ? std::string_view()
          : std::string_view(reinterpret_cast<const char*>(it->second.data()),
                             it->second.size());
  try {
    const rifcat::LineDiff d =
        rifcat::diffLines(mine, std::string_view(other, n), withRuns != 0);
    auto& out = e->comparison;
    out.clear();
    out.shrink_to_fit();
    out.reserve(6 + 2 * d.runs.size());
    for (const uint64_t word :
         {uint64_t{d.identical}, uint64_t{d.complete}, d.removed, d.added,
          d.firstDifference, uint64_t{d.runs.size()}})
      out.push_back(static_cast<uint32_t>(word));
    for (const rifcat::DiffRun& run : d.runs) {
      out.push_back(static_cast<uint32_t>(run.kind));
      out.push_back(run.lines);
    }
    return out.data();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Lets go of the content kept as section `id`.
EMSCRIPTEN_KEEPALIVE void rifcat_drop(Engine* e, int id) { e->kept.erase(id); }

EMSCRIPTEN_KEEPALIVE void rifcat_close(Engine* e) { delete e; }

}  // extern "C"
