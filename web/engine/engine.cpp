// The viewer's engine: the core compiled to WebAssembly, driven by a worker
// (src/worker/engine_host.js). An engine runs in one of three ways, each a
// type of its own below:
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
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "rifcat/answers.h"
#include "rifcat/byte_buffer.h"
#include "rifcat/error.h"
#include "rifcat/file_analysis.h"
#include "rifcat/file_story.h"
#include "rifcat/findings.h"
#include "rifcat/kept_section.h"
#include "rifcat/line_diff.h"
#include "rifcat/record_table.h"
#include "rifcat/records.h"
#include "rifcat/redact.h"
#include "rifcat/report.h"
#include "rifcat/run.h"
#include "rifcat/section_sink.h"
#include "rifcat/story.h"
#include "rifcat/story_index.h"

namespace {

// What rifcat_event carries, by kind (the worker and the page have the
// kinds from rifcat_constants, and src/shared/protocol.js says the same):
//   kName:    the name's bytes; the report's header line
//   kContent: a piece of the content
//   kEnd:     the content's size in bytes; the report's trailer; from a
//             decoding engine, one byte: 1 when it keeps the content
//   kFailed:  the message; the report's "Error decoding RIF section" line
//   kStopped: the message; the report's "Error reading RIF file" line
//   kText:    a section's text, from a framing engine; after pieces of it,
//             the rest
//   kTextPiece: a piece of the text of a large section still being read,
//             from a framing engine that hands pieces on
//   kTextDropped: the pieces handed on were no section after all
enum EventKind {
  kName = 1,
  kContent = 2,
  kEnd = 3,
  kFailed = 4,
  kStopped = 5,
  kText = 6,
  kTextPiece = 7,
  kTextDropped = 8
};

// END's one byte from a decoding engine.
constexpr uint8_t kKept = 1;
constexpr uint8_t kNotKept = 0;

// The words rifcat_compare returns, in this order; the runs follow the
// header, two words each.
enum CompareWord : uint32_t {
  kIdentical = 0,
  kComplete,
  kRemoved,
  kAdded,
  kFirstDifference,
  kRunCount,
  kCompareHeaderWords
};

// Words a section gives rifcat_story_choose_clock: its number in file
// order, then its date line, its time line and its export header, each a
// word (1 when found) and six (year, month, day, hour, minute, second).
constexpr size_t kClockWords = 1 + 3 * 7;

// The engine's ways, as rifcat_open takes them.
enum Mode { kInline = 0, kFraming = 1, kDecoding = 2 };

// The choices of a redacted copy (RedactChoices), a bit each, as
// rifcat_redact takes them.
enum RedactChoice : uint32_t {
  kRedactUsers = 1,
  kRedactAddresses = 2,
  kRedactMacs = 4,
  kRedactSerials = 8,
  kRedactIdentity = 16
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
// ViewerSink, and keeps the content instead of sending it (ContentKeeper).
// Content that cannot be kept is only checked, as content over the page's
// limit is.
class KeepingSink final : public rifcat::SectionSink {
 public:
  rifcat::Result name(std::string_view name) override {
    (void)keeper_.name(name);
    emit(kName, name, rifcat::reportHeader(name));
    return {};
  }
  rifcat::Result contentBegins(uint64_t contentSize) override {
    return keeper_.contentBegins(contentSize);
  }
  rifcat::Result wholeContent(rifcat::ByteBuffer& whole) override {
    return keeper_.wholeContent(whole);
  }
  rifcat::Result content(std::string_view piece) override {
    return keeper_.content(piece);
  }
  rifcat::Result end(uint64_t contentSize) override {
    (void)keeper_.end(contentSize);
    const char byte = static_cast<char>(keeper_.kept() ? kKept : kNotKept);
    emit(kEnd, std::string_view(&byte, 1), rifcat::kReportTrailer, contentSize);
    return {};
  }
  rifcat::Result failed(std::string_view message) override {
    (void)keeper_.failed(message);
    emit(kFailed, message, rifcat::reportFailure(message));
    return {};
  }
  // The content of the section just ended, if it is kept.
  bool take(rifcat::ByteBuffer& into) { return keeper_.take(into); }

