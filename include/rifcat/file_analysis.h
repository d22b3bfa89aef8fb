// A file read whole, once: each section's records read a slice at a time
// and fed to the findings, its content then given to the story, and at the
// end the story put together and the findings found from both. The Python
// module reads a file through one FileAnalysis; the viewer spreads the
// sections over engines, each of which gives the findings' part of its own
// (findingsPart), and adds the parts (findingsOfParts), so that both find
// the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rifcat/byte_buffer.h"
#include "rifcat/file_story.h"
#include "rifcat/findings.h"
#include "rifcat/records.h"
#include "rifcat/story_index.h"

namespace rifcat {

// One reader's share of a file: its sections, given in file order as they
// are decoded.
class FileAnalysis {
 public:
  // Reads a content's records `slice` bytes at a time. With
  // `everyContent`, also those of a content that tells no story
  // (readsStory), which give the findings nothing: for a front end that
  // hands on the records of every section.
  explicit FileAnalysis(size_t slice = RecordSlices::kSlice,
                        bool everyContent = false);

  // Begins section `section` (numbered in file order), whose whole content
  // is `content` and whose name is `name`; step() reads its records. The
  // content must stay where it is, unchanged, until the section has ended:
  // it is then taken over as FileStory::add() takes it. A section whose
  // records are not read ends here. Throws std::bad_alloc.
  void begin(int32_t section, ByteBuffer& content,
             const std::optional<std::string>& name);
  // Reads a slice more of the section begun and calls `handOn(piece)` with
  // the records it finished, to hand them on; true while some of the
  // section is left. Once all is read (the last records with the legend
  // and an export's header), the section ends: its content goes to the
  // story, and what read it is let go before the next section is decoded.
  // False, calling nothing, when no section is begun. Throws
  // std::bad_alloc.
  template <typename HandOn>
  bool step(const HandOn& handOn);
  bool step() {
    return step([](const Records&) {});
  }
  // Whether a section is begun and has not ended.
  bool reading() const { return content_ != nullptr; }

  // Of the section begun, while `handOn` runs: its number, how many of its
  // records came before the piece, its legend as far as it is known, and
  // the menu that its name prints (printedMenu), which stands for its
  // records that name none.
  int32_t section() const { return section_; }
  size_t before() const { return handed_ - slices_->piece().records.size(); }
  const std::vector<RecordFlag>& legend() const { return slices_->legend(); }
  const std::optional<std::string>& printed() const { return printed_; }

  // Puts the story together; call once, after the last section has ended.
  // Throws std::bad_alloc.
  void finish();
  const FileStory& story() const { return story_; }
  // The findings, from the records and the story's facts and entries; the
  // first call finds them and lets go of what the rules gathered (an
  // export's records, say). After finish(). Throws std::bad_alloc.
  const std::vector<Finding>& findings();

 private:
  // A slice more of the section's records to the findings; whether some
  // of it is left.
  bool readSlice();
  void endSection();

  size_t slice_;
  bool everyContent_;
  FileStory story_;
  // The section begun, while it is read.
  int32_t section_ = 0;
  ByteBuffer* content_ = nullptr;
  bool tellsStory_ = false;
  std::optional<RecordSlices> slices_;
  size_t handed_ = 0;  // its records read, up to the end of piece()
  std::optional<std::string> printed_;
  // The records' part of the findings, gathered as the sections are read;
  // the story's is added when findings() is first asked.
  std::optional<FindingsReader> reader_{std::in_place};
  std::optional<std::vector<Finding>> found_;
};

template <typename HandOn>
bool FileAnalysis::step(const HandOn& handOn) {
  if (!reading()) return false;
  const bool more = readSlice();
  handOn(slices_->piece());
  if (!more) endSection();
  return more;
}

// A section of the ones an engine keeps, for findingsPart(): the number
// its StoryIndex gives it, its number in file order, its content (empty
// when none is kept), and its records when they were read already (else
// null: they are read from the content, a slice at a time).
struct KeptShare {
  int32_t id = 0;
  int32_t section = 0;
  std::string_view content;
  const Records* records = nullptr;
};

// The findings' part (FindingsReader::part) of `sections`: the records of
// each whose content tells a story, and the entries of `index` that are
// theirs, each numbered as its section is in file order. Throws
// std::bad_alloc.
std::string findingsPart(const std::vector<KeptShare>& sections,
                         const StoryIndex& index);

// The findings of a file from the parts of all its sections and its facts
// (the rules read its version), or none when one of `parts` is not a
// part. Throws std::bad_alloc.
std::optional<std::vector<Finding>> findingsOfParts(
    const std::vector<std::string_view>& parts,
    const std::vector<FileFact>& facts);

}  // namespace rifcat
