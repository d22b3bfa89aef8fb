// What one FindingsReader gathered, as bytes for another to add: a viewer's
// engines each read some of a file's sections, and one of them finds.
//
// A part is "rifcat findings part 2\n", then what the state holds, in its
// order: integers little-endian (u8, u32, i32, u64, i64), a string a u32
// length and its bytes, an optional a u8 (1 when there is one) and then
// the value.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "findings_state.h"

namespace rifcat {

namespace {

// Flattens the state of one reader into a byte string and merges such a string into the state of
// another. FindingsReader::part() writes through PartWriter, and addPart() parses through
// PartReader into a separate State before it merges. Nothing in the bytes names a field, so both
// sides must handle the same fields in the same order and widths. PartReader keeps its failure
// flag once set, so addPart() can read straight through and judge the whole at the end.
constexpr std::string_view kMagic = "rifcat findings part 2\n";

using findings::HeldExport;
using findings::HeldRecord;
using findings::Seen;
using findings::SeenList;

class PartWriter {
 public:
  explicit PartWriter(std::string& out) : out_(out) {}

  // The width written is that of the argument's type, so changing a field's type changes the
  // format; PartReader names its widths explicitly and must follow.
  template <typename T>
  void number(T v) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    // Unsigned, so that the shifts below bring in zeros: an int32_t of -2 goes out as fe ff ff ff.
    U u = static_cast<U>(v);
    for (size_t k = 0; k < sizeof(T); k++) {
      out_.push_back(static_cast<char>(u & 0xff));
      u = static_cast<U>(u >> 8);
    }
  }
  void text(std::string_view s) {
    number(static_cast<uint32_t>(s.size()));
    out_.append(s);
  }
  void maybe(const std::optional<std::string>& s) {
    number(static_cast<uint8_t>(s ? 1 : 0));
    if (s) text(*s);
  }
  void place(const FindingPlace& p) {
    number(p.section);
    number(p.line);
  }
  void record(const Record& r) {
    number(r.line);
    number(static_cast<uint8_t>(r.index ? 1 : 0));
    // Written even when there is no index, as 0, unlike maybe(): the flag alone tells a missing
    // index from a real 0, and the reader takes both every time.
    number(r.index.value_or(0));
    text(r.flags);
    maybe(r.comment);
    maybe(r.note);
    number(static_cast<uint32_t>(r.fields.size()));
    for (const RecordField& f : r.fields) {
      text(f.key);
      maybe(f.value);
      number(f.line);
    }
    maybe(r.menu);
    maybe(r.verb);
    maybe(r.target);
  }
  void held(const std::vector<HeldRecord>& list) {
    number(static_cast<uint32_t>(list.size()));
    for (const HeldRecord& h : list) {
      number(h.section);
      record(h.record);
    }
  }
  // The total, and only the latest: the rules show no more.
  void seen(const SeenList& list) {
    // A fixed 64 bits, since the width of size_t depends on the platform.
    number(static_cast<uint64_t>(list.total));
    const std::vector<Seen> kept = findings::latestSeen(list.seen);
    number(static_cast<uint32_t>(kept.size()));
    for (const Seen& s : kept) {
      number(s.time);
      place(s.place);
    }
  }

 private:
  std::string& out_;
};

// Reads what PartWriter wrote; once a read fails, every later one does.
class PartReader {
 public:
  explicit PartReader(std::string_view in) : in_(in) {}

  bool ok() const { return ok_; }
  bool atEnd() const { return ok_ && in_.empty(); }

