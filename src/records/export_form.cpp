// The reader of the export: menus, their commands and the notes above them.
#include <algorithm>

#include "printed_text.h"
#include "record_forms.h"

namespace rifcat::record_forms {

using namespace printed;

namespace {

bool isVerb(std::string_view t) {
  static constexpr std::string_view kVerbs[] = {
      "add",     "set",   "remove", "unset", "enable", "disable", "move",
      "comment", "reset", "print",  "edit",  "export", "import",  "run"};
  return std::find(std::begin(kVerbs), std::end(kVerbs), t) != std::end(kVerbs);
}

// The export: menus, their commands, and the `#` lines above them. A line
// that ends in an odd number of backslashes goes on to the next.
class ExportReader : public FormReader {
 public:
  using FormReader::FormReader;

  // A line that goes on hands over its text without the last backslash, and the next line loses at
  // most four leading blanks: any beyond those belong to the text, such as spaces inside a split
  // value. While a line goes on, the next is never taken as blank or as a `#` note.
  void take(uint64_t line, std::string_view text) override {
    if (goesOn_) {
      size_t blanks = 0;
      while (blanks < 4 && blanks < text.size() && isBlank(text[blanks]))
        blanks++;
      logical_ += text.substr(blanks);
    } else {
      const std::string_view t = trimLeft(text);
      if (t.empty()) return;
      if (t.front() == '#') {
        std::string_view said = t.substr(1);
        if (said.starts_with(' ')) said.remove_prefix(1);
        // Until a menu is known, `#` lines belong to the export as a whole and go to its header.
        // Later ones wait in notes_ for the next command.
        if (!menu_) {
          out_.header.emplace_back(said);
        } else {
          if (notes_.empty()) noteLine_ = line;
          notes_.emplace_back(said);
        }
        return;
      }
      logical_ = t;
      start_ = line;
    }
    size_t backslashes = 0;
    while (backslashes < logical_.size() &&
           logical_[logical_.size() - 1 - backslashes] == '\\') {
      backslashes++;
    }
    // An even run is made of escaped backslashes that belong to the text: `a\\` is complete, while
    // `a\\\` goes on with `a\\` kept.
    goesOn_ = backslashes % 2 == 1;
    if (goesOn_) {
      logical_.pop_back();
      return;
    }
    command();
  }

  void end() override {
    // Input that stops after a continued line still yields the command gathered so far.
    if (goesOn_) command();
    goesOn_ = false;
  }

 private:
  void command() {
    std::string_view s = trim(logical_);
    if (s.starts_with('/')) {
      const std::vector<Token> all = tokens(s);
      size_t verb = 0;
      while (verb < all.size() && !isVerb(all[verb].text) &&
             keyLength(all[verb].text) == 0) {
        verb++;
      }
      const size_t menuEnd =
          verb == 0 ? 0 : all[verb - 1].start + all[verb - 1].text.size();
      menu_ = std::string(s.substr(0, menuEnd));
      // A menu alone makes no record, and notes above it stay for the next command.
      if (verb == all.size()) return;
      s = s.substr(all[verb].start);
    }
    Record record;
    record.line = notes_.empty() ? start_ : noteLine_;
    if (!notes_.empty()) {
      std::string note;
      for (const std::string& n : notes_) {
        if (!note.empty()) note += '\n';
        note += n;
      }
      record.note = std::move(note);
      notes_.clear();
    }
    record.menu = menu_;
    size_t verbEnd = 0;
    while (verbEnd < s.size() && !isBlank(s[verbEnd])) verbEnd++;
    record.verb = std::string(s.substr(0, verbEnd));
    s = trimLeft(s.substr(verbEnd));
    // What follows a verb other than `add` is its target unless it begins a pair or a `!`: `set
    // telnet disabled=yes` has the target `telnet`.
    if (!s.empty() && *record.verb != "add" && keyLength(s) == 0 &&
        s[0] != '!') {
      size_t end = 0;
      if (s[0] == '[') {
        int depth = 0;
        for (; end < s.size(); end++) {
          if (s[end] == '"') {
            // Brackets inside quotes don't count towards the depth. The 1 taken off is added back
            // by the loop's own step.
            end += quotedEnd(s.substr(end)) - 1;
          } else if (s[end] == '[') {
            depth++;
          } else if (s[end] == ']' && --depth == 0) {
            end++;
            break;
          }
        }
      } else {
        while (end < s.size() && !isBlank(s[end])) end++;
      }
      record.target = std::string(s.substr(0, end));
      // `end` is capped because substr() throws when its start lies past the end of the text.
      s = s.substr(std::min(end, s.size()));
    }
    readExportPairs(s, record);
    takeCommentPair(record);
    out_.records.push_back(std::move(record));
  }

  // Unset until a line starts with `/`, then kept for the commands below it.
  std::optional<std::string> menu_;
  std::vector<std::string> notes_;
  uint64_t noteLine_ = 0;
  std::string logical_;
  uint64_t start_ = 0;
  bool goesOn_ = false;
};

}  // namespace

std::unique_ptr<FormReader> exportReader(Records& out) {
  return std::make_unique<ExportReader>(out);
}

}  // namespace rifcat::record_forms
