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

// The braces a script line opens less those it closes, quoted ones aside.
int braceDepthOf(std::string_view t) {
  int depth = 0;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] == '"') {
      i += quotedEnd(t.substr(i)) - 1;
    } else if (t[i] == '{') {
      depth++;
    } else if (t[i] == '}') {
      depth--;
    }
  }
  return depth;
}

// v7's slash form, `/interface/bridge/port/set [ find ]`, as the export
// prints it: `/interface bridge port set [ find ]`.
std::string spacedPath(std::string_view s) {
  std::string out(s);
  for (size_t i = 1; i < out.size() && !isBlank(out[i]); i++) {
    if (out[i] == '/') out[i] = ' ';
  }
  return out;
}

// What a menu's command acts on, as printed: a quoted name whole with its
// blanks, a `[ find … ]` to its matching bracket, else a word.
size_t targetEnd(std::string_view s) {
  if (s[0] == '"') return quotedEnd(s);
  if (s[0] == '[') return bracketedEnd(s);
  size_t end = 0;
  while (end < s.size() && !isBlank(s[end])) end++;
  return end;
}

}  // namespace

CommandParts commandParts(std::string_view s) {
  CommandParts parts;
  size_t from = 0;
  if (s.starts_with('/')) {
    // The menu's words, up to its verb: a known verb, or the word before
    // what it is given (`/tool fetch url=…`).
    const std::vector<Token> all = tokens(s);
    size_t verb = 0;
    while (verb < all.size() && !isVerb(all[verb].text)) {
      const char first = all[verb].text.front();
      if (keyLength(all[verb].text) > 0 || first == '[' || first == '"' ||
          first == '!') {
        if (verb > 1) verb--;
        break;
      }
      verb++;
    }
    parts.menuEnd =
        verb == 0 ? 0 : all[verb - 1].start + all[verb - 1].text.size();
    if (verb == all.size()) {
      parts.verbEnd = parts.pairs = s.size();
      return parts;
    }
    from = all[verb].start;
  }
  parts.verb = from;
  size_t verbEnd = from;
  while (verbEnd < s.size() && !isBlank(s[verbEnd])) verbEnd++;
  parts.verbEnd = verbEnd;
  size_t at = verbEnd;
  while (at < s.size() && isBlank(s[at])) at++;
  if (at < s.size() && s.substr(from, verbEnd - from) != "add" &&
      keyLength(s.substr(at)) == 0 && s[at] != '!') {
    parts.target = at;
    at += targetEnd(s.substr(at));
  }
  parts.pairs = at;
  return parts;
}

namespace {

// The export: menus, their commands, and the `#` lines above them. A line
// that ends in an odd number of backslashes goes on to the next. Script
// text is no command: a line indented past the export's own, a line that
// starts with `:` (`:if`, `:local`, `:delay`) or a brace, and every line
// until the braces such lines open are closed.
class ExportReader : public FormReader {
 public:
  using FormReader::FormReader;

  void take(uint64_t line, std::string_view text) override {
    if (goesOn_) {
      size_t blanks = 0;
      while (blanks < 4 && blanks < text.size() && isBlank(text[blanks]))
        blanks++;
      if (!script_) starts_.push_back({logical_.size(), line});
      logical_ += text.substr(blanks);
    } else {
      const std::string_view t = trimLeft(text);
      if (t.empty()) return;
      const size_t indent = text.size() - t.size();
      if (!indent_) indent_ = indent;
      script_ = depth_ > 0 || indent > *indent_ || t.front() == ':' ||
                t.front() == '{' || t.front() == '}';
      if (!script_ && t.front() == '#') {
        std::string_view said = t.substr(1);
        if (said.starts_with(' ')) said.remove_prefix(1);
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
      starts_.assign(1, {0, line});
    }
    size_t backslashes = 0;
    while (backslashes < logical_.size() &&
           logical_[logical_.size() - 1 - backslashes] == '\\') {
      backslashes++;
    }
    goesOn_ = backslashes % 2 == 1;
    if (goesOn_) {
      logical_.pop_back();
      return;
    }
    ended();
  }

  void end() override {
    if (goesOn_) ended();
    goesOn_ = false;
  }

 private:
  void ended() {
    // A command may open a script's braces too (`source={`): the lines
    // until they close are its script.
    depth_ = std::max(0, depth_ + braceDepthOf(logical_));
    if (script_) {
      notes_.clear();
      return;
    }
    command();
  }

  void command() {
    const std::string whole = logical_.starts_with('/') ? spacedPath(logical_)
                                                        : std::string(logical_);
    std::string_view s = trimRight(whole);
    const CommandParts parts = commandParts(s);
    if (s.starts_with('/')) {
      menu_ = std::string(s.substr(0, parts.menuEnd));
      if (!parts.verb) return;
    }
    s = s.substr(parts.verb.value_or(0));
    const size_t base = static_cast<size_t>(s.data() - whole.data());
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
    const size_t verbAt = parts.verb.value_or(0);
    record.verb = std::string(s.substr(0, parts.verbEnd - verbAt));
    size_t at = parts.pairs - verbAt;
    if (parts.target) {
      record.target = std::string(
          s.substr(*parts.target - verbAt, at - (*parts.target - verbAt)));
    }
    // Each field on the line that its key stands on.
    std::vector<LineStart> starts;
    for (const LineStart& l : starts_) {
      if (l.at <= base + at) {
        starts.assign(1, {0, l.line});
      } else {
        starts.push_back({l.at - base - at, l.line});
      }
    }
    readExportPairs(s.substr(at), record, starts);
    takeCommentPair(record);
    out_.records.push_back(std::move(record));
  }

  std::optional<std::string> menu_;
  std::vector<std::string> notes_;
  uint64_t noteLine_ = 0;
  std::string logical_;
  uint64_t start_ = 0;
  std::vector<LineStart> starts_;  // where each line joins logical_
  std::optional<size_t> indent_;   // the export's own, of its first line
  bool script_ = false;            // the line read is script text
  int depth_ = 0;                  // braces that script text left open
  bool goesOn_ = false;
};

}  // namespace

std::unique_ptr<FormReader> exportReader(Records& out) {
  return std::make_unique<ExportReader>(out);
}

}  // namespace rifcat::record_forms