 private:
  rifcat::ContentKeeper keeper_;
};

// Hands each section's text to the worker, undecoded.
class TextEmitter final : public rifcat::SectionTextSink {
 public:
  rifcat::Result sectionText(std::string_view text) override {
    emit(kText, text);
    return {};
  }
  rifcat::Result sectionPiece(std::string_view text) override {
    emit(kTextPiece, text);
    return {};
  }
  rifcat::Result sectionDropped() override {
    emit(kTextDropped, {});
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
  std::string_view view() const {
    return {reinterpret_cast<const char*>(data()), size_};
  }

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

// Framing and decoding at once, as the command line does.
struct InlineRun {
  InlineRun(const std::string& path, const rifcat::DecodeOptions& options)
      : framer(path, sink, options) {}
  ViewerSink sink;
  rifcat::SectionFramer framer;
};

// Framing alone: each section's text goes out undecoded.
struct FramingRun {
  FramingRun(const std::string& path, size_t handOnAbove)
      : framer(path, texts, handOnAbove) {}
  TextEmitter texts;
  rifcat::SectionFramer framer;
};

// A section whose zlib stream the browser inflates (rifcat_inflated_*):
// where its name ends in its bytes (decoded in the input buffer), and the
// content as it comes.
struct InflatedSection {
  size_t nameLength = 0;
  rifcat::ByteBuffer content;
  uint32_t stream[2] = {0, 0};  // the zlib stream's place and size
};

// Decoding alone, of the texts handed in, keeping each section's content.
struct DecodingRun {
  InflatedSection inflated;
  rifcat::DecodeScratch scratch;
  KeepingSink keeping;
  // The large section being decoded as its pieces come, and its number.
  rifcat::SectionStream stream;
  int streamId = -1;
  // The content kept, by the page's number for each section.
  std::unordered_map<int, Kept> kept;
  // The records of a section shown as tables (rifcat_table_open), the
  // table chosen and its rows as last asked.
  struct Tables {
    // While the text is read a slice a call: the reader and how far it is.
    std::unique_ptr<rifcat::RecordReader> reader;
    size_t read = 0;
    rifcat::Records records;
    std::vector<rifcat::RecordTable> tables;
    size_t table = 0;
    std::vector<uint32_t> rows;
    std::vector<size_t> offsets;  // where each record's first line starts
  };
  std::unordered_map<int, Tables> tables;
  // The latest comparison (rifcat_compare), in the words it returns.
  std::vector<uint32_t> comparison;
  // The entries of the sections last read for their story (rifcat_story).
  rifcat::StoryIndex story;
  // The story being read, a slice a call: the sections asked, the next one
  // to begin, the one being read and the facts found so far.
  struct StoryRead {
    std::vector<int32_t> ids;
    size_t next = 0;
    std::optional<rifcat::DateTime> clock;
    std::optional<rifcat::StoryScan> scan;
    std::vector<rifcat::StoryEntry> entries;  // taken from the scan
    std::string facts;
    uint32_t factCount = 0;
  };
  std::optional<StoryRead> reading;
  // What the sections say of the clock, looked for a slice a call: the
  // sections asked, the one looked in, where, and what each says.
  struct ClockRead {
    std::vector<int32_t> ids;
    size_t next = 0;
    size_t at = 0;
    std::vector<rifcat::ClockLines> found;
  };
  std::optional<ClockRead> clocking;
  // The latest answer of the story's calls, and where it lies.
  std::string answer;
  uint32_t answered[2] = {0, 0};
};

struct Engine {
  Engine(std::string_view path, const rifcat::DecodeOptions& options)
      : path(path), options(options) {}
  std::string path;
  rifcat::DecodeOptions options;
  // The one way this engine runs; the framers keep references into it, so
  // it is made in place and never moved.
  std::variant<std::monostate, InlineRun, FramingRun, DecodingRun> run;
  std::unique_ptr<char[]> input;
  size_t inputSize = 0;
  bool stopped = false;

  // A section's text is done with: an input buffer of a large one is let
  // go, so that what comes next (the next section's content, the story)
  // takes its memory, which the engine's memory never gives back, rather
  // than more.
  void textDone() {
    if (inputSize > kInputKept) {
      input.reset();
      inputSize = 0;
    }
  }
  static constexpr size_t kInputKept = size_t{1} << 20;
  // The last answer of a redaction (rifcat_redact_*), until
  // rifcat_redact_drop: the answer, its bytes (a copy, or what one engine
  // hands another), what it says of a part, and where each lies.
  struct Redaction {
    std::string answer;
    std::string bytes;
    std::string said;
    std::vector<uint32_t> cuts;
    uint32_t where[6] = {0, 0, 0, 0, 0, 0};
  };
  std::optional<Redaction> redaction;

  // The framer of an inline or framing run, or null.
  rifcat::SectionFramer* framer() {
    if (auto* r = std::get_if<InlineRun>(&run)) return &r->framer;
    if (auto* r = std::get_if<FramingRun>(&run)) return &r->framer;
    return nullptr;
  }
  DecodingRun* decoding() { return std::get_if<DecodingRun>(&run); }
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

// The story's answers are records laid out in rifcat/answers.h, and plain
// arrays beside them.
namespace answers = rifcat::answers;

const uint32_t* answer(DecodingRun* d) {
  d->answered[0] =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d->answer.data()));
  d->answered[1] = static_cast<uint32_t>(d->answer.size());
  return d->answered;
}

// The one frame of the engine's calls: what `body` gives, or, when the
// memory cannot be had, what `failed` gives: nothing throws out of the
// engine.
template <typename Failed, typename Body>
auto guarded(Failed failed, Body body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return failed();
  }
}

// The frame of every call that answers: null when there is no run, else
// what `build` gives, or null when the memory cannot be had.
template <typename Build>
const uint32_t* answering(DecodingRun* d, Build build) {
  if (d == nullptr) return nullptr;
  return guarded([]() -> const uint32_t* { return nullptr; }, build);
}

// The frame of the framer's calls: what `step` of the framer gives,
// reported; memory that cannot be had is a read error, as the command line
// reports it. 0 once the run has stopped.
template <typename Step>
int framing(Engine* e, Step step) {
  rifcat::SectionFramer* framer = e->framer();
  if (e->stopped || framer == nullptr) return 0;
  return guarded([&] { return report(e, framer->readError(ENOMEM)); },
                 [&] { return report(e, step(*framer)); });
}

// The frame of the calls that read about `budget` more bytes of the read
// `read`, a slice a call: -2 when none is going on; else what
// `step(read, budget)` gives (1 while some is left, 0 once all is read), or
// -1 when the memory cannot be had, which ends the read and lets go of what
// it made, with `dropped(d)`.
template <typename Read, typename Step, typename Dropped>
int stepping(Engine* e, std::optional<Read> DecodingRun::*read, size_t budget,
             Step step, Dropped dropped) {
  DecodingRun* d = e->decoding();
  if (d == nullptr || !(d->*read)) return -2;
  const auto failed = [&] {
    dropped(*d);
    (d->*read).reset();
    return -1;
  };
  return guarded(
      failed, [&] { return step(*(d->*read), std::max<size_t>(budget, 1)); });
}

// The frame of the calls that begin a read a slice a call: false when
// there is no run; else true, with the read begun by `begin` in place of
// the last, or false, with none, when the memory cannot be had.
template <typename Read, typename Begin>
int beginning(DecodingRun* d, std::optional<Read> DecodingRun::*read,
              Begin begin) {
  if (d == nullptr) return 0;
  (d->*read).reset();
  const auto failed = [&] {
    (d->*read).reset();
    return 0;
  };
  return guarded(failed, [&] {
    begin((d->*read).emplace());
    return 1;
  });
}

// Keeps what the keeping sink holds of the section just decoded, if it
// holds it, as section `id`.
void keepAs(DecodingRun* d, int id) {
  rifcat::ByteBuffer content;
  if (d->keeping.take(content)) {
    // Before anything else is made, so that what it gives back stays at the
    // top of the memory.
    content.shrinkToFit();
    d->kept.erase(id);
    d->kept.try_emplace(id, content);
  }
}

// The content kept as section `id`, or null.
const Kept* keptOf(Engine* e, int id) {
  DecodingRun* d = e->decoding();
  if (d == nullptr) return nullptr;
  const auto it = d->kept.find(id);
  return it == d->kept.end() ? nullptr : &it->second;
}

// The records the Table read of section `id`, when it read them all, so
// that nothing reads them again; else null.
const DecodingRun::Tables* tabled(DecodingRun* d, int id) {
  const auto it = d->tables.find(id);
  return it != d->tables.end() && it->second.reader == nullptr ? &it->second
                                                               : nullptr;
}

// The records of the content kept as section `id`: the Table's, or read
// into `read`. Throws std::bad_alloc.
const rifcat::Records& recordsOf(Engine* e, int id, rifcat::Records& read) {
  if (const DecodingRun::Tables* t = tabled(e->decoding(), id))
    return t->records;
  const Kept* kept = keptOf(e, id);
  read =
      kept == nullptr ? rifcat::Records() : rifcat::readRecords(kept->view());
  return read;
}

// The content kept as section `id`, empty when none is.
std::string_view contentOf(Engine* e, int id) {
  const Kept* k = keptOf(e, id);
  return k == nullptr ? std::string_view() : k->view();
}

// Where each record's first line starts in `text`: records come in line
// order, so one pass finds them all.
std::vector<size_t> recordOffsets(std::string_view text,
                                  const rifcat::Records& records) {
  std::vector<size_t> out;
  out.reserve(records.records.size());
  uint64_t line = 1;
  size_t offset = 0;
  for (const rifcat::Record& r : records.records) {
    while (line < r.line && offset < text.size()) {
      const void* lf =
          std::memchr(text.data() + offset, '\n', text.size() - offset);
      if (lf == nullptr) break;
      offset =
          static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
      line++;
    }
    out.push_back(offset);
  }
  return out;
}

}  // namespace

namespace {

// A name and its number, for constantsJson().
struct Named {
  std::string_view name;
  uint32_t value;
};

void putJsonString(std::string& out, std::string_view s) {
  out += '"';
  out.append(s);
  out += '"';
}

// {"name": value, ...}
std::string jsonObject(std::initializer_list<Named> named) {
  std::string out = "{";
  for (const Named& n : named) {
    if (out.size() > 1) out += ',';
    putJsonString(out, n.name);
    out += ':' + std::to_string(n.value);
  }
  return out + '}';
}

// ["name", ...], the names of the numbers 0 to count - 1.
template <typename NameOf>
std::string jsonNames(size_t count, NameOf nameOf) {
  std::string out = "[";
  for (size_t k = 0; k < count; k++) {
    if (k > 0) out += ',';
    putJsonString(out, nameOf(k));
  }
  return out + ']';
}

// The names of a record's change kinds (RecordChangeKind) and of a table's
// column kinds (ColumnKind), by their numbers.
constexpr std::array<std::string_view, 3> kChangeKinds = {"added", "removed",
                                                          "changed"};
static_assert(static_cast<size_t>(rifcat::RecordChangeKind::kChanged) + 1 ==
              kChangeKinds.size());
constexpr std::array<std::string_view, 7> kColumnKinds = {
    "index", "flags", "verb", "target", "comment", "note", "field"};
static_assert(static_cast<size_t>(rifcat::ColumnKind::kField) + 1 ==
              kColumnKinds.size());

// The constants, each an export of engine_constants.js: the event kinds,
// END's byte, the words of rifcat_compare, the modes of rifcat_open, the
// bits of rifcat_redact's choices, the words a section gives
// rifcat_story_choose_clock, the head the text-or-binary rule looks at, the
// facts' keys and the severities by their number, the kinds of a record's
// change and of a table's column by theirs, and the kinds of the line
// diff's runs (DiffRun).
std::string constantsJson() {
  const std::pair<std::string_view, std::string> constants[] = {
      {"EventKind", jsonObject({{"NAME", kName},
                                {"CONTENT", kContent},
                                {"END", kEnd},
                                {"FAILED", kFailed},
                                {"STOPPED", kStopped},
                                {"TEXT", kText},
                                {"TEXT_PIECE", kTextPiece},
                                {"TEXT_DROPPED", kTextDropped}})},
      {"KEPT", std::to_string(kKept)},
      {"NOT_KEPT", std::to_string(kNotKept)},
      {"CompareWord", jsonObject({{"IDENTICAL", kIdentical},
                                  {"COMPLETE", kComplete},
                                  {"REMOVED", kRemoved},
                                  {"ADDED", kAdded},
                                  {"FIRST", kFirstDifference},
                                  {"RUNS", kRunCount},
                                  {"HEADER", kCompareHeaderWords}})},
      {"ENGINE_MODE",
       jsonObject(
           {{"inline", kInline}, {"frame", kFraming}, {"decode", kDecoding}})},
      {"REDACT_CHOICE", jsonObject({{"users", kRedactUsers},
                                    {"addresses", kRedactAddresses},
                                    {"macs", kRedactMacs},
                                    {"serials", kRedactSerials},
                                    {"identity", kRedactIdentity}})},
      {"CLOCK_WORDS", std::to_string(kClockWords)},
      {"BINARY_HEAD", std::to_string(rifcat::kBinaryHead)},
      {"FACT_KEYS", jsonNames(rifcat::kFactKeys.size(),
                              [](size_t k) { return rifcat::kFactKeys[k]; })},
      {"SEVERITIES", jsonNames(rifcat::kSeverities,
                               [](size_t k) {
                                 return rifcat::severityName(
                                     static_cast<rifcat::Severity>(k));
                               })},
      {"CHANGE_KINDS", jsonNames(kChangeKinds.size(),
                                 [](size_t k) { return kChangeKinds[k]; })},
      {"COLUMN_KINDS", jsonNames(kColumnKinds.size(),
                                 [](size_t k) { return kColumnKinds[k]; })},
      {"DiffRun",
       jsonObject(
           {{"SAME", static_cast<uint32_t>(rifcat::DiffRun::Kind::kSame)},
            {"REMOVED", static_cast<uint32_t>(rifcat::DiffRun::Kind::kRemoved)},
            {"ADDED", static_cast<uint32_t>(rifcat::DiffRun::Kind::kAdded)}})},
  };
  std::string out = "{";
  for (const auto& [name, value] : constants) {
    if (out.size() > 1) out += ',';
    putJsonString(out, name);
    out += ':' + value;
  }
  return out + '}';
}

// The query of the log that rifcat_story_query() is given: bit s of
// `severities` for severity s, every one of the comma-separated `topics`,
// `text` in the message (ASCII letters in either case), the range
// [from, to] where given, and the message's shape (messageShape) when
// `shapeLength` is not negative.
rifcat::StoryQuery queryOf(unsigned severities, std::string_view topics,
                           std::string_view text, int hasFrom, double from,
                           int hasTo, double to, const char* shape,
                           int shapeLength) {
  rifcat::StoryQuery q;
  q.severities = severities;
  for (size_t at = 0; at < topics.size();) {
    size_t comma = topics.find(',', at);
    if (comma == std::string_view::npos) comma = topics.size();
    if (comma > at) q.topics.emplace_back(topics.substr(at, comma - at));
    at = comma + 1;
  }
  q.text.assign(text);
  if (hasFrom != 0) q.from = static_cast<int64_t>(from);
  if (hasTo != 0) q.to = static_cast<int64_t>(to);
  if (shapeLength >= 0)
    q.shape.emplace(shape, static_cast<size_t>(shapeLength));
  return q;
}

}  // namespace

extern "C" {

// A new run for the file `name` (as the path in messages), in the way
// `mode` (Mode) says. Content longer than `keepAtMost` bytes is checked but
// not handed out (the page does not hold it). A framing run hands the text
// of a section on in pieces of `pieceBytes` (kTextPiece) while it is read,
// when that is 1 or more. Null when the memory cannot
// be had, or for a mode there is not.
EMSCRIPTEN_KEEPALIVE Engine* rifcat_open(const char* name, size_t length,
                                         double keepAtMost, int mode,
                                         double pieceBytes) {
  const auto open = [&]() -> Engine* {
    auto e = std::make_unique<Engine>(std::string_view(name, length),
                                      optionsFor(keepAtMost));
    switch (mode) {
      case kInline:
        e->run.emplace<InlineRun>(e->path, e->options);
        break;
      case kFraming:
        e->run.emplace<FramingRun>(e->path,
                                   pieceBytes >= 1 && pieceBytes < 4294967296.0
                                       ? static_cast<size_t>(pieceBytes)
                                       : SIZE_MAX);
        break;
      case kDecoding:
        e->run.emplace<DecodingRun>();
        break;
      default:
        return nullptr;
    }
    return e.release();
  };
  return guarded([]() -> Engine* { return nullptr; }, open);
}

// The constants that the page and the worker share with the engine, as
// JSON: an object of the names that web/src/shared/engine_constants.js
// exports, which web/build/constants.mjs writes from it when the engine is
// built. Its place, and its size at `size`.
EMSCRIPTEN_KEEPALIVE const char* rifcat_constants(size_t* size) {
  static const std::string kText = constantsJson();
  *size = kText.size();
  return kText.data();
}

// The input buffer, made room for `n` bytes (and for a section's text of
// `n` bytes to be decoded where it lies); null when it cannot be. `whole`
// when the bytes are a whole section's text that rifcat_decode() decodes.
EMSCRIPTEN_KEEPALIVE char* rifcat_input(Engine* e, size_t n, int whole) {
  const size_t room = rifcat::inPlaceRoom(n);
  // A large text to decode lies above its content's room, made first: once
  // the content is kept, the text's memory is the next section's, not a
  // hole that nothing as large fills. (A wasm memory never shrinks, and
  // what it has touched it holds.)
  DecodingRun* d = e->decoding();
  if (whole != 0 && d != nullptr && n > Engine::kInputKept &&
      !d->stream.open()) {
    e->input.reset();
    e->inputSize = 0;
    d->scratch.prepare(n, e->options);
  }
  if (room > e->inputSize || !e->input) {
    e->input.reset(new (std::nothrow) char[room]);
    e->inputSize = e->input ? room : 0;
  }
  return e->input.get();
}

// Frames the `n` bytes in the input buffer. Returns 0 once the run has
// stopped.
EMSCRIPTEN_KEEPALIVE int rifcat_feed(Engine* e, size_t n) {
  return framing(e, [&](rifcat::SectionFramer& framer) {
    return framer.feed(e->input.get(), n);
  });
}

EMSCRIPTEN_KEEPALIVE int rifcat_finish(Engine* e) {
  return framing(e,
                 [](rifcat::SectionFramer& framer) { return framer.finish(); });
}

// Decodes the section text of `n` bytes in the input buffer (overwriting
// it), as the inline way would have at its END line, memory that cannot be had
// included: that stops the run with the line the command line would print. Its
// content is kept as section `id`. Returns 0 once the run has stopped.
EMSCRIPTEN_KEEPALIVE int rifcat_decode(Engine* e, size_t n, int id) {
  DecodingRun* d = e->decoding();
  if (e->stopped || d == nullptr) return 0;
  const auto stops = [&] { return report(e, outOfMemory(e)); };
  if (d->stream.open() && d->streamId == id) {
    // The last of a section whose pieces came before.
    d->streamId = -1;
    return guarded(stops, [&] {
      const int going =
          report(e, d->stream.finish(e->input.get(), n, d->keeping, d->scratch,
                                     e->options));
      keepAs(d, id);
      e->textDone();
      return going;
    });
  }
  return guarded(stops, [&] {
    // Made by rifcat_input() for a large text, below it.
    d->scratch.prepare(n, e->options);
    // The text is decoded where it lies: no buffer as large as the decoded
    // bytes is needed beside it.
    const int going =
        report(e, rifcat::decodeAndReportInPlace(e->input.get(), n, d->keeping,
                                                 d->scratch, e->options));
    // The input goes first, then the content's room past its size: both
    // are then free at the top of the memory, where what comes next is
    // made, and not a hole below something else.
    e->textDone();
    keepAs(d, id);
    return going;
  });
}

// A piece of the text of section `id`, `n` bytes in the input buffer,
// which rifcat_decode() of the same `id` ends with the rest: decoded and
// inflated as it comes (SectionStream). Memory that cannot be had stops
// the run, as in rifcat_decode. Returns 0 once the run has stopped.
EMSCRIPTEN_KEEPALIVE int rifcat_decode_piece(Engine* e, size_t n, int id) {
  DecodingRun* d = e->decoding();
  if (e->stopped || d == nullptr) return 0;
  if (d->stream.open() && d->streamId != id) d->stream.drop();
  d->streamId = id;
  if (!d->stream.add(e->input.get(), n, e->options)) {
    d->stream.drop();
    return report(e, outOfMemory(e));
  }
  return 1;
}

// The pieces given of the section being decoded were no section after all.
EMSCRIPTEN_KEEPALIVE void rifcat_decode_drop(Engine* e) {
  if (DecodingRun* d = e->decoding()) {
    d->stream.drop();
    d->streamId = -1;
  }
}

// The browser's own inflater may take a large section's zlib stream, and
// the engine checks what it gives: the section is decoded as the decoder
// does up to its zlib stream (rifcat_inflated_begin), the browser's output
// is gathered in the engine (rifcat_inflated_room, rifcat_inflated_grew),
// and the content stands only when its Adler-32 is the stream's last four
// bytes (rifcat_inflated_end). On anything else the worker decodes the
// section the usual way, which gives the exact message. The worker uses a
// browser only if it refuses bytes after a stream's end, so that a stream
// that it inflates ends where the command line's inflater would end it;
// the zero bytes that pad a section's bytes to whole groups of three are
// left out of what it is given.

// Decodes the section text of `n` bytes in the input buffer, where it lies
// (so the worker puts the text there again to decode it the usual way), up
// to its zlib stream: the name, its zero byte and the stream's header,
// checked as the decoder checks them. Returns the stream's place and size
// (its header and trailer included), or null when the section fails before
// it. The stream and the section's name lie in the input buffer until
// rifcat_inflated_end(): nothing may be put there, or decoded, meanwhile.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_inflated_begin(Engine* e,
                                                           size_t n) {
  DecodingRun* d = e->decoding();
  if (e->stopped || d == nullptr) return nullptr;
  InflatedSection& f = d->inflated;
  f.content.clear();
  auto* bytes = reinterpret_cast<uint8_t*>(e->input.get());
  const size_t decoded = rifcat::decodeSectionTextInPlace(e->input.get(), n);
  // A last group of two or three characters stands for one or two bytes:
  // the zero bytes that complete it are not the stream's, and an inflater
  // that refuses what follows a stream must not be given them.
  const size_t end = std::min(rifcat::meantBytes(n), decoded);
  rifcat::SectionParts parts;
  if (rifcat::splitSection(bytes, end, &parts)) return nullptr;
  const size_t payloadSize = parts.streamSize;
  // Room for the content as large as it is likely to be, as the decoder
  // makes it, so that it is not copied as it grows.
  const size_t likely =
      std::min<size_t>(payloadSize * 8, e->options.streamThreshold);
  if (f.content.capacity() < likely) (void)f.content.reserve(likely);
  f.nameLength = parts.name.size();
  f.stream[0] =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parts.stream));
  f.stream[1] = static_cast<uint32_t>(payloadSize);
  return f.stream;
}

