// The printed-text rules that the story and the records share.
#include "printed_text.h"

#include <algorithm>
#include <utility>

namespace rifcat::printed {

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim(std::string_view s) { return trimLeft(trimRight(s)); }

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (isUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

bool isClockAt(std::string_view s, size_t i) {
  if (s.size() < i + 8) return false;
  return isDigit(s[i]) && isDigit(s[i + 1]) && s[i + 2] == ':' &&
         isDigit(s[i + 3]) && isDigit(s[i + 4]) && s[i + 5] == ':' &&
         isDigit(s[i + 6]) && isDigit(s[i + 7]);
}

bool isEcho(std::string_view t) {
  size_t at = 0;
  if (!isClockAt(t, 0)) {
    const size_t blank = t.find(' ');
    if (blank == std::string_view::npos || blank == 0) return false;
    at = blank + 1;
  }
  if (!isClockAt(t, at)) return false;
  const std::string_view after = t.substr(at + 8);
  return after == " echo:" || after.starts_with(" echo: ");
}

// "(line N column M)" at the end.
bool endsWithErrorPlace(std::string_view t) {
  if (t.empty() || t.back() != ')') return false;
  const size_t open = t.rfind("(line ");
  if (open == std::string_view::npos) return false;
  std::string_view s = t.substr(open + 6, t.size() - open - 7);
  size_t i = 0;
  while (i < s.size() && isDigit(s[i])) i++;
  if (i == 0 || !s.substr(i).starts_with(" column ")) return false;
  s = s.substr(i + 8);
  return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

bool isKeyStart(char c) { return isLower(c) || isDigit(c) || c == '.'; }
bool isKeyChar(char c) {
  return isKeyStart(c) || c == '_' || c == '-' || c == '/';
}

}  // namespace

bool isNoise(std::string_view line) {
  const std::string_view t = trim(line);
  return isEcho(t) || endsWithErrorPlace(t) || t.starts_with("syntax error") ||
         t.starts_with("expected end of command") ||
         t.starts_with("bad command name");
}

size_t keyLength(std::string_view s) {
  if (s.empty() || !isKeyStart(s[0])) return 0;
  size_t i = 1;
  while (i < s.size() && isKeyChar(s[i])) i++;
  return i < s.size() && s[i] == '=' ? i + 1 : 0;
}

size_t quotedEnd(std::string_view s, bool* closed) {
  for (size_t i = 1; i < s.size(); i++) {
    if (s[i] == '\\') {
      i++;
    } else if (s[i] == '"') {
      if (closed) *closed = true;
      return i + 1;
    }
  }
  if (closed) *closed = false;
  return s.size();
}

namespace {

int upperHex(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    const char c = s[i];
    if (c != '\\' || i + 1 == s.size()) {
      out += c;
      continue;
    }
    if (i + 2 < s.size() && upperHex(s[i + 1]) >= 0 &&
        upperHex(s[i + 2]) >= 0) {
      out += static_cast<char>(upperHex(s[i + 1]) * 16 + upperHex(s[i + 2]));
      i += 2;
      continue;
    }
    const char e = s[++i];
    switch (e) {
      case '"':
      case '\\':
      case '$':
      case '?':
        out += e;
        break;
      case '_':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'v':
        out += '\v';
        break;
      default:
        out += '\\';
        out += e;
    }
  }
  return out;
}

namespace {

// A quoted value without its quotes, unescaped.
std::string quotedValue(std::string_view s, size_t* used) {
  bool closed = false;
  const size_t end = quotedEnd(s, &closed);
  *used = end;
  return unescape(s.substr(1, end - 1 - (closed ? 1 : 0)));
}

// Where the next " key=" starts in s (at its blank), or s.size().
size_t nextPair(std::string_view s, size_t from) {
  for (size_t i = from; i < s.size(); i++) {
    if (isBlank(s[i]) && keyLength(s.substr(i + 1)) > 0) return i;
  }
  return s.size();
}

std::string resolveDotted(std::string key, std::string& dotted) {
  if (key.front() == '.' && !dotted.empty()) key = dotted + key;
  const size_t dot = key.rfind('.');
  if (dot != std::string::npos && dot > 0) dotted = key.substr(0, dot);
  return key;
}

}  // namespace

namespace {

// The line that the text at `at` stands on.
uint64_t lineAt(LineStarts lines, size_t at) {
  if (lines.empty()) return 0;
  auto it = std::upper_bound(
      lines.begin(), lines.end(), at,
      [](size_t a, const LineStart& start) { return a < start.at; });
  return it == lines.begin() ? lines.front().line : std::prev(it)->line;
}

// The loop that both kinds of pairs share: blanks between pairs, and a key's
// quoted value read with its escapes. `bare(i)` reads text at i that starts
// with no key, `keyOf` names a key, and `plain(i)` reads an unquoted value;
// both return the field's text and where it ends.
template <typename Bare, typename KeyOf, typename Plain>
void readPairs(std::string_view s, Record& record, LineStarts lines, Bare bare,
               KeyOf keyOf, Plain plain) {
  size_t i = 0;
  while (true) {
    while (i < s.size() && isBlank(s[i])) i++;
    if (i == s.size()) return;
    const uint64_t line = lineAt(lines, i);
    const size_t keyLen = keyLength(s.substr(i));
    if (keyLen == 0) {
      auto [field, end] = bare(i);
      field.line = line;
      // Text that is only a CR is no token.
      if (!field.key.empty()) record.fields.push_back(std::move(field));
      i = end;
      continue;
    }
    std::string key = keyOf(s.substr(i, keyLen - 1));
    i += keyLen;
    if (i < s.size() && s[i] == '"') {
      size_t used = 0;
      record.fields.push_back(
          {std::move(key), quotedValue(s.substr(i), &used), line});
      i += used;
      continue;
    }
    auto [value, end] = plain(i);
    record.fields.push_back({std::move(key), std::move(value), line});
    i = end;
  }
}

}  // namespace

size_t bracketedEnd(std::string_view s) {
  int depth = 0;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '"') {
      i += quotedEnd(s.substr(i)) - 1;
    } else if (s[i] == '[') {
      depth++;
    } else if (s[i] == ']' && --depth == 0) {
      return i + 1;
    }
  }
  return s.size();
}

