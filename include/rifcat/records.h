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
  std::string key;                   // lower-cased
  std::optional<std::string> value;  // none for an export's bare token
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
// the longest line; an item print (`key: value` lines) is held whole until
// its end, since its key column is the one most of its lines share.
class RecordReader {
 public:
  RecordReader();
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  void feed(std::string_view slice);
  Records finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The records of a whole text.
Records readRecords(std::string_view text);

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

// `text` with every byte that is not UTF-8 read as U+FFFD, each maximal
// ill-formed subsequence one, as a browser's TextDecoder reads it.
std::string validUtf8(std::string_view text);

}  // namespace rifcat