// Room for `n` more bytes of the content, after what came; null when it
// cannot be had.
EMSCRIPTEN_KEEPALIVE uint8_t* rifcat_inflated_room(Engine* e, size_t n) {
  DecodingRun* d = e->decoding();
  if (d == nullptr || !d->inflated.content.reserveMore(n)) return nullptr;
  return d->inflated.content.data() + d->inflated.content.size();
}

// `n` bytes were written in the room.
EMSCRIPTEN_KEEPALIVE void rifcat_inflated_grew(Engine* e, size_t n) {
  if (DecodingRun* d = e->decoding())
    d->inflated.content.setSize(d->inflated.content.size() + n);
}

// The browser has inflated the first `given` bytes of the stream, to their
// end: when the content's Adler-32 is the four bytes before that end, the
// section is kept as section `id`, with the events the decoder gives, and
// 1 is returned; 0 otherwise, and for an `id` below 0, which gives up. The
// memory gathered goes back either way.
EMSCRIPTEN_KEEPALIVE int rifcat_inflated_end(Engine* e, int id, size_t given) {
  DecodingRun* d = e->decoding();
  if (d == nullptr) return 0;
  InflatedSection& f = d->inflated;
  struct Release {
    InflatedSection& f;
    ~Release() {
      rifcat::ByteBuffer none;
      f.content.swap(none);
    }
  } release{f};
  if (e->stopped || id < 0) return 0;
  const auto* payload =
      reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(f.stream[0]));
  const size_t size = f.content.size();
  if (given < 6 || given > f.stream[1] || size > e->options.checkOnlyAbove)
    return 0;
  const uint8_t* trailer = payload + given - 4;
  const uint32_t wanted = (uint32_t{trailer[0]} << 24) |
                          (uint32_t{trailer[1]} << 16) |
                          (uint32_t{trailer[2]} << 8) | uint32_t{trailer[3]};
  if (!rifcat::adler32Matches(f.content.data(), size, wanted)) return 0;
  const std::string_view name(e->input.get(), f.nameLength);
  KeepingSink& sink = d->keeping;
  (void)sink.name(name);
  (void)sink.contentBegins(size);
  (void)sink.wholeContent(f.content);
  (void)sink.end(size);
  keepAs(d, id);
  e->textDone();
  return 1;
}

