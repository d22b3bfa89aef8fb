// The native part of the Python module (rifcat._rifcat): the command line's
// framing, decoding, report and run, and the story of a file, over the same
// C++ as the tool. The GIL is released whenever C++ reads or decodes, so
// that threads decode several files at once; each object takes a lock of
// its own, so that two threads sharing one cannot corrupt it.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rifcat/byte_buffer.h"
#include "rifcat/error.h"
#include "rifcat/file_analysis.h"
#include "rifcat/file_story.h"
#include "rifcat/findings.h"
#include "rifcat/kept_section.h"
#include "rifcat/records.h"
#include "rifcat/redact.h"
#include "rifcat/run.h"
#include "rifcat/section_sink.h"
#include "rifcat/section_writer.h"
#include "rifcat/story.h"
#include "rifcat/story_index.h"
// The command line itself, which main() runs as `python3 -m rifcat` and
// report() prints the report of.
#include "rifcat/cli/command_line.h"
#include "rifcat/cli/output_writer.h"
#include "rifcat/cli/report_printer.h"

namespace py = pybind11;

namespace {

using rifcat::ByteBuffer;
using rifcat::Error;
using rifcat::Result;

constexpr size_t kReadSize = size_t{1} << 20;
// The errors that are no section's own: the memory for a content that
// cannot be had from Python.
const char* const kNoMemory = "out of memory";

// Raises the OSError subclass for `err` (FileNotFoundError, ...), naming
// `path` as Python's own open() does.
[[noreturn]] void raiseErrno(int err, const py::object& path) {
  errno = err;
  PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.ptr());
  throw py::error_already_set();
}

