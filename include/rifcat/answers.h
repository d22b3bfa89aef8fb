// The records of the viewer's engine's answers, each laid out once, here:
// the engine writes them through the put functions below, whose values are
// checked against the layout when they are compiled, and the worker reads
// them by the same layout, which the engine hands it as text
// (answerLayoutText). Fields are little-endian: u8, i32, u32 and f64;
// `time`, an f64 of seconds (secondsOf), NaN for none; `text`, a u32 length
// and that many bytes of UTF-8; `maybe`, a u8 (1 when there is one) and
// then a `text` only when there is one; `stamp`, a u8 (1 when there is one)
// and six i32 (year, month, day, hour, minute, second).
//
// The answers, made of them (and of plain arrays, whose length a record
// before them gives):
//   story-clock:        count, then a clockLines for each section asked
//   story:              storyHead, a fact each, then `entries` times (f64,
//                       NaN for none), sections (i32) and severities (u8)
//   story-match:        count, then the places that match (u32 each)
//   story-groups:       count, then a messageGroup each (both of
//                       rifcat_story_query)
//   story-rows:         count, then a row each
//   outline:            count, then an outlineItem each
//   story-choose-clock: fileClock
//   story-choose-facts: count, then the places chosen (u32 each)
//   story-merge:        count, then each entry's place (u32) and each its
//                       engine (u8)
//   findings-part:      the bytes of a FindingsReader's part
//   findings:           count, then a finding each, each followed by a
//                       findingPlace for each of its evidence
//   records:            recordsHead, a recordFlag for each flag, a line for
//                       each header line, then a record each, each followed
//                       by a recordField for each of its fields
//   table-open:         tableHead, a recordFlag for each flag, then a
//                       tableInfo each, each followed by a tableColumn for
//                       each of its columns
//   record-form:        a line: the form's name, empty for none
//   table-rows:         count (the rows that pass, in their order)
//   table-cells:        count, then a tableRow each, each followed by a
//                       line for each column: the cell's text
//   record-changes:     count, then a recordChange each, each followed by a
//                       fieldChange for each of its fields, then a line: the
//                       changes as text
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "rifcat/story.h"

