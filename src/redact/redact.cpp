#include "rifcat/redact.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "addresses.h"
#include "hmac_sha256.h"
#include "printed_text.h"
#include "record_forms.h"
#include "rifcat/records.h"
#include "rifcat/story.h"

namespace rifcat {

using namespace printed;
using namespace redact;

const std::array<std::string_view, kRedactKinds> kRedactKindNames = {
    "secrets", "users", "addresses", "macs", "serials", "identity"};

uint64_t RedactCounts::total() const {
  uint64_t n = 0;
  for (const uint64_t c : replaced) n += c;
  return n;
}

namespace {

// Keys whose value is a secret, whatever their menu.
constexpr std::string_view kSecretKeys[] = {"password",
                                            "secret",
                                            "passphrase",
                                            "pre-shared-key",
                                            "wpa-pre-shared-key",
                                            "wpa2-pre-shared-key",
                                            "private-key",
                                            "preshared-key",
                                            "auth-key",
                                            "authentication-key",
                                            "authentication-password",
                                            "encryption-password",
                                            "tcp-md5-key",
                                            "ipsec-secret",
                                            "shared-secret"};

// Keys that name a user wherever they stand, and the menus whose `name=`
// is a user's.
constexpr std::string_view kUserKeys[] = {"user", "username", "owner"};
constexpr std::string_view kUserMenus[] = {
    "/user",       "/user active",     "/ppp secret",
    "/ppp active", "/ip hotspot user", "/ip hotspot active"};

// The default identity, which names no router in particular.
constexpr std::string_view kDefaultIdentity = "MikroTik";

// How deep quoted strings within quoted strings are read (a script that
// holds a script); each level doubles the escapes, so few are real.
constexpr int kMaxDepth = 8;

constexpr std::string_view kHex = "0123456789abcdef";

bool contains(std::span<const std::string_view> list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

std::string hexOf(const uint8_t* bytes, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; i++) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

Sha256Digest mac(std::string_view key, std::string_view kind,
                 std::string_view value) {
  std::string message(kind);
  message += ':';
  message += value;
  return hmacSha256(key, message);
}

std::string namedPseudonym(std::string_view key, RedactKind kind,
                           std::string_view value) {
  const Sha256Digest d =
      mac(key, kRedactKindNames[static_cast<size_t>(kind)], value);
  return "redacted-" + hexOf(d.data(), 4);
}

struct Span {
  size_t begin;
  size_t end;
  std::string with;
  RedactKind kind;
  bool counted = true;  // a replacement, not blanks that make room
};

// The text of a quoted string unescaped as unescape() does, with where
// each of its characters was: starts[k] is where character k's escape
// begins, and starts[size] the end.
void unescapeMapped(std::string_view s, std::string& out,
                    std::vector<size_t>& starts) {
  out.clear();
  starts.clear();
  const auto upper = [](char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F');
  };
  for (size_t i = 0; i < s.size(); i++) {
    starts.push_back(i);
    const char c = s[i];
    if (c != '\\' || i + 1 == s.size()) {
      out += c;
      continue;
    }
    if (i + 2 < s.size() && upper(s[i + 1]) && upper(s[i + 2])) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
      continue;
    }
    const char e = s[++i];
    static constexpr std::string_view kFrom = "\"\\$?_nrtabfv";
    static constexpr std::string_view kTo = "\"\\$? \n\r\t\a\b\f\v";
    if (const size_t k = kFrom.find(e); k != std::string_view::npos) {
      out += kTo[k];
    } else {
      out += '\\';
      starts.push_back(i);
      out += e;
    }
  }
  starts.push_back(s.size());
}

// A text written into a quoted string.
std::string escapedForQuotes(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '"' || c == '\\' || c == '$') out += '\\';
    out += c;
  }
  return out;
}

enum class Mode {
  kExport,  // a bare value runs to a blank, and is unescaped
  kPrint,   // a bare value runs to the next " key=", blanks and all
  kScript,  // a script's text: a bare value runs to a blank or ; ] ) } "
};

bool isKeyCharacter(char c) {
  return isLower(c) || isDigit(c) || c == '.' || c == '_' || c == '-' ||
         c == '/';
}

// A key starts a text, or follows a blank, a quoted value's closing quote
// (`a=""b=1`, as the records read it), or what opens a script's words.
bool isKeyBoundary(std::string_view s, size_t i) {
  if (i == 0) return true;
  static constexpr std::string_view kBefore = " \t\r\n;[({\"";
  return kBefore.find(s[i - 1]) != std::string_view::npos;
}

