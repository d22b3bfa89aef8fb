/*
 * Turns what the rules gathered into findings, and holds the text and ordering helpers they share.
 * Places go straight to finding(); log entries go through entriesFinding(), which has latestSeen()
 * pick the newest, takes their places and hands those to finding(). Evidence is cut to
 * kEvidenceShown on the way, while the total still counts everything. The functions keep no state
 * between calls.
 */
#include "rule.h"

#include <algorithm>

#include "printed_text.h"

namespace rifcat::findings {

std::vector<Seen> latestSeen(std::vector<Seen> seen) {
  std::stable_sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) {
    // Entries of the same time are ordered by place, the one further down the file first.
    if (a.time != b.time) return a.time > b.time;
    return a.place.section != b.place.section
               ? a.place.section > b.place.section
               : a.place.line > b.place.line;
  });
  if (seen.size() > kEvidenceShown) seen.resize(kEvidenceShown);
  return seen;
}

namespace {

bool isNameChar(char c) {
  return printed::isLetter(c) || printed::isDigit(c) || c == '-' || c == '_' ||
         c == '.';
}

}  // namespace

bool names(std::string_view text, std::string_view name) {
  if (name.empty()) return false;
  // A hit inside a longer word does not end the search. Looking for "ether1" in "ether10 ether1",
  // the hit at 0 is refused for the "0" after it, and the one at 8 is accepted.
  for (size_t at = text.find(name); at != std::string_view::npos;
       at = text.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at == 0 || !isNameChar(text[at - 1])) &&
        (end == text.size() || !isNameChar(text[end])))
      return true;
  }
  return false;
}

Finding finding(std::string id, FindingSeverity severity, std::string title,
                std::string detail, std::vector<FindingPlace> places) {
  // The total is taken here, before the places are cut below.
  Finding f{std::move(id), severity, std::move(title), std::move(detail), {},
            places.size(), {}};
  places.resize(std::min(places.size(), kEvidenceShown));
  f.evidence = std::move(places);
  return f;
}

Finding entriesFinding(std::string id, FindingSeverity severity,
                       std::string title, std::string detail,
                       const SeenList& seen) {
  std::vector<FindingPlace> places;
  for (const Seen& s : latestSeen(seen.seen)) places.push_back(s.place);
  Finding f = finding(std::move(id), severity, std::move(title),
                      std::move(detail), std::move(places));
  // finding() saw only the places latestSeen() left, so its total would be too small; the real
  // count replaces it.
  f.total = seen.total;
  return f;
}

std::vector<FindingPlace> inFileOrder(std::vector<FindingPlace> places) {
  std::sort(places.begin(), places.end(),
            [](const FindingPlace& a, const FindingPlace& b) {
              return a.section != b.section ? a.section < b.section
                                            : a.line < b.line;
            });
  // unique() drops only neighbours that are equal, so it relies on the sort above.
  places.erase(std::unique(places.begin(), places.end(),
                           [](const FindingPlace& a, const FindingPlace& b) {
                             return a.section == b.section && a.line == b.line;
                           }),
               places.end());
  return places;
}

std::string withCommas(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t k = 0; k < digits.size(); k++) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets one before the 2
    // (six left) and the 5 (three left). The test of `k` keeps 123456 from starting with one.
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace rifcat::findings
