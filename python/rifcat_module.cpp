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
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binary_content.h"
#include "byte_buffer.h"
#include "command_line.h"
#include "error.h"
#include "framing.h"
#include "output_writer.h"
#include "report.h"
#include "section_decoder.h"
#include "story.h"
#include "story_index.h"
#include "zlib_stream.h"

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

// Reads a file through a SectionFramer, from the descriptor's own offset
// (read) or from the start (pread), and queues each section's text with
// room to decode it in place. Works without the GIL.
class TextQueue final : public rifcat::SectionTextSink {
 public:
  struct Text {
    std::string bytes;  // inPlaceRoom(size) long
    size_t size = 0;
  };

  TextQueue(int fd, std::string path, bool fromStart)
      : fd_(fd),
        framer_(path, *this),
        buffer_(new char[kReadSize]),
        fromStart_(fromStart) {}

  Result sectionText(std::string_view text) override {
    Text t;
    t.bytes.resize(rifcat::inPlaceRoom(text.size()));
    std::memcpy(t.bytes.data(), text.data(), text.size());
    t.size = text.size();
    queue_.push_back(std::move(t));
    return {};
  }

  // The next section's text; false at the end of the file, or at a failure
  // to read it (error() then says which), after the sections read before.
  bool next(Text* out) {
    while (queue_.empty() && !done_) fill();
    if (queue_.empty()) return false;
    *out = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }
  // The errno of the failure that ended the reading, or 0.
  int error() const { return error_; }