// Where the next `c` of a text stands at or after a place, found with
// memchr and kept until that place passes it, so that a text is searched
// once for each character whatever it holds. The character 0 is never
// found.
class NextOf {
 public:
  NextOf(char c, std::string_view s) : c_(c), s_(s) {}
  size_t from(size_t i) {
    if (c_ == '\0') return s_.size();
    if (at_ < i || !found_) {
      const void* p = i < s_.size()
                          ? std::memchr(s_.data() + i, c_, s_.size() - i)
                          : nullptr;
      at_ = p ? static_cast<size_t>(static_cast<const char*>(p) - s_.data())
              : s_.size();
      found_ = true;
    }
    return at_;
  }

 private:
  char c_;
  std::string_view s_;
  size_t at_ = 0;
  bool found_ = false;
};

// One piece of a logical line: an export line that ends with `\` goes on
// in the next, less its first four blanks.
struct Piece {
  size_t at;       // in the logical line
  size_t content;  // in the section's content
  size_t size;
};

// A table's columns: where each starts in its header.
struct TableColumn {
  size_t start;
  std::optional<RedactKind> kind;
  size_t extra;  // blanks added after its cells, for its pseudonyms to fit
};

constexpr size_t kPseudonymSize = 17;  // "redacted-" and 8 hex digits

}  // namespace

bool isSecretKey(std::string_view key) {
  // No key is longer; one that is, is none of them.
  std::array<char, 64> lower{};
  if (key.size() > lower.size()) return false;
  for (size_t i = 0; i < key.size(); i++) {
    lower[i] = isUpper(key[i]) ? static_cast<char>(key[i] - 'A' + 'a') : key[i];
  }
  const std::string_view k(lower.data(), key.size());
  if (contains(kSecretKeys, k)) return true;
  if (k.ends_with("-password") || k.ends_with("-secret") ||
      k.ends_with("-passphrase")) {
    return true;
  }
  return k.ends_with("-key") && !k.ends_with("public-key");
}

std::string pseudonym(std::string_view key, RedactKind kind,
                      std::string_view value) {
  return namedPseudonym(key, kind, value);
}

std::string_view keyOfFile(std::string_view bytes) {
  if (bytes.ends_with("\r\n")) {
    bytes.remove_suffix(2);
  } else if (bytes.ends_with('\n')) {
    bytes.remove_suffix(1);
  }
  return bytes;
}

namespace {

// The form of a content, from its first lines.
RecordForm formOf(std::string_view content) {
  std::string_view head =
      content.substr(0, std::min<size_t>(content.size(), 64 << 10));
  if (head.size() < content.size()) {
    const size_t nl = head.rfind('\n');
    if (nl != std::string_view::npos) head = head.substr(0, nl + 1);
  }
  RecordReader reader;
  reader.feed(head);
  return head.size() == content.size() ? reader.finish().form : reader.form();
}

// The menu of an export's line that opens with `/`, its verb and what
// follows left off: "/ppp secret add name=a" and "/ppp/secret" give "/ppp
// secret".
std::string exportMenu(std::string_view line) {
  static constexpr std::string_view kVerbs[] = {
      "add",   "set",   "remove", "enable",  "disable", "print", "edit",
      "unset", "reset", "move",   "comment", "export",  "find"};
  std::string menu;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (isBlank(line[i]) || line[i] == '/')) i++;
    size_t end = i;
    while (end < line.size() && !isBlank(line[end]) && line[end] != '/') end++;
    const std::string_view word = line.substr(i, end - i);
    if (word.empty() || contains(kVerbs, word) ||
        !std::all_of(word.begin(), word.end(), [](char c) {
          return isLower(c) || isDigit(c) || c == '-';
        })) {
      break;
    }
    menu += menu.empty() ? "/" : " ";
    menu += word;
    i = end;
  }
  return menu;
}

}  // namespace

struct Redactor::State {
  explicit State(std::string_view key) : hmac(key) {}
  HmacSha256 hmac;
  RedactChoices choices;
  RedactCounts counts;
  // Values replaced wherever they stand: the serials and the identity.
  std::vector<LearnedValue> learned;

  // Per section.
  Mode mode = Mode::kPrint;
  bool log = false;
  bool userMenu = false;  // `name=` is a user's
  std::vector<TableColumn> columns;
  bool table = false;
  // Scratch.
  std::vector<Span> spans;
  std::vector<Span> inner;
  std::string logical;    // the pieces of a line that goes on, joined
  std::string_view text;  // the logical line: one piece, or `logical`
  std::vector<Piece> pieces;
  // An item print's: the line read, and what each of its lines replaces.
  size_t lineNo = 0;
  std::vector<std::vector<Span>> itemSpans;