py::str textOf(std::string_view s) {
  PyObject* o = PyUnicode_DecodeUTF8(
      s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
  if (o == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

py::bytes bytesOf(std::string_view s) { return py::bytes(s.data(), s.size()); }

// A file's bytes in memory (bytes, bytearray, memoryview...), held as a
// buffer for as long as the object lives, so that nothing is copied.
class Memory {
 public:
  explicit Memory(const py::object& data) {
    if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_SIMPLE) != 0)
      throw py::error_already_set();
  }
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  ~Memory() { PyBuffer_Release(&view_); }
  const char* data() const { return static_cast<const char*>(view_.buf); }
  size_t size() const { return static_cast<size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

// Where a file's bytes come from, a piece at a time, into a framer: a
// descriptor (from its offset, or from the start), memory, or a Python
// file object, whose read() or readinto() is called with the GIL held and
// whose exceptions are raised as they came. The input must outlive it.
class Feed {
 public:
  Feed(const py::object& input, bool fromStart, rifcat::SectionFramer& framer)
      : framer_(framer) {
    if (py::isinstance<py::int_>(input)) {
      reader_.emplace(input.cast<int>(), framer, kReadSize,
                      fromStart ? rifcat::FileReader::From::kStart
                                : rifcat::FileReader::From::kOffset);
    } else if (py::isinstance<Memory>(input)) {
      const Memory& m = input.cast<const Memory&>();
      memory_ = std::string_view(m.data(), m.size());
    } else {
      file_ = input.ptr();  // held by the caller
      readinto_ = py::hasattr(input, "readinto");
      buffer_.reset(new char[kReadSize]);
    }
  }

  bool done() const { return reader_ ? reader_->done() : done_; }

  // Frames the next piece, or finishes the framer at the end.
  Result step() {
    if (reader_) return reader_->step();
    if (done_) return {};
    if (file_ == nullptr) {
      const size_t n = std::min(kReadSize, memory_.size() - at_);
      if (n == 0) {
        done_ = true;
        return framer_.finish();
      }
      const Result r = framer_.feed(memory_.data() + at_, n);
      at_ += n;
      if (r) done_ = true;
      return r;
    }
    const size_t n = readPiece();
    if (n == 0) {
      done_ = true;
      return framer_.finish();
    }
    const Result r = framer_.feed(buffer_.get(), n);
    if (r) done_ = true;
    return r;
  }

 private:
  // The next piece of the file object, into buffer_; 0 at its end.
  size_t readPiece() {
    py::gil_scoped_acquire gil;
    py::handle file(file_);
    py::object got;
    if (readinto_) {
      got = file.attr("readinto")(py::memoryview::from_memory(
          buffer_.get(), static_cast<py::ssize_t>(kReadSize), false));
    } else {
      got = file.attr("read")(kReadSize);
    }
    if (got.is_none()) {
      PyErr_SetString(PyExc_BlockingIOError,
                      "the file object has no bytes to give now");
      throw py::error_already_set();
    }
    if (readinto_) {
      const auto n = got.cast<size_t>();
      if (n > kReadSize)
        throw py::value_error("readinto() gave too many bytes");
      return n;
    }
    const std::string_view bytes = got.cast<std::string_view>();
    if (bytes.size() > kReadSize)
      throw py::value_error("read() gave too many bytes");
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    return bytes.size();
  }

  rifcat::SectionFramer& framer_;
  std::optional<rifcat::FileReader> reader_;
  std::string_view memory_;
  size_t at_ = 0;
  PyObject* file_ = nullptr;
  bool readinto_ = false;
  std::unique_ptr<char[]> buffer_;
  bool done_ = false;
};

// Reads a file through a run that frames it (Feed), and queues each
// section's text with room to decode it in place. Works without the GIL
// but for a file object's reads.
class TextQueue final : public rifcat::SectionTextSink {
 public:
  struct Text {
    std::string bytes;  // inPlaceRoom(size) long
    size_t size = 0;
  };

  TextQueue(const py::object& input, const std::string& path, bool fromStart)
      : framer_(path, *this), feed_(input, fromStart, framer_) {}

  Result sectionText(std::string_view text) override {
    Text t;
    t.bytes.resize(rifcat::inPlaceRoom(text.size()));
    std::memcpy(t.bytes.data(), text.data(), text.size());
    t.size = text.size();
    queue_.push_back(std::move(t));
    return {};
  }

  // Whether next() can answer without reading: a text is queued, or the
  // file has ended.
  bool ready() const { return !queue_.empty() || feed_.done(); }

  // The next section's text; false at the end of the file, or at a failure
  // to read it (error() then says which), after the sections read before.
  bool next(Text* out) {
    while (queue_.empty() && !feed_.done()) {
      if (Result r = feed_.step()) error_ = r->errnum != 0 ? r->errnum : ENOMEM;
    }
    if (queue_.empty()) return false;
    *out = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }
  // The errno of the failure that ended the reading, or 0.
  int error() const { return error_; }

 private:
  rifcat::SectionFramer framer_;
  Feed feed_;
  std::deque<Text> queue_;
  int error_ = 0;
};

// A large content is written once, front to back, into memory that is new
// to the process: huge pages make the first touch of it far cheaper. Only
// the whole pages inside the object's own memory are asked for; a refusal
// is harmless.
void askForHugePages(char* p, size_t n) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (n < 2 * kHuge) return;
  const uintptr_t start =
      (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(kHuge - 1);
  if (end > start)
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// One section as it decoded: its name when the header was read, its
// content when it is at most `maxContent` bytes, its size, its message.
// Content goes straight into a bytes object made to its size, so that
// nothing is held twice.
class PythonSection final : public rifcat::SectionSink {
 public:
  explicit PythonSection(uint64_t maxContent) : maxContent_(maxContent) {}
  PythonSection(const PythonSection&) = delete;
  PythonSection& operator=(const PythonSection&) = delete;
  ~PythonSection() override {
    if (bytes_ != nullptr) {
      py::gil_scoped_acquire gil;
      Py_DECREF(bytes_);
    }
  }

  Result name(std::string_view name) override {
    name_ = std::string(name);
    return {};
  }
  Result contentBegins(uint64_t size) override {
    if (size > maxContent_) return {};
    py::gil_scoped_acquire gil;
    bytes_ = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (bytes_ == nullptr) {
      PyErr_Clear();
      return Error{Error::Kind::kWrite, kNoMemory};
    }
    at_ = PyBytes_AS_STRING(bytes_);
    end_ = at_ + size;
    askForHugePages(at_, static_cast<size_t>(size));
    return {};
  }
  Result content(std::string_view piece) override {
    if (at_ == nullptr || piece.empty()) return {};
    // Never past the room made for it: more than was announced loses the
    // content rather than the memory after it.
    if (piece.size() > static_cast<size_t>(end_ - at_)) {
      at_ = nullptr;
      return {};
    }
    std::memcpy(at_, piece.data(), piece.size());
    at_ += piece.size();
    return {};
  }
  Result end(uint64_t size) override {
    size_ = size;
    return {};
  }
  Result failed(std::string_view message) override {
    error_ = std::string(message);
    return {};
  }

  // (name, content, size, error), with the GIL held. The content stands
  // only when the section ended and all of it came: a section that failed
  // after its content began (memory gone in the second inflate) has none.
  py::tuple take() {
    py::object content = py::none();
    if (bytes_ != nullptr) {
      py::object held = py::reinterpret_steal<py::object>(bytes_);
      bytes_ = nullptr;
      if (!error_ && at_ != nullptr && at_ == end_) content = held;
    }
    return py::make_tuple(name_ ? py::object(bytesOf(*name_)) : py::none(),
                          content, size_,
                          error_ ? py::object(textOf(*error_)) : py::none());
  }
  bool withheld() const { return !error_ && size_ > maxContent_; }

 private:
  uint64_t maxContent_;
  std::optional<std::string> name_;
  PyObject* bytes_ = nullptr;
  char* at_ = nullptr;   // where the next piece goes
  char* end_ = nullptr;  // the end of the room made
  uint64_t size_ = 0;
  std::optional<std::string> error_;
};

// Content up to this size is inflated whole, then copied into its bytes
// object; longer content is checked first, the checking holding this much,
// then inflated again straight into its bytes. Lower than the command
// line's, so that a content held and what checking it holds stay within
// 64 MiB more than the content, with room for the interpreter's own.
constexpr uint64_t kWholeAtMost = uint64_t{56} << 20;

rifcat::DecodeOptions optionsFor(uint64_t maxContent) {
  rifcat::DecodeOptions options;
  // Content over the limit is only checked; under it, content that is
  // inflated whole is held twice while it is copied, so the threshold is
  // no higher than the limit.
  options.checkOnlyAbove = maxContent;
  options.streamThreshold =
      static_cast<size_t>(std::min(maxContent, kWholeAtMost));
  return options;
}

// A section's text kept for Pieces, shared by the Section and its readers.
struct Source {
  std::shared_ptr<const std::string> text;
};

// The text of a section decoded with the GIL held: a few milliseconds'
// work at most.
constexpr size_t kHeldText = 16 << 10;

// The sections of one file in order, one at a time.
class Reader {
 public:
  // `input` is a descriptor, a Memory or a file object.
  Reader(py::object input, const py::bytes& path, py::object pathObject,
         uint64_t maxContent)
      : input_(std::move(input)),
        path_(std::move(pathObject)),
        texts_(input_, std::string(path), false),
        maxContent_(maxContent),
        options_(optionsFor(maxContent)) {}

  // (name, content, size, error, source) of the next section, or None after
  // the last; an OSError when the file could not be read on.
  py::object next() {
    std::unique_lock<std::mutex> lock(busy_, std::defer_lock);
    PythonSection section(maxContent_);
    Result r;
    bool got = false;
    TextQueue::Text text;
    std::shared_ptr<const std::string> kept;
    const auto decode = [&] {
      r = rifcat::decodeAndReport(
          std::string_view(text.bytes.data(), text.size), section, scratch_,
          options_);
      // A section too large to hold keeps its text, from which chunks()
      // inflates it again.
      if (!r && section.withheld()) {
        text.bytes.resize(text.size);
        kept = std::make_shared<const std::string>(std::move(text.bytes));
      }
    };
    // A small section already framed is decoded with the GIL held: when
    // other threads want it, handing it over and getting it back costs far
    // more than the work. Reading and framing are done without it. The
    // reader's lock is only tried with the GIL held, never waited for.
    bool decoded = false;
    if (lock.try_lock()) {
      if (texts_.ready()) {
        got = texts_.next(&text);
        if (got && text.size <= kHeldText) {
          decode();
          decoded = true;
        }
      }
      if (!decoded) lock.unlock();
    }
    if (!decoded) {
      py::gil_scoped_release release;
      lock.lock();
      if (!got) got = texts_.next(&text);
      if (got) decode();
    }
    if (!got) {
      if (texts_.error() != 0) raiseErrno(texts_.error(), path_);
      return py::none();
    }
    if (r) {
      PyErr_NoMemory();
      throw py::error_already_set();
    }
    py::tuple t = section.take();
    return py::make_tuple(
        t[0], t[1], t[2], t[3],
        kept ? py::cast(Source{std::move(kept)}) : py::object(py::none()));
  }

 private:
  std::mutex busy_;
  py::object input_;
  py::object path_;
  TextQueue texts_;
  uint64_t maxContent_;
  rifcat::DecodeOptions options_;
  rifcat::DecodeScratch scratch_;
};

// The content of a section kept as its text, inflated again piece by piece.
// The section was checked (its Adler-32 matched) when it was first read.
class Pieces {
 public:
  Pieces(const Source& source, size_t pieceSize)
      : text_(source.text), inflater_(*text_), pieceSize_(pieceSize) {
    if (pieceSize_ == 0)
      throw py::value_error("the piece size must be at least 1");
  }
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;

  py::object next() {
    std::string piece;
    Result failed;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(busy_);
      piece.resize(pieceSize_);
      size_t got = 0;
      failed = inflater_.read(piece.data(), piece.size(), &got);
      piece.resize(got);
    }
    if (failed)
      throw py::value_error("the section could not be inflated again: " +
                            failed->message);
    if (piece.empty()) return py::none();
    return bytesOf(piece);
  }

 private:
  std::mutex busy_;
  std::shared_ptr<const std::string> text_;
  rifcat::ContentInflater inflater_;
  size_t pieceSize_;
};

// The CLI's report of the file open as `fd`, whose path is `path`. A
// failure to read raises the OSError of its errno.
py::bytes report(int fd, const py::bytes& path, py::object pathObject) {
  std::string out;
  int error = 0;
  {
    py::gil_scoped_release release;
    rifcat::OutputWriter writer(&out);
    rifcat::ReportPrinter printer(writer);
    rifcat::SectionFramer framer(std::string(path), printer);
    Result r = rifcat::FileReader(fd, framer, kReadSize).readAll();
    if (!r) r = writer.flush();
    // A report held in memory fails to be written only for want of it.
    if (r) error = r->errnum != 0 ? r->errnum : ENOMEM;
  }
  if (error != 0) raiseErrno(error, pathObject);
  return bytesOf(out);
}

// `rifcat ARGS...` on the process's standard output; its exit status.
int runMain(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  py::gil_scoped_release release;
  rifcat::OutputWriter out(STDOUT_FILENO);
  return rifcat::runCommandLine(static_cast<int>(args.size()), argv.data(),
                                out);
}

// The story of one file: each section shown as text (the viewer's rule),
// decoded once, its clock lines and facts read, and the contents that hold
// entries kept for the index.
// What a section decoded to, noted on the way to the keeper of its
// content: its name, its size and its message.
class SectionNotes final : public rifcat::SectionSink {
 public:
  explicit SectionNotes(rifcat::ContentKeeper& keeper) : keeper_(keeper) {}

  Result name(std::string_view name) override {
    name_ = std::string(name);
    return keeper_.name(name);
  }
  Result contentBegins(uint64_t size) override {
    return keeper_.contentBegins(size);
  }
  Result content(std::string_view piece) override {
    return keeper_.content(piece);
  }
  Result wholeContent(ByteBuffer& whole) override {
    return keeper_.wholeContent(whole);
  }
  Result end(uint64_t size) override {
    size_ = size;
    return keeper_.end(size);
  }
  Result failed(std::string_view message) override {
    error_ = std::string(message);
    return keeper_.failed(message);
  }

  std::optional<std::string> name_;
  uint64_t size_ = 0;
  std::optional<std::string> error_;

 private:
  rifcat::ContentKeeper& keeper_;
};

// The fields of a file's records, kept for the index as its rows (a part
// of them as a Story's stream hands them on, Python's Fields): the
// texts that repeat (keys, menus, verbs, targets, flags) once each, a
// record's once for all its fields, the values one after another, a few
// words a field. Far smaller than the records.
class KeptFields {
 public:
  // The records of section `section`, the first of them its record
  // number `first` (from 1), with the legend read of them and the menu
  // that a `print` section's name gives (for the records with none).
  void add(int32_t section, const std::vector<rifcat::Record>& records,
           size_t first, const std::vector<rifcat::RecordFlag>& legend,
           const std::optional<std::string>& printed) {
    for (size_t k = 0; k < records.size(); k++) {
      const rifcat::Record& r = records[k];
      Kept kept{section,
                static_cast<uint32_t>(first + k),
                r.line,
                name(r.menu ? r.menu : printed),
                name(r.verb),
                name(r.target),
                name(rifcat::flagNames(r, legend)),
                r.index.value_or(0),
                r.index.has_value(),
                span(r.comment),
                span(r.note)};
      const uint32_t at = static_cast<uint32_t>(records_.size());
      records_.push_back(kept);
      for (const rifcat::RecordField& f : r.fields)
        fields_.push_back({at, name(f.key), span(f.value), f.line});
    }
  }

  size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }

  // Once every section is added: the names need no more finding.
  void finish() {
    ids_ = {};
    fields_.shrink_to_fit();
    records_.shrink_to_fit();
    values_.shrink_to_fit();
  }

  // About how many bytes it holds.
  size_t held() const {
    size_t names = 0;
    for (const std::string& n : names_) names += n.capacity() + 64;
    return fields_.capacity() * sizeof(Field) +
           records_.capacity() * sizeof(Kept) + values_.capacity() + names;
  }

  // Rows [first, first + count) one after another in one tuple, the values
  // of one statement that inserts them all: (rowid, file_id, section,
  // record, line, menu, key, value, verb, target, field_line, number,
  // flags, comment, note) for each, `rowid` row `first`'s, `record` the
  // record's place in its section from 1, `line` its first line and
  // `field_line` the field's. Each name is made a Python text once.
  py::tuple values(size_t first, size_t count, int64_t fileId, int64_t rowid) {
    const size_t from = std::min(first, fields_.size());
    const size_t to = from + std::min(count, fields_.size() - from);
    py::tuple out((to - from) * kColumns);
    texts_.resize(names_.size());
    size_t at = 0;
    const auto put = [&](py::object o) { out[at++] = std::move(o); };
    for (size_t k = from; k < to; k++) {
      const Field& f = fields_[k];
      const Kept& r = records_[f.record];
      put(py::int_(rowid + static_cast<int64_t>(k - from)));
      put(py::int_(fileId));
      put(py::int_(r.section));
      put(py::int_(r.number));
      put(py::int_(r.line));
      put(text(r.menu));
      put(text(f.key));
      put(value(f.value));
      put(text(r.verb));
      put(text(r.target));
      put(py::int_(f.line));
      put(r.indexed ? py::object(py::int_(r.index)) : py::none());
      put(text(r.flags));
      put(value(r.comment));
      put(value(r.note));
    }
    return out;
  }
  static constexpr size_t kColumns = 15;

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Where a text stands in values_; kNone as its size for none.
  struct Span {
    uint64_t at;
    uint32_t size;
  };
  struct Kept {
    int32_t section;
    uint32_t number;
    uint64_t line;
    uint32_t menu, verb, target, flags;  // in names_, or kNone
    uint64_t index;
    bool indexed;
    Span comment, note;
  };
  struct Field {
    uint32_t record;  // in records_
    uint32_t key;
    Span value;
    uint64_t line;
  };

  Span span(const std::optional<std::string>& v) {
    if (!v) return {0, kNone};
    const Span out{values_.size(), static_cast<uint32_t>(v->size())};
    values_ += *v;
    return out;
  }
  uint32_t name(const std::string& n) {
    const auto [at, added] =
        ids_.try_emplace(n, static_cast<uint32_t>(names_.size()));
    if (added) names_.push_back(n);
    return at->second;
  }
  uint32_t name(const std::optional<std::string>& n) {
    return n ? name(*n) : kNone;
  }
  py::object value(const Span& s) const {
    if (s.size == kNone) return py::none();
    return textOf(std::string_view(values_).substr(s.at, s.size));
  }
  py::object text(uint32_t id) {
    if (id == kNone) return py::none();
    if (!texts_[id]) texts_[id] = textOf(names_[id]);
    return texts_[id];
  }

  std::vector<Kept> records_;
  std::vector<Field> fields_;
  std::string values_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, uint32_t> ids_;
  std::vector<py::object> texts_;
};

class Story {
 public:
  // `input` is a descriptor (read from its start), a Memory or a file
  // object (read from where it stands). With `stream`, nothing is read
  // yet: nextFields() reads the file a step at a time, handing its records
  // on, and the rest of the story stands once it has given them all.
  Story(const py::object& input, const py::bytes& path, py::object pathObject,
        uint64_t maxContent, bool stream)
      : path_(std::move(pathObject)),
        input_(input),
        stream_(stream),
        // Made with the GIL held: it asks what the input is.
        reading_(
            std::make_unique<Reading>(input, std::string(path), maxContent)) {
    if (stream_) return;
    // Out of a stream, nothing stops the reading before the file's end.
    unlocked([&] { readSome(SIZE_MAX); });
    endReading();
  }

  // The next part of the records, in the order of the sections: a Fields
  // of at least `atLeast` of them (fewer at the end); the number of a
  // section larger than max_content, whose records the caller reads in
  // pieces itself, in their place; None once the file has ended, or an
  // OSError if it could not be read on.
  py::object nextFields(size_t atLeast) {
    if (!stream_) throw py::value_error("the story was not read as a stream");
    KeptFields part;
    std::optional<int32_t> withheld;
    unlocked([&] {
      if (reading_ == nullptr) return;
      if (fields_.empty() && !pendingWithheld_ && !ended_)
        ended_ = readSome(std::max<size_t>(atLeast, 1));
      if (!fields_.empty()) {
        fields_.finish();
        std::swap(part, fields_);
      } else if (pendingWithheld_) {
        std::swap(withheld, pendingWithheld_);
      }
    });
    if (!part.empty()) return py::cast(std::move(part));
    if (withheld) return py::int_(*withheld);
    if (reading_ != nullptr) endReading();
    return py::none();
  }

  py::object clock() const {
    readWhole();
    if (!story().clock()) return py::none();
    return dateTuple(*story().clock());
  }

  // Each section as it decoded: (index, name, size, error), the name as
  // bytes or None, the error None or its message.
  py::list sections() const {
    readWhole();
    py::list out;
    for (const SectionNote& s : sections_) {
      out.append(py::make_tuple(
          s.index, s.name ? py::object(bytesOf(*s.name)) : py::none(), s.size,
          s.error ? py::object(textOf(*s.error)) : py::none()));
    }
    return out;
  }

  // The entries as the index holds them, from place `first` of them all,
  // `count` of them at most, as the values of one statement that inserts
  // them: (rowid, file_id, time, written, severity, topics, message,
  // section, line) for each, one after another, `rowid` the first one's,
  // `written` the time as printed.
  py::tuple entryValues(size_t first, size_t count, int64_t fileId,
                        int64_t rowid) const {
    readWhole();
    const size_t n = story().index().size();
    const size_t from = std::min(first, n);
    const size_t to = from + std::min(count, n - from);
    constexpr size_t kColumns = 9;
    py::tuple out((to - from) * kColumns);
    size_t at = 0;
    const auto put = [&](py::object o) { out[at++] = std::move(o); };
    std::vector<py::object> severities;
    for (int v = 0; v < rifcat::kSeverities; v++)
      severities.push_back(py::str(
          std::string(rifcat::severityName(static_cast<rifcat::Severity>(v)))));
    std::string message;
    for (size_t k = from; k < to; k++) {
      const rifcat::StoryIndex::Item& item = story().index().at(k);
      const std::string_view content = story().index().contentOf(item);
      rifcat::messageInto(content, item.entry, message);
      put(py::int_(rowid + static_cast<int64_t>(k - from)));
      put(py::int_(fileId));
      put(isoTime(item.entry));
      put(textOf(rifcat::timeTextOf(content, item.entry)));
      put(severities[static_cast<size_t>(item.entry.severity)]);
      put(textOf(rifcat::topicsOf(content, item.entry)));
      put(textOf(message));
      put(py::int_(item.section));
      put(py::int_(item.entry.line));
    }
    return out;
  }

  // About how many bytes the story holds: the contents whose entries it
  // keeps, its entries, and the records kept. The index counts it against
  // the memory its threads may hold.
  size_t held() const { return story().held() + fields_.held(); }

  // Each fact: (key, value, section, line), in the order of kFactKeys.
  // The findings: (id, severity, title, detail, [(section, line)], total).
  py::list findings() {
    readWhole();
    // Without the GIL before the lock, as every call that takes it: a
    // thread that waited for the lock holding the GIL would stop both.
    const std::vector<rifcat::Finding>* found = nullptr;
    unlocked([&] { found = &analysis_.findings(); });
    py::list out;
    for (const rifcat::Finding& f : *found) {
      py::list places;
      for (const rifcat::FindingPlace& p : f.evidence)
        places.append(py::make_tuple(p.section, p.line));
      out.append(py::make_tuple(
          f.id, std::string(rifcat::findingSeverityName(f.severity)), f.title,
          f.detail, std::move(places), f.total, f.subject));
    }
    return out;
  }

  py::list facts() const {
    readWhole();
    py::list out;
    for (const rifcat::FileFact& f : story().facts())
      out.append(py::make_tuple(py::str(std::string(f.key)), textOf(f.value),
                                f.section, f.line));
    return out;
  }

  // The entries that match, in time order: (time, written, topics,
  // severity, message, section, line), time a date tuple or None.
  py::list entries(unsigned severities, const std::vector<std::string>& topics,
                   const std::string& text, std::optional<py::tuple> from,
                   std::optional<py::tuple> to) {
    readWhole();
    rifcat::StoryQuery q;
    q.severities = severities;
    q.topics = topics;
    q.text = text;
    if (from) q.from = rifcat::secondsOf(dateOf(*from));
    if (to) q.to = rifcat::secondsOf(dateOf(*to));
    std::vector<size_t> places;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(busy_);
      story().index().query(q, SIZE_MAX, &places);
    }
    py::list out(places.size());
    std::string message;
    size_t j = 0;
    for (const size_t k : places) out[j++] = row(k, message);
    return out;
  }

  // How many entries the story holds.
  size_t size() const {
    readWhole();
    return story().index().size();
  }

  // The entries at places [first, first + count) of the time order, as
  // entries() gives them: a script over a large story takes them a batch
  // at a time.
  py::list rows(size_t first, size_t count) const {
    readWhole();
    const size_t n = story().index().size();
    const size_t from = std::min(first, n);
    const size_t to = from + std::min(count, n - from);
    py::list out(to - from);
    std::string message;
    for (size_t k = from; k < to; k++) out[k - from] = row(k, message);
    return out;
  }

 private:
  // (time, written, topics, severity, message, section, line) of the entry
  // at place `k`, time a date tuple or None.
  py::tuple row(size_t k, std::string& message) const {
    const rifcat::StoryIndex::Item& item = story().index().at(k);
    const std::string_view content = story().index().contentOf(item);
    rifcat::messageInto(content, item.entry, message);
    py::object time = py::none();
    if (item.entry.time != rifcat::kNoTime)
      time = dateTuple(rifcat::dateTimeOf(item.entry.time));
    return py::make_tuple(time, textOf(rifcat::timeTextOf(content, item.entry)),
                          textOf(rifcat::topicsOf(content, item.entry)),
                          static_cast<int>(item.entry.severity),
                          textOf(message), item.section, item.entry.line);
  }

  // An entry's time as the index holds it: ISO 8601 text for the years
  // that it can write, else None.
  static py::object isoTime(const rifcat::StoryEntry& e) {
    if (e.time == rifcat::kNoTime) return py::none();
    const rifcat::DateTime t = rifcat::dateTimeOf(e.time);
    if (t.year < 1 || t.year > 9999) return py::none();
    return py::str(rifcat::formatDateTime(t));
  }

  static py::tuple dateTuple(const rifcat::DateTime& t) {
    return py::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
  }
  static rifcat::DateTime dateOf(const py::tuple& t) {
    return rifcat::DateTime{t[0].cast<int>(), t[1].cast<int>(),
                            t[2].cast<int>(), t[3].cast<int>(),
                            t[4].cast<int>(), t[5].cast<int>()};
  }

  // The story stands only once the whole file is read.
  void readWhole() const {
    if (reading_ != nullptr)
      throw py::value_error("the story stands once the stream has ended");
  }

  // What a reading keeps from one step to the next.
  struct Reading {
    Reading(const py::object& input, const std::string& path,
            uint64_t maxContent)
        : texts(input, path, true),
          options(optionsFor(maxContent)),
          maxContent(maxContent) {}
    TextQueue texts;
    rifcat::DecodeOptions options;
    rifcat::DecodeScratch scratch;
    rifcat::ContentKeeper keeper;
    uint64_t maxContent;
    int32_t section = 0;
    // The content of the section whose records are being read.
    ByteBuffer content;
  };
  // A section's records are read this much of its content at a time: so
  // they are handed on, or counted compactly, as they are read.
  static constexpr size_t kRecordSlice = size_t{1} << 20;

  const rifcat::FileStory& story() const { return analysis_.story(); }

  // Runs `work` without the GIL, alone on the story; memory that cannot be
  // had is a MemoryError.
  template <typename Work>
  void unlocked(const Work& work) {
    bool noMemory = false;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(busy_);
      try {
        work();
      } catch (const std::bad_alloc&) {
        noMemory = true;
      }
    }
    if (noMemory) throw std::bad_alloc();
  }

  // Reads on until `atLeast` fields are kept, a section too large to read
  // whole is met (in a stream), or the file has ended; whether it has.
  bool readSome(size_t atLeast) {
    Reading& r = *reading_;
    while (fields_.size() < atLeast) {
      if (analysis_.reading()) {
        readSlice();
        continue;
      }
      TextQueue::Text text;
      if (!r.texts.next(&text)) {
        analysis_.finish();
        fields_.finish();
        return true;
      }
      const int32_t section = ++r.section;
      SectionNotes notes(r.keeper);
      if (rifcat::decodeAndReportInPlace(text.bytes.data(), text.size, notes,
                                         r.scratch, r.options))
        throw std::bad_alloc();
      if (r.keeper.lost()) throw std::bad_alloc();
      sections_.push_back({section, notes.name_, notes.size_, notes.error_});
      // A content larger than max_content is only checked here: neither
      // its story nor its records are read.
      const bool withheld = !notes.error_ && notes.size_ > r.maxContent;
      if (!r.keeper.take(r.content)) {
        if (withheld && stream_) {
          pendingWithheld_ = section;
          return false;
        }
        continue;
      }
      analysis_.begin(section, r.content, notes.name_);
    }
    return false;
  }

  // A slice more of the section being read to its records, handed on in a
  // stream as the index's rows.
  void readSlice() {
    analysis_.step([&](const rifcat::Records& piece) {
      if (stream_)
        fields_.add(analysis_.section(), piece.records, analysis_.before() + 1,
                    analysis_.legend(), analysis_.printed());
    });
  }

  // Once the file has ended: an OSError if it could not be read on.
  void endReading() {
    const int error = reading_->texts.error();
    reading_.reset();
    input_ = py::none();
    if (error != 0) raiseErrno(error, path_);
  }

  struct SectionNote {
    int32_t index;
    std::optional<std::string> name;
    uint64_t size;
    std::optional<std::string> error;
  };

  std::mutex busy_;
  py::object path_;
  py::object input_;  // held while it is read
  bool stream_ = false;
  std::unique_ptr<Reading> reading_;  // until the file has ended
  bool ended_ = false;
  std::optional<int32_t> pendingWithheld_;
  std::vector<SectionNote> sections_;
  KeptFields fields_;
  // The records of any content in a stream, as a Section's records() reads
  // them; out of one, only those that go to the findings.
  rifcat::FileAnalysis analysis_{kRecordSlice, stream_};
};

