// Findings: what is wrong with a router, each with the places that show it,
// from a file's records (the print sections and the export) and its story
// (the facts and the log entries). A rule that cannot see what it needs
// finds nothing; one that reads a default says so in its detail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rifcat/records.h"
#include "rifcat/story.h"

namespace rifcat {

enum class FindingSeverity { kError, kWarning, kInfo };

// "error", "warning", "info".
std::string_view findingSeverityName(FindingSeverity severity);

struct FindingPlace {
  int32_t section = 0;  // the section's number, as the front end gives them
  uint64_t line = 0;
};

struct Finding {
  std::string id;  // fixed: scripts rely on it
  FindingSeverity severity = FindingSeverity::kInfo;
  std::string title;
  std::string detail;
  std::vector<FindingPlace> evidence;  // at most 20
  size_t total = 0;                    // the places there are in all
  // What it is about, for a rule that finds one for each (the address of
  // login-failures, the interface of link-flaps); empty for the others. Two
  // files have the same finding when its id and its subject are the same.
  std::string subject;
};

// Evidence kept at most, of a finding.
constexpr size_t kEvidenceShown = 20;

// Gathers what the rules need from a file's sections and story, in any
// order, and finds. The same file always gives the same findings, sorted
// by severity, then id, then their first evidence.
class FindingsReader {
 public:
  FindingsReader();
  ~FindingsReader();
  FindingsReader(const FindingsReader&) = delete;
  FindingsReader& operator=(const FindingsReader&) = delete;

  // A section's records, whole; or in pieces of any size, in their order,
  // each but the last to addSomeRecords() and the last, with the legend
  // and header, to addRecords(): the findings are the same. So a large
  // section is read without holding all its records.
  void addSomeRecords(int32_t section, const Records& some);
  void addRecords(int32_t section, const Records& records);
  // The piece that `slices` read last, to addSomeRecords() or, once all
  // is read, to addRecords().
  void addRecords(int32_t section, const RecordSlices& slices);
  // The records of a section's whole content, read `slice` bytes at a time.
  void addRecordsOf(int32_t section, std::string_view content,
                    size_t slice = RecordSlices::kSlice);
  void addEntry(int32_t section, uint64_t line, int64_t time, Severity severity,
                std::string_view message);
  // A fact of the file's (its version is the one the rules read).
  void addFact(std::string_view key, std::string_view value, int32_t section,
               uint64_t line);

  std::vector<Finding> finish() const;

  // What has been gathered, as bytes that addPart() reads: readers of some
  // of a file's sections each give one, and a reader that adds them all
  // finds what one given every section does. A part keeps the latest
  // kEvidenceShown entries of each kind, with their count. Throws
  // std::bad_alloc.
  std::string part() const;
  // Adds a part; false, adding nothing, when `bytes` are not one. Throws
  // std::bad_alloc.
  bool addPart(std::string_view bytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A version's numbers ("6.48.6 (long-term)" gives 6, 48, 6), or empty when
// it cannot be read.
std::vector<int> versionNumbers(std::string_view version);

}  // namespace rifcat