  // The HMAC of `kind:value`, remembered: a log names the same few
  // addresses and users over and over.
  mutable std::unordered_map<std::string, Sha256Digest> digests;
  static constexpr size_t kRemembered = size_t{1} << 16;

  const Sha256Digest& digest(std::string_view kind,
                             std::string_view value) const {
    std::string message(kind);
    message += ':';
    message += value;
    if (const auto it = digests.find(message); it != digests.end()) {
      return it->second;
    }
    if (digests.size() >= kRemembered) digests.clear();
    const Sha256Digest d = hmac.of(message);
    return digests.emplace(std::move(message), d).first->second;
  }

  std::string named(RedactKind kind, std::string_view value) const {
    const Sha256Digest& d =
        digest(kRedactKindNames[static_cast<size_t>(kind)], value);
    return "redacted-" + hexOf(d.data(), 4);
  }

  std::optional<RedactKind> kindOfKey(std::string_view k) const {
    if (isSecretKey(k)) return RedactKind::kSecret;
    if (choices.users) {
      const std::string lower = lowerCase(k);
      if (contains(kUserKeys, lower) || (lower == "name" && userMenu)) {
        return RedactKind::kUser;
      }
    }
    return std::nullopt;
  }

  static void add(size_t begin, size_t end, std::string with, RedactKind kind,
                  std::vector<Span>& out) {
    out.push_back({begin, end, std::move(with), kind});
  }

  // The pairs of `s`, and the quoted strings within it, read at `depth`.
  void pairs(std::string_view s, Mode m, int depth, std::vector<Span>& out) {
    // Only a quote, an escape or a key's `=` can start anything.
    // The next of each, found with memchr and kept until passed.
    NextOf quote('"', s);
    NextOf equals('=', s);
    NextOf escape(m == Mode::kPrint ? '\0' : '\\', s);
    size_t i = 0;
    while (i < s.size()) {
      const size_t at =
          std::min({quote.from(i), equals.from(i), escape.from(i)});
      if (at == s.size()) return;
      if (s[at] == '"') {
        bool closed = false;
        const size_t end = at + quotedEnd(s.substr(at), &closed);
        quoted(s, at + 1, closed ? end - 1 : end, depth, out);
        i = end;
        continue;
      }
      if (s[at] == '\\') {
        i = at + 2;
        continue;
      }
      // The key before the `=`: the run of key characters, from a
      // boundary.
      size_t k = at;
      while (k > i && isKeyCharacter(s[k - 1])) k--;
      const size_t keyLen = isKeyBoundary(s, k) ? keyLength(s.substr(k)) : 0;
      if (keyLen != at - k + 1) {
        i = at + 1;
        continue;
      }
      i = k;
      const std::optional<RedactKind> kind = kindOfKey(s.substr(i, keyLen - 1));
      i += keyLen;
      if (!kind || i == s.size()) continue;
      if (s[i] == '"') {
        bool closed = false;
        const size_t end = i + quotedEnd(s.substr(i), &closed);
        const std::string value =
            unescape(s.substr(i + 1, end - i - 1 - (closed ? 1 : 0)));
        if (!value.empty()) {
          std::string with = '"' + named(*kind, value);
          if (closed) with += '"';
          add(i, end, std::move(with), *kind, out);
        }
        i = end;
        continue;
      }
      if (s[i] == '[') continue;  // an expression, read on as text
      size_t end = i;
      std::string value;
      if (m == Mode::kPrint) {
        end = i + trimRight(s.substr(i, nextPairAt(s, i) - i)).size();
        value = std::string(s.substr(i, end - i));
      } else {
        static constexpr std::string_view kScriptEnds = " \t\r\n;\"])}";
        const std::string_view ends =
            m == Mode::kExport ? " \t\r" : kScriptEnds;
        while (end < s.size() && ends.find(s[end]) == std::string_view::npos) {
          end += s[end] == '\\' && end + 1 < s.size() ? 2 : 1;
        }
        value = m == Mode::kExport ? unescape(s.substr(i, end - i))
                                   : std::string(s.substr(i, end - i));
      }
      if (!value.empty()) add(i, end, named(*kind, value), *kind, out);
      i = end;
    }
  }

  static size_t nextPairAt(std::string_view s, size_t from) {
    for (size_t i = from; i < s.size(); i++) {
      if (isBlank(s[i]) && keyLength(s.substr(i + 1)) > 0) return i;
    }
    return s.size();
  }