// Records as plain tuples for the module's Records and Record: (form,
// flags, header, records), each record (line, index, flags, comment, note,
// menu, verb, target, fields, the line of each field, its flags' names).
py::tuple recordsTuple(const rifcat::Records& records) {
  py::list flags;
  for (const rifcat::RecordFlag& f : records.flags) {
    flags.append(py::make_tuple(py::str(std::string(1, f.character)), f.name));
  }
  py::list header;
  for (const std::string& h : records.header) header.append(py::str(h));
  py::list list;
  for (const rifcat::Record& r : records.records) {
    py::list fields;
    py::list lines;
    for (const rifcat::RecordField& f : r.fields) {
      fields.append(py::make_tuple(f.key, f.value));
      lines.append(f.line);
    }
    list.append(py::make_tuple(r.line, r.index, r.flags, r.comment, r.note,
                               r.menu, r.verb, r.target, std::move(fields),
                               std::move(lines),
                               rifcat::flagNames(r, records.flags)));
  }
  return py::make_tuple(std::string(rifcat::recordFormName(records.form)),
                        std::move(flags), std::move(header), std::move(list));
}

// Reads records from text fed in pieces, as a section's content comes. A
// small text is read with the GIL held, as a small section is decoded.
class RecordsReader {
 public:
  void feed(const py::buffer& piece) {
    const py::buffer_info info = piece.request();
    const std::string_view text(static_cast<const char*>(info.ptr),
                                static_cast<size_t>(info.size * info.itemsize));
    fed_ += text.size();
    run([&] { reader_.feed(text); }, fed_);
  }

