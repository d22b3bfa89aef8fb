// Arbitrary sections (the input cut at 0x01, each piece's first byte
// choosing its name, the first byte of all the choices) made into a
// support file and redacted: the copy always decodes, holds each text
// section and the `redacted` section last, and every value of a secret
// key that its records read is a pseudonym (or an expression, `[...]`).
#include "rifcat/redact.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rifcat/kept_section.h"
#include "rifcat/records.h"
#include "rifcat/run.h"
#include "rifcat/section_writer.h"

namespace {

// Aborts in every build, where an assert would vanish under NDEBUG; the abort is what the fuzzer
// reports as a crash.
void check(bool ok) {
  if (!ok) std::abort();
}

struct Decoded {
  std::string name;
  std::string content;
  bool failed = false;
};

// Frames and decodes `file` into one entry per name, in file order. A Result that holds an error
// is true, so both checks demand that the framer runs through without stopping.
std::vector<Decoded> decode(std::string_view file) {
  struct Sink final : rifcat::SectionSink {
    std::vector<Decoded> got;
    rifcat::Result name(std::string_view n) override {
      got.push_back({std::string(n), "", false});
      return {};
    }
    // Content is appended to the newest entry, so this relies on name() having come first.
    rifcat::Result content(std::string_view piece) override {
      got.back().content += piece;
      return {};
    }
    rifcat::Result end(uint64_t) override { return {}; }
    // A section can fail before it has a name; the entry added here keeps back() valid on an empty
    // list.
    rifcat::Result failed(std::string_view) override {
      if (got.empty()) got.emplace_back();
      got.back().failed = true;
      return {};
    }
  } sink;
  rifcat::SectionFramer framer("copy", sink);
  check(!framer.feed(file.data(), file.size()));
  check(!framer.finish());
  return sink.got;
}

constexpr std::string_view kNames[] = {
    "export",           "log print",
    "ppp secret print", "ppp secret print detail",
    "user print terse", "snmp community print"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  rifcat::RedactChoices choices;
  // Bits 0 to 4 switch one choice each: a first byte of 5 (binary 00101) sets users and macs.
  choices.users = data[0] & 1;
  choices.addresses = data[0] & 2;
  choices.macs = data[0] & 4;
  choices.serials = data[0] & 8;
  choices.identity = data[0] & 16;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1,
                               size - 1);
  std::vector<std::pair<std::string, std::string>> sections;
  std::string file;
  // With `<=`, the empty piece at the end of the input is visited too, then skipped below; at =
  // end + 1 goes past the size and ends the loop.
  for (size_t at = 0; at <= input.size();) {
    size_t end = input.find('\x01', at);
    if (end == std::string_view::npos) end = input.size();
    std::string_view piece = input.substr(at, end - at);
    at = end + 1;
    if (piece.empty()) continue;
    // The cast keeps the index from going negative where char is signed: byte 0xFF gives 255 % 6 =
    // 3.
    std::string name(kNames[static_cast<uint8_t>(piece[0]) % 6]);
    std::string content(piece.substr(1));
    const std::optional<std::string> block =
        rifcat::supportSection(name, content);
    check(block.has_value());
    file += *block;
    sections.emplace_back(std::move(name), std::move(content));
  }
  if (sections.empty()) return 0;

  rifcat::RedactedCopy copy;
  check(!rifcat::redactSupportFile(file, "fuzz", choices, &copy));
  check(copy.sections == sections.size());
  const std::vector<Decoded> got = decode(copy.bytes);
  // Sections left out are missing from the copy and `redacted` is added: three sections with one
  // left out give 3 - 1 + 1 = 3.
  check(got.size() == sections.size() - copy.leftOut.size() + 1);
  check(got.back().name == "redacted");
  // `k` moves only for sections expected in the copy, so names are matched in their original
  // order.
  size_t k = 0;
  for (const auto& [name, content] : sections) {
    if (rifcat::looksBinary(content)) continue;
    // Keeps the last entry, `redacted`, from being taken for one of the input's sections.
    check(k + 1 < got.size());
    const Decoded& d = got[k++];
    check(!d.failed && d.name == name);
    for (const rifcat::Record& r : rifcat::readRecords(d.content).records) {
      for (const rifcat::RecordField& f : r.fields) {
        if (!f.value || f.value->empty() || !rifcat::isSecretKey(f.key)) {
          continue;
        }
        check(f.value->starts_with("redacted-") || f.value->starts_with('['));
      }
    }
  }
  // Together with the count above, this shows that the sections left out are as many as the binary
  // ones.
  check(k + 1 == got.size());
  return 0;
}
