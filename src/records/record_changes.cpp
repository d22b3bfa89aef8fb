/*
 * Compares two readings of a section record by record and writes the differences as text. Every
 * record first gets an identity, a string built from its name, target or position, and records of
 * the two sides with equal identities are paired. Paired records are compared value by value; the
 * rest count as added or removed. The resulting changes hold indexes into both record lists, so
 * the text must be made with the same two Records, unaltered, that were compared.
 */
#include <map>
#include <unordered_map>

#include "rifcat/records.h"

namespace rifcat {

namespace {

// Tried in this order, and the first that a record has names it: one with both `name` and
// `address` goes by its name.
constexpr std::string_view kNamedBy[] = {"name", "address", "dst-address",
                                         "mac-address", "host-name"};

// What names each record, with " (N)" for the Nth of the same name.
std::vector<std::string> identities(const Records& records) {
  std::vector<std::string> out;
  out.reserve(records.records.size());
  std::map<std::string, size_t> seen;
  std::map<std::string, size_t> unnamed;  // an export's, a menu at a time
  for (size_t k = 0; k < records.records.size(); k++) {
    const Record& r = records.records[k];
    std::string id;
    if (records.form == RecordForm::kExport) {
      const std::string menu = r.menu.value_or("");
      if (r.target) {
        id = menu + " " + *r.target;
      } else if (const std::string* name = r.get("name")) {
        id = menu + " name=" + *name;
      } else {
        // Counts just the menu's records with neither target nor name. Such an identity is a
        // position: a record put in ahead of others shifts their numbers, and they are then
        // compared with different partners.
        id = menu + " #";
        id += std::to_string(++unnamed[menu]);
      }
    } else {
      for (const std::string_view key : kNamedBy) {
        if (const std::string* value = r.get(key)) {
          id = std::string(key) + "=" + *value;
          break;
        }
      }
      if (id.empty()) {
        // `#` marks the index printed with the record, `@` its place in the list counted from 1,
        // so the two can't be mistaken for each other.
        id = r.index ? '#' : '@';
        id += std::to_string(r.index ? *r.index : k + 1);
      }
    }
    // Counted under the plain identity, before the suffix is added: three records named `a` become
    // `name=a`, `name=a (2)` and `name=a (3)`.
    const size_t n = ++seen[id];
    if (n > 1) {
      id += " (";
      id += std::to_string(n);
      id += ')';
    }
    out.push_back(std::move(id));
  }
  return out;
}

// The values compared: each field's values joined with LF (a bare token's
// as none), then the flags, the comment and the verb, in that order.
std::vector<std::pair<std::string, std::optional<std::string>>> comparedOf(
    const Record& r) {
  // The line, index, menu, target and note are left out, so a record that merely moved to another
  // line shows no change.
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  std::unordered_map<std::string, size_t> at;
  for (const RecordField& f : r.fields) {
    // `at` holds the place in `out` of a key's first occurrence. A repeated key is joined there,
    // so values `x` and `y` compare as `x`, LF, `y`, and their order matters.
    const auto [it, fresh] = at.try_emplace(f.key, out.size());
    if (fresh) {
      out.emplace_back(f.key, f.value);
    } else {
      std::optional<std::string>& v = out[it->second].second;
      v = v.value_or("") + "\n" + f.value.value_or("");
    }
  }
  if (!r.flags.empty()) out.emplace_back("flags", r.flags);
  if (r.comment) out.emplace_back("comment", r.comment);
  if (r.verb) out.emplace_back("verb", r.verb);
  return out;
}

// Lists the keys of `a` in their order, then those found in `b` alone. An unset side means that
// the key is absent there, whereas a bare token is given as an empty string.
std::vector<RecordFieldChange> fieldChanges(const Record& a, const Record& b) {
  const auto before = comparedOf(a);
  const auto after = comparedOf(b);
  std::vector<RecordFieldChange> out;
  const auto find = [](const auto& list, const std::string& key) {
    for (const auto& [k, v] : list) {
      if (k == key) return &v;
    }
    // The cast gives both returns the same type, which the lambda's deduced return type requires.
    return static_cast<const std::optional<std::string>*>(nullptr);
  };
  for (const auto& [key, value] : before) {
    const std::optional<std::string>* other = find(after, key);
    if (other == nullptr) {
      out.push_back({key, value.value_or(""), std::nullopt});
    } else if (*other != value) {
      out.push_back({key, value.value_or(""), other->value_or("")});
    }
  }
  for (const auto& [key, value] : after) {
    if (find(before, key) == nullptr)
      out.push_back({key, std::nullopt, value.value_or("")});
  }
  return out;
}

}  // namespace

std::vector<RecordChange> compareRecords(const Records& before,
                                         const Records& after) {
  const std::vector<std::string> a = identities(before);
  const std::vector<std::string> b = identities(after);
  std::unordered_map<std::string, size_t> inBefore;
  // Should an identity occur twice after all, emplace() keeps the first record.
  for (size_t k = 0; k < a.size(); k++) inBefore.emplace(a[k], k);
  std::vector<bool> matched(a.size(), false);
  std::vector<std::optional<size_t>> match(b.size());
  for (size_t j = 0; j < b.size(); j++) {
    const auto it = inBefore.find(b[j]);
    if (it != inBefore.end()) {
      match[j] = it->second;
      matched[it->second] = true;
    }
  }
  std::vector<RecordChange> out;
  size_t next = 0;  // the first record of `before` not yet passed
  // Reports the unmatched records of `before` from `next` up to `end`. As `next` never goes back,
  // none is reported twice.
  const auto removedUpTo = [&](size_t end) {
    for (; next < end; next++) {
      if (!matched[next])
        out.push_back(
            {RecordChangeKind::kRemoved, a[next], next, std::nullopt, {}});
    }
  };
  for (size_t j = 0; j < b.size(); j++) {
    if (!match[j]) {
      out.push_back({RecordChangeKind::kAdded, b[j], std::nullopt, j, {}});
      continue;
    }
    const size_t k = *match[j];
    // Removals are told where they stood: from A B C to A C D, reaching C first reports B as
    // removed, and D follows as added. A record whose partner was already passed leaves `next`
    // alone, so a mere change of order is not reported.
    if (k >= next) {
      removedUpTo(k);
      next = k + 1;
    }
    std::vector<RecordFieldChange> fields =
        fieldChanges(before.records[k], after.records[j]);
    if (!fields.empty())
      out.push_back(
          {RecordChangeKind::kChanged, b[j], k, j, std::move(fields)});
  }
  removedUpTo(a.size());
  return out;
}

namespace {

// An absent value is `(none)` without quotes, which sets it apart from a value of that text. Line
// feeds, quotes and backslashes are escaped to keep a value on one line.
std::string shown(const std::optional<std::string>& value) {
  if (!value) return "(none)";
  std::string out = "\"";
  for (const char c : *value) {
    if (c == '\n') {
      out += "\\n";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string recordChangesText(std::string_view section, const Records& before,
                              const Records& after,
                              const std::vector<RecordChange>& changes) {
  if (changes.empty()) return "";
  size_t counts[3] = {0, 0, 0};
  // The kind serves as the index, so the header below relies on the enumerators' values being 0
  // for added, 1 for removed and 2 for changed.
  for (const RecordChange& c : changes) counts[static_cast<int>(c.kind)]++;
  std::string out = "Records of ";
  out.append(section);
  // Each text goes before its count: counts of 2, 0 and 1 give `: 2 added, 0 removed, 1 changed`.
  for (const auto& [count, said] :
       {std::pair{counts[0], ": "}, std::pair{counts[1], " added, "},
        std::pair{counts[2], " removed, "}}) {
    out += said;
    out += std::to_string(count);
  }
  out += " changed\n";
  // `k` must be set: additions have just `after`, removals just `before`, and changes both.
  const auto lineOf = [](const Records& r, const std::optional<size_t>& k) {
    return std::to_string(r.records[*k].line);
  };
  for (const RecordChange& c : changes) {
    switch (c.kind) {
      case RecordChangeKind::kAdded:
        out += "  added " + c.identity + " (line " + lineOf(after, c.after) +
               ")\n";
        break;
      case RecordChangeKind::kRemoved:
        out += "  removed " + c.identity + " (line " +
               lineOf(before, c.before) + ")\n";
        break;
      case RecordChangeKind::kChanged:
        out += "  changed " + c.identity + " (lines " +
               lineOf(before, c.before) + " and " + lineOf(after, c.after) +
               ")\n";
        for (const RecordFieldChange& f : c.fields) {
          out += "    " + f.key + ": " + shown(f.before) + " -> " +
                 shown(f.after) + "\n";
        }
        break;
    }
  }
  return out;
}

}  // namespace rifcat
