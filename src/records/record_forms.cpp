#include "record_forms.h"

#include <algorithm>

#include "printed_text.h"

namespace rifcat::record_forms {

using namespace printed;

bool Legend::has(char c) const {
  return std::any_of(flags.begin(), flags.end(),
                     [c](const RecordFlag& f) { return f.character == c; });
}

// A character that may stand in an item's flag tokens.
bool isFlagChar(char c, const Legend& legend) {
  return isUpper(c) || c == '*' || c == '+' || legend.has(c);
}

// The flags printed on a record, in the legend's order, the characters
// that the legend does not name after them as printed.
std::string orderFlags(std::string_view printed, const Legend& legend) {
  // With a legend of X then R, a printed R*X comes out as XR*. A named flag printed twice comes
  // out once, an unnamed one as often as printed.
  std::string out;
  for (const RecordFlag& flag : legend.flags) {
    if (printed.find(flag.character) != std::string_view::npos) {
      out += flag.character;
    }
  }
  for (char c : printed) {
    if (!legend.has(c)) out += c;
  }
  return out;
}

namespace {

// "C - name" at the start of a legend's next line.
bool startsFlagName(std::string_view t) {
  return t.size() >= 5 && !isBlank(t[0]) && t[1] == ' ' && t[2] == '-' &&
         t[3] == ' ' && !isBlank(t[4]);
}

}  // namespace

// The order of the tests matters: a new heading wins over an open list, and an open column list
// takes whatever line comes next. After a flag list that ended without a comma or semicolon, a
// line counts only if it looks like C - name, since it may already be the first item.
bool LegendReader::take(std::string_view line, Legend& legend) {
  const std::string_view t = trimLeft(line);
  if (t.starts_with("Flags:")) {
    readFlags(t.substr(6), legend);
    return true;
  }
  if (t.starts_with("Columns:")) {
    readColumns(t.substr(8), legend);
    return true;
  }
  if (open_ == kColumns) {
    readColumns(t, legend);
    return true;
  }
  if (open_ == kFlags || (open_ == kFlagsMayGoOn && startsFlagName(t))) {
    readFlags(t, legend);
    return true;
  }
  open_ = kShut;
  return false;
}

void LegendReader::readFlags(std::string_view s, Legend& legend) {
  s = trim(s);
  open_ = !s.empty() && (s.back() == ',' || s.back() == ';') ? kFlags
                                                             : kFlagsMayGoOn;
  while (!s.empty()) {
    const size_t cut = s.find_first_of(",;");
    const std::string_view part = trim(s.substr(0, cut));
    s = cut == std::string_view::npos ? std::string_view() : s.substr(cut + 1);
    if (part.size() == 1) {
      sharing_ += part[0];
    } else if (part.size() >= 5 && part.substr(1, 3) == " - ") {
      sharing_ += part[0];
      const std::string name = lowerCase(trim(part.substr(4)));
      for (char c : sharing_) {
        // The first name given to a character stays, so no character is added twice.
        if (!legend.has(c)) legend.flags.push_back({c, name});
      }
      sharing_.clear();
    }
  }
}

void LegendReader::readColumns(std::string_view s, Legend& legend) {
  s = trim(s);
  // Only a trailing comma keeps the column list open for the next line.
  open_ = !s.empty() && s.back() == ',' ? kColumns : kShut;
  while (!s.empty()) {
    const size_t cut = s.find(',');
    const std::string_view name = trim(s.substr(0, cut));
    if (!name.empty()) legend.columns.emplace_back(name);
    s = cut == std::string_view::npos ? std::string_view() : s.substr(cut + 1);
  }
}

std::vector<Token> tokens(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isBlank(s[i])) i++;
    const size_t start = i;
    while (i < s.size() && !isBlank(s[i])) i++;
    if (i > start) out.push_back({start, s.substr(start, i - start)});
  }
  return out;
}

namespace {

bool isHeaderName(std::string_view t) {
  // t[0] needs a token that is not empty, which tokens() guarantees.
  if (!isUpper(t[0])) return false;
  return std::none_of(t.begin(), t.end(), [](char c) {
    return isLower(c) || c == '=' || c == '"';
  });
}

}  // namespace

