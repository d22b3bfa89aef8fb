// The pieces that the readers of each form of print output share: the
// legend, the start of an item, the header row, an item's key column, and
// the reader of one form, which takes a text's lines one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rifcat/records.h"

namespace rifcat::record_forms {

// The legend above a table or a detail listing: its flags and v7's full
// column names.
struct Legend {
  std::vector<RecordFlag> flags;
  std::vector<std::string> columns;

  bool has(char c) const;
};

// A character that may stand in an item's flag tokens.
bool isFlagChar(char c, const Legend& legend);

// The flags printed on a record, in the legend's order, the characters
// that the legend does not name after them as printed.
std::string orderFlags(std::string_view printed, const Legend& legend);

class LegendReader {
 public:
  // Whether the line belongs to the legend; its flags and columns go into
  // `legend`.
  bool take(std::string_view line, Legend& legend);

 private:
  void readFlags(std::string_view s, Legend& legend);
  void readColumns(std::string_view s, Legend& legend);

  enum { kShut, kFlags, kFlagsMayGoOn, kColumns } open_ = kShut;
  std::string sharing_;  // letters that share the name that comes next
};

struct Token {
  size_t start;
  std::string_view text;
};

std::vector<Token> tokens(std::string_view s);

// Where the parts of an export's command stand in its line (with v7's
// slash form spaced, blanks at its end left off): the end of its menu's
// words, its verb (none for a line of a menu alone), the verb's end, its
// target (none when it has none), and where its pairs start.
struct CommandParts {
  size_t menuEnd = 0;
  std::optional<size_t> verb;
  size_t verbEnd = 0;
  std::optional<size_t> target;
  size_t pairs = 0;
};
CommandParts commandParts(std::string_view s);

// A table's header: `#` or upper-case names, two tokens or more.
bool isHeaderRow(std::string_view line);

// "key: value" or "key:", the key right-aligned and starting with a letter:
// where its colon stands, or npos.
size_t itemColon(std::string_view line);
// An item print's key column: where the colon stands on most of its lines
// (the first such place on a tie), or npos.
size_t itemKeyColumn(const std::vector<std::string_view>& lines);

// Whether a line holds a key= at its start or after a blank.
bool holdsPair(std::string_view line);

// The start of an item in a detail or terse listing: its index, its flag
// tokens, and what follows them.
struct Head {
  std::optional<uint64_t> index;
  std::string flags;  // as printed
  std::string_view rest;
  bool shaped = false;  // then `;;;` or key= (an item line)
};

// The digits after the blanks at t[*at] as an index, *at then after them;
// `apart` asks for a blank or the end after them.
std::optional<uint64_t> readIndex(std::string_view t, size_t* at, bool apart);

Head readHead(std::string_view t, const Legend& legend);

void putHead(const Head& head, const Legend& legend, Record& record);

// The reader of one form: the text's lines, trimmed at their end and
// without noise, then its end. Its records go into `out_`.
class FormReader {
 public:
  explicit FormReader(Records& out) : out_(out) {}
  virtual ~FormReader() = default;
  virtual void take(uint64_t line, std::string_view text) = 0;
  virtual void end() {}

 protected:
  Records& out_;
};

std::unique_ptr<FormReader> tableReader(Records& out);
std::unique_ptr<FormReader> detailReader(Records& out);
std::unique_ptr<FormReader> terseReader(Records& out);
std::unique_ptr<FormReader> itemReader(Records& out);
std::unique_ptr<FormReader> exportReader(Records& out);

}  // namespace rifcat::record_forms