  py::tuple finish() {
    rifcat::Records records;
    run([&] { records = reader_.finish(); }, fed_);
    return recordsTuple(records);
  }

 private:
  // Runs `work` on the reader, over `size` bytes of text: with the GIL
  // held when it is small and the reader free, else without it (the GIL
  // given up before the reader's lock is waited for).
  template <typename Work>
  void run(const Work& work, size_t size) {
    if (size <= kHeldText) {
      std::unique_lock<std::mutex> lock(busy_, std::try_to_lock);
      if (lock.owns_lock()) return work();
    }
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(busy_);
    work();
  }

  std::mutex busy_;
  rifcat::RecordReader reader_;
  size_t fed_ = 0;
};

}  // namespace

PYBIND11_MODULE(_rifcat, m) {
  m.doc() = "The native part of rifcat: use the rifcat module instead.";
  py::class_<Source>(m, "Source",
                     "A section's text, kept to inflate it again.");
  py::class_<Reader>(m, "Reader", "The sections of one file, one at a time.")
      .def(py::init<py::object, const py::bytes&, py::object, uint64_t>())
      .def("next", &Reader::next);
  py::class_<Memory>(m, "Memory", "A file's bytes in memory, held as they are.")
      .def(py::init<const py::object&>());
  py::class_<Pieces>(m, "Pieces",
                     "A section's content, inflated again in pieces.")
      .def(py::init<const Source&, size_t>())
      .def("next", &Pieces::next);
  py::class_<KeptFields>(m, "Fields", "A part of a file's records.")
      .def("__len__", &KeptFields::size)
      .def("values", &KeptFields::values)
      .def("held", &KeptFields::held);
  py::class_<Story>(m, "Story", "The story of one file.")
      .def(py::init<const py::object&, const py::bytes&, py::object, uint64_t,
                    bool>(),
           py::arg("input"), py::arg("path"), py::arg("path_object"),
           py::arg("max_content"), py::arg("stream") = false)
      .def("next_fields", &Story::nextFields, py::arg("at_least"))
      .def("clock", &Story::clock)
      .def("sections", &Story::sections)
      .def("entry_values", &Story::entryValues)
      .def("held", &Story::held)
      .def("facts", &Story::facts)
      .def("findings", &Story::findings)
      .def("entries", &Story::entries)
      .def("size", &Story::size)
      .def("rows", &Story::rows);
  py::class_<RecordsReader>(m, "RecordsReader",
                            "Records of a text fed in pieces.")
      .def(py::init<>())
      .def("feed", &RecordsReader::feed)
      .def("finish", &RecordsReader::finish);
  m.attr("VERSION") = RIFCAT_VERSION;
  m.def("report", &report, "The command line's report of an open file.");
  m.def(
      "support_section",
      [](const py::bytes& name, const py::buffer& content) {
        const py::buffer_info info = content.request();
        const std::string_view text(static_cast<const char*>(info.ptr),
                                    static_cast<size_t>(info.size));
        const std::string n(name);
        std::optional<std::string> written;
        {
          py::gil_scoped_release unlocked;
          written = rifcat::supportSection(n, text);
        }
        if (!written) throw std::bad_alloc();
        return py::bytes(*written);
      },
      "A whole support-file section named `name` that holds `content`.");
  m.def(
      "record_changes",
      [](bool exported, const py::list& before, const py::list& after) {
        // Records from the index's rows: (line, index, flags, comment, note,
        // menu, verb, target, [(key, value)]).
        const auto recordsOf = [&](const py::list& rows) {
          rifcat::Records out;
          out.form = exported ? rifcat::RecordForm::kExport
                              : rifcat::RecordForm::kTable;
          for (const py::handle row : rows) {
            const py::tuple t = py::reinterpret_borrow<py::tuple>(row);
            rifcat::Record r;
            r.line = t[0].cast<uint64_t>();
            r.index = t[1].cast<std::optional<uint64_t>>();
            r.flags = t[2].cast<std::string>();
            r.comment = t[3].cast<std::optional<std::string>>();
            r.note = t[4].cast<std::optional<std::string>>();
            r.menu = t[5].cast<std::optional<std::string>>();
            r.verb = t[6].cast<std::optional<std::string>>();
            r.target = t[7].cast<std::optional<std::string>>();
            for (const py::handle f : py::reinterpret_borrow<py::list>(t[8])) {
              const py::tuple kv = py::reinterpret_borrow<py::tuple>(f);
              r.fields.push_back({kv[0].cast<std::string>(),
                                  kv[1].cast<std::optional<std::string>>()});
            }
            out.records.push_back(std::move(r));
          }
          return out;
        };
        const rifcat::Records a = recordsOf(before);
        const rifcat::Records b = recordsOf(after);
        std::vector<rifcat::RecordChange> changes;
        {
          py::gil_scoped_release unlocked;
          changes = rifcat::compareRecords(a, b);
        }
        py::list out;
        for (const rifcat::RecordChange& c : changes) {
          py::list fields;
          for (const rifcat::RecordFieldChange& f : c.fields)
            fields.append(py::make_tuple(f.key, f.before, f.after));
          const char* kind =
              c.kind == rifcat::RecordChangeKind::kAdded     ? "added"
              : c.kind == rifcat::RecordChangeKind::kRemoved ? "removed"
                                                             : "changed";
          out.append(py::make_tuple(kind, c.identity, std::move(fields)));
        }
        return out;
      },
      "What changed between a section's records in two files, by the viewer's "
      "comparison by "
      "record: (kind, identity, [(key, before, after)]) each, from the records "
      "as (line, index, "
      "flags, comment, note, menu, verb, target, [(key, value)]) tuples (the "
      "index gives the "
      "flags by their names, and holds no record that has no field).");
  m.def(
      "router_key",
      [](const std::vector<std::pair<std::string, std::string>>& facts) {
        std::vector<rifcat::FileFact> found;
        for (const auto& [key, value] : facts) {
          const auto k = std::find(rifcat::kFactKeys.begin(),
                                   rifcat::kFactKeys.end(), key);
          if (k != rifcat::kFactKeys.end()) found.push_back({*k, value});
        }
        return rifcat::routerKeyOf(found);
      },
      "Which router a file's facts, (key, value) pairs, say it is of, or "
      "None.");
  m.def(
      "printed_menu",
      [](const py::bytes& name) {
        return rifcat::printedMenu(std::string(name));
      },
      "The menu that a section of print output is of, from its name, or None.");
  // A redacted copy a part at a time (rifcat/redact.h), for threads.
  const auto choicesOf = [](bool users, bool addresses, bool macs, bool serials,
                            bool identity) {
    rifcat::RedactChoices choices;
    choices.users = users;
    choices.addresses = addresses;
    choices.macs = macs;
    choices.serials = serials;
    choices.identity = identity;
    return choices;
  };
  const auto viewOf = [](const py::buffer& b, py::buffer_info& info) {
    info = b.request();
    return std::string_view(static_cast<const char*>(info.ptr),
                            static_cast<size_t>(info.size));
  };
  const auto raise = [](const rifcat::Error& e) {
    if (e.message == "cannot allocate memory") throw std::bad_alloc();
    throw py::value_error(e.message);
  };
  m.def(
      "redact_cuts",
      [viewOf](const py::buffer& file, size_t parts) {
        py::buffer_info info;
        const std::string_view bytes = viewOf(file, info);
        py::gil_scoped_release unlocked;
        return rifcat::supportFileCuts(bytes, parts);
      },
      "Where a support file may be cut into about `parts` parts that are "
      "redacted apart.");
  m.def(
      "redact_learn",
      [viewOf, choicesOf, raise](const py::buffer& part, bool users,
                                 bool addresses, bool macs, bool serials,
                                 bool identity) {
        py::buffer_info info;
        const std::string_view bytes = viewOf(part, info);
        std::vector<rifcat::LearnedValue> learned;
        rifcat::Result failed;
        {
          py::gil_scoped_release unlocked;
          failed = rifcat::learnSupportFilePart(
              bytes, choicesOf(users, addresses, macs, serials, identity),
              &learned);
        }
        if (failed) raise(*failed);
        py::list out;
        for (const rifcat::LearnedValue& v : learned)
          out.append(
              py::make_tuple(py::bytes(v.value), static_cast<int>(v.kind)));
        return out;
      },
      "The values that the sections of a part teach: [(value, kind)].");
  m.def(
      "redact_part",
      [viewOf, choicesOf, raise](const py::buffer& part, const py::bytes& key,
                                 bool users, bool addresses, bool macs,
                                 bool serials, bool identity,
                                 const py::list& taught) {
        py::buffer_info info;
        const std::string_view bytes = viewOf(part, info);
        const std::string k(key);
        std::vector<std::vector<rifcat::LearnedValue>> values;
        for (const py::handle list : taught) {
          std::vector<rifcat::LearnedValue>& these = values.emplace_back();
          for (const py::handle item : py::reinterpret_borrow<py::list>(list)) {
            const py::tuple t = py::reinterpret_borrow<py::tuple>(item);
            these.push_back(
                {t[0].cast<std::string>(),
                 static_cast<rifcat::RedactKind>(t[1].cast<int>())});
          }
        }
        rifcat::RedactedCopy copy;
        rifcat::Result failed;
        {
          py::gil_scoped_release unlocked;
          failed = rifcat::redactSupportFilePart(
              bytes, k, choicesOf(users, addresses, macs, serials, identity),
              values, &copy);
        }
        if (failed) raise(*failed);
        py::list counts;
        for (const uint64_t n : copy.counts.replaced) counts.append(n);
        py::list leftOut;
        for (const rifcat::LeftOutSection& s : copy.leftOut)
          leftOut.append(py::make_tuple(py::bytes(s.name), s.why));
        py::bytes out(copy.bytes);
        std::string().swap(copy.bytes);
        return py::make_tuple(std::move(out), counts, copy.sections,
                              copy.changed, leftOut);
      },
      "A part's copy, with the values that every part taught (a list per part, "
      "in file order): "
      "(bytes, [count per kind], sections, changed, [(name, why)]).");
  m.def(
      "redact_finish",
      [choicesOf, raise](
          bool users, bool addresses, bool macs, bool serials, bool identity,
          const std::vector<uint64_t>& counts, size_t sections, size_t changed,
          const std::vector<std::pair<py::bytes, std::string>>& leftOut) {
        rifcat::RedactedCopy copy;
        for (size_t k = 0; k < rifcat::kRedactKinds && k < counts.size(); k++)
          copy.counts.replaced[k] = counts[k];
        copy.sections = sections;
        copy.changed = changed;
        for (const auto& [name, why] : leftOut)
          copy.leftOut.push_back({std::string(name), why});
        const rifcat::RedactChoices choices =
            choicesOf(users, addresses, macs, serials, identity);
        if (rifcat::Result failed = rifcat::finishRedactedCopy(choices, &copy))
          raise(*failed);
        return py::make_tuple(py::bytes(copy.bytes),
                              rifcat::redactSummary(copy));
      },
      "The copy's last section, `redacted`, from the parts' counts, sections, "
      "changes and left "
      "out, and the summary line: (bytes, summary). ValueError when no part "
      "held a section.");
  py::list kinds;
  for (const std::string_view kind : rifcat::kRedactKindNames)
    kinds.append(std::string(kind));
  m.attr("REDACT_KINDS") = kinds;
  m.def(
      "key_of_file",
      [](const py::bytes& bytes) {
        const std::string b(bytes);
        return py::bytes(std::string(rifcat::keyOfFile(b)));
      },
      "The key that a key file's bytes hold: less one line end at the end.");
  m.def("main", &runMain, "Runs the command line on standard output.");
  py::list severities;
  for (int s = 0; s < rifcat::kSeverities; s++)
    severities.append(
        std::string(rifcat::severityName(static_cast<rifcat::Severity>(s))));
  m.attr("SEVERITIES") = severities;
  py::list keys;
  for (const std::string_view key : rifcat::kFactKeys)
    keys.append(std::string(key));
  m.attr("FACT_KEYS") = keys;
}