// A table's header: `#` or upper-case names, two tokens or more.
bool isHeaderRow(std::string_view line) {
  const std::vector<Token> all = tokens(line);
  if (all.size() < 2) return false;
  bool named = false;
  for (const Token& t : all) {
    if (t.text == "#") continue;
    if (!isHeaderName(t.text)) return false;
    named = true;
  }
  return named;
}

// "key: value" or "key:", the key right-aligned and starting with a letter:
// where its colon stands, or npos.
size_t itemColon(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) i++;
  if (i == line.size() || !isLetter(line[i])) return std::string_view::npos;
  for (; i < line.size(); i++) {
    const char c = line[i];
    // The first colon decides: name: ether1 gives 4, while a:b gives npos because no blank
    // follows.
    if (c == ':') {
      return i + 1 == line.size() || isBlank(line[i + 1])
                 ? i
                 : std::string_view::npos;
    }
    if (!(isLetter(c) || isDigit(c) || c == '-' || c == '_' || c == '.' ||
          c == '/' || c == '(' || c == ')')) {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// The digits after the blanks at t[*at] as an index, *at then after them;
// `apart` asks for a blank or the end after them.
std::optional<uint64_t> readIndex(std::string_view t, size_t* at, bool apart) {
  size_t i = *at;
  while (i < t.size() && isBlank(t[i])) i++;
  const size_t start = i;
  uint64_t index = 0;
  bool fits = true;
  for (; i < t.size() && isDigit(t[i]); i++) {
    // Past 1844674407370955160 another digit could exceed uint64_t. The digits are still read to
    // their end, but the number is refused and *at stays where it was.
    if (index > (UINT64_MAX - 9) / 10) fits = false;
    index = index * 10 + static_cast<uint64_t>(t[i] - '0');
  }
  if (i == start || !fits || (apart && i < t.size() && !isBlank(t[i]))) {
    return std::nullopt;
  }
  *at = i;
  return index;
}

namespace {

// A token of an item's flags: upper-case letters, `*` and `+`, and
// lower-case ones (v6 routes' `b - BGP`, v7 connections' `s - SRCNAT`)
// where the legend names them or, with no legend, after an index or beside
// an upper-case one (v7's dynamic routes print `DAc` with no index). With
// a legend, a lower-case letter it does not name is no flag.
bool isFlagToken(std::string_view token, const Legend& legend, bool indexed) {
  const bool lowerFree =
      legend.flags.empty() &&
      (indexed || std::any_of(token.begin(), token.end(),
                              [](char c) { return !isLower(c); }));
  return std::all_of(token.begin(), token.end(), [&](char c) {
    if (isLower(c)) return legend.has(c) || lowerFree;
    return isFlagChar(c, legend);
  });
}

}  // namespace

Head readHead(std::string_view t, const Legend& legend) {
  Head head;
  size_t i = 0;
  head.index = readIndex(t, &i, true);
  while (true) {
    while (i < t.size() && isBlank(t[i])) i++;
    size_t end = i;
    while (end < t.size() && !isBlank(t[end])) end++;
    const std::string_view token = t.substr(i, end - i);
    if (token.empty() || token.starts_with(";;;")) break;
    if (head.flags.size() + token.size() > 8 ||
        !isFlagToken(token, legend, head.index.has_value())) {
      break;
    }
    head.flags += token;
    i = end;
  }
  head.rest = t.substr(i);
  head.shaped = head.rest.starts_with(";;;") || keyLength(head.rest) > 0;
  return head;
}

void putHead(const Head& head, const Legend& legend, Record& record) {
  record.index = head.index;
  record.flags = orderFlags(head.flags, legend);
}

// Whether a line holds a key= at its start or after a blank.
bool holdsPair(std::string_view line) {
  const std::string_view t = trimLeft(line);
  if (keyLength(t) > 0) return true;
  for (size_t i = 0; i < t.size(); i++) {
    if (isBlank(t[i]) && keyLength(t.substr(i + 1)) > 0) return true;
  }
  return false;
}

}  // namespace rifcat::record_forms
