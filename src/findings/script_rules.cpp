// Scripts that fetch: script-download, from the schedulers' on-event and
// the scripts' source, in an export or a print.
#include <algorithm>
#include <string>
#include <utility>

#include "findings_part.h"
#include "printed_text.h"
#include "rule.h"

namespace rifcat::findings {

namespace {

// What a script does with /tool fetch (v7 writes /tool/fetch too), in the
// lines of its text that are not comments.
struct ScriptUse {
  bool downloads = false;     // a file kept, which may then be run
  bool fetches = false;       // output=user, output=none or v6's
                              // keep-result=no: nothing kept
  bool uploads = false;       // upload=yes: a file sent
  bool imports = false;       // /import or :parse, which run what was kept
  // scriptUse() leaves this false; find() sets it once it can look at the other scripts.
  bool runsDownload = false;  // it, or a script with it, runs a download
  bool any() const { return downloads || fetches || uploads; }
};

// Flags are only ever raised, so the result is the sum of what the lines do, and one text can have
// several of them set.
ScriptUse scriptUse(std::string_view text) {
  ScriptUse use;
  while (!text.empty()) {
    const size_t lf = text.find_first_of("\r\n");
    const std::string_view line = printed::trimLeft(text.substr(0, lf));
    // The last line has no line end, and the text must then be emptied by hand: npos + 1 wraps to
    // 0, which would give the same text again and never end the loop.
    text =
        lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    // The line was trimmed first, so an indented comment is skipped too.
    if (line.starts_with('#')) continue;
    use.imports = use.imports || line.find("/import") != std::string::npos ||
                  line.find(":parse") != std::string::npos;
    for (const std::string_view form : {"/tool fetch", "/tool/fetch"}) {
      for (size_t at = line.find(form); at != std::string_view::npos;
           at = line.find(form, at + 1)) {
        std::string_view command = line.substr(at + form.size());
        // Cuts the command at the first semicolon, so a parameter of a later command on the same
        // line is not taken for this fetch's.
        command = command.substr(0, command.find(';'));
        // A fetch with none of the listed parameters counts as a download. names() matches whole
        // words and takes "-" as part of one, so "output=user" does not match
        // "output=user-with-header", which therefore needs its own test.
        if (names(command, "upload=yes")) {
          use.uploads = true;
        } else if (names(command, "output=user") ||
                   names(command, "output=user-with-header") ||
                   names(command, "output=none") ||
                   names(command, "keep-result=no")) {
          use.fetches = true;
        } else {
          use.downloads = true;
        }
      }
    }
  }
  return use;
}

class ScriptRules final : public RuleOf<ScriptRules> {
 public:
  void addRecords(const RecordsPiece& piece) override {
    switch (piece.records.form) {
      case RecordForm::kExport:
        for (const Record& r : piece.records.records) {
          // In an export the field counts only under its own menu; the printed forms below are
          // judged by the field alone.
          if ((r.menu == "/system scheduler" && r.get("on-event")) ||
              (r.menu == "/system script" && r.get("source"))) {
            scripts_.push_back({piece.section, r});
          }
        }
        break;
      case RecordForm::kTable:
      case RecordForm::kDetail:
      case RecordForm::kTerse:
        for (const Record& r : piece.records.records) {
          if (r.get("on-event") || r.get("source"))
            scripts_.push_back({piece.section, r});
        }
        break;
      default:
        break;
    }
  }

  void writePart(PartWriter& out) const override { out.held(scripts_); }
  void readPart(PartReader& in) override { scripts_ = in.held(); }
  // Keeps the records in order of section, the order in which find() lists their places.
  void add(ScriptRules&& part) {
    addInOrder(scripts_, std::move(part.scripts_));
  }

  void find(std::vector<Finding>& out) const override;