void readPrintPairs(std::string_view s, Record& record, std::string& dotted,
                    LineStarts lines) {
  // Text up to the next pair, blanks and all, since a printed value may hold
  // blanks; a key may continue the dotted name before it.
  const auto upToNextPair = [&](size_t i) {
    const size_t end = nextPair(s, i);
    return std::pair{std::string(trimRight(s.substr(i, end - i))), end};
  };
  readPairs(
      s, record, lines,
      [&](size_t i) {
        auto [text, end] = upToNextPair(i);
        return std::pair{RecordField{std::move(text), std::nullopt}, end};
      },
      [&](std::string_view key) {
        return resolveDotted(std::string(key), dotted);
      },
      upToNextPair);
}

void readExportPairs(std::string_view s, Record& record, LineStarts lines) {
  // A command's word up to a blank, quoted parts and all; a value up to a
  // blank, with its escapes, or one that opens with `[` to its `]`.
  readPairs(
      s, record, lines,
      [&](size_t i) {
        size_t end = i;
        while (end < s.size() && !isBlank(s[end])) {
          end = s[end] == '"' ? end + quotedEnd(s.substr(end)) : end + 1;
        }
        return std::pair{
            RecordField{unescape(s.substr(i, end - i)), std::nullopt}, end};
      },
      [](std::string_view key) { return std::string(key); },
      [&](size_t i) {
        if (i < s.size() && s[i] == '[') {
          // A script's expression, kept as printed, as a target is.
          const size_t end = i + bracketedEnd(s.substr(i));
          return std::pair{std::string(s.substr(i, end - i)), end};
        }
        size_t end = i;
        while (end < s.size() && !isBlank(s[end])) end++;
        return std::pair{unescape(s.substr(i, end - i)), end};
      });
}

void takeCommentPair(Record& record) {
  for (auto it = record.fields.begin(); it != record.fields.end(); ++it) {
    if (it->key == "comment" && it->value) {
      if (!record.comment)
        record.comment = std::move(*it->value);
      else
        continue;
      record.fields.erase(it);
      return;
    }
  }
}

}  // namespace rifcat::printed
