// A copy of a support file that is safe to share: every secret, and what
// else is chosen (user names, public addresses, MAC addresses, serial
// numbers, the identity), replaced by a pseudonym made with a key, the
// rest byte for byte. The same value gives the same pseudonym in every
// section and in every copy made with the same key, so that two copies
// still compare; without the key, nothing of a value can be got back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rifcat/error.h"

namespace rifcat {

// What a copy replaces beyond the secrets, each by choice.
struct RedactChoices {
  bool users = false;      // user names
  bool addresses = false;  // public IPv4 and IPv6 addresses
  bool macs = false;       // MAC addresses, their vendor's three bytes kept
  bool serials = false;    // serial number, software id, system id
  bool identity = false;   // the router's identity
};

// The kinds of value replaced, in the order the `redacted` section lists
// them; kRedactKindNames names each.
enum class RedactKind : uint8_t {
  kSecret,
  kUser,
  kAddress,
  kMac,
  kSerial,
  kIdentity
};
constexpr size_t kRedactKinds = 6;
extern const std::array<std::string_view, kRedactKinds> kRedactKindNames;

// Whether the value of `key` (as an export or a print names it, `password`
// or `PASSWORD`) is a secret.
bool isSecretKey(std::string_view key);

// "redacted-" and the first 8 hex digits of the HMAC-SHA-256, under `key`,
// of the kind's name, ":" and `value` ("secrets:hunter2"): a password that
// is also a user's name does not say so by its pseudonym.
std::string pseudonym(std::string_view key, RedactKind kind,
                      std::string_view value);

// The key that a key file holds: its bytes, less one line end at its end
// (as `echo` and an editor leave one).
std::string_view keyOfFile(std::string_view bytes);

struct RedactCounts {
  std::array<uint64_t, kRedactKinds> replaced{};
  uint64_t total() const;
};

// A value replaced wherever it stands (a serial number, the identity),
// learned from the sections that say it.
struct LearnedValue {
  std::string value;
  RedactKind kind;
  bool operator==(const LearnedValue&) const = default;
};

// Replaces what the choices name in one section's text at a time. The
// serial numbers and the identity are replaced wherever they stand, so
// each section is learn()ed before any is redact()ed.
class Redactor {
 public:
  Redactor(std::string_view key, RedactChoices choices);
  ~Redactor();
  Redactor(Redactor&&) noexcept;
  Redactor& operator=(Redactor&&) noexcept;

  // Whether learn() has anything to learn: only with serials or identity.
  bool learns() const;
  // Takes the serial numbers and the identity that a section's content
  // says. Throws std::bad_alloc.
  void learn(std::string_view content);
  // Takes values learned from other sections, as if from their learn():
  // a file's parts learned apart, in file order, teach as the whole file.
  void teach(const std::vector<LearnedValue>& values);
  // What it learned, in the order it looks for them (the longest first,
  // ties in the order learned).
  const std::vector<LearnedValue>& learned() const;
  // The content of section `name` with its replacements into `out`; false,
  // with `out` left alone, when there is nothing to replace. Throws
  // std::bad_alloc.
  bool redact(std::string_view name, std::string_view content,
              std::string& out);
  const RedactCounts& counts() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A section that a copy leaves out, and why.
struct LeftOutSection {
  std::string name;  // empty when the name could not be read
  std::string why;
};

struct RedactedCopy {
  std::string bytes;  // the copy: a support file
  RedactCounts counts;
  size_t sections = 0;  // of the original, read or not
  size_t changed = 0;   // sections with something replaced
  std::vector<LeftOutSection> leftOut;
};

// The copy of the support file `file`: its sections in order, each one
// that decodes to text with its replacements (one with none as it was),
// one that fails to decode or is binary left out, and last a section named
// "redacted" that says what was replaced (kinds and counts), what was left
// out and why, and the choices. An error (kSection) when `file` holds no
// section, or when the memory cannot be had.
Result redactSupportFile(std::string_view file, std::string_view key,
                         const RedactChoices& choices, RedactedCopy* copy);

// The same, a part at a time, for a front end that spreads the work: a
// file cut where supportFileCuts() says reads in its parts apart as it
// reads whole. Each part's values are learned (learnSupportFilePart,
// with serials or identity chosen), every part is redacted with all the
// parts' values, the parts' copies are added up in file order
// (addRedactedPart), and the copy is finished (finishRedactedCopy): the
// bytes are those redactSupportFile() gives.
//
// Where to cut `file` into about `parts` parts: the starts of BEGIN lines,
// increasing, none at 0; fewer when its sections are too few or too large.
std::vector<size_t> supportFileCuts(std::string_view file, size_t parts);
// What the sections of a part teach; none without serials or identity.
Result learnSupportFilePart(std::string_view part, const RedactChoices& choices,
                            std::vector<LearnedValue>* learned);
// A part's copy, with the values that every part taught, in file order;
// no "redacted" section, and no error for a part that holds no section.
Result redactSupportFilePart(
    std::string_view part, std::string_view key, const RedactChoices& choices,
    const std::vector<std::vector<LearnedValue>>& taught, RedactedCopy* copy);
// Adds the copy of the part after those in `whole`.
void addRedactedPart(RedactedCopy& whole, RedactedCopy&& part);
// The "redacted" section put last; the kSection error of
// redactSupportFile() when no part held a section.
Result finishRedactedCopy(const RedactChoices& choices, RedactedCopy* copy);

// The content of the "redacted" section.
std::string redactedSectionText(const RedactedCopy& copy,
                                const RedactChoices& choices);

// One line that says what a copy replaced and left out, as the front ends
// print it: "replaced 3 secrets, 2 addresses in 2 of 9 sections; left out
// 1 section (1 that failed to decode)".
std::string redactSummary(const RedactedCopy& copy);

}  // namespace rifcat