 private:
  std::vector<HeldRecord> scripts_;  // records with on-event or source
};

// Works in three passes, because whether a script runs a download can depend on another one: the
// first reads what each text does, the second sets runsDownload, and the third sums everything up
// into at most one finding.
void ScriptRules::find(std::vector<Finding>& out) const {
  struct Held {
    FindingPlace place;
    // Points into scripts_, which does not change while find() runs.
    const Record* record;
    ScriptUse use;
    bool scheduler;
    bool disabled;
  };
  std::vector<Held> held;
  for (const auto& [section, r] : scripts_) {
    // A record that has both fields is treated as a scheduler, and only its on-event is read.
    const bool scheduler = r.get("on-event") != nullptr;
    const std::string* text = scheduler ? r.get("on-event") : r.get("source");
    if (!text) continue;
    const std::string* disabled = r.get("disabled");
    // A record counts as disabled by its field, disabled=yes, or by the X among its flags.
    held.push_back({{section, lineOf(r, scheduler ? "on-event" : "source")},
                    &r,
                    scriptUse(*text),
                    scheduler,
                    (disabled && *disabled == "yes") ||
                        r.flags.find('X') != std::string::npos});
  }
  // Whether `h` names a script that does what `does` asks.
  const auto namesOne = [&](const Held& h, auto does) {
    // The pointer is never null here, since a record without its text was not put in `held`.
    const std::string_view text =
        *(h.scheduler ? h.record->get("on-event") : h.record->get("source"));
    return std::any_of(held.begin(), held.end(), [&](const Held& other) {
      const std::string* name = other.record->get("name");
      // A script does not count as naming itself, and schedulers cannot be the one named. The test
      // by address holds because `held` no longer grows.
      return &other != &h && !other.scheduler && name && does(other.use) &&
             names(text, *name);
    });
  };
  // Those that download a file and run it, themselves or with a script
  // they name or that names them.
  for (Held& h : held) {
    // The mark goes to the one that does the naming: if A downloads, and B imports and names A,
    // then B is marked and A is not, unless it names an importer too. The tests read only
    // `imports` and `downloads`, which are already final, so the order of this loop does not
    // matter.
    h.use.runsDownload =
        !h.disabled &&
        ((h.use.downloads &&
          (h.use.imports ||
           namesOne(h, [](const ScriptUse& u) { return u.imports; }))) ||
         (h.use.imports &&
          namesOne(h, [](const ScriptUse& u) { return u.downloads; })));
  }
  std::vector<FindingPlace> importers;
  std::vector<FindingPlace> places;
  bool runs = false;
  bool scheduled = false;  // by a scheduler that is not disabled
  bool disabledScheduler = false;
  ScriptUse all;
  for (const Held& h : held) {
    const bool imports = h.use.imports;
    const bool runsDownload = h.use.runsDownload;
    // A scheduler counts by its own text or by naming a marked script, so every mark has to be set
    // before this loop begins.
    if (h.scheduler && !h.disabled &&
        (runsDownload ||
         namesOne(h, [](const ScriptUse& u) { return u.runsDownload; }))) {
      scheduled = true;
    }
    if (runsDownload) {
      runs = true;
      // Importers are kept apart so that they can be put at the front of the evidence.
      if (imports) importers.push_back(h.place);
    }
    // A script that only imports has no fetch of its own to add; if it runs a download, its place
    // was already taken above.
    if (!h.use.any()) continue;
    if (h.scheduler && h.disabled) disabledScheduler = true;
    all.downloads = all.downloads || h.use.downloads;
    all.fetches = all.fetches || h.use.fetches;
    all.uploads = all.uploads || h.use.uploads;
    // Leaves out what already went to `importers`, so no script is listed twice.
    if (!runsDownload || !imports) places.push_back(h.place);
  }
  if (places.empty() && importers.empty()) return;
  // finding() keeps only the first places as evidence, so the importers go in front, where the cut
  // reaches them last.
  places.insert(places.begin(), importers.begin(), importers.end());
  std::string does;
  for (const auto& [yes, what] :
       {std::pair{all.downloads, "downloads files"},
        std::pair{all.fetches, "fetches a URL and keeps nothing"},
        std::pair{all.uploads, "uploads a file"}}) {
    if (yes) does += (does.empty() ? "" : ", ") + std::string(what);
  }
  // Running a download outranks keeping a file, and that outranks a fetch that keeps nothing or an
  // upload.
  const FindingSeverity severity = runs            ? FindingSeverity::kError
                                   : all.downloads ? FindingSeverity::kWarning
                                                   : FindingSeverity::kInfo;
  // The last title can only mean an upload: if nothing runs a download, `places` holds at least
  // one script with a fetch of some kind, and the other two kinds have been ruled out by then.
  std::string title =
      runs ? (scheduled ? "A scheduled script downloads a script and runs it"
                        : "A script downloads a script and runs it")
      : all.downloads ? "A script downloads files with /tool fetch"
      : all.fetches   ? "A script fetches a URL with /tool fetch"
                      : "A script uploads a file with /tool fetch";
  std::string detail =
      runs ? "A scheduler or script fetches a file and imports it: whoever "
             "controls that URL runs commands on the router. This is how many "
             "compromised routers are kept; check who added it, remove it, "
             "and change the passwords."
           : "A scheduler or script " + does +
                 " with /tool fetch. Check that you know where to and from, "
                 "and why.";
  // Added to either form of the detail, as one disabled scheduler does not stop the other scripts
  // found with it.
  if (disabledScheduler) {
    detail +=
        " A scheduler that holds it is disabled (disabled=yes), and runs "
        "nothing until it is enabled.";
  }
  out.push_back(finding("script-download", severity, std::move(title),
                        std::move(detail), std::move(places)));
}

}  // namespace

std::unique_ptr<Rule> scriptRules() { return std::make_unique<ScriptRules>(); }

}  // namespace rifcat::findings