// Where the content kept as section `id` lies in memory, and its size; null
// and 0 when none is kept.
EMSCRIPTEN_KEEPALIVE const uint8_t* rifcat_kept(Engine* e, int id) {
  const Kept* k = keptOf(e, id);
  return k == nullptr ? nullptr : k->data();
}

EMSCRIPTEN_KEEPALIVE double rifcat_kept_size(Engine* e, int id) {
  const Kept* k = keptOf(e, id);
  return k == nullptr ? 0 : static_cast<double>(k->size());
}

// Compares the content kept as section `id` with the `n` bytes at `other`
// (the other file's section, which the worker copies in), line by line.
// Returns words: identical, complete, lines removed, lines added, the first
// line that differs, the number of runs, then each run's kind and lines
// (only when `withRuns`). Null when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_compare(Engine* e, int id,
                                                    const char* other, size_t n,
                                                    int withRuns) {
  DecodingRun* run = e->decoding();
  const std::string_view mine = contentOf(e, id);
  return answering(run, [&]() -> const uint32_t* {
    const rifcat::LineDiff d =
        rifcat::diffLines(mine, std::string_view(other, n), withRuns != 0);
    auto& out = run->comparison;
    out.clear();
    out.shrink_to_fit();
    out.reserve(kCompareHeaderWords + 2 * d.runs.size());
    // In CompareWord's order.
    for (const uint64_t word :
         {uint64_t{d.identical}, uint64_t{d.complete}, d.removed, d.added,
          d.firstDifference, uint64_t{d.runs.size()}})
      out.push_back(static_cast<uint32_t>(word));
    for (const rifcat::DiffRun& run : d.runs) {
      out.push_back(static_cast<uint32_t>(run.kind));
      out.push_back(run.lines);
    }
    return out.data();
  });
}

// Lets go of the content kept as section `id`; a story read of it goes
// with it.
EMSCRIPTEN_KEEPALIVE void rifcat_drop(Engine* e, int id) {
  if (DecodingRun* d = e->decoding()) {
    d->tables.erase(id);
    if (d->kept.erase(id) > 0) {
      d->story.clear();
      d->reading.reset();
      d->clocking.reset();
    }
  }
}

// Begins to look for what the `n` sections `ids` say of the file's clock;
// rifcat_story_clock_step() looks. False when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE int rifcat_story_clock(Engine* e, const int32_t* ids,
                                            size_t n) {
  return beginning(e->decoding(), &DecodingRun::clocking,
                   [&](DecodingRun::ClockRead& c) {
                     c.ids.assign(ids, ids + n);
                     c.found.resize(n);
                   });
}

// Looks through about `budget` more bytes for what rifcat_story_clock()'s
// sections say of the clock: 1 when some remain; once all is seen, 0, with
// the answer story-clock (web/src/shared/answers.js: each section's first
// date line, time line and export header); -1 when the memory cannot be
// had, and -2 when nothing is being looked for (nothing was begun, or a
// section was let go).
EMSCRIPTEN_KEEPALIVE int rifcat_story_clock_step(Engine* e, size_t budget) {
  DecodingRun* d = e->decoding();
  const auto step = [&](DecodingRun::ClockRead& c, size_t left) {
    while (c.next < c.ids.size() && left > 0) {
      const Kept* kept = keptOf(e, c.ids[c.next]);
      const std::string_view content =
          kept == nullptr ? std::string_view() : kept->view();
      const size_t at =
          rifcat::findClockLinesFrom(content, c.at, left, c.found[c.next]);
      left -= std::min(left, at - c.at);
      c.at = at;
      if (at < content.size()) continue;
      c.next++;
      c.at = 0;
    }
    if (c.next < c.ids.size()) return 1;
    d->answer.clear();
    answers::put<answers::kCount>(d->answer,
                                  static_cast<uint32_t>(c.found.size()));
    for (const rifcat::ClockLines& lines : c.found)
      answers::put<answers::kClockLines>(d->answer, lines.date, lines.time,
                                         lines.exportHeader);
    d->clocking.reset();
    return 0;
  };
  return stepping(e, &DecodingRun::clocking, budget, step, [](DecodingRun&) {});
}

