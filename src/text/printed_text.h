// The small rules of RouterOS's printed text that every form shares: blanks,
// noise lines, keys, pairs and quoted strings with their escapes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rifcat/records.h"

namespace rifcat::printed {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool isLetter(char c) { return isUpper(c) || isLower(c); }

std::string_view trimRight(std::string_view s);  // blanks and CR
std::string_view trimLeft(std::string_view s);
std::string_view trim(std::string_view s);
std::string lowerCase(std::string_view s);

// A console echo ("[date ]HH:MM:SS echo: …") or an error reply ("… (line N
// column M)", "syntax error…", "expected end of command…", "bad command
// name…"): dropped wherever it stands.
bool isNoise(std::string_view line);

// The length of a key and its `=` at the start of `s` ([a-z0-9.][a-z0-9._/-]*
// then `=`, as in `basic-rates-a/g=`), or 0.
size_t keyLength(std::string_view s);

// Where the quoted string that opens at s[0] ends, after its closing quote
// (or at the end of `s` when it has none, *closed then false).
size_t quotedEnd(std::string_view s, bool* closed = nullptr);

// The escapes of a quoted string: \" \\ \$ \? \_ \n \r \t \a \b \f \v and
// \ with two upper-case hex digits; any other is kept as printed.
std::string unescape(std::string_view s);

// Where a line of the text begins in a string that joins several: a
// field is on the line that its key starts on. A text of one line has one;
// with none, fields are on line 0.
struct LineStart {
  size_t at;
  uint64_t line;
};
using LineStarts = std::span<const LineStart>;

// The pairs of `print` output (detail, terse, a line of pairs) into
// `record`: an unquoted value runs to the next " key=", a key that starts
// with "." takes the prefix of the record's last dotted key, and text
// before any key is kept as a key with no value, as an export's bare
// token is. `dotted` carries that prefix from one call to the next of the
// same record.
void readPrintPairs(std::string_view s, Record& record, std::string& dotted,
                    LineStarts lines = {});

// The pairs of an export command: blank-separated, bare values unescaped,
// a bare token or `!key` a key with no value; a value that opens with `[`
// runs to its matching `]`, quoted brackets aside.
void readExportPairs(std::string_view s, Record& record, LineStarts lines = {});

// Where the bracketed text that opens at s[0] ends, after its matching
// `]` (nested brackets and quoted strings within it), or at the end of `s`.
size_t bracketedEnd(std::string_view s);

// A `comment=` pair becomes the record's comment (a `;;;` comment stays).
void takeCommentPair(Record& record);

}  // namespace rifcat::printed
