#include <algorithm>
#include <map>
#include <unordered_map>

#include "rifcat/line_diff.h"
#include "rifcat/records.h"

namespace rifcat {

namespace {

// Tried in this order, and the first that a record has names it: one with both `name` and
// `address` goes by its name.
constexpr std::string_view kNamedBy[] = {"name", "address", "dst-address",
                                         "mac-address", "host-name"};

// What names each record, with " (N)" for the Nth of the same name, and
// for one that nothing names (an export's with no target and no `name=`,
// a print's with no naming field), the group it is paired by content
// within: its menu, or the whole print. A named record has no group.
struct Identities {
  std::vector<std::string> ids;
  std::vector<std::optional<std::string>> group;
};

Identities identities(const Records& records) {
  Identities out;
  out.ids.reserve(records.records.size());
  out.group.reserve(records.records.size());
  std::map<std::string, size_t> seen;
  std::map<std::string, size_t> unnamed;  // an export's, a menu at a time
  for (size_t k = 0; k < records.records.size(); k++) {
    const Record& r = records.records[k];
    std::string id;
    std::optional<std::string> group;
    if (records.form == RecordForm::kExport) {
      const std::string menu = r.menu.value_or("");
      if (r.target) {
        id = menu + " " + *r.target;
      } else if (const std::string* name = r.get("name")) {
        id = menu + " name=" + *name;
      } else {
        id = menu + " #";
        id += std::to_string(++unnamed[menu]);
        group = menu;
      }
    } else {
      for (const std::string_view key : kNamedBy) {
        if (const std::string* value = r.get(key)) {
          id = std::string(key) + "=" + *value;
          break;
        }
      }
      if (id.empty()) {
        id = r.index ? '#' : '@';
        id += std::to_string(r.index ? *r.index : k + 1);
        group.emplace();
      }
    }
    const size_t n = ++seen[id];
    if (n > 1) {
      id += " (";
      id += std::to_string(n);
      id += ')';
    }
    out.ids.push_back(std::move(id));
    out.group.push_back(std::move(group));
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

namespace {

// What is compared of a record, as one string that another record gives
// only when the two are equal in it: the values by key, whatever order
// they were printed in.
std::string contentOf(const Record& r) {
  auto compared = comparedOf(r);
  std::stable_sort(
      compared.begin(), compared.end(),
      [](const auto& x, const auto& y) { return x.first < y.first; });
  std::string out;
  for (const auto& [key, value] : compared) {
    out += std::to_string(key.size());
    out += ':';
    out += key;
    if (value) {
      out += '=';
      out += std::to_string(value->size());
      out += ':';
      out += *value;
    } else {
      out += '.';
    }
  }
  return out;
}

// The records of one group that nothing names, by their places.
struct Group {
  std::vector<size_t> before;
  std::vector<size_t> after;
};

// Pairs a group's records as a line diff pairs lines, each record's line
// the number of its content (so that a comparison costs the same however
// long the records are): those of a longest common run are equal, and
// those left between two of them are paired in order, as a replaced block
// is. Past `cap` comparisons all are paired in order.
void pairByContent(const Group& group, const std::vector<uint32_t>& keyA,
                   const std::vector<uint32_t>& keyB, uint64_t cap,
                   std::vector<std::optional<size_t>>& match) {
  const auto linesOf = [](const std::vector<size_t>& places,
                          const std::vector<uint32_t>& key) {
    std::string text;
    for (const size_t k : places) {
      text += std::to_string(key[k]);
      text += '\n';
    }
    return text;
  };
  const LineDiff diff = diffLines(linesOf(group.before, keyA),
                                  linesOf(group.after, keyB), true, cap);
  size_t i = 0;
  size_t j = 0;
  const auto pair = [&](size_t n) {
    for (; n > 0 && i < group.before.size() && j < group.after.size(); n--)
      match[group.after[j++]] = group.before[i++];
  };
  if (!diff.complete) {
    pair(group.after.size());
    return;
  }
  size_t removed = 0;
  size_t added = 0;
  const auto replaced = [&] {
    const size_t both = std::min(removed, added);
    pair(both);
    i += removed - both;
    j += added - both;
    removed = added = 0;
  };
  for (const DiffRun& run : diff.runs) {
    if (run.kind == DiffRun::Kind::kRemoved) {
      removed += run.lines;
    } else if (run.kind == DiffRun::Kind::kAdded) {
      added += run.lines;
    } else {
      replaced();
      pair(run.lines);
    }
  }
  replaced();
}

}  // namespace

std::vector<RecordChange> compareRecords(const Records& before,
                                         const Records& after) {
  const Identities namesA = identities(before);
  const Identities namesB = identities(after);
  const std::vector<std::string>& a = namesA.ids;
  const std::vector<std::string>& b = namesB.ids;
  std::unordered_map<std::string, size_t> inBefore;
  for (size_t k = 0; k < a.size(); k++) {
    if (!namesA.group[k]) inBefore.emplace(a[k], k);
  }
  std::vector<std::optional<size_t>> match(b.size());
  for (size_t j = 0; j < b.size(); j++) {
    if (namesB.group[j]) continue;
    const auto it = inBefore.find(b[j]);
    if (it != inBefore.end()) match[j] = it->second;
  }
  // The unnamed by group, and each one's content as a number: equal
  // numbers for equal contents.
  std::map<std::string, Group> groups;
  std::unordered_map<std::string, uint32_t> contents;
  const auto keysOf = [&](const Records& records, const Identities& names,
                          std::vector<size_t> Group::*side) {
    std::vector<uint32_t> keys(records.records.size(), 0);
    for (size_t k = 0; k < keys.size(); k++) {
      if (!names.group[k]) continue;
      (groups[*names.group[k]].*side).push_back(k);
      keys[k] = contents
                    .try_emplace(contentOf(records.records[k]),
                                 static_cast<uint32_t>(contents.size()))
                    .first->second;
    }
    return keys;
  };
  const std::vector<uint32_t> keyA = keysOf(before, namesA, &Group::before);
  const std::vector<uint32_t> keyB = keysOf(after, namesB, &Group::after);
  // The diff's cap shared out by the groups' sizes, so that many groups
  // take no more than one would.
  uint64_t unnamed = 0;
  for (const auto& [menu, group] : groups)
    unnamed += group.before.size() + group.after.size();
  for (const auto& [menu, group] : groups) {
    if (group.before.empty() || group.after.empty()) continue;
    const uint64_t size = group.before.size() + group.after.size();
    const uint64_t cap =
        std::max<uint64_t>(4 * size, kDiffCompareCap / unnamed * size);
    pairByContent(group, keyA, keyB, cap, match);
  }
  std::vector<bool> matched(a.size(), false);
  for (const std::optional<size_t>& k : match) {
    if (k) matched[*k] = true;
  }
  std::vector<RecordChange> out;
  size_t next = 0;  // the first record of `before` not yet passed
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
    if (k >= next) {
      removedUpTo(k);
      next = k + 1;
    }
    // Two unnamed ones of the same content number have nothing changed.
    if (namesB.group[j] && keyA[k] == keyB[j]) continue;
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