namespace {

// Room in the index for as many entries as the sections `ids` likely hold,
// a line of a log being seldom shorter than 40 bytes: an index that grows
// as it is read leaves each smaller copy of itself behind in the engine's
// memory, which never shrinks, while room asked for and not used costs
// the machine nothing. Only a guess: when the room cannot be had, the
// index grows as it needs.
void reserveStory(Engine* e, const std::vector<int32_t>& ids) {
  constexpr size_t kShortestLine = 40;
  constexpr size_t kMostEntries =
      (size_t{256} << 20) / sizeof(rifcat::StoryIndex::Item);
  size_t bytes = 0;
  for (const int32_t id : ids) {
    if (const Kept* kept = keptOf(e, id)) bytes += kept->size();
  }
  try {
    e->decoding()->story.reserve(std::min(bytes / kShortestLine, kMostEntries));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

// Begins to read the story of the `n` sections `ids` (their numbers in file
// order), dated by the clock when `hasClock`, in place of the last one
// read; rifcat_story_step() reads it. False when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE int rifcat_story(Engine* e, const int32_t* ids, size_t n,
                                      int hasClock, int year, int month,
                                      int day, int hour, int minute,
                                      int second) {
  DecodingRun* d = e->decoding();
  if (d != nullptr) d->story.clear();
  return beginning(d, &DecodingRun::reading, [&](DecodingRun::StoryRead& r) {
    r.ids.assign(ids, ids + n);
    reserveStory(e, r.ids);
    if (hasClock != 0)
      r.clock = rifcat::DateTime{year, month, day, hour, minute, second};
  });
}

namespace {

// The story read, once every section is, as the answer story: its counts
// and span, its facts (each one's key by its place in kFactKeys), then each
// entry's time, section and severity, in the index's order. Throws
// std::bad_alloc.
void putStory(DecodingRun* d, const DecodingRun::StoryRead& r) {
  d->story.sort();
  d->answer.clear();
  // Room for it all at once: an answer that grows leaves its smaller
  // copies behind in the engine's memory. Each entry's time, section and
  // severity are 13 bytes; the head is a few hundred.
  d->answer.reserve(r.facts.size() + d->story.size() * 13 + 512);
  const auto& counts = d->story.severities();
  const auto count = [&](rifcat::Severity s) {
    return static_cast<double>(counts[static_cast<size_t>(s)]);
  };
  answers::put<answers::kStoryHead>(
      d->answer, static_cast<double>(d->story.size()),
      count(rifcat::Severity::kCritical), count(rifcat::Severity::kError),
      count(rifcat::Severity::kWarning), count(rifcat::Severity::kInfo),
      count(rifcat::Severity::kDebug), count(rifcat::Severity::kOther),
      d->story.first(), d->story.last(),
      static_cast<double>(d->story.untimed()),
      static_cast<double>(d->story.beforeClock()), d->story.firstSet(),
      r.factCount);
  d->answer.append(r.facts);
  for (size_t k = 0; k < d->story.size(); k++)
    answers::putTime(d->answer, d->story.at(k).entry.time);
  for (size_t k = 0; k < d->story.size(); k++)
    answers::putI32(d->answer, d->story.at(k).section);
  for (size_t k = 0; k < d->story.size(); k++)
    d->answer.push_back(static_cast<char>(d->story.at(k).entry.severity));
}

}  // namespace

// Reads about `budget` more bytes of the story begun by rifcat_story(): 1
// when some remain; once all is read, 0, with the story as putStory() puts
// it; -1 when the memory cannot be had, and -2 when no story is being read
// (none was begun, or a section of it was let go), both ending the read.
EMSCRIPTEN_KEEPALIVE int rifcat_story_step(Engine* e, size_t budget) {
  DecodingRun* d = e->decoding();
  const auto step = [&](DecodingRun::StoryRead& r, size_t left) {
    while (left > 0) {
      if (!r.scan) {
        if (r.next == r.ids.size()) {
          putStory(d, r);
          d->reading.reset();
          return 0;
        }
        const Kept* kept = keptOf(e, r.ids[r.next++]);
        if (kept == nullptr) continue;
        r.scan.emplace(kept->view(), r.clock);
      }
      const size_t before = r.scan->offset();
      const bool more = r.scan->step(left);
      left -= std::min(left, r.scan->offset() - before);
      // The entries go into the index as they are read, so that no one
      // call adds a large section's all.
      const int32_t id = r.ids[r.next - 1];
      r.entries.clear();
      r.scan->takeEntries(r.entries);
      d->story.add(id, keptOf(e, id)->view(), r.entries);
      if (more) continue;
      const rifcat::SectionStory story = r.scan->take();
      r.scan.reset();
      for (const rifcat::StoryFact& f : story.facts) {
        const auto key = std::find(rifcat::kFactKeys.begin(),
                                   rifcat::kFactKeys.end(), f.key);
        answers::put<answers::kFact>(
            r.facts, id, static_cast<int32_t>(key - rifcat::kFactKeys.begin()),
            static_cast<double>(f.line), static_cast<double>(f.offset), f.value,
            rifcat::factIdentity(f.key, f.value));
        r.factCount++;
      }
    }
    return 1;
  };
  // A story that fails lets go of the entries it read too.
  return stepping(e, &DecodingRun::reading, budget, step,
                  [](DecodingRun& run) { run.story.clear(); });
}

// The answer of the last call that gave one (rifcat_story_step() when it
// returned 0): its place and size.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_story_answer(Engine* e) {
  DecodingRun* d = e->decoding();
  return d == nullptr ? nullptr : answer(d);
}

// The entries of the story last read that match the query (queryOf): with
// `grouped` 0, the answer story-match, how many match, then the place of
// each in the index's order; with `grouped` 1, story-groups, how many
// groups of the messages' shapes, then a messageGroup each, the most
// entries first. Null when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_story_query(
    Engine* e, int grouped, unsigned severities, const char* topics,
    size_t topicsLength, const char* text, size_t textLength, int hasFrom,
    double from, int hasTo, double to, const char* shape, int shapeLength) {
  DecodingRun* d = e->decoding();
  return answering(d, [&]() -> const uint32_t* {
    const rifcat::StoryQuery q =
        queryOf(severities, {topics, topicsLength}, {text, textLength}, hasFrom,
                from, hasTo, to, shape, shapeLength);
    d->answer.clear();
    if (grouped != 0) {
      const std::vector<rifcat::MessageGroup> groups = d->story.groups(q);
      answers::put<answers::kCount>(d->answer,
                                    static_cast<uint32_t>(groups.size()));
      for (const rifcat::MessageGroup& g : groups) {
        answers::put<answers::kMessageGroup>(d->answer, g.shape,
                                             static_cast<double>(g.count),
                                             g.severities, g.first, g.last);
      }
      return answer(d);
    }
    std::vector<size_t> places;
    const size_t total = d->story.query(q, SIZE_MAX, &places);
    d->answer.reserve(4 + 4 * total);
    answers::put<answers::kCount>(d->answer, static_cast<uint32_t>(total));
    for (const size_t k : places)
      answers::putU32(d->answer, static_cast<uint32_t>(k));
    return answer(d);
  });
}

// The entries at the `n` places `places` of the index's order, as the
// answer story-rows: a row each. Null when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_story_rows(Engine* e,
                                                       const int32_t* places,
                                                       size_t n) {
  DecodingRun* d = e->decoding();
  return answering(d, [&]() -> const uint32_t* {
    d->answer.clear();
    answers::put<answers::kCount>(d->answer, static_cast<uint32_t>(n));
    std::string message;
    for (size_t j = 0; j < n; j++) {
      const size_t k = static_cast<size_t>(places[j]);
      if (k >= d->story.size()) return nullptr;
      const rifcat::StoryIndex::Item& item = d->story.at(k);
      const std::string_view content = d->story.contentOf(item);
      rifcat::messageInto(content, item.entry, message);
      answers::put<answers::kRow>(
          d->answer, item.section, static_cast<double>(item.entry.line),
          static_cast<double>(item.entry.offset), item.entry.time,
          static_cast<int32_t>(item.entry.severity),
          rifcat::timeTextOf(content, item.entry),
          rifcat::topicsOf(content, item.entry), message);
    }
    return answer(d);
  });
}

// The outline of the content kept as section `id`, when it is an export:
// the answer outline, an item for each menu path with the lines after it.
// Null when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_story_outline(Engine* e, int id) {
  DecodingRun* d = e->decoding();
  const Kept* kept = keptOf(e, id);
  return answering(d, [&]() -> const uint32_t* {
    const std::vector<rifcat::OutlineItem> items =
        kept == nullptr ? std::vector<rifcat::OutlineItem>()
                        : rifcat::exportOutline(kept->view());
    d->answer.clear();
    answers::put<answers::kCount>(d->answer,
                                  static_cast<uint32_t>(items.size()));
    for (const rifcat::OutlineItem& item : items)
      answers::put<answers::kOutlineItem>(
          d->answer, static_cast<double>(item.line),
          static_cast<double>(item.offset), static_cast<double>(item.lines),
          item.path);
    return answer(d);
  });
}

// The records of the content kept as section `id` (readRecords): the
// answer records, of no form when it has none or is not kept. Null when the
// memory cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_records(Engine* e, int id) {
  DecodingRun* d = e->decoding();
  const Kept* kept = keptOf(e, id);
  return answering(d, [&]() -> const uint32_t* {
    const DecodingRun::Tables* table = tabled(d, id);
    const rifcat::Records read = table != nullptr || kept == nullptr
                                     ? rifcat::Records()
                                     : rifcat::readRecords(kept->view());
    const rifcat::Records& records = table != nullptr ? table->records : read;
    d->answer.clear();
    answers::put<answers::kRecordsHead>(
        d->answer, rifcat::recordFormName(records.form),
        static_cast<uint32_t>(records.flags.size()),
        static_cast<uint32_t>(records.header.size()),
        static_cast<uint32_t>(records.records.size()));
    for (const rifcat::RecordFlag& f : records.flags)
      answers::put<answers::kRecordFlag>(
          d->answer, std::string_view(&f.character, 1), f.name);
    for (const std::string& line : records.header)
      answers::put<answers::kLine>(d->answer, line);
    const auto maybe = [](const std::optional<std::string>& s) {
      return s ? std::optional<std::string_view>(*s) : std::nullopt;
    };
    const std::vector<size_t> offsets =
        table != nullptr
            ? table->offsets
            : recordOffsets(kept == nullptr ? std::string_view() : kept->view(),
                            records);
    for (size_t k = 0; k < records.records.size(); k++) {
      const rifcat::Record& r = records.records[k];
      answers::put<answers::kRecord>(
          d->answer, static_cast<double>(r.line),
          static_cast<double>(offsets[k]),
          r.index ? static_cast<double>(*r.index)
                  : std::numeric_limits<double>::quiet_NaN(),
          r.flags, maybe(r.comment), maybe(r.note), maybe(r.menu),
          maybe(r.verb), maybe(r.target),
          static_cast<uint32_t>(r.fields.size()));
      for (const rifcat::RecordField& f : r.fields) {
        const rifcat::ValueOrder order =
            rifcat::valueOrder(f.value ? std::string_view(*f.value) : "");
        answers::put<answers::kRecordField>(
            d->answer, f.key, maybe(f.value), static_cast<double>(f.line),
            static_cast<uint8_t>(order.kind), order.number);
      }
    }
    return answer(d);
  });
}

