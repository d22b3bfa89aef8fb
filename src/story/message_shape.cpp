// What a log message says with what varies taken out, so that entries
// that say the same thing can be counted as one.
#include <cstddef>
#include <string>
#include <string_view>

#include "rifcat/story.h"

namespace rifcat {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHex(char c) {
  const char lower = static_cast<char>(c | 0x20);
  return isDigit(c) || (lower >= 'a' && lower <= 'f');
}

// A letter, a digit, '_' or a byte of a character beyond ASCII.
bool isWordChar(char c) {
  const char lower = static_cast<char>(c | 0x20);
  return isDigit(c) || (lower >= 'a' && lower <= 'z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool sameFolded(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (size_t k = 0; k < word.size(); k++) {
    const char c = word[k];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c) != lower[k])
      return false;
  }
  return true;
}

// Whether the value of the word after `word` varies from entry to entry.
bool namesAVariable(std::string_view word) {
  return sameFolded(word, "user") || sameFolded(word, "from") ||
         sameFolded(word, "via") || sameFolded(word, "by");
}

// The length of the address or number that starts a word at `at`, or 0.
size_t addressAt(std::string_view s, size_t at) {
  const size_t n = s.size();
  // A MAC address written with '-'.
  if (at + 17 <= n && (at + 17 == n || !isWordChar(s[at + 17]))) {
    bool mac = true;
    for (size_t k = 0; k < 17 && mac; k++) {
      mac = k % 3 == 2 ? s[at + k] == '-' : isHex(s[at + k]);
    }
    if (mac) return 17;
  }
  size_t end = at;
  if (at + 2 < n && s[at] == '0' && (s[at + 1] | 0x20) == 'x' &&
      isHex(s[at + 2])) {
    end = at + 2;
    while (end < n && isHex(s[end])) end++;
    return end < n && isWordChar(s[end]) ? 0 : end - at;
  }
  while (end < n && (isHex(s[end]) || s[end] == ':' || s[end] == '.')) end++;
  while (end > at && (s[end - 1] == '.' || s[end - 1] == ':')) end--;
  if (end == at || (end < n && isWordChar(s[end]))) return 0;
  size_t digits = 0;
  size_t colons = 0;
  for (size_t k = at; k < end; k++) {
    digits += isDigit(s[k]) ? 1 : 0;
    colons += s[k] == ':' ? 1 : 0;
  }
  if (digits == 0 && colons < 2) return 0;
  // A prefix length.
  if (end + 1 < n && s[end] == '/' && isDigit(s[end + 1])) {
    size_t after = end + 1;
    while (after < n && isDigit(s[after])) after++;
    if (after == n || !isWordChar(s[after])) end = after;
  }
  return end - at;
}

// The end of the word that a keyword names, from `at`: to the next space,
// or a quoted string whole.
size_t valueEnd(std::string_view s, size_t at) {
  if (s[at] == '"') {
    const size_t close = s.find('"', at + 1);
    if (close != std::string_view::npos) return close + 1;
  }
  size_t end = at;
  while (end < s.size() && !isSpace(s[end])) end++;
  return end;
}

bool endsAValue(char c) {
  return c == ',' || c == '.' || c == ';' || c == ':' || c == ')';
}

}  // namespace

void messageShapeInto(std::string_view message, std::string& out) {
  out.clear();
  out.reserve(message.size());
  const size_t n = message.size();
  // Whether the next word is the value of a keyword just written.
  bool valueNext = false;
  for (size_t k = 0; k < n;) {
    const char c = message[k];
    const bool wordStart = k == 0 || !isWordChar(message[k - 1]);
    if (valueNext && !isSpace(c)) {
      valueNext = false;
      const size_t end = valueEnd(message, k);
      size_t kept = end;
      while (kept > k && endsAValue(message[kept - 1])) kept--;
      if (kept > k) {
        out += '*';
        out.append(message.substr(kept, end - kept));
        k = end;
        continue;
      }
    }
    if (wordStart) {
      if (const size_t length = addressAt(message, k)) {
        out += '*';
        k += length;
        continue;
      }
      if (isWordChar(c)) {
        size_t end = k;
        while (end < n && isWordChar(message[end])) end++;
        const std::string_view word = message.substr(k, end - k);
        for (size_t j = 0; j < word.size();) {
          if (isDigit(word[j])) {
            out += '*';
            while (j < word.size() && isDigit(word[j])) j++;
          } else {
            out += word[j++];
          }
        }
        k = end;
        if (k < n && message[k] == ' ' && namesAVariable(word)) {
          valueNext = true;
          out += ' ';
          k++;
        }
        continue;
      }
    }
    out += c;
    k++;
  }
}

std::string messageShape(std::string_view message) {
  std::string out;
  messageShapeInto(message, out);
  return out;
}

}  // namespace rifcat
