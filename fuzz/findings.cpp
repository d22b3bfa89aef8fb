// Arbitrary bytes as a file's sections (cut at each 0x01 byte), read for
// their findings: no crash, at most kEvidenceShown places a finding, and
// the same findings when the sections are spread over three readers whose
// parts one reader adds, as the viewer's engines find together, and when
// each section's records come in pieces as a RecordReader hands them on. A
// part cut short is refused.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rifcat/findings.h"
#include "rifcat/records.h"
#include "rifcat/story.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// With a `slice`, the records are read that many bytes at a time and
// handed on as they are done.
void addSection(rifcat::FindingsReader& reader, int32_t section,
                std::string_view text, const rifcat::DateTime& clock,
                size_t slice = 0) {
  if (slice == 0) {
    reader.addRecords(section, rifcat::readRecords(text));
  } else {
    rifcat::RecordReader records;
    for (size_t at = 0; at < text.size(); at += slice) {
      records.feed(text.substr(at, slice));
      rifcat::Records done;
      done.form = records.form();
      records.takeDone(done.records);
      if (!done.records.empty()) reader.addSomeRecords(section, done);
    }
    reader.addRecords(section, records.finish());
  }
  const rifcat::SectionStory story = rifcat::readStory(text, clock);
  for (const rifcat::StoryEntry& e : story.entries) {
    reader.addEntry(section, e.line, e.time, e.severity,
                    rifcat::messageOf(text, e));
  }
  for (const rifcat::StoryFact& f : story.facts)
    reader.addFact(f.key, f.value, section, f.line);
}

bool same(const std::vector<rifcat::Finding>& a,
          const std::vector<rifcat::Finding>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); k++) {
    const rifcat::Finding& x = a[k];
    const rifcat::Finding& y = b[k];
    if (x.id != y.id || x.severity != y.severity || x.title != y.title ||
        x.detail != y.detail || x.total != y.total || x.subject != y.subject ||
        x.evidence.size() != y.evidence.size()) {
      return false;
    }
    for (size_t j = 0; j < x.evidence.size(); j++) {
      if (x.evidence[j].section != y.evidence[j].section ||
          x.evidence[j].line != y.evidence[j].line) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const rifcat::DateTime clock{2025, 1, 2, 12, 0, 0};
  std::vector<std::string_view> sections;
  for (size_t at = 0; at <= input.size();) {
    size_t cut = input.find('\x01', at);
    if (cut == std::string_view::npos) cut = input.size();
    sections.push_back(input.substr(at, cut - at));
    at = cut + 1;
  }
  rifcat::FindingsReader whole;
  rifcat::FindingsReader spread[3];
  rifcat::FindingsReader pieces;
  const size_t slice = 1 + size % 61;
  for (size_t k = 0; k < sections.size(); k++) {
    const int32_t section = static_cast<int32_t>(k + 1);
    addSection(whole, section, sections[k], clock);
    addSection(spread[k % 3], section, sections[k], clock);
    addSection(pieces, section, sections[k], clock, slice);
  }
  const std::vector<rifcat::Finding> found = whole.finish();
  for (const rifcat::Finding& f : found) {
    check(f.evidence.size() <= rifcat::kEvidenceShown);
    check(f.total >= f.evidence.size());
  }
  rifcat::FindingsReader together;
  for (int k = 2; k >= 0; k--) check(together.addPart(spread[k].part()));
  check(same(found, together.finish()));
  check(same(found, pieces.finish()));
  const std::string part = whole.part();
  if (!part.empty()) {
    rifcat::FindingsReader cut;
    check(!cut.addPart(part.substr(0, size % part.size())));
  }
  return 0;
}