// Reads the records of the content kept as section `id` as tables and
// keeps them, `budget` bytes of its text a call (0 for the whole): the
// answer table-progress, how much of the text was read, and once all of it
// was, table-open's head after it, of no form and no tables when it has no
// records. A
// read begun on another section is dropped; tables read before are kept,
// and asked again give the same head. Null when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_table_open(Engine* e, int id,
                                                       double budget) {
  DecodingRun* d = e->decoding();
  const std::string_view text = contentOf(e, id);
  if (d == nullptr) return nullptr;
  const auto failed = [&]() -> const uint32_t* {
    d->tables.erase(id);
    return nullptr;
  };
  return guarded(failed, [&]() -> const uint32_t* {
    std::erase_if(d->tables, [id](const auto& entry) {
      return entry.first != id && entry.second.reader != nullptr;
    });
    const auto [it, fresh] = d->tables.try_emplace(id);
    DecodingRun::Tables& t = it->second;
    if (fresh) t.reader = std::make_unique<rifcat::RecordReader>();
    if (t.reader != nullptr) {
      const size_t slice = budget >= 1
                               ? static_cast<size_t>(std::min(budget, 1e15))
                               : text.size();
      const size_t to = t.read + std::min(slice, text.size() - t.read);
      t.reader->feed(text.substr(t.read, to - t.read));
      t.read = to;
      if (t.read < text.size()) {
        d->answer.clear();
        answers::put<answers::kTableProgress>(d->answer,
                                              static_cast<double>(t.read),
                                              static_cast<double>(text.size()));
        return answer(d);
      }
      t.records = t.reader->finish();
      t.reader.reset();
      t.tables = t.records.form == rifcat::RecordForm::kNone
                     ? std::vector<rifcat::RecordTable>()
                     : rifcat::recordTables(t.records);
      t.table = 0;
      t.rows.clear();
      t.offsets = recordOffsets(text, t.records);
    }
    d->answer.clear();
    answers::put<answers::kTableProgress>(d->answer,
                                          static_cast<double>(text.size()),
                                          static_cast<double>(text.size()));
    answers::put<answers::kTableHead>(
        d->answer, rifcat::recordFormName(t.records.form),
        static_cast<uint32_t>(t.tables.size()),
        static_cast<uint32_t>(t.records.flags.size()));
    for (const rifcat::RecordFlag& f : t.records.flags)
      answers::put<answers::kRecordFlag>(
          d->answer, std::string_view(&f.character, 1), f.name);
    for (const rifcat::RecordTable& table : t.tables) {
      answers::put<answers::kTableInfo>(
          d->answer, table.name, static_cast<uint32_t>(table.places.size()),
          static_cast<uint32_t>(table.columns.size()));
      for (const rifcat::TableColumn& c : table.columns) {
        // The longest of the first thousand cells, within reason.
        size_t width = c.key.size() + 4;
        for (size_t k = 0; k < table.places.size() && k < 1000; k++) {
          const rifcat::Record& r = t.records.records[table.places[k]];
          const size_t n =
              rifcat::cellText(t.records, table, table.places[k], c).size() +
              2 +
              (c.kind == rifcat::ColumnKind::kFlags ? 2 * r.flags.size() : 0);
          width = std::max(width, std::min<size_t>(n, 48));
        }
        answers::put<answers::kTableColumn>(d->answer,
                                            static_cast<uint8_t>(c.kind), c.key,
                                            static_cast<uint32_t>(width));
      }
    }
    if (t.tables.empty()) d->tables.erase(id);
    return answer(d);
  });
}

// The form of the records that the content kept as section `id` holds,
// told from its first 64 KiB alone, so at once whatever its size: "" when
// it has none (or is not kept). The answer a line.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_record_form(Engine* e, int id) {
  DecodingRun* d = e->decoding();
  const Kept* kept = keptOf(e, id);
  return answering(d, [&]() -> const uint32_t* {
    rifcat::RecordForm form = rifcat::RecordForm::kNone;
    if (kept != nullptr) {
      const auto tables = d->tables.find(id);
      if (tables != d->tables.end() && tables->second.reader == nullptr) {
        form = tables->second.records.form;
      } else {
        const std::string_view text = kept->view();
        rifcat::RecordReader reader;
        reader.feed(text.substr(0, std::min<size_t>(text.size(), 64 << 10)));
        form = reader.finish().form;
      }
    }
    d->answer.clear();
    answers::put<answers::kLine>(d->answer, rifcat::recordFormName(form));
    return answer(d);
  });
}

// Chooses table `table` of the records kept as section `id`, and its rows:
// those whose cells hold the `filterLength` bytes at `filter`, sorted by
// column `sort` (none past the columns). The answer table-rows; null when
// the section's tables are not kept or the memory cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_table_rows(Engine* e, int id,
                                                       int table, int sort,
                                                       int ascending,
                                                       const char* filter,
                                                       size_t filterLength) {
  DecodingRun* d = e->decoding();
  return answering(d, [&]() -> const uint32_t* {
    const auto it = d->tables.find(id);
    if (it == d->tables.end() || table < 0 ||
        static_cast<size_t>(table) >= it->second.tables.size())
      return nullptr;
    DecodingRun::Tables& t = it->second;
    t.table = static_cast<size_t>(table);
    t.rows = rifcat::tableRows(
        t.records, t.tables[t.table], std::string_view(filter, filterLength),
        sort < 0 ? SIZE_MAX : static_cast<size_t>(sort), ascending != 0);
    d->answer.clear();
    answers::put<answers::kCount>(d->answer,
                                  static_cast<uint32_t>(t.rows.size()));
    return answer(d);
  });
}

// Rows first..first+count-1 of the rows last chosen of section `id`'s
// table: the answer table-cells. Null when they are not kept or the memory
// cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_table_cells(Engine* e, int id,
                                                        size_t first,
                                                        size_t count) {
  DecodingRun* d = e->decoding();
  return answering(d, [&]() -> const uint32_t* {
    const auto it = d->tables.find(id);
    if (it == d->tables.end()) return nullptr;
    const DecodingRun::Tables& t = it->second;
    const rifcat::RecordTable& table = t.tables[t.table];
    const size_t from = std::min(first, t.rows.size());
    const size_t to =
        std::min(t.rows.size(), from + std::min(count, t.rows.size()));
    d->answer.clear();
    answers::put<answers::kCount>(d->answer, static_cast<uint32_t>(to - from));
    for (size_t k = from; k < to; k++) {
      const rifcat::Record& r = t.records.records[t.rows[k]];
      answers::put<answers::kTableRow>(
          d->answer, static_cast<double>(r.line),
          static_cast<double>(t.offsets[t.rows[k]]), r.flags,
          static_cast<uint32_t>(table.columns.size()));
      for (const rifcat::TableColumn& c : table.columns)
        answers::put<answers::kLine>(
            d->answer, rifcat::cellText(t.records, table, t.rows[k], c));
    }
    return answer(d);
  });
}

// What changed between the records of the content kept as section `id` and
// those of the `n` bytes at `other` (the other file's section, which the
// worker copies in), named `name` in the text: the answer record-changes,
// with none when either side has no records. Null when the memory cannot be
// had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_record_changes(Engine* e, int id,
                                                           const char* other,
                                                           size_t n,
                                                           const char* name,
                                                           size_t nameLength) {
  DecodingRun* d = e->decoding();
  return answering(d, [&]() -> const uint32_t* {
    rifcat::Records read;
    const rifcat::Records& before = recordsOf(e, id, read);
    const rifcat::Records after =
        before.form == rifcat::RecordForm::kNone
            ? rifcat::Records()
            : rifcat::readRecords(std::string_view(other, n));
    const std::vector<rifcat::RecordChange> changes =
        after.form == rifcat::RecordForm::kNone
            ? std::vector<rifcat::RecordChange>()
            : rifcat::compareRecords(before, after);
    const auto lineOf = [](const rifcat::Records& r,
                           const std::optional<size_t>& k) {
      return k ? static_cast<double>(r.records[*k].line) : 0.0;
    };
    const auto maybe = [](const std::optional<std::string>& s) {
      return s ? std::optional<std::string_view>(*s) : std::nullopt;
    };
    d->answer.clear();
    answers::put<answers::kCount>(d->answer,
                                  static_cast<uint32_t>(changes.size()));
    for (const rifcat::RecordChange& c : changes) {
      answers::put<answers::kRecordChange>(
          d->answer, static_cast<uint8_t>(c.kind), c.identity,
          lineOf(before, c.before), lineOf(after, c.after),
          static_cast<uint32_t>(c.fields.size()));
      for (const rifcat::RecordFieldChange& f : c.fields)
        answers::put<answers::kFieldChange>(d->answer, f.key, maybe(f.before),
                                            maybe(f.after));
    }
    answers::put<answers::kLine>(
        d->answer, rifcat::recordChangesText(std::string_view(name, nameLength),
                                             before, after, changes));
    return answer(d);
  });
}

// The text-or-binary rule (looksBinary) over the `n` bytes at `bytes`: 1
// when they are shown as a hex dump.
EMSCRIPTEN_KEEPALIVE int rifcat_looks_binary(const uint8_t* bytes, size_t n) {
  return rifcat::looksBinary(
             std::string_view(reinterpret_cast<const char*>(bytes), n))
             ? 1
             : 0;
}

// The first second of the bound written `text` (spanOfText), or its last
// when `last` is 1, as the log's queries take their bounds; NaN for a text
// that is no time.
EMSCRIPTEN_KEEPALIVE double rifcat_seconds_of_text(const char* text, size_t n,
                                                   int last) {
  const std::optional<rifcat::TimeSpan> t =
      rifcat::spanOfText(std::string_view(text, n));
  if (!t) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(last ? t->last : t->first);
}

// The rules that put a file's story together from what each engine read
// of it (file_story.h): any decoding engine answers for all of them.

