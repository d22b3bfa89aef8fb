#include "rifcat/file_analysis.h"

#include <unordered_map>
#include <utility>

#include "rifcat/story.h"

namespace rifcat {

namespace {

// The entries of `index` to `reader`, each numbered as `numberOf` says of
// its section, and passed over where it gives none.
template <typename NumberOf>
void addEntries(FindingsReader& reader, const StoryIndex& index,
                const NumberOf& numberOf) {
  std::string message;
  for (size_t k = 0; k < index.size(); k++) {
    const StoryIndex::Item& item = index.at(k);
    const std::optional<int32_t> section = numberOf(item.section);
    if (!section) continue;
    messageInto(index.contentOf(item), item.entry, message);
    reader.addEntry(*section, item.entry.line, item.entry.time,
                    item.entry.severity, message);
  }
}

}  // namespace

FileAnalysis::FileAnalysis(size_t slice, bool everyContent)
    : slice_(slice), everyContent_(everyContent) {}

void FileAnalysis::begin(int32_t section, ByteBuffer& content,
                         const std::optional<std::string>& name) {
  section_ = section;
  tellsStory_ = readsStory(content.view());
  if (!tellsStory_ && !everyContent_) {
    story_.add(section, content);
    return;
  }
  slices_.emplace(content.view(), slice_);
  handed_ = 0;
  printed_ = name ? printedMenu(*name) : std::nullopt;
  // Last: a section is begun only once nothing here can fail.
  content_ = &content;
}

bool FileAnalysis::readSlice() {
  const bool more = slices_->next();
  handed_ += slices_->piece().records.size();
  // Only a text's records go to the findings: a hex dump's are no
  // router's.
  if (tellsStory_) reader_->addRecords(section_, *slices_);
  return more;
}

void FileAnalysis::endSection() {
  // Ended before the story takes the content, which may fail: no step()
  // after that reads a section whose reader is gone.
  ByteBuffer& content = *std::exchange(content_, nullptr);
  slices_.reset();
  story_.add(section_, content);
}

void FileAnalysis::finish() { story_.finish(); }

const std::vector<Finding>& FileAnalysis::findings() {
  if (!found_) {
    for (const FileFact& f : story_.facts())
      reader_->addFact(f.key, f.value, f.section, f.line);
    addEntries(*reader_, story_.index(),
               [](int32_t section) { return std::optional(section); });
    found_ = reader_->finish();
    reader_.reset();
  }
  return *found_;
}

std::string findingsPart(const std::vector<KeptShare>& sections,
                         const StoryIndex& index) {
  FindingsReader reader;
  std::unordered_map<int32_t, int32_t> sectionOf;
  for (const KeptShare& s : sections) {
    sectionOf[s.id] = s.section;
    if (!readsStory(s.content)) continue;
    if (s.records != nullptr) {
      reader.addRecords(s.section, *s.records);
    } else {
      // A slice at a time: a large section's records are never all held.
      reader.addRecordsOf(s.section, s.content);
    }
  }
  addEntries(reader, index, [&](int32_t id) -> std::optional<int32_t> {
    const auto at = sectionOf.find(id);
    if (at == sectionOf.end()) return std::nullopt;
    return at->second;
  });
  return reader.part();
}

std::optional<std::vector<Finding>> findingsOfParts(
    const std::vector<std::string_view>& parts,
    const std::vector<FileFact>& facts) {
  FindingsReader reader;
  for (const std::string_view part : parts) {
    if (!reader.addPart(part)) return std::nullopt;
  }
  for (const FileFact& f : facts)
    reader.addFact(f.key, f.value, f.section, f.line);
  return reader.finish();
}

}  // namespace rifcat