  bool magic() {
    // Input shorter than the magic gives a shorter substr, which compares unequal, so it needs no
    // length check of its own.
    if (in_.substr(0, kMagic.size()) != kMagic) return ok_ = false;
    in_.remove_prefix(kMagic.size());
    return true;
  }
  template <typename T>
  T number() {
    static_assert(std::is_integral_v<T>);
    // A failed read consumes nothing and gives 0, which callers then see as an absent optional or
    // an empty list.
    if (!ok_ || in_.size() < sizeof(T)) {
      ok_ = false;
      return T{};
    }
    std::make_unsigned_t<T> u = 0;
    // From the last byte down, as the lowest comes first: 23 01 00 00 builds up 0, 0, 0x01,
    // 0x0123.
    for (size_t k = sizeof(T); k-- > 0;) {
      u = static_cast<std::make_unsigned_t<T>>(
          (u << 8) | static_cast<unsigned char>(in_[k]));
    }
    in_.remove_prefix(sizeof(T));
    return static_cast<T>(u);
  }
  // A count of things of at least `least` bytes each, checked against what
  // is left, so that a count that lies allocates nothing.
  size_t count(size_t least) {
    const uint32_t n = number<uint32_t>();
    // Dividing what is left avoids the overflow that multiplying n could bring. With 100 bytes
    // left and a least of 20, a count of 5 passes and 6 fails; the max keeps a least of 0 from
    // dividing by zero.
    if (!ok_ || n > in_.size() / std::max<size_t>(least, 1)) {
      ok_ = false;
      return 0;
    }
    return n;
  }
  std::string text() {
    const uint32_t n = number<uint32_t>();
    if (!ok_ || n > in_.size()) {
      ok_ = false;
      return {};
    }
    std::string s(in_.substr(0, n));
    in_.remove_prefix(n);
    return s;
  }
  std::optional<std::string> maybe() {
    if (number<uint8_t>() == 0) return std::nullopt;
    return text();
  }
  FindingPlace place() {
    FindingPlace p;
    p.section = number<int32_t>();
    p.line = number<uint64_t>();
    return p;
  }
  Record record() {
    Record r;
    r.line = number<uint64_t>();
    const bool indexed = number<uint8_t>() != 0;
    const uint64_t index = number<uint64_t>();
    if (indexed) r.index = index;
    r.flags = text();
    r.comment = maybe();
    r.note = maybe();
    // The smallest field is an empty key's length (4), the flag of an absent value (1) and the
    // line (8). A least may be below the true minimum, which only loosens the check, but one above
    // it would refuse valid parts.
    const size_t fields = count(4 + 1 + 8);
    for (size_t k = 0; k < fields && ok_; k++) {
      RecordField f;
      f.key = text();
      f.value = maybe();
      f.line = number<uint64_t>();
      r.fields.push_back(std::move(f));
    }
    r.menu = maybe();
    r.verb = maybe();
    r.target = maybe();
    return r;
  }
  std::vector<HeldRecord> held() {
    std::vector<HeldRecord> out;
    const size_t n = count(4 + 8);
    for (size_t k = 0; k < n && ok_; k++) {
      // Read into a variable first, to keep the order of the bytes plain: the section, then its
      // record.
      const int32_t section = number<int32_t>();
      out.push_back({section, record()});
    }
    return out;
  }
  SeenList seen() {
    SeenList list;
    list.total = static_cast<size_t>(number<uint64_t>());
    const size_t n = count(8 + 4 + 8);
    for (size_t k = 0; k < n && ok_; k++) {
      Seen s;
      s.time = number<int64_t>();
      s.place = place();
      list.seen.push_back(s);
    }
    // The total counts the held entries too, and SeenList::empty() looks at the total alone, so
    // more entries than the total marks a malformed part.
    if (list.seen.size() > list.total) ok_ = false;
    return list;
  }

 private:
  std::string_view in_;
  bool ok_ = true;
};

// `more` put among `into` by section, after those of the same section:
// the rules read them in file order, as one reader given every section.
template <typename T>
void addInOrder(std::vector<T>& into, std::vector<T> more) {
  for (T& t : more) {
    // Needs `into` sorted by section already. upper_bound gives the place past equal sections:
    // adding a 3 to 1, 3, 5 puts it between 3 and 5. It is searched afresh for each element
    // because insert invalidates iterators.
    const auto at =
        std::upper_bound(into.begin(), into.end(), t.section,
                         [](int32_t s, const T& x) { return s < x.section; });
    into.insert(at, std::move(t));
  }
}

// Nothing is deduplicated, so adding the same part twice doubles its totals. The joined list isn't
// cut or sorted here; PartWriter::seen() picks the latest if it is written out again.
void addSeen(SeenList& into, SeenList more) {
  into.total += more.total;
  into.seen.insert(into.seen.end(), more.seen.begin(), more.seen.end());
}

}  // namespace