// The file's clock, from what `n` sections say of it (kClockWords each, in
// any order). The answer, story-choose-clock: the clock, its text
// ("yyyy-mm-ddTHH:MM:SS", empty for none) and the number of the section it
// was taken from (-1 for none). Null when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_story_choose_clock(
    Engine* e, const int32_t* words, size_t n) {
  DecodingRun* d = e->decoding();
  return answering(d, [&]() -> const uint32_t* {
    std::vector<rifcat::SectionClock> said(n);
    for (size_t k = 0; k < n; k++) {
      const int32_t* w = words + k * kClockWords;
      said[k].section = w[0];
      std::optional<rifcat::DateTime>* found[] = {&said[k].lines.date,
                                                  &said[k].lines.time,
                                                  &said[k].lines.exportHeader};
      for (size_t j = 0; j < 3; j++) {
        const int32_t* f = w + 1 + 7 * j;
        if (f[0] == 1)
          *found[j] = rifcat::DateTime{f[1], f[2], f[3], f[4], f[5], f[6]};
      }
    }
    const int32_t section = rifcat::fileClockSection(said);
    const std::optional<rifcat::DateTime> clock =
        rifcat::chooseFileClock(std::move(said));
    d->answer.clear();
    answers::put<answers::kFileClock>(
        d->answer, clock,
        clock ? rifcat::formatDateTime(*clock) : std::string(), section);
    return answer(d);
  });
}

// What the findings need of the sections kept as ids[k] (for k < n), each
// numbered positions[k] (its place in file order): their records and the
// entries of the story last read (rifcat_story) that are theirs. The answer
// is the reader's part (FindingsReader::part), its bytes as they are. Null
// when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_findings_part(
    Engine* e, const int32_t* ids, const int32_t* positions, size_t n) {
  DecodingRun* d = e->decoding();
  return answering(d, [&]() -> const uint32_t* {
    std::vector<rifcat::KeptShare> sections(n);
    for (size_t k = 0; k < n; k++) {
      // Records read for the Table are not read again; the others are read
      // a slice at a time: a large section's records read whole took over
      // 300 MiB of the engine's memory, which never shrinks.
      const DecodingRun::Tables* table = tabled(d, ids[k]);
      sections[k] = {ids[k], positions[k], contentOf(e, ids[k]),
                     table == nullptr ? nullptr : &table->records};
    }
    d->answer = rifcat::findingsPart(sections, d->story);
    return answer(d);
  });
}

// The findings of a file, from the `n` parts at `parts` (each a u32 length
// and its bytes, as rifcat_findings_part gave them) and its version, when
// it has one (`version` of `versionLength` bytes, at the line `line` of the
// section numbered `section`; a negative length for none). The answer,
// findings: how many, then a finding each, followed by a findingPlace for
// each of its evidence. Null when the memory cannot be had, or when a part
// is not one.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_findings(
    Engine* e, const uint8_t* parts, size_t size, size_t n, const char* version,
    int versionLength, int32_t section, double line) {
  DecodingRun* d = e->decoding();
  return answering(d, [&]() -> const uint32_t* {
    const std::string_view all(reinterpret_cast<const char*>(parts), size);
    std::vector<std::string_view> read(n);
    size_t at = 0;
    for (size_t k = 0; k < n; k++) {
      if (all.size() - at < 4) return nullptr;
      uint32_t length = 0;
      std::memcpy(&length, all.data() + at, 4);
      at += 4;
      if (length > all.size() - at) return nullptr;
      read[k] = all.substr(at, length);
      at += length;
    }
    std::vector<rifcat::FileFact> facts;
    if (versionLength >= 0) {
      facts.push_back(rifcat::FileFact{
          "version", std::string(version, static_cast<size_t>(versionLength)),
          section, static_cast<uint64_t>(line)});
    }
    const std::optional<std::vector<rifcat::Finding>> found =
        rifcat::findingsOfParts(read, facts);
    if (!found) return nullptr;
    d->answer.clear();
    answers::put<answers::kCount>(d->answer,
                                  static_cast<uint32_t>(found->size()));
    for (const rifcat::Finding& f : *found) {
      answers::put<answers::kFinding>(
          d->answer, f.id, rifcat::findingSeverityName(f.severity), f.title,
          f.detail, static_cast<double>(f.total), f.subject,
          static_cast<uint32_t>(f.evidence.size()));
      for (const rifcat::FindingPlace& p : f.evidence) {
        answers::put<answers::kFindingPlace>(d->answer, p.section,
                                             static_cast<double>(p.line));
      }
    }
    return answer(d);
  });
}

// The file's facts, from the `n` that its sections gave (in any order),
// each three f64 at `facts`: its section's number in file order, its key
// (its place in kFactKeys) and its line. The answer, story-choose-facts:
// the place in `facts` of each chosen, in the order of kFactKeys. Null when
// the memory cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_story_choose_facts(
    Engine* e, const double* facts, size_t n) {
  DecodingRun* d = e->decoding();
  return answering(d, [&]() -> const uint32_t* {
    std::vector<rifcat::FileFact> found(n);
    for (size_t k = 0; k < n; k++) {
      const double* f = facts + 3 * k;
      const auto key = static_cast<size_t>(f[1]);
      if (!(f[1] >= 0) || key >= rifcat::kFactKeys.size()) return nullptr;
      found[k].section = static_cast<int32_t>(f[0]);
      found[k].key = rifcat::kFactKeys[key];
      found[k].line = static_cast<uint64_t>(f[2]);
    }
    const std::vector<size_t> chosen = rifcat::chooseFactPlaces(found);
    d->answer.clear();
    answers::put<answers::kCount>(d->answer,
                                  static_cast<uint32_t>(chosen.size()));
    for (const size_t k : chosen)
      answers::putU32(d->answer, static_cast<uint32_t>(k));
    return answer(d);
  });
}

// The entries of `parts` engines merged into the file's order
// (mergeOrders): part k has sizes[k] entries, whose times (f64, NaN for
// none) and sections' numbers follow those of the parts before it in
// `times` and `sections`. The answer, story-merge: each merged entry's
// place in its part, then each one's part. `times` is the worker's copy,
// and is overwritten. Null when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_story_merge(
    Engine* e, const uint32_t* sizes, size_t parts, double* times,
    const int32_t* sections) {
  DecodingRun* d = e->decoding();
  return answering(d, [&]() -> const uint32_t* {
    size_t total = 0;
    for (size_t k = 0; k < parts; k++) total += sizes[k];
    // The times as the merge reads them, each where its f64 was: a file of
    // millions of entries needs no more memory for them.
    auto* seconds = reinterpret_cast<int64_t*>(times);
    for (size_t j = 0; j < total; j++) {
      double t = 0;
      std::memcpy(&t, times + j, sizeof t);
      const int64_t s =
          std::isnan(t) ? rifcat::kNoTime : static_cast<int64_t>(t);
      std::memcpy(seconds + j, &s, sizeof s);
    }
    std::vector<rifcat::OrderPart> orders(parts);
    size_t at = 0;
    for (size_t k = 0; k < parts; k++) {
      orders[k] = rifcat::OrderPart{seconds + at, sections + at, sizes[k]};
      at += sizes[k];
    }
    // Written where the answer lays it out, without a list of its own.
    d->answer.clear();
    answers::put<answers::kCount>(d->answer, static_cast<uint32_t>(total));
    const size_t head = d->answer.size();
    d->answer.resize(head + 5 * total);
    char* places = d->answer.data() + head;
    char* partOf = places + 4 * total;
    size_t k = 0;
    rifcat::mergeOrders(orders, [&](uint32_t part, uint32_t place) {
      for (int b = 0; b < 4; b++)
        places[4 * k + b] = static_cast<char>(place >> (8 * b));
      partOf[k++] = static_cast<char>(part);
    });
    return answer(d);
  });
}

// The layouts of the answers' records, as text (answerLayoutText), for
// the worker to read them by: its place, and its size at `size`.
EMSCRIPTEN_KEEPALIVE const char* rifcat_answer_layout(size_t* size) {
  static const std::string kText = answers::answerLayoutText();
  *size = kText.size();
  return kText.data();
}

// A copy of a support file that is safe to share, made a part at a time
// so that the page spreads the parts over engines (rifcat/redact.h): where
// to cut the file (rifcat_redact_cuts), what each part teaches
// (rifcat_redact_learn), each part's copy with what every part taught
// (rifcat_redact), and the copy's last section from what the parts said
// (rifcat_redact_finish). What one engine hands another for the next step
// (the values taught, what a part said) is bytes that only the engine
// reads, handed on whole and in file order: a front end adds nothing to
// them. Each answer stays until rifcat_redact_drop() or the next call.

}  // extern "C"