  // The quoted string s[begin, end), its escapes read, as a script's text.
  void quoted(std::string_view s, size_t begin, size_t end, int depth,
              std::vector<Span>& out) {
    const std::string_view raw = s.substr(begin, end - begin);
    if (depth >= kMaxDepth || raw.find('=') == std::string_view::npos) return;
    std::string text;
    std::vector<size_t> starts;
    unescapeMapped(raw, text, starts);
    std::vector<Span> found;
    pairs(text, Mode::kScript, depth + 1, found);
    for (Span& f : found) {
      add(begin + starts[f.begin], begin + starts[f.end],
          escapedForQuotes(f.with), f.kind, out);
    }
  }

  // An item print's values, as its records read them: the key column is
  // the one most of its lines share, and a line with no key there goes on
  // with the value before it. A value to replace is written whole on its
  // key's line, the lines it went on over left blank.
  void itemFields(std::string_view content) {
    struct Line {
      size_t number;
      std::string_view text;
    };
    std::vector<Line> lines;
    size_t number = 0;
    for (size_t at = 0; at < content.size(); number++) {
      size_t nl = content.find('\n', at);
      if (nl == std::string_view::npos) nl = content.size();
      std::string_view text = content.substr(at, nl - at);
      if (text.ends_with('\r')) text.remove_suffix(1);
      if (!trim(text).empty()) lines.push_back({number, text});
      at = nl + 1;
    }
    std::vector<std::string_view> texts;
    texts.reserve(lines.size());
    for (const Line& l : lines) texts.push_back(l.text);
    const size_t column = record_forms::itemKeyColumn(texts);
    itemSpans.assign(number + 1, {});
    bool fields = false;
    std::optional<RedactKind> kind;  // of the field open, when replaced
    std::vector<const Line*> open;   // its lines
    std::string value;
    const auto close = [&]() {
      if (!kind || value.empty()) return;
      const std::string with = named(*kind, value);
      for (size_t k = 0; k < open.size(); k++) {
        const std::string_view text = open[k]->text;
        const size_t from =
            k == 0 ? record_forms::itemColon(text) + 1 : size_t{0};
        const std::string_view rest = text.substr(from);
        const std::string_view t = trim(rest);
        size_t begin = from + static_cast<size_t>(t.data() - rest.data());
        if (t.empty()) begin = text.size();
        std::string put = k == 0 ? with : std::string();
        if (k == 0 && t.empty()) put = " " + with;
        add(begin, begin + t.size(), std::move(put), *kind,
            itemSpans[open[k]->number]);
        itemSpans[open[k]->number].back().counted = k == 0;
      }
    };
    for (const Line& l : lines) {
      const size_t colon = record_forms::itemColon(l.text);
      if (colon == column || (colon != std::string_view::npos && !fields)) {
        close();
        fields = true;
        kind = kindOfKey(trim(l.text.substr(0, colon)));
        open.assign(1, &l);
        value = std::string(trim(l.text.substr(colon + 1)));
      } else if (fields) {
        open.push_back(&l);
        value += '\n';
        value += trim(l.text);
      }
    }
    close();
  }

  // `key: value`, an item's line.
  void itemLine(std::string_view s, std::vector<Span>& out) const {
    const size_t colon = record_forms::itemColon(s);
    if (colon == std::string_view::npos) return;
    const std::optional<RedactKind> kind = kindOfKey(trim(s.substr(0, colon)));
    if (!kind) return;
    const std::string_view rest = s.substr(colon + 1);
    const std::string_view value = trim(rest);
    if (value.empty()) return;
    const size_t begin = static_cast<size_t>(value.data() - s.data());
    add(begin, begin + value.size(), named(*kind, value), *kind, out);
  }

  // A log's `user NAME`.
  void logUsers(std::string_view s, std::vector<Span>& out) const {
    for (size_t at = s.find("user "); at != std::string_view::npos;
         at = s.find("user ", at + 5)) {
      if (at > 0 && isWordChar(s[at - 1])) continue;
      const size_t begin = at + 5;
      size_t end = begin;
      while (end < s.size() && !isBlank(s[end]) && s[end] != ',' &&
             s[end] != ';' && s[end] != ')' && s[end] != '\r') {
        end++;
      }
      const std::string_view name = s.substr(begin, end - begin);
      if (name.empty() || name.find('=') != std::string_view::npos ||
          name.front() == '"' || name.front() == '(') {
        continue;
      }
      add(begin, end, named(RedactKind::kUser, name), RedactKind::kUser, out);
    }
  }

