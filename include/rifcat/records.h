// The records of a section: what RouterOS printed as a table, a detail or
// terse listing, one item's `key: value` lines or the export, read back into
// data by one set of rules for every command. Every string is valid UTF-8
// (a byte that is not is read as U+FFFD); lines count from 1, every line of
// the text counted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rifcat {

enum class RecordForm { kNone, kTable, kDetail, kTerse, kItem, kExport };

// "table", "detail", "terse", "item", "export", or "" for none.
std::string_view recordFormName(RecordForm form);

struct RecordFlag {
  char character = 0;
  std::string name;  // lower-cased
};

struct RecordField {
  std::string key;                   // lower-cased; a bare token as printed
  std::optional<std::string> value;  // none for a bare token
  uint64_t line = 0;                 // the line its key stands on
};

struct Record {
  uint64_t line = 0;  // the first line the record is made of
  std::optional<uint64_t> index;
  std::string flags;  // legend order, unknown characters after them
  std::optional<std::string> comment;
  std::optional<std::string> note;  // an export's `#` lines above it
  std::vector<RecordField> fields;
  // The export's: the menu path, the verb and what it acts on as printed.
  std::optional<std::string> menu;
  std::optional<std::string> verb;
  std::optional<std::string> target;

  // The first value of `key`, or nullptr (also for a bare token).
  const std::string* get(std::string_view key) const;
};

struct Records {
  RecordForm form = RecordForm::kNone;
  std::vector<RecordFlag> flags;    // the legend, in its order
  std::vector<std::string> header;  // an export's header lines, without "# "
  std::vector<Record> records;      // in text order
};

// Reads a text fed in slices of any size, cut anywhere: the same records
// come of it however it is cut. Memory grows with the records, and with
// the longest line, less the records taken; an item print (`key: value`
// lines) is held whole until its end, since its key column is the one most
// of its lines share.
class RecordReader {
 public:
  RecordReader();
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  void feed(std::string_view slice);
  // The form, once enough lines were read to tell it (kNone until then).
  RecordForm form() const;
  // The legend, once a record was read (the legend comes before them).
  const std::vector<RecordFlag>& flags() const;
  // Moves the records read so far that no later line can change (each one
  // but the last) to the end of `into`, as finish() would give them;
  // finish() then gives only those that were not taken. So a large text's
  // records can be handed on as they are read, in memory that does not
  // grow with them.
  void takeDone(std::vector<Record>& into);
  Records finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The records of a whole text.
Records readRecords(std::string_view text);

// The records of a whole text read a slice at a time, each handed on as
// soon as no later line can change it (RecordReader::takeDone): so a large
// text's records are never all held at once. `text` must stay where it is
// while they are read.
class RecordSlices {
 public:
  static constexpr size_t kSlice = size_t{256} << 10;
  explicit RecordSlices(std::string_view text, size_t slice = kSlice);

  // Reads the next slice. True while some of the text is left, piece()
  // holding the records it finished (of the form, as far as it is known);
  // false once all is read, piece() then holding the last records with
  // the legend and an export's header, as RecordReader::finish() gives
  // them.
  bool next();
  const Records& piece() const { return piece_; }
  // Whether all of the text is read.
  bool done() const { return done_; }
  // The legend, as far as it is known.
  const std::vector<RecordFlag>& legend() const;

 private:
  std::string_view text_;
  size_t slice_;
  size_t at_ = 0;
  bool done_ = false;
  RecordReader reader_;
  Records piece_;
};

// The flags set on a record as names, comma-joined in its order: the
// legend's for each character it names, the character itself for one it
// does not ("disabled,running", "D,s").
std::string flagNames(const Record& record,
                      const std::vector<RecordFlag>& legend);

// The menu that a section of `print` output is of, from the section's name
// (the command that printed it): "ip firewall filter print" and "/ip
// firewall filter print detail where chain=input" give "/ip firewall
// filter"; a name with no `print` after a menu's word gives none.
std::optional<std::string> printedMenu(std::string_view sectionName);

// The readings of a value as RouterOS prints it.
// A quantity: a number with an optional unit, in base units: sizes in bytes
// (B, KiB, MiB, GiB, TiB, and kB, MB, GB, TB by thousands), rates in bits a
// second (bps, kbps, Mbps, Gbps), a percentage as its number (`36%` is
// 36); any other unit of letters leaves the number as it stands.
std::optional<double> quantityOf(std::string_view value);
// A duration in seconds: `6w5d11h55m45s` (w, d, h, m, s, ms, us, each at
// most once, in that order), or `[Nw][Nd]HH:MM:SS[.fraction]`.
std::optional<double> durationOf(std::string_view value);

// How a table sorts a value: by kind (numbers, times, IPv4 addresses,
// text, then blanks last), then by `number` within a kind, then as text.
enum class ValueKind { kNumber, kTime, kAddress, kText, kBlank };
struct ValueOrder {
  ValueKind kind = ValueKind::kBlank;
  double number = 0;  // a quantity or a duration (seconds), a time's
                      // seconds, an address as 32 bits times 64 plus its
                      // prefix length (32 without one)
};
ValueOrder valueOrder(std::string_view value);

// What changed between the records of one section in two files. Records
// are matched by what names them: a table's, a listing's or an item's by
// `name`, else the first of `address`, `dst-address`, `mac-address` and
// `host-name`; an export's commands by menu and target, or by menu and
// `name=` for one with no target. The same name twice is matched in order.
// The records that nothing names (identified by the index printed, "#3",
// else by their place, "@3", or an export's "MENU #N" in order within
// their menu) are paired by content within their group (the print's whole
// table, or the export's menu), as a line diff pairs lines: a longest
// common run of records equal in what is compared, and those left between
// two of them paired in order as a replaced block is, so an insertion is
// one record added and a record edited in place one changed. Past the line
// diff's cap they are paired in order. A change compares the fields (by
// key, in any order), the flags, the comment and an export's verb, and
// leaves out the lines, an export's header and notes, and how its lines
// were wrapped. A change names a record as the file it is in does: a
// changed one as the second file does.
struct RecordFieldChange {
  std::string key;  // a field's, or "flags", "comment", "verb"
  std::optional<std::string> before;
  std::optional<std::string> after;
};
enum class RecordChangeKind { kAdded, kRemoved, kChanged };
struct RecordChange {
  RecordChangeKind kind = RecordChangeKind::kChanged;
  std::string identity;          // "name=ether1", "/ip service telnet", "#3"
  std::optional<size_t> before;  // the record's place in the first file's
  std::optional<size_t> after;   // and in the second's
  std::vector<RecordFieldChange> fields;  // of a changed one
};
// In the second file's order, each record removed where it stood.
std::vector<RecordChange> compareRecords(const Records& before,
                                         const Records& after);

// The changes as text, for a unified diff's reader: a line naming the
// section and the counts, then each change on an indented line (which
// patch passes over), each field that changed under it; empty when none.
std::string recordChangesText(std::string_view section, const Records& before,
                              const Records& after,
                              const std::vector<RecordChange>& changes);

}  // namespace rifcat