namespace {

rifcat::RedactChoices redactChoices(uint32_t bits) {
  rifcat::RedactChoices chosen;
  chosen.users = (bits & kRedactUsers) != 0;
  chosen.addresses = (bits & kRedactAddresses) != 0;
  chosen.macs = (bits & kRedactMacs) != 0;
  chosen.serials = (bits & kRedactSerials) != 0;
  chosen.identity = (bits & kRedactIdentity) != 0;
  return chosen;
}

// The bytes that engines hand each other, read back: u32s and texts (a
// u32 length, then the bytes), as answers.h writes them.
struct HandedOn {
  std::string_view rest;
  bool u32(uint32_t* v) {
    if (rest.size() < 4) return false;
    *v = 0;
    for (int k = 0; k < 4; k++)
      *v |= uint32_t{static_cast<uint8_t>(rest[k])} << (8 * k);
    rest.remove_prefix(4);
    return true;
  }
  bool u64(uint64_t* v) {
    uint32_t low = 0;
    uint32_t high = 0;
    if (!u32(&low) || !u32(&high)) return false;
    *v = (uint64_t{high} << 32) | low;
    return true;
  }
  bool text(std::string_view* t) {
    uint32_t n = 0;
    if (!u32(&n) || rest.size() < n) return false;
    *t = rest.substr(0, n);
    rest.remove_prefix(n);
    return true;
  }
};

void putU64(std::string& out, uint64_t v) {
  answers::putU32(out, static_cast<uint32_t>(v));
  answers::putU32(out, static_cast<uint32_t>(v >> 32));
}

// What a part taught: its values, each a kind and a text.
std::string taughtBytes(const std::vector<rifcat::LearnedValue>& values) {
  std::string out;
  for (const rifcat::LearnedValue& v : values) {
    answers::putU32(out, static_cast<uint32_t>(v.kind));
    answers::putField<answers::Type::kText>(out, v.value);
  }
  return out;
}

// What a part's copy says but its bytes: counts, sections, changes and
// the sections left out.
std::string partBytes(const rifcat::RedactedCopy& part) {
  std::string out;
  for (const uint64_t n : part.counts.replaced) putU64(out, n);
  putU64(out, part.sections);
  putU64(out, part.changed);
  answers::putU32(out, static_cast<uint32_t>(part.leftOut.size()));
  for (const rifcat::LeftOutSection& s : part.leftOut) {
    answers::putField<answers::Type::kText>(out, s.name);
    answers::putField<answers::Type::kText>(out, s.why);
  }
  return out;
}

// The parts' sayings, one after another, added up; false when they are
// not what partBytes() writes.
bool addParts(std::string_view said, rifcat::RedactedCopy* whole) {
  HandedOn in{said};
  while (!in.rest.empty()) {
    rifcat::RedactedCopy part;
    for (uint64_t& n : part.counts.replaced) {
      if (!in.u64(&n)) return false;
    }
    uint64_t sections = 0;
    uint64_t changed = 0;
    uint32_t leftOut = 0;
    if (!in.u64(&sections) || !in.u64(&changed) || !in.u32(&leftOut)) {
      return false;
    }
    part.sections = static_cast<size_t>(sections);
    part.changed = static_cast<size_t>(changed);
    for (uint32_t k = 0; k < leftOut; k++) {
      std::string_view name;
      std::string_view why;
      if (!in.text(&name) || !in.text(&why)) return false;
      part.leftOut.push_back({std::string(name), std::string(why)});
    }
    rifcat::addRedactedPart(*whole, std::move(part));
  }
  return true;
}

// The answer's common end: the copy's sections, changes, counts by kind
// and the sections left out.
void putCopySaid(std::string& answer, const rifcat::RedactedCopy& copy) {
  answers::putF64(answer, static_cast<double>(copy.sections));
  answers::putF64(answer, static_cast<double>(copy.changed));
  answers::put<answers::kCount>(answer,
                                static_cast<uint32_t>(rifcat::kRedactKinds));
  for (size_t kind = 0; kind < rifcat::kRedactKinds; kind++) {
    answers::put<answers::kLine>(answer, rifcat::kRedactKindNames[kind]);
    answers::putF64(answer, static_cast<double>(copy.counts.replaced[kind]));
  }
  answers::put<answers::kCount>(answer,
                                static_cast<uint32_t>(copy.leftOut.size()));
  for (const rifcat::LeftOutSection& s : copy.leftOut) {
    answers::put<answers::kLine>(answer, s.name);
    answers::put<answers::kLine>(answer, s.why);
  }
}

uint32_t placeOf(const char* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Where the answer, the bytes and the saying lie, six words.
const uint32_t* placed(Engine::Redaction& r) {
  r.where[0] = placeOf(r.answer.data());
  r.where[1] = static_cast<uint32_t>(r.answer.size());
  r.where[2] = placeOf(r.bytes.data());
  r.where[3] = static_cast<uint32_t>(r.bytes.size());
  r.where[4] = placeOf(r.said.data());
  r.where[5] = static_cast<uint32_t>(r.said.size());
  return r.where;
}

// The frame of the redaction's calls: a redaction of its own for `build` to
// fill, let go when the memory cannot be had.
template <typename Build>
const uint32_t* redacting(Engine* e, Build build) {
  e->redaction.reset();
  const auto failed = [&]() -> const uint32_t* {
    e->redaction.reset();
    return nullptr;
  };
  return guarded(failed, [&] { return build(e->redaction.emplace()); });
}

}  // namespace

extern "C" {

// Where to cut the `n` bytes at `file` into about `parts` parts: a count,
// then each cut; null when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_redact_cuts(Engine* e,
                                                        const char* file,
                                                        size_t n,
                                                        uint32_t parts) {
  return redacting(e, [&](Engine::Redaction& r) -> const uint32_t* {
    const std::vector<size_t> cuts =
        rifcat::supportFileCuts(std::string_view(file, n), parts);
    r.cuts.push_back(static_cast<uint32_t>(cuts.size()));
    for (const size_t cut : cuts) r.cuts.push_back(static_cast<uint32_t>(cut));
    return r.cuts.data();
  });
}

// What the part of `n` bytes at `part` teaches with the `choices` bits
// (RedactChoice). Six words (placed()): the answer, redact-learn, a line,
// why nothing could be learned (empty when it was); the values, to be
// handed to rifcat_redact; no saying.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_redact_learn(Engine* e,
                                                         const char* part,
                                                         size_t n,
                                                         uint32_t choices) {
  return redacting(e, [&](Engine::Redaction& r) -> const uint32_t* {
    std::vector<rifcat::LearnedValue> learned;
    const rifcat::Result failed = rifcat::learnSupportFilePart(
        std::string_view(part, n), redactChoices(choices), &learned);
    answers::put<answers::kLine>(r.answer,
                                 failed ? failed->message : std::string());
    if (!failed) r.bytes = taughtBytes(learned);
    return placed(r);
  });
}

// The copy of the part of `n` bytes at `part`: its pseudonyms made with
// the `keyLength` bytes at `key`, less a last line end when they are a key
// file's (`keyFile` 1: keyOfFile); what is replaced beyond the secrets
// chosen by the `choices` bits; the values that every part taught, what
// rifcat_redact_learn gave of each, one after another in file order, at
// `taught`. Six words (placed()): the answer, redact, a line, why no copy
// was made (empty when one was; the rest is then empty too), then the
// part's sections read and those changed (f64 each), a count, then each
// kind's name (a line) and how many of it were replaced (f64), a count,
// then each section left out, its name (a line, empty when it could not
// be read) and why (a line); the part's copy; and what it says, to be
// handed to rifcat_redact_finish.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_redact(
    Engine* e, const char* part, size_t n, const char* key, size_t keyLength,
    int keyFile, uint32_t choices, const char* taught, size_t taughtSize) {
  return redacting(e, [&](Engine::Redaction& r) -> const uint32_t* {
    std::vector<std::vector<rifcat::LearnedValue>> values(1);
    HandedOn in{std::string_view(taught, taughtSize)};
    while (!in.rest.empty()) {
      uint32_t kind = 0;
      std::string_view value;
      if (!in.u32(&kind) || !in.text(&value) || kind >= rifcat::kRedactKinds) {
        break;
      }
      values[0].push_back(
          {std::string(value), static_cast<rifcat::RedactKind>(kind)});
    }
    std::string_view k(key, keyLength);
    if (keyFile != 0) k = rifcat::keyOfFile(k);
    rifcat::RedactedCopy copy;
    const rifcat::Result failed = rifcat::redactSupportFilePart(
        std::string_view(part, n), k, redactChoices(choices), values, &copy);
    answers::put<answers::kLine>(r.answer,
                                 failed ? failed->message : std::string());
    if (failed) copy = rifcat::RedactedCopy();
    putCopySaid(r.answer, copy);
    if (!failed) {
      r.said = partBytes(copy);
      r.bytes = std::move(copy.bytes);
    }
    return placed(r);
  });
}

// The copy's last section, from what the parts said (rifcat_redact's
// sayings, one after another in file order, at `said`), with the `choices`
// bits. Six words (placed()): the answer, redact-finish, a line, why no
// copy can be made (empty when one can), then the summary (a line,
// redactSummary) and the end of redact's answer for the whole copy; the
// section's bytes, which follow the parts' copies; no saying.
EMSCRIPTEN_KEEPALIVE const uint32_t* rifcat_redact_finish(Engine* e,
                                                          uint32_t choices,
                                                          const char* said,
                                                          size_t saidSize) {
  return redacting(e, [&](Engine::Redaction& r) -> const uint32_t* {
    rifcat::RedactedCopy copy;
    rifcat::Result failed;
    if (!addParts(std::string_view(said, saidSize), &copy)) {
      failed = rifcat::sectionError("the parts' counts could not be read");
    } else {
      failed = rifcat::finishRedactedCopy(redactChoices(choices), &copy);
    }
    answers::put<answers::kLine>(r.answer,
                                 failed ? failed->message : std::string());
    answers::put<answers::kLine>(
        r.answer, failed ? std::string() : rifcat::redactSummary(copy));
    if (failed) copy = rifcat::RedactedCopy();
    putCopySaid(r.answer, copy);
    if (!failed) r.bytes = std::move(copy.bytes);
    return placed(r);
  });
}

// Lets go of the copy last made, and its answer.
EMSCRIPTEN_KEEPALIVE void rifcat_redact_drop(Engine* e) {
  e->redaction.reset();
}

EMSCRIPTEN_KEEPALIVE void rifcat_close(Engine* e) { delete e; }

}  // extern "C"
