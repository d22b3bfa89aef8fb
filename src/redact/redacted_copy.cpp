// The copy of a whole support file: each section decoded, redacted and
// written again, or kept as its text when nothing in it is replaced.
#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <utility>

#include "rifcat/byte_buffer.h"
#include "rifcat/kept_section.h"
#include "rifcat/redact.h"
#include "rifcat/run.h"
#include "rifcat/section_writer.h"

namespace rifcat {
namespace {

// One decoded section: its name, and its whole content or why there is
// none.
class SectionCapture final : public SectionSink {
 public:
  // One capture serves a whole pass, so everything a section can set is cleared before the next
  // one is decoded. A failure_ or inWhole_ left over would be taken for the next section's.
  void reset() {
    name_.clear();
    named_ = false;
    failure_.reset();
    content_.clear();
    whole_.clear();
    inWhole_ = false;
    lost_ = false;
  }
  Result name(std::string_view name) override {
    name_ = std::string(name);
    named_ = true;
    return {};
  }
  Result contentBegins(uint64_t size) override {
    // The size is compared while still 64 bits wide: with a 32-bit size_t, the cast below would
    // turn 5 GiB into 1 GiB. It also keeps reserve() from throwing length_error, which the handler
    // below does not catch.
    if (size > content_.max_size()) {
      lost_ = true;
      return {};
    }
    try {
      content_.reserve(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      lost_ = true;
    }
    return {};
  }
  Result content(std::string_view piece) override {
    if (lost_) return {};
    try {
      content_.append(piece);
    } catch (const std::bad_alloc&) {
      // Once a piece is lost the rest is useless, so what was gathered is dropped and later pieces
      // are ignored. Success is still returned, because an error here would end the pass for the
      // sections that follow.
      lost_ = true;
      content_ = std::string();
    }
    return {};
  }
  // A content inflated whole is taken over, and the buffer it was in
  // goes back to the decoder for the next section.
  Result wholeContent(ByteBuffer& whole) override {
    whole_.swap(whole);
    inWhole_ = true;
    return {};
  }
  Result end(uint64_t) override { return {}; }
  Result failed(std::string_view message) override {
    failure_ = std::string(message);
    return {};
  }

  const std::string& sectionName() const { return name_; }
  bool named() const { return named_; }
  const std::optional<std::string>& failure() const { return failure_; }
  bool lost() const { return lost_; }
  // Callers test failure() and lost() first, since a lost content reads as empty here, just like a
  // section that really is empty. The view points into this object and is good only until the next
  // reset().
  std::string_view text() const {
    return inWhole_ ? whole_.view() : std::string_view(content_);
  }

 private:
  std::string name_;
  bool named_ = false;
  std::optional<std::string> failure_;
  std::string content_;
  ByteBuffer whole_;
  bool inWhole_ = false;
  bool lost_ = false;
};

// A pass over the file's sections: each one's text and its decoding.
class Pass final : public SectionTextSink {
 public:
  template <typename Each>
  explicit Pass(Each each) : each_(std::move(each)) {}
  Result sectionText(std::string_view text) override {
    capture_.reset();
    // A section that fails to decode is no error here: the message lands in capture_ through
    // failed(), and each_ is still called and decides what to do with it.
    if (Result r = decodeAndReport(text, capture_, scratch_)) return r;
    return each_(text, capture_);
  }