namespace rifcat::answers {

enum class Type { kU8, kI32, kU32, kF64, kTime, kText, kMaybe, kStamp };

struct Field {
  std::string_view name;
  Type type;
};

template <size_t N>
using Layout = std::array<Field, N>;

// The layouts.
inline constexpr Layout<1> kCount = {{{"n", Type::kU32}}};
inline constexpr Layout<3> kClockLines = {{{"date", Type::kStamp},
                                           {"time", Type::kStamp},
                                           {"exportHeader", Type::kStamp}}};
inline constexpr Layout<13> kStoryHead = {{{"entries", Type::kF64},
                                           {"critical", Type::kF64},
                                           {"error", Type::kF64},
                                           {"warning", Type::kF64},
                                           {"info", Type::kF64},
                                           {"debug", Type::kF64},
                                           {"other", Type::kF64},
                                           {"first", Type::kTime},
                                           {"last", Type::kTime},
                                           {"untimed", Type::kF64},
                                           {"beforeClock", Type::kF64},
                                           {"firstSet", Type::kTime},
                                           {"facts", Type::kU32}}};
inline constexpr Layout<6> kFact = {{{"section", Type::kI32},
                                     {"key", Type::kI32},
                                     {"line", Type::kF64},
                                     {"offset", Type::kF64},
                                     {"value", Type::kText},
                                     {"identity", Type::kText}}};
inline constexpr Layout<8> kRow = {{{"section", Type::kI32},
                                    {"line", Type::kF64},
                                    {"offset", Type::kF64},
                                    {"time", Type::kTime},
                                    {"severity", Type::kI32},
                                    {"written", Type::kText},
                                    {"topics", Type::kText},
                                    {"message", Type::kText}}};
// `severities` bit s for Severity s, for each one among the entries.
inline constexpr Layout<5> kMessageGroup = {{{"shape", Type::kText},
                                             {"count", Type::kF64},
                                             {"severities", Type::kU32},
                                             {"first", Type::kTime},
                                             {"last", Type::kTime}}};
// `severity` "error", "warning" or "info"; `total` the places there are in
// all, of which `evidence` follow.
inline constexpr Layout<7> kFinding = {{{"id", Type::kText},
                                        {"severity", Type::kText},
                                        {"title", Type::kText},
                                        {"detail", Type::kText},
                                        {"total", Type::kF64},
                                        {"subject", Type::kText},
                                        {"evidence", Type::kU32}}};
inline constexpr Layout<2> kFindingPlace = {
    {{"section", Type::kI32}, {"line", Type::kF64}}};
inline constexpr Layout<4> kOutlineItem = {{{"line", Type::kF64},
                                            {"offset", Type::kF64},
                                            {"lines", Type::kF64},
                                            {"path", Type::kText}}};
// `section` the number of the section it was taken from, -1 for none.
inline constexpr Layout<3> kFileClock = {
    {{"clock", Type::kStamp}, {"text", Type::kText}, {"section", Type::kI32}}};
inline constexpr Layout<4> kRecordsHead = {{{"form", Type::kText},
                                            {"flags", Type::kU32},
                                            {"header", Type::kU32},
                                            {"records", Type::kU32}}};
inline constexpr Layout<2> kRecordFlag = {
    {{"character", Type::kText}, {"name", Type::kText}}};
inline constexpr Layout<1> kLine = {{{"text", Type::kText}}};
// `index` is NaN for none; `offset` is where the record's first line starts
// in the content.
inline constexpr Layout<10> kRecord = {{{"line", Type::kF64},
                                        {"offset", Type::kF64},
                                        {"index", Type::kF64},
                                        {"flags", Type::kText},
                                        {"comment", Type::kMaybe},
                                        {"note", Type::kMaybe},
                                        {"menu", Type::kMaybe},
                                        {"verb", Type::kMaybe},
                                        {"target", Type::kMaybe},
                                        {"fields", Type::kU32}}};
// `kind` and `order` are the value's ValueOrder, as a table sorts it.
inline constexpr Layout<3> kTableHead = {
    {{"form", Type::kText}, {"tables", Type::kU32}, {"flags", Type::kU32}}};
// How much of a section's text the records were read from, of its size.
inline constexpr Layout<2> kTableProgress = {
    {{"read", Type::kF64}, {"size", Type::kF64}}};
inline constexpr Layout<3> kTableInfo = {
    {{"name", Type::kText}, {"records", Type::kU32}, {"columns", Type::kU32}}};
// `kind` a ColumnKind; `width` in characters, from the cells' texts.
inline constexpr Layout<3> kTableColumn = {
    {{"kind", Type::kU8}, {"key", Type::kText}, {"width", Type::kU32}}};
inline constexpr Layout<4> kTableRow = {{{"line", Type::kF64},
                                         {"offset", Type::kF64},
                                         {"flags", Type::kText},
                                         {"cells", Type::kU32}}};
// `kind` 0 added, 1 removed, 2 changed; a line 0 for none.
inline constexpr Layout<5> kRecordChange = {{{"kind", Type::kU8},
                                             {"identity", Type::kText},
                                             {"lineBefore", Type::kF64},
                                             {"lineAfter", Type::kF64},
                                             {"fields", Type::kU32}}};
inline constexpr Layout<3> kFieldChange = {
    {{"key", Type::kText}, {"before", Type::kMaybe}, {"after", Type::kMaybe}}};
// `line` the one its key stands on.
inline constexpr Layout<5> kRecordField = {{{"key", Type::kText},
                                            {"value", Type::kMaybe},
                                            {"line", Type::kF64},
                                            {"kind", Type::kU8},
                                            {"order", Type::kF64}}};

// The value a field of each type is given as.
template <Type T>
struct ValueOf;
template <>
struct ValueOf<Type::kU8> {
  using type = uint8_t;
};
template <>
struct ValueOf<Type::kI32> {
  using type = int32_t;
};
template <>
struct ValueOf<Type::kU32> {
  using type = uint32_t;
};
template <>
struct ValueOf<Type::kF64> {
  using type = double;
};
template <>
struct ValueOf<Type::kTime> {
  using type = int64_t;
};
template <>
struct ValueOf<Type::kText> {
  using type = std::string_view;
};
template <>
struct ValueOf<Type::kMaybe> {
  using type = std::optional<std::string_view>;
};
template <>
struct ValueOf<Type::kStamp> {
  using type = std::optional<DateTime>;
};

inline void putU8(std::string& out, uint8_t v) {
  out.push_back(static_cast<char>(v));
}
inline void putU32(std::string& out, uint32_t v) {
  for (int k = 0; k < 4; k++) out.push_back(static_cast<char>(v >> (8 * k)));
}
inline void putI32(std::string& out, int32_t v) {
  putU32(out, static_cast<uint32_t>(v));
}
inline void putF64(std::string& out, double v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  out.append(bytes, sizeof v);
}
inline void putTime(std::string& out, int64_t t) {
  putF64(out, t == kNoTime ? std::numeric_limits<double>::quiet_NaN()
                           : static_cast<double>(t));
}

template <Type T>
void putField(std::string& out, const typename ValueOf<T>::type& v) {
  if constexpr (T == Type::kU8) {
    putU8(out, v);
  } else if constexpr (T == Type::kI32) {
    putI32(out, v);
  } else if constexpr (T == Type::kU32) {
    putU32(out, v);
  } else if constexpr (T == Type::kF64) {
    putF64(out, v);
  } else if constexpr (T == Type::kTime) {
    putTime(out, v);
  } else if constexpr (T == Type::kText) {
    putU32(out, static_cast<uint32_t>(v.size()));
    out.append(v);
  } else if constexpr (T == Type::kMaybe) {
    putU8(out, v ? 1 : 0);
    if (v) putField<Type::kText>(out, *v);
  } else {
    putU8(out, v ? 1 : 0);
    const DateTime d = v.value_or(DateTime{});
    for (const int f : {d.year, d.month, d.day, d.hour, d.minute, d.second})
      putI32(out, f);
  }
}

// One record laid out as `L` says, from one value a field, in its order:
// a value too many or too few fails the build, and each is converted to
// its field's type.
template <const auto& L, typename... V>
void put(std::string& out, const V&... values) {
  static_assert(sizeof...(V) == L.size(),
                "one value for each field of the record");
  [&]<size_t... I>(std::index_sequence<I...>) {
    (putField<L[I].type>(
         out, static_cast<typename ValueOf<L[I].type>::type>(values)),
     ...);
  }
  (std::index_sequence_for<V...>{});
}

// Every layout as the worker reads it: "name=field:type,...;..." with the
// types u8 i32 u32 f64 time text maybe stamp.
inline std::string answerLayoutText() {
  constexpr std::array<std::string_view, 8> kTypes = {
      "u8", "i32", "u32", "f64", "time", "text", "maybe", "stamp"};
  std::string text;
  const auto add = [&](std::string_view name, const auto& layout) {
    if (!text.empty()) text += ';';
    text.append(name).push_back('=');
    for (size_t k = 0; k < layout.size(); k++) {
      if (k > 0) text += ',';
      text.append(layout[k].name).push_back(':');
      text.append(kTypes[static_cast<size_t>(layout[k].type)]);
    }
  };
  add("count", kCount);
  add("clockLines", kClockLines);
  add("storyHead", kStoryHead);
  add("fact", kFact);
  add("row", kRow);
  add("messageGroup", kMessageGroup);
  add("finding", kFinding);
  add("findingPlace", kFindingPlace);
  add("outlineItem", kOutlineItem);
  add("fileClock", kFileClock);
  add("recordsHead", kRecordsHead);
  add("recordFlag", kRecordFlag);
  add("line", kLine);
  add("record", kRecord);
  add("recordField", kRecordField);
  add("tableHead", kTableHead);
  add("tableProgress", kTableProgress);
  add("tableInfo", kTableInfo);
  add("tableColumn", kTableColumn);
  add("tableRow", kTableRow);
  add("recordChange", kRecordChange);
  add("fieldChange", kFieldChange);
  return text;
}

}  // namespace rifcat::answers