  // The serials and the identity, wherever they stand as a whole word.
  void learnedValues(std::string_view s, std::vector<Span>& out) const {
    const auto edge = [](char c) {
      return isWordChar(c) || c == '-' || c == '.';
    };
    for (const auto& [value, kind] : learned) {
      for (size_t at = s.find(value); at != std::string_view::npos;
           at = s.find(value, at + 1)) {
        const size_t end = at + value.size();
        if ((at > 0 && edge(s[at - 1])) || (end < s.size() && edge(s[end]))) {
          continue;
        }
        add(at, end, named(kind, value), kind, out);
      }
    }
  }

  void addresses(std::string_view s, std::vector<Span>& out) const {
    const bool v4v6 = choices.addresses;
    const bool macs = choices.macs;
    size_t i = 0;
    while (i < s.size()) {
      const char c = s[i];
      const bool starts = isHexDigit(c) || c == ':';
      if (!starts || (i > 0 && (isWordChar(s[i - 1]) || s[i - 1] == '.' ||
                                s[i - 1] == ':'))) {
        i++;
        continue;
      }
      // The run of characters an address may hold.
      size_t run = i;
      while (run < s.size() &&
             (isHexDigit(s[run]) || s[run] == ':' || s[run] == '.')) {
        run++;
      }
      const bool wordAfter = run < s.size() && isWordChar(s[run]);
      if (macs && isMacAt(s.substr(i))) {
        add(i, i + 17, macPseudonym(s.substr(i, 17)), RedactKind::kMac, out);
        i += 17;
        continue;
      }
      if (v4v6 && !wordAfter) {
        uint8_t v4[4];
        if (const std::optional<size_t> n = parseIpv4(s.substr(i), v4)) {
          const size_t end = i + *n;
          const bool more =
              end < s.size() &&
              (isWordChar(s[end]) ||
               (s[end] == '.' && end + 1 < s.size() && isDigit(s[end + 1])));
          if (!more && isPublicIpv4(v4)) {
            add(i, end, ipv4Pseudonym(v4), RedactKind::kAddress, out);
            i = end;
            continue;
          }
        }
        std::string_view text = s.substr(i, run - i);
        while (text.ends_with('.') ||
               (text.ends_with(':') && !text.ends_with("::"))) {
          text.remove_suffix(1);
        }
        uint8_t v6[16];
        if (parseIpv6(text, v6) && isPublicIpv6(v6)) {
          add(i, i + text.size(), ipv6Pseudonym(v6), RedactKind::kAddress, out);
        }
      }
      i = run;
    }
  }

  std::string ipv4Pseudonym(const uint8_t a[4]) const {
    const Sha256Digest& d =
        digest("ipv4", std::string_view(reinterpret_cast<const char*>(a), 4));
    static constexpr std::string_view kNets[] = {"192.0.2.", "198.51.100.",
                                                 "203.0.113."};
    return std::string(kNets[d[0] % 3]) + std::to_string(1 + d[1] % 254);
  }

  std::string ipv6Pseudonym(const uint8_t a[16]) const {
    const Sha256Digest& d =
        digest("ipv6", std::string_view(reinterpret_cast<const char*>(a), 16));
    std::string out = "2001:db8";
    for (size_t k = 0; k < 6; k++) {
      const unsigned group = (unsigned{d[2 * k]} << 8) | d[2 * k + 1];
      char buf[8];
      snprintf(buf, sizeof buf, ":%x", group);
      out += buf;
    }
    return out;
  }

  std::string macPseudonym(std::string_view text) const {
    uint8_t bytes[6];
    bool lower = false;
    for (size_t k = 0; k < 6; k++) {
      bytes[k] = static_cast<uint8_t>(hexValue(text[3 * k]) * 16 +
                                      hexValue(text[3 * k + 1]));
    }
    for (const char c : text) lower = lower || (c >= 'a' && c <= 'f');
    const Sha256Digest& d = digest(
        "mac", std::string_view(reinterpret_cast<const char*>(bytes), 6));
    std::string out(text.substr(0, 8));
    static constexpr std::string_view kUpper = "0123456789ABCDEF";
    const std::string_view digits = lower ? kHex : kUpper;
    for (size_t k = 0; k < 3; k++) {
      out += ':';
      out += digits[d[k] >> 4];
      out += digits[d[k] & 15];
    }
    return out;
  }

  static bool isTableRow(std::string_view s) {
    const std::string_view t = trimLeft(s);
    return !(t.empty() || t.starts_with(";;;") || t.starts_with("Flags:") ||
             t.starts_with("Columns:") || record_forms::isHeaderRow(s));
  }