// Leaves out State::open, so what is gathered of a section whose last piece hasn't come is not in
// the part.
std::string FindingsReader::part() const {
  const State& s = *state_;
  std::string out(kMagic);
  PartWriter w(out);
  w.number(static_cast<uint8_t>(s.version ? 1 : 0));
  if (s.version) {
    w.text(s.version->first);
    w.place(s.version->second);
  }
  w.held(s.items);
  w.number(static_cast<uint32_t>(s.exports.size()));
  for (const HeldExport& e : s.exports) {
    w.number(e.section);
    w.number(static_cast<uint8_t>(e.whole ? 1 : 0));
    w.number(static_cast<uint32_t>(e.records.size()));
    for (const Record& r : e.records) w.record(r);
  }
  w.held(s.services);
  w.held(s.scripts);
  w.seen(s.reboots);
  w.seen(s.criticals);
  w.number(static_cast<uint32_t>(s.logins.size()));
  for (const auto& [address, found] : s.logins) {
    w.text(address);
    w.number(static_cast<uint32_t>(found.first.size()));
    for (const std::string& user : found.first) w.text(user);
    w.seen(found.second);
  }
  w.number(static_cast<uint32_t>(s.flaps.size()));
  for (const auto& [name, seen] : s.flaps) {
    w.text(name);
    w.seen(seen);
  }
  return out;
}

bool FindingsReader::addPart(std::string_view bytes) {
  PartReader r(bytes);
  if (!r.magic()) return false;
  // Read whole before anything is added, so that a part that fails adds
  // nothing.
  State part;
  if (r.number<uint8_t>() != 0) {
    std::string value = r.text();
    part.version = {std::move(value), r.place()};
  }
  part.items = r.held();
  const size_t exports = r.count(4 + 1 + 4);
  for (size_t k = 0; k < exports && r.ok(); k++) {
    // Braces evaluate their initializers left to right, so the section is read before the flag; a
    // call with parentheses would not promise that order.
    HeldExport e{r.number<int32_t>(), r.number<uint8_t>() != 0, {}};
    const size_t n = r.count(8);
    for (size_t j = 0; j < n && r.ok(); j++) e.records.push_back(r.record());
    part.exports.push_back(std::move(e));
  }
  part.services = r.held();
  part.scripts = r.held();
  part.reboots = r.seen();
  part.criticals = r.seen();
  // The least a login takes: address length 4, user count 4, total 8 and count of entries 4, so 20
  // bytes.
  const size_t logins = r.count(4 + 4 + 8 + 4);
  for (size_t k = 0; k < logins && r.ok(); k++) {
    std::string address = r.text();
    auto& [users, seen] = part.logins[address];
    const size_t n = r.count(4);
    for (size_t j = 0; j < n && r.ok(); j++) users.insert(r.text());
    seen = r.seen();
  }
  const size_t flaps = r.count(4 + 8 + 4);
  for (size_t k = 0; k < flaps && r.ok(); k++) {
    std::string name = r.text();
    part.flaps[name] = r.seen();
  }
  // Catches any read that failed above, as well as bytes left over after the last flap.
  if (!r.atEnd()) return false;

  State& s = *state_;
  if (part.version &&
      (!s.version ||
       std::make_pair(part.version->second.section, part.version->second.line) <
           std::make_pair(s.version->second.section, s.version->second.line))) {
    s.version = std::move(part.version);
  }
  addInOrder(s.items, std::move(part.items));
  addInOrder(s.exports, std::move(part.exports));
  addInOrder(s.services, std::move(part.services));
  addInOrder(s.scripts, std::move(part.scripts));
  addSeen(s.reboots, std::move(part.reboots));
  addSeen(s.criticals, std::move(part.criticals));
  for (auto& [address, found] : part.logins) {
    // Creates the entry when the address is new. Users are a set, so one found by both readers is
    // kept once, while the entries seen add up.
    auto& [users, seen] = s.logins[address];
    users.insert(found.first.begin(), found.first.end());
    addSeen(seen, std::move(found.second));
  }
  for (auto& [name, seen] : part.flaps) addSeen(s.flaps[name], std::move(seen));
  return true;
}

}  // namespace rifcat
