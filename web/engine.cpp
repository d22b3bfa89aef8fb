// The viewer's engine: the core compiled to WebAssembly, driven by the
// worker. The worker copies each piece of the file into the engine's input
// buffer and calls rifcat_feed; every decoded section comes back through
// rifcat_event (to src/engine_host.js), with the texts of the report around
// it, so that the page can give the command line's exact bytes without
// formatting any of them itself.
#include <emscripten/emscripten.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "framing.h"
#include "report.h"
#include "section_sink.h"

namespace {

// What rifcat_event carries, by kind (src/protocol.js defines the same):
//   kName:    the name's bytes; the report's header line
//   kContent: a piece of the content
//   kEnd:     the content's size in bytes; the report's trailer
//   kFailed:  the message; the report's "Error decoding RIF section" line
//   kStopped: the message; the report's "Error reading RIF file" line
enum EventKind { kName = 1, kContent = 2, kEnd = 3, kFailed = 4, kStopped = 5 };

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

struct Engine {
  Engine(std::string_view path, const rifcat::DecodeOptions& options)
      : framer(path, sink, options) {}
  ViewerSink sink;
  rifcat::SectionFramer framer;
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

}  // namespace

extern "C" {

// A new run for the file `name` (as the path in messages). Content longer
// than `keepAtMost` bytes is checked but not handed out (the page does not
// hold it). Null when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE Engine* rifcat_open(const char* name, size_t length,
                                         double keepAtMost) {
  rifcat::DecodeOptions options;
  if (keepAtMost >= 0 && keepAtMost < 18446744073709551615.0) {
    options.checkOnlyAbove = static_cast<uint64_t>(keepAtMost);
  }
  try {
    return new Engine(std::string_view(name, length), options);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The input buffer, made room for `n` bytes; null when it cannot be.
EMSCRIPTEN_KEEPALIVE char* rifcat_input(Engine* e, size_t n) {
  if (n > e->inputSize) {
    e->input.reset(new (std::nothrow) char[n]);
    e->inputSize = e->input ? n : 0;
  }
  return e->input.get();
}

// Frames the `n` bytes in the input buffer. Returns 0 once the run has
// stopped.
EMSCRIPTEN_KEEPALIVE int rifcat_feed(Engine* e, size_t n) {
  if (e->stopped) return 0;
  try {
    return report(e, e->framer.feed(e->input.get(), n));
  } catch (const std::bad_alloc&) {
    return report(e, e->framer.readError(ENOMEM));
  }
}

EMSCRIPTEN_KEEPALIVE int rifcat_finish(Engine* e) {
  if (e->stopped) return 0;
  try {
    return report(e, e->framer.finish());
  } catch (const std::bad_alloc&) {
    return report(e, e->framer.readError(ENOMEM));
  }
}

EMSCRIPTEN_KEEPALIVE void rifcat_close(Engine* e) { delete e; }

}  // extern "C"