  // Where a row's cells start, as the table's reader cuts them: at the
  // last blank at or before a column's start, else the first after it;
  // and the line's end.
  std::vector<size_t> cutsOf(std::string_view s) const {
    std::vector<size_t> cuts;
    size_t floor = 0;
    for (const TableColumn& col : columns) {
      size_t cut = s.size();
      if (col.start < s.size()) {
        cut = std::string_view::npos;
        for (size_t p = col.start + 1; p-- > floor;) {
          if (isBlank(s[p])) {
            cut = p;
            break;
          }
        }
        if (cut == std::string_view::npos) {
          cut = s.size();
          for (size_t p = std::max(col.start + 1, floor); p < s.size(); p++) {
            if (isBlank(s[p])) {
              cut = p;
              break;
            }
          }
        }
      }
      if (col.start == 0 && cuts.empty()) cut = 0;
      if (!cuts.empty()) cut = std::max(cut, cuts.back());
      cuts.push_back(cut);
      floor = cut + 1;
    }
    cuts.push_back(std::max(cuts.back(), s.size()));
    return cuts;
  }

  // How much wider each replaced column must be for its pseudonyms to fit,
  // from every row of the table that starts at `rows`.
  void widenColumns(std::string_view rows) {
    size_t at = 0;
    while (at < rows.size()) {
      size_t nl = rows.find('\n', at);
      if (nl == std::string_view::npos) nl = rows.size();
      std::string_view s = rows.substr(at, nl - at);
      if (s.ends_with('\r')) s.remove_suffix(1);
      at = nl + 1;
      if (!isTableRow(s)) continue;
      const std::vector<size_t> cuts = cutsOf(s);
      for (size_t c = 0; c + 1 < columns.size(); c++) {
        if (!columns[c].kind || cuts[c + 1] >= s.size()) continue;
        const std::string_view cell = s.substr(cuts[c], cuts[c + 1] - cuts[c]);
        const std::string_view value = trimLeft(cell);
        if (trim(value).empty()) continue;
        const size_t room = value.size();
        if (room < kPseudonymSize) {
          columns[c].extra = std::max(columns[c].extra, kPseudonymSize - room);
        }
      }
    }
  }

  // A table row: its replaced cells, each column widened as the header.
  void tableRow(std::string_view s, std::vector<Span>& out) const {
    if (!isTableRow(s)) return;
    const std::vector<size_t> cuts = cutsOf(s);
    // v6 writes a row's comment after its number, its cells on the next.
    if (trimLeft(s.substr(std::min(cuts[0], s.size()))).starts_with(";;;")) {
      return;
    }
    for (size_t c = 0; c < columns.size(); c++) {
      if (!columns[c].kind) continue;
      const bool last = cuts[c + 1] >= s.size();
      const std::string_view cell = s.substr(cuts[c], cuts[c + 1] - cuts[c]);
      const std::string_view value = trim(cell);
      if (value.empty()) {
        if (!last && columns[c].extra > 0) {
          add(cuts[c + 1], cuts[c + 1], std::string(columns[c].extra, ' '),
              *columns[c].kind, out);
          out.back().counted = false;
        }
        continue;
      }
      const size_t begin =
          cuts[c] + static_cast<size_t>(value.data() - cell.data());
      std::string with = named(*columns[c].kind, value);
      // The value and the blanks up to the next column, widened.
      const size_t end = last ? begin + value.size() : cuts[c + 1];
      if (!last) {
        const size_t width = end - begin + columns[c].extra;
        if (with.size() < width) with.append(width - with.size(), ' ');
      }
      add(begin, end, std::move(with), *columns[c].kind, out);
    }
  }

  // The logical line that starts at `at` into `logical` and `pieces`: an
  // export's line that ends with `\` goes on in the next. Where the next
  // one starts.
  size_t logicalLine(std::string_view content, size_t at) {
    logical.clear();
    pieces.clear();
    size_t next = at;
    while (true) {
      const void* found =
          next < content.size()
              ? std::memchr(content.data() + next, '\n', content.size() - next)
              : nullptr;
      const size_t nl =
          found ? static_cast<size_t>(static_cast<const char*>(found) -
                                      content.data())
                : std::string_view::npos;
      const size_t lineEnd = nl == std::string_view::npos ? content.size() : nl;
      std::string_view line = content.substr(next, lineEnd - next);
      if (line.ends_with('\r')) line.remove_suffix(1);
      size_t skip = 0;
      if (!pieces.empty()) {
        while (skip < 4 && skip < line.size() && isBlank(line[skip])) skip++;
      }
      size_t slashes = 0;
      while (slashes < line.size() && line[line.size() - 1 - slashes] == '\\') {
        slashes++;
      }
      const bool goesOn = mode == Mode::kExport && slashes % 2 == 1 &&
                          nl != std::string_view::npos;
      const std::string_view kept =
          line.substr(skip, line.size() - skip - (goesOn ? 1 : 0));
      // A line of one piece is read where it lies; the pieces of one that
      // goes on are joined.
      if (pieces.size() == 1) logical.assign(text);
      if (!pieces.empty()) logical += kept;
      const size_t size =
          pieces.empty() ? 0 : pieces.back().at + pieces.back().size;
      pieces.push_back({size, next + skip, kept.size()});
      text = pieces.size() == 1 ? kept : std::string_view(logical);
      next = nl == std::string_view::npos ? content.size() : nl + 1;
      if (!goesOn) return next;
    }
  }