 private:
  void fill() {
    ssize_t got;
    do {
      got = fromStart_ ? ::pread(fd_, buffer_.get(), kReadSize, offset_)
                       : ::read(fd_, buffer_.get(), kReadSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      error_ = errno;
      stop(framer_.finish());
      return;
    }
    offset_ += got;
    if (got == 0) {
      stop(framer_.finish());
      return;
    }
    // The framer's only own failure: a line it cannot hold.
    if (Result r = framer_.feed(buffer_.get(), static_cast<size_t>(got))) {
      error_ = ENOMEM;
      done_ = true;
    }
  }
  void stop(const Result& r) {
    if (r && error_ == 0) error_ = ENOMEM;
    done_ = true;
  }

  int fd_;
  rifcat::SectionFramer framer_;
  std::unique_ptr<char[]> buffer_;
  bool fromStart_;
  off_t offset_ = 0;
  std::deque<Text> queue_;
  bool done_ = false;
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
    askForHugePages(at_, static_cast<size_t>(size));
    return {};
  }
  Result content(std::string_view piece) override {
    if (at_ != nullptr && !piece.empty()) {
      std::memcpy(at_, piece.data(), piece.size());
      at_ += piece.size();
    }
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

  // (name, content, size, error), with the GIL held.
  py::tuple take() {
    py::object content = py::none();
    if (bytes_ != nullptr) {
      content = py::reinterpret_steal<py::object>(bytes_);
      bytes_ = nullptr;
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
  char* at_ = nullptr;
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

// The sections of one file in order, one at a time.
class Reader {
 public:
  Reader(int fd, const py::bytes& path, py::object pathObject,
         uint64_t maxContent)
      : path_(std::move(pathObject)),
        texts_(fd, std::string(path), false),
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
    {
      py::gil_scoped_release release;
      lock.lock();
      got = texts_.next(&text);
      if (got) {
        r = rifcat::decodeAndReport(
            std::string_view(text.bytes.data(), text.size), section, scratch_,
            options_);
        // A section too large to hold keeps its text, from which chunks()
        // inflates it again.
        if (!r && section.withheld()) {
          text.bytes.resize(text.size);
          kept = std::make_shared<const std::string>(std::move(text.bytes));
        }
      }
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
      : text_(source.text), pieceSize_(pieceSize) {
    if (pieceSize_ == 0)
      throw py::value_error("the piece size must be at least 1");
  }
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  ~Pieces() {
    if (started_) inflateEnd(&z_);
  }

  py::object next() {
    std::string piece;
    bool failed = false;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(busy_);
      if (!started_ && !ended_) failed = !start();
      if (!failed && !ended_) failed = !inflateInto(piece);
    }
    if (failed)
      throw py::value_error("the section could not be inflated again: " +
                            failure_);
    if (piece.empty()) return py::none();
    return bytesOf(piece);
  }

 private:
  bool start() {
    if (!rifcat::decodeSectionText(*text_, bytes_)) return fail(kNoMemory);
    const auto* zero = static_cast<const uint8_t*>(
        std::memchr(bytes_.data(), 0, bytes_.size()));
    if (zero == nullptr) return fail("no name");
    const uint8_t* payload = zero + 1;
    const size_t payloadSize =
        bytes_.size() - static_cast<size_t>(payload - bytes_.data());
    size_t deflateStart = 0;
    if (Result r = rifcat::readZlibHeader(payload, payloadSize, &deflateStart))
      return fail(r->message);
    std::memset(&z_, 0, sizeof z_);
    if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return fail(kNoMemory);
    started_ = true;
    left_ = payload + deflateStart;
    leftSize_ = payloadSize - deflateStart;
    return true;
  }
  bool inflateInto(std::string& piece) {
    piece.resize(pieceSize_);
    size_t filled = 0;
    while (filled < pieceSize_) {
      const uInt in = static_cast<uInt>(std::min<size_t>(leftSize_, 1u << 30));
      const uInt out =
          static_cast<uInt>(std::min<size_t>(pieceSize_ - filled, 1u << 30));
      z_.next_in = const_cast<Bytef*>(left_);
      z_.avail_in = in;
      z_.next_out = reinterpret_cast<Bytef*>(piece.data() + filled);
      z_.avail_out = out;
      const int status = inflate(&z_, Z_NO_FLUSH);
      left_ += in - z_.avail_in;
      leftSize_ -= in - z_.avail_in;
      filled += out - z_.avail_out;
      if (status == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (status != Z_OK && status != Z_BUF_ERROR)
        return fail("zlib status " + std::to_string(status));
      if (status == Z_BUF_ERROR && z_.avail_in == 0 && leftSize_ == 0)
        return fail("unexpected EOF");
    }
    piece.resize(filled);
    return true;
  }
  bool fail(std::string message) {
    failure_ = std::move(message);
    ended_ = true;
    return false;
  }

  std::mutex busy_;
  std::shared_ptr<const std::string> text_;
  size_t pieceSize_;
  ByteBuffer bytes_;
  z_stream z_{};
  bool started_ = false;
  bool ended_ = false;
  const uint8_t* left_ = nullptr;
  size_t leftSize_ = 0;
  std::string failure_;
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
    const std::unique_ptr<char[]> buffer(new char[kReadSize]);
    for (;;) {
      const ssize_t got = ::read(fd, buffer.get(), kReadSize);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error = errno;
      if (got <= 0) break;
      // The framer's only own failure: a line it cannot hold.
      if (framer.feed(buffer.get(), static_cast<size_t>(got))) {
        error = ENOMEM;
        break;
      }
    }
    if (error == 0 && framer.finish()) error = ENOMEM;
    if (writer.flush()) error = ENOMEM;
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
class Story {
 public:
  Story(int fd, const py::bytes& path, py::object pathObject,
        uint64_t maxContent)
      : path_(std::move(pathObject)) {
    int error = 0;
    bool noMemory = false;
    {
      py::gil_scoped_release release;
      try {
        error = read(fd, std::string(path), maxContent);
      } catch (const std::bad_alloc&) {
        noMemory = true;
      }
    }
    if (noMemory) throw std::bad_alloc();
    if (error != 0) raiseErrno(error, path_);
  }

  py::object clock() const {
    if (!clock_) return py::none();
    return dateTuple(*clock_);
  }

  // Each fact: (key, value, section, line), in the order of kFactKeys.
  py::list facts() const {
    py::list out;
    for (const Fact& f : facts_)
      out.append(py::make_tuple(py::str(std::string(f.key)), textOf(f.value),
                                f.section, f.line));
    return out;
  }

  // The entries that match, in time order: (time, written, topics,
  // severity, message, section, line), time a date tuple or None.
  py::list entries(unsigned severities, const std::vector<std::string>& topics,
                   const std::string& text, std::optional<py::tuple> from,
                   std::optional<py::tuple> to) {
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
      index_.query(q, SIZE_MAX, &places);
    }
    py::list out(places.size());
    std::string message;
    size_t j = 0;
    for (const size_t k : places) {
      const rifcat::StoryIndex::Item& item = index_.at(k);
      const std::string_view content = index_.contentOf(item);
      rifcat::messageInto(content, item.entry, message);
      py::object time = py::none();
      if (item.entry.time != rifcat::kNoTime)
        time = dateTuple(rifcat::dateTimeOf(item.entry.time));
      out[j++] =
          py::make_tuple(time, textOf(rifcat::timeTextOf(content, item.entry)),
                         textOf(rifcat::topicsOf(content, item.entry)),
                         static_cast<int>(item.entry.severity), textOf(message),
                         item.section, item.entry.line);
    }
    return out;
  }

 private:
  struct Fact {
    std::string_view key;
    std::string value;
    int32_t section;
    uint64_t line;
  };

  static py::tuple dateTuple(const rifcat::DateTime& t) {
    return py::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
  }
  static rifcat::DateTime dateOf(const py::tuple& t) {
    return rifcat::DateTime{t[0].cast<int>(), t[1].cast<int>(),
                            t[2].cast<int>(), t[3].cast<int>(),
                            t[4].cast<int>(), t[5].cast<int>()};
  }

  // A section's whole content, in a buffer of its own.
  class Whole final : public rifcat::SectionSink {
   public:
    Result name(std::string_view) override { return {}; }
    Result contentBegins(uint64_t size) override {
      held.clear();
      if (!held.reserve(static_cast<size_t>(size)))
        return Error{Error::Kind::kWrite, kNoMemory};
      return {};
    }
    Result content(std::string_view piece) override {
      if (!held.append(piece.data(), piece.size()))
        return Error{Error::Kind::kWrite, kNoMemory};
      return {};
    }
    Result wholeContent(ByteBuffer& whole) override {
      held.clear();
      held.swap(whole);
      return {};
    }
    Result end(uint64_t size) override {
      ok = size > 0 && held.size() == size;
      return {};
    }
    Result failed(std::string_view) override { return {}; }
    ByteBuffer held;
    bool ok = false;
  };

  int read(int fd, const std::string& path, uint64_t maxContent) {
    TextQueue texts(fd, path, true);
    rifcat::DecodeOptions options = optionsFor(maxContent);
    rifcat::DecodeScratch scratch;
    std::vector<rifcat::ClockLines> clockLines;
    // The sections that hold entries, by number, and their contents.
    std::vector<std::pair<int32_t, size_t>> withEntries;
    TextQueue::Text text;
    for (int32_t section = 1; texts.next(&text); section++) {
      Whole whole;
      if (rifcat::decodeAndReportInPlace(text.bytes.data(), text.size, whole,
                                         scratch, options))
        throw std::bad_alloc();
      if (!whole.ok || rifcat::looksBinary(whole.held.view())) continue;
      const std::string_view content = whole.held.view();
      clockLines.push_back(rifcat::findClockLines(content));
      // With no clock a line is an entry whenever it can be one with some
      // clock, so a section without entries now has none with the clock.
      rifcat::SectionStory story = rifcat::readStory(content, std::nullopt);
      for (rifcat::StoryFact& f : story.facts) {
        const bool had =
            std::any_of(facts_.begin(), facts_.end(),
                        [&](const Fact& g) { return g.key == f.key; });
        if (!had)
          facts_.push_back(Fact{f.key, std::move(f.value), section, f.line});
      }
      if (story.entries.empty()) continue;
      withEntries.emplace_back(section, contents_.size());
      contents_.emplace_back();
      contents_.back().swap(whole.held);
      contents_.back().shrinkToFit();
    }
    clock_ = rifcat::chooseClock(clockLines);
    for (const auto& [section, k] : withEntries) {
      const std::string_view content = contents_[k].view();
      index_.add(section, content, rifcat::readStory(content, clock_).entries);
    }
    index_.sort();
    std::sort(facts_.begin(), facts_.end(), [](const Fact& a, const Fact& b) {
      const auto place = [](std::string_view key) {
        return std::find(rifcat::kFactKeys.begin(), rifcat::kFactKeys.end(),
                         key) -
               rifcat::kFactKeys.begin();
      };
      return place(a.key) < place(b.key);
    });
    return texts.error();
  }

  std::mutex busy_;
  py::object path_;
  std::deque<ByteBuffer> contents_;
  rifcat::StoryIndex index_;
  std::optional<rifcat::DateTime> clock_;
  std::vector<Fact> facts_;
};

}  // namespace

PYBIND11_MODULE(_rifcat, m) {
  m.doc() = "The native part of rifcat: use the rifcat module instead.";
  py::class_<Source>(m, "Source",
                     "A section's text, kept to inflate it again.");
  py::class_<Reader>(m, "Reader", "The sections of one file, one at a time.")
      .def(py::init<int, const py::bytes&, py::object, uint64_t>())
      .def("next", &Reader::next);
  py::class_<Pieces>(m, "Pieces",
                     "A section's content, inflated again in pieces.")
      .def(py::init<const Source&, size_t>())
      .def("next", &Pieces::next);
  py::class_<Story>(m, "Story", "The story of one file.")
      .def(py::init<int, const py::bytes&, py::object, uint64_t>())
      .def("clock", &Story::clock)
      .def("facts", &Story::facts)
      .def("entries", &Story::entries);
  m.def("report", &report, "The command line's report of an open file.");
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
