// A part: what one FindingsReader gathered, as bytes for another to add.
// A viewer's engines each read some of a file's sections, and one of them
// finds from all their parts.
//
// A part is "rifcat findings part 3\n", then each rule's share in the order
// of rules.def, each a u32 length and its bytes. Within a share, integers
// are little-endian (u8, u32, i32, u64, i64), a string a u32 length and its
// bytes, an optional a u8 (1 when there is one) and then the value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "rule.h"

namespace rifcat::findings {

inline constexpr std::string_view kPartMagic = "rifcat findings part 3\n";

class PartWriter {
 public:
  explicit PartWriter(std::string& out) : out_(out) {}

  template <typename T>
  void number(T v) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(v);
    for (size_t k = 0; k < sizeof(T); k++) {
      out_.push_back(static_cast<char>(u & 0xff));
      u = static_cast<U>(u >> 8);
    }
  }
  void flag(bool b) { number(static_cast<uint8_t>(b ? 1 : 0)); }
  void count(size_t n) { number(static_cast<uint32_t>(n)); }
  void text(std::string_view s) {
    count(s.size());
    out_.append(s);
  }
  void maybe(const std::optional<std::string>& s) {
    flag(s.has_value());
    if (s) text(*s);
  }
  void place(const FindingPlace& p) {
    number(p.section);
    number(p.line);
  }
  void record(const Record& r) {
    number(r.line);
    flag(r.index.has_value());
    number(r.index.value_or(0));
    text(r.flags);
    maybe(r.comment);
    maybe(r.note);
    count(r.fields.size());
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
    count(list.size());
    for (const HeldRecord& h : list) {
      number(h.section);
      record(h.record);
    }
  }
  // The total, and only the latest: the rules show no more.
  void seen(const SeenList& list) {
    number(static_cast<uint64_t>(list.total));
    const std::vector<Seen> kept = latestSeen(list.seen);
    count(kept.size());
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
  void fail() { ok_ = false; }

  bool magic() {
    if (in_.substr(0, kPartMagic.size()) != kPartMagic) return ok_ = false;
    in_.remove_prefix(kPartMagic.size());
    return true;
  }
  template <typename T>
  T number() {
    static_assert(std::is_integral_v<T>);
    if (!ok_ || in_.size() < sizeof(T)) {
      ok_ = false;
      return T{};
    }
    std::make_unsigned_t<T> u = 0;
    for (size_t k = sizeof(T); k-- > 0;) {
      u = static_cast<std::make_unsigned_t<T>>(
          (u << 8) | static_cast<unsigned char>(in_[k]));
    }
    in_.remove_prefix(sizeof(T));
    return static_cast<T>(u);
  }
  bool flag() { return number<uint8_t>() != 0; }
  // A count of things of at least `least` bytes each, checked against what
  // is left, so that a count that lies allocates nothing.
  size_t count(size_t least) {
    const uint32_t n = number<uint32_t>();
    if (!ok_ || n > in_.size() / std::max<size_t>(least, 1)) {
      ok_ = false;
      return 0;
    }
    return n;
  }
  // The next `n` bytes as they are (a share, a string's).
  std::string_view bytes(size_t n) {
    if (!ok_ || n > in_.size()) {
      ok_ = false;
      return {};
    }
    const std::string_view s = in_.substr(0, n);
    in_.remove_prefix(n);
    return s;
  }
  std::string text() { return std::string(bytes(number<uint32_t>())); }
  std::optional<std::string> maybe() {
    if (!flag()) return std::nullopt;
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
    const bool indexed = flag();
    const uint64_t index = number<uint64_t>();
    if (indexed) r.index = index;
    r.flags = text();
    r.comment = maybe();
    r.note = maybe();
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
    if (list.seen.size() > list.total) ok_ = false;
    return list;
  }

 private:
  std::string_view in_;
  bool ok_ = true;
};

}  // namespace rifcat::findings