  // What the logical line holds to replace, into `spans`; `rest` is the
  // content after it (a table's rows, read for its columns' widths).
  void lineSpans(std::string_view rest, RecordForm form) {
    const std::string_view s = text;
    if (mode == Mode::kExport) {
      const std::string_view t = trimLeft(s);
      const size_t from = static_cast<size_t>(t.data() - s.data());
      if (t.starts_with('#')) {
        // A line put out of use with `#` is read too.
        pairs(s, Mode::kExport, 0, spans);
      } else {
        // v7's slash form: up to the first blank, each `/` parts words,
        // as the records read it (`/ip/service/set/telnet`). The same
        // length, so that the places found are the line's.
        std::string spaced(s);
        if (t.starts_with('/')) {
          userMenu = contains(kUserMenus, exportMenu(t));
          for (size_t i = from + 1; i < spaced.size() && !isBlank(spaced[i]);
               i++) {
            if (spaced[i] == '/') spaced[i] = ' ';
          }
        }
        // The command's pairs, read where the records read them: its
        // menu, verb and target hold none, whatever quotes they hold, and
        // are left as they are, since a change there could move where the
        // pairs start.
        const std::string_view line = spaced;
        const size_t at =
            from +
            record_forms::commandParts(trimRight(line.substr(from))).pairs;
        const size_t before = spans.size();
        pairs(line.substr(at), Mode::kExport, 0, spans);
        for (size_t k = before; k < spans.size(); k++) {
          spans[k].begin += at;
          spans[k].end += at;
        }
      }
    } else if (table ||
               (form == RecordForm::kTable && record_forms::isHeaderRow(s))) {
      if (!table) {
        table = true;
        tableHeader(s);
        widenColumns(rest);
        widenHeader(spans);
      } else {
        tableRow(s, spans);
        pairs(s, Mode::kScript, 0, spans);
      }
    } else {
      // An item's values as its records read them first, then any line
      // that says a secret's key, however it stands.
      if (lineNo < itemSpans.size()) {
        for (const Span& span : itemSpans[lineNo]) spans.push_back(span);
      }
      itemLine(s, spans);
      pairs(s, mode, 0, spans);
    }
    if (log && choices.users) logUsers(s, spans);
    if (!learned.empty()) learnedValues(s, spans);
    if (choices.addresses || choices.macs) addresses(s, spans);
  }

  // The spans of the logical line as edits of the content: first come,
  // first kept (one that overlaps one before it is not taken), each one's
  // text spread over the pieces its old text lies on, each piece as long
  // as it was, the last one taking the rest.
  void takeSpans(std::vector<Span>& edits) {
    std::stable_sort(
        spans.begin(), spans.end(),
        [](const Span& a, const Span& b) { return a.begin < b.begin; });
    size_t done = 0;
    for (const Span& span : spans) {
      if (span.begin < done || span.end < span.begin) continue;
      done = span.end;
      if (span.counted) counts.replaced[static_cast<size_t>(span.kind)]++;
      if (span.begin == span.end) {
        // Blanks put in: at the place in the piece that holds it.
        for (const Piece& piece : pieces) {
          if (span.begin <= piece.at + piece.size) {
            const size_t c = piece.content + (span.begin - piece.at);
            edits.push_back({c, c, span.with, span.kind});
            break;
          }
        }
        continue;
      }
      size_t given = 0;
      size_t left = span.end - span.begin;
      for (size_t p = 0; p < pieces.size() && left > 0; p++) {
        const Piece& piece = pieces[p];
        const size_t pieceEnd = piece.at + piece.size;
        if (pieceEnd <= span.begin || piece.at >= span.end) continue;
        const size_t from = std::max(span.begin, piece.at);
        const size_t to = std::min(span.end, pieceEnd);
        left -= to - from;
        const size_t take = left == 0
                                ? span.with.size() - given
                                : std::min(to - from, span.with.size() - given);
        edits.push_back({piece.content + (from - piece.at),
                         piece.content + (to - piece.at),
                         span.with.substr(given, take), span.kind});
        given += take;
      }
    }
  }