 private:
  std::function<Result(std::string_view, const SectionCapture&)> each_;
  SectionCapture capture_;
  DecodeScratch scratch_;
};

// Feeds the file in steps of 1 MiB, so 2.5 MiB takes three calls, the last of 0.5 MiB. An error
// from the sink's work ends the loop at once, and finish() is reached only after every byte was
// fed.
Result framed(std::string_view file, SectionTextSink& sink) {
  SectionFramer framer("", sink);
  constexpr size_t kStep = size_t{1} << 20;
  for (size_t at = 0; at < file.size(); at += kStep) {
    const size_t n = std::min(kStep, file.size() - at);
    if (Result r = framer.feed(file.data() + at, n)) return r;
  }
  return framer.finish();
}

Error outOfMemory() {
  return Error{Error::Kind::kSection, "cannot allocate memory"};
}

}  // namespace

// Returns the offsets where parts after the first begin, in rising order. There are at most parts
// - 1 of them, fewer when BEGIN lines run out, and none for zero or one part.
std::vector<size_t> supportFileCuts(std::string_view file, size_t parts) {
  // A BEGIN line starts a section anew whatever came before it, so the
  // framing of what follows one is the same in a part as in the file.
  constexpr std::string_view kBegin = "\n--BEGIN ROUTEROS SUPOUT SECTION";
  std::vector<size_t> cuts;
  for (size_t k = 1; k < parts; k++) {
    size_t from = file.size() / parts * k;
    // Two targets can fall before the same BEGIN line. With 100 bytes, 4 parts and a first cut at
    // 61, the second target of 50 is moved up to 61, so the search finds a later line and not the
    // same one again.
    if (!cuts.empty()) from = std::max(from, cuts.back());
    while (true) {
      const size_t at = file.find(kBegin, from);
      if (at == std::string_view::npos) return cuts;
      const std::string_view after = file.substr(at + kBegin.size());
      if (after.starts_with('\n') || after.starts_with("\r\n")) {
        if (cuts.empty() || at + 1 > cuts.back()) cuts.push_back(at + 1);
        break;
      }
      // The text matched but the line goes on with something else, so it is no BEGIN line. The
      // search resumes one byte further, which also guarantees progress.
      from = at + 1;
    }
  }
  return cuts;
}

// The first of two passes: it only collects values and writes no copy. Each call has its own
// Redactor, so what one part teaches reaches the others only through the list handed back here.
Result learnSupportFilePart(std::string_view part, const RedactChoices& choices,
                            std::vector<LearnedValue>* learned) {
  learned->clear();
  try {
    Redactor redactor{"", choices};
    // When nothing chosen needs learning, the decoding of the whole part is saved and the list
    // stays empty.
    if (!redactor.learns()) return {};
    Pass learning([&](std::string_view, const SectionCapture& s) -> Result {
      // The same sections are skipped here as are left out of the copy by redactSupportFilePart.
      if (!s.failure() && !s.lost() && !looksBinary(s.text())) {
        redactor.learn(s.text());
      }
      return {};
    });
    // The list is filled only after the whole part was read, so an error leaves it empty and not
    // half learned.
    if (Result r = framed(part, learning)) return r;
    *learned = redactor.learned();
  } catch (const std::bad_alloc&) {
    learned->clear();
    return outOfMemory();
  }
  return {};
}

// The second pass. It is given the values learned from all parts, not just its own, because a
// value may be learned in one part and occur in another.
Result redactSupportFilePart(
    std::string_view part, std::string_view key, const RedactChoices& choices,
    const std::vector<std::vector<LearnedValue>>& taught, RedactedCopy* copy) {
  *copy = RedactedCopy();
  try {
    Redactor redactor{key, choices};
    for (const std::vector<LearnedValue>& values : taught) {
      redactor.teach(values);
    }
    // The copy is about as large as the part: one allocation for it.
    copy->bytes.reserve(part.size() + part.size() / 8 + 4096);
    std::string redacted;
    Pass writing([&](std::string_view text, const SectionCapture& s) -> Result {
      // Counted before any section is turned away, so the total covers those changed, kept and
      // left out alike.
      copy->sections++;
      // Values in a section that cannot be read cannot be replaced either, so it is left out whole
      // and only its name and the reason are recorded. lost() is asked first in the message, so
      // failure() is dereferenced only when it is set.
      if (s.failure() || s.lost()) {
        copy->leftOut.push_back(
            {s.sectionName(), s.lost() ? "could not be held in memory"
                                       : "failed to decode: " + *s.failure()});
        return {};
      }
      if (looksBinary(s.text())) {
        // redactSummary compares this exact word to tell binary sections from failed ones, so the
        // two must change together.
        copy->leftOut.push_back({s.sectionName(), "binary"});
        return {};
      }
      if (!redactor.redact(s.sectionName(), s.text(), redacted)) {
        // Nothing was replaced, so the section's encoded text is written as it was read, which
        // saves compressing it again.
        appendSectionBlockOfText(copy->bytes, text);
        return {};
      }
      // zlib's fastest level: three times as fast as its default, for a
      // copy a fifth larger.
      std::optional<std::string> block =
          supportSection(s.sectionName(), redacted, 1);
      if (!block) return outOfMemory();
      copy->changed++;
      copy->bytes += *block;
      return {};
    });
    if (Result r = framed(part, writing)) return r;
    copy->counts = redactor.counts();
  } catch (const std::bad_alloc&) {
    *copy = RedactedCopy();
    return outOfMemory();
  }
  return {};
}

// Parts have to be added in file order, since their bytes and left-out lists are simply joined.
// The first part's bytes are moved and not copied; `part` is used up either way.
void addRedactedPart(RedactedCopy& whole, RedactedCopy&& part) {
  if (whole.bytes.empty()) {
    whole.bytes = std::move(part.bytes);
  } else {
    whole.bytes += part.bytes;
  }
  for (size_t k = 0; k < kRedactKinds; k++) {
    whole.counts.replaced[k] += part.counts.replaced[k];
  }
  whole.sections += part.sections;
  whole.changed += part.changed;
  for (LeftOutSection& s : part.leftOut) whole.leftOut.push_back(std::move(s));
}

// Call this once, after the last part was added: the summary section states the totals as they
// stand now. That section is not counted in copy->sections itself.
Result finishRedactedCopy(const RedactChoices& choices, RedactedCopy* copy) {
  if (copy->sections == 0) {
    return sectionError("not a support file: it holds no section");
  }
  try {
    std::optional<std::string> summary =
        supportSection("redacted", redactedSectionText(*copy, choices));
    if (!summary) return outOfMemory();
    copy->bytes += *summary;
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
  return {};
}

Result redactSupportFile(std::string_view file, std::string_view key,
                         const RedactChoices& choices, RedactedCopy* copy) {
  // The whole file is treated as a single part, hence one list of learned values. Learning runs to
  // the end before anything is written, so a value learned in the last section is known when the
  // first is redacted.
  std::vector<std::vector<LearnedValue>> taught(1);
  if (Result r = learnSupportFilePart(file, choices, &taught.front())) {
    *copy = RedactedCopy();
    return r;
  }
  if (Result r = redactSupportFilePart(file, key, choices, taught, copy)) {
    return r;
  }
  if (Result r = finishRedactedCopy(choices, copy)) {
    *copy = RedactedCopy();
    return r;
  }
  return {};
}

std::string redactedSectionText(const RedactedCopy& copy,
                                const RedactChoices& choices) {
  std::string out =
      "# A copy made to be shared: each value of the kinds chosen is\n"
      "# replaced by a pseudonym made with a key that the copy does not "
      "hold.\n";
  // The order must match kRedactKindNames and counts.replaced, which share its index. The first
  // kind is always on; a kind added without an entry here would be false and go unreported.
  const bool chosen[kRedactKinds] = {
      true,         choices.users,   choices.addresses,
      choices.macs, choices.serials, choices.identity};
  out += "chosen:";
  for (size_t k = 0; k < kRedactKinds; k++) {
    if (chosen[k]) {
      out += ' ';
      out += kRedactKindNames[k];
    }
  }
  out += '\n';
  for (size_t k = 0; k < kRedactKinds; k++) {
    if (!chosen[k]) continue;
    out += kRedactKindNames[k];
    out += ": ";
    out += std::to_string(copy.counts.replaced[k]);
    out += " replaced\n";
  }
  out += "sections: " + std::to_string(copy.sections) + " read, " +
         std::to_string(copy.changed) + " changed, " +
         std::to_string(copy.leftOut.size()) + " left out\n";
  for (const LeftOutSection& s : copy.leftOut) {
    out += "left out: ";
    out += s.name.empty() ? std::string("a section with no name")
                          : '"' + s.name + '"';
    out += " (" + s.why + ")\n";
  }
  return out;
}

// Kinds with a count of zero are not mentioned. One secret and two addresses give, for instance,
// "replaced 1 secret, 2 addresses in 2 of 5 sections; left out 1 section (1 binary)".
std::string redactSummary(const RedactedCopy& copy) {
  std::string out = "replaced ";
  bool any = false;
  for (size_t k = 0; k < kRedactKinds; k++) {
    const uint64_t n = copy.counts.replaced[k];
    if (n == 0) continue;
    if (any) out += ", ";
    any = true;
    out += std::to_string(n) + " ";
    std::string_view kind = kRedactKindNames[k];
    // "1 secret", "2 addresses"; "identity" counts as it is.
    if (n == 1 && kind != "identity") {
      kind.remove_suffix(kind.ends_with("sses") ? 2 : 1);
    }
    out += kind;
  }
  if (!any) out += "nothing";
  out += " in " + std::to_string(copy.changed) + " of " +
         std::to_string(copy.sections) + " sections";
  if (!copy.leftOut.empty()) {
    size_t failed = 0;
    for (const LeftOutSection& s : copy.leftOut) {
      failed += s.why != "binary";
    }
    const size_t binary = copy.leftOut.size() - failed;
    out += "; left out " + std::to_string(copy.leftOut.size()) +
           (copy.leftOut.size() == 1 ? " section (" : " sections (");
    if (failed) out += std::to_string(failed) + " that failed to decode";
    if (failed && binary) out += ", ";
    if (binary) out += std::to_string(binary) + " binary";
    out += ")";
  }
  return out;
}

}  // namespace rifcat