  void tableHeader(std::string_view s) {
    columns.clear();
    for (const record_forms::Token& t : record_forms::tokens(s)) {
      if (t.text == "#" && columns.empty()) continue;
      std::string_view name = t.text;
      std::optional<RedactKind> kind;
      if (name.ends_with("...")) {
        // A name cut short: a secret when a secret's name starts so.
        name.remove_suffix(3);
        const std::string prefix = lowerCase(name);
        for (const std::string_view key : kSecretKeys) {
          if (!prefix.empty() && key.starts_with(prefix)) {
            kind = RedactKind::kSecret;
          }
        }
      }
      if (!kind) kind = kindOfKey(name);
      columns.push_back({t.start, kind, 0});
    }
  }

  // The header, its columns moved right as the rows' cells are widened.
  void widenHeader(std::vector<Span>& out) const {
    for (size_t c = 0; c + 1 < columns.size(); c++) {
      if (columns[c].extra == 0) continue;
      add(columns[c + 1].start, columns[c + 1].start,
          std::string(columns[c].extra, ' '), RedactKind::kSecret, out);
      out.back().counted = false;
    }
  }
};

Redactor::Redactor(std::string_view key, RedactChoices choices)
    : state_(std::make_unique<State>(key)) {
  state_->choices = choices;
}
Redactor::~Redactor() = default;
Redactor::Redactor(Redactor&&) noexcept = default;
Redactor& Redactor::operator=(Redactor&&) noexcept = default;

bool Redactor::learns() const {
  return state_->choices.serials || state_->choices.identity;
}

const RedactCounts& Redactor::counts() const { return state_->counts; }

void Redactor::learn(std::string_view content) {
  if (!learns()) return;
  const SectionStory story = readStory(content, std::nullopt);
  for (const StoryFact& fact : story.facts) {
    std::optional<RedactKind> kind;
    if (state_->choices.serials &&
        (fact.key == "serial-number" || fact.key == "software-id" ||
         fact.key == "system-id")) {
      kind = RedactKind::kSerial;
    } else if (state_->choices.identity && fact.key == "identity" &&
               fact.value != kDefaultIdentity) {
      kind = RedactKind::kIdentity;
    }
    if (!kind || fact.value.empty()) continue;
    teach({{fact.value, *kind}});
  }
}

void Redactor::teach(const std::vector<LearnedValue>& values) {
  auto& learned = state_->learned;
  for (const LearnedValue& v : values) {
    const bool known =
        std::any_of(learned.begin(), learned.end(),
                    [&](const LearnedValue& l) { return l.value == v.value; });
    if (!known && !v.value.empty()) learned.push_back(v);
  }
  // Longer values first, so that one inside another is not found first.
  std::stable_sort(learned.begin(), learned.end(),
                   [](const LearnedValue& a, const LearnedValue& b) {
                     return a.value.size() > b.value.size();
                   });
}

const std::vector<LearnedValue>& Redactor::learned() const {
  return state_->learned;
}

bool Redactor::redact(std::string_view name, std::string_view content,
                      std::string& out) {
  State& st = *state_;
  const RecordForm form = formOf(content);
  // Pairs of a print run to the next pair; in a log or a table, text to
  // a blank is as much as a value can be said to hold.
  st.mode = form == RecordForm::kExport ? Mode::kExport
            : form == RecordForm::kDetail || form == RecordForm::kTerse ||
                    form == RecordForm::kItem
                ? Mode::kPrint
                : Mode::kScript;
  const std::optional<std::string> menu = printedMenu(name);
  st.log = menu == "/log";
  st.userMenu = menu && contains(kUserMenus, *menu);
  st.table = false;
  st.columns.clear();

  st.itemSpans.clear();
  if (form == RecordForm::kItem) st.itemFields(content);

  std::vector<Span> edits;  // in the content
  size_t at = 0;
  st.lineNo = 0;
  while (at < content.size()) {
    at = st.logicalLine(content, at);
    st.spans.clear();
    st.lineSpans(content.substr(at), form);
    if (!st.spans.empty()) st.takeSpans(edits);
    st.lineNo++;
  }
  if (edits.empty()) return false;
  std::string result;
  result.reserve(content.size() + edits.size() * 16);
  size_t from = 0;
  for (const Span& e : edits) {
    result.append(content.substr(from, e.begin - from));
    result += e.with;
    from = e.end;
  }
  result.append(content.substr(from));
  out = std::move(result);
  return true;
}

}  // namespace rifcat
