// SPDX-License-Identifier: GPL-2.0-or-later
// The panels and runs a record is most easily mistaken about. A cut run's records shown to
// the panels most like its own (a byte-identical twin, erased settings copies on the old
// program and on the file's, the same settings on a third program): each must end as on a
// computer with no record, and the records must still finish their own panel. And the run
// kinds that leave records of their own: a restore cut at each exchange (also with its
// backup file removed, or pruned by backups made meanwhile), a settings check that fails on
// a spoiled cell, and a question answered No.
#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

#include "state/RecordStore.h"
#include "tests/sweep/Sweep.h"

namespace tavrino::sweep {

namespace fs = std::filesystem;

namespace {

std::string N(size_t k) {
  return std::to_string(k);
}

void Drop(const fs::path& dir, const SweepOptions& options) {
  std::error_code e;
  if (!options.verbose) fs::remove_all(dir, e);
}

fs::path Beside(const fs::path& home, const std::string& suffix) {
  return home.string() + suffix;
}

Finding Found(const std::string& kind, const std::string& point, const std::string& step,
              std::string what) {
  return {kind, point, step, std::move(what), false};
}

const ToolCommand kProgram = [](Subsystems& core) { return core.Program(true); };
const ToolCommand kProgramChecked = [](Subsystems& core) {
  core.checkSettings = true;
  return core.Program(true);
};
const ToolCommand kProgramAttended = [](Subsystems& core) { return core.Program(false); };

// "" when the run completed, left want on the panel and no record in recovery/.
std::string Ends(const Bench& bench, const RunResult& r, const fs::path& home,
                 const PanelImage& want) {
  if (!Completed(r.outcome)) return "the rerun " + Tail(r);
  if (const std::string d = Difference(bench.Contents(), want); !d.empty())
    return "after the rerun the panel's " + d + "; " + Tail(r);
  if (const StateFiles f = CountStateFiles(home); f.records > 0)
    return "the rerun left " + N(f.records) + " record(s) in recovery/; " + Tail(r);
  return "";
}

// The settings a restore replaced must be kept as a backup of their own, whatever cut it:
// the memories the panel held before the first restore began.
std::string EarlierSettingsKept(const Reference& ref, const fs::path& home) {
  Bytes earlier = ref.restoreBefore.memory1;
  earlier.insert(earlier.end(), ref.restoreBefore.memory2.begin(), ref.restoreBefore.memory2.end());
  for (const state::StoredRecord& s :
       state::RecordStore(home / "tavrino").List(state::Folder::Backups))
    if (s.Usable() && s.record.memoriesRead == earlier) return "";
  return "no backup in backups/ holds the settings the panel had before the restore";
}

std::string Shorter(std::string text) {
  for (char& ch : text)
    if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
  return text.size() > 60 ? text.substr(0, 60) + "..." : text;
}

std::vector<std::string> Questions(const Session& session) {
  std::vector<std::string> asked;
  for (const auto& box : session.ui.boxes)
    if (!box.infoOnly) asked.push_back(box.text);
  return asked;
}

// The points of a run: 1, the last, every stride-th, two either side of each step's start.
std::set<uint32_t> Points(const std::vector<std::string>& labels, uint32_t stride) {
  const auto n = static_cast<uint32_t>(labels.size());
  std::set<uint32_t> points = {1, n};
  for (uint32_t k = stride; k <= n; k += stride) points.insert(k);
  for (uint32_t b : Boundaries(labels))
    for (uint32_t k = b > 2 ? b - 2 : 1; k <= b + 2 && k <= n; ++k) points.insert(k);
  return points;
}

}  // namespace

void MeetAdversaries(const Reference& ref, const SweepOptions& options, const std::string& kind,
                     const std::string& point, const std::string& step, const PanelImage& cut,
                     const fs::path& asCut, const ToolCommand& command, const PanelImage& cutWant,
                     std::vector<Finding>& findings) {
  for (const Reference::Fresh& fresh : ref.adversaries) {
    const std::string name = AdversaryName(fresh.kind);
    const fs::path home = Beside(asCut, "-" + name);
    CopyState(asCut, home);
    Finding finding = Found(kind + "/" + name, point, step, "");
    {
      Bench bench(fresh.before);
      Session session(bench, ref.file, ref.updaters);
      // The twin is run attended, every answer Yes: a run with no record asks it the
      // questions of a first run, and nothing about the records.
      const bool attended = fresh.kind == Adversary::Twin;
      const RunResult r = RunCommand(bench, session, home, attended ? kProgramAttended : command);
      Show(options, "the " + name + " with these records", r);
      const PanelImage got = bench.Contents();
      // Where a panel shows erasure, the tool may refuse to guess: nothing changed, and the
      // run says it did not finish.
      const bool showsErasure =
          fresh.kind == Adversary::ErasedOld || fresh.kind == Adversary::ErasedNew;
      if (r.outcome == fresh.outcome && Difference(got, fresh.after).empty()) {
      } else if (showsErasure && !Completed(r.outcome) && Difference(got, fresh.before).empty()) {
        finding.note = true;
        finding.what = "left unchanged: " + Tail(r);
      } else if (const std::string d = Difference(got, fresh.after); !d.empty()) {
        finding.what = "the " + name + "'s " + d + "; " + Tail(r);
      } else {
        finding.what = "the " + name + " ended " + OutcomeName(r.outcome) +
                       " where a run without records ends " + OutcomeName(fresh.outcome) + "; " +
                       Tail(r);
      }
      if (const auto asked = Questions(session);
          finding.what.empty() && attended && asked != ref.questions)
        finding.what = "the twin, attended, was asked " + N(asked.size()) +
                       " question(s), the first \"" + Shorter(asked.empty() ? "" : asked[0]) +
                       "\", where a first run asks " + N(ref.questions.size()) + "; " + Tail(r);
    }
    if (finding.what.empty() || finding.note) {
      // The records still finish the panel they were made on.
      Bench own(cut);
      Session session(own, ref.file, ref.updaters);
      const RunResult r = RunCommand(own, session, home, command);
      Show(options, "then the cut panel again", r);
      if (const std::string what = Ends(own, r, home, cutWant); !what.empty()) {
        finding.note = false;
        finding.what = "once the " + name + " met the records, the cut panel: " + what;
      }
    }
    findings.push_back(finding);
    Drop(home, options);
  }
}

fs::path BackupPath(const Reference& ref, const fs::path& stateHome) {
  return stateHome / "tavrino" / "backups" / ref.backupName;
}

ToolCommand RestoreCommand(const Reference& ref, const fs::path& stateHome) {
  const std::string file = BackupPath(ref, stateHome).string();
  return [file](Subsystems& core) { return core.Restore(file, true); };
}

std::string PrepareRunKinds(Reference& ref) {
  for (const Adversary a : kAdversaries) {
    Reference::Fresh fresh{a, AdversaryPanel(*ref.c, a), {}, Outcome::InternalError};
    Bench bench(fresh.before);
    Session session(bench, ref.file, ref.updaters);
    const fs::path home = ref.root / (std::string("fresh-") + AdversaryName(a));
    Fresh(home);
    fresh.outcome = RunProgram(bench, session, home).outcome;
    fresh.after = bench.Contents();
    std::error_code e;
    fs::remove_all(home, e);
    ref.adversaries.push_back(fresh);
  }
  {
    // The backup, made of the panel as it was, kept where backups are kept.
    ref.restoreState = ref.root / "restore-state";
    Fresh(ref.restoreState);
    Bench bench(ref.before);
    Session session(bench, ref.file, ref.updaters);
    const RunResult r = RunCommand(bench, session, ref.restoreState,
                                   [](Subsystems& core) { return core.Backup("", false); });
    if (r.outcome != Outcome::BackedUp) return "the backup " + Tail(r);
    std::error_code e;
    for (fs::directory_iterator it(ref.restoreState / "tavrino" / "backups", e), end;
         !e && it != end; it.increment(e))
      ref.backupName = it->path().filename().string();
    if (ref.backupName.empty()) return "the backup left no file in backups/";
  }
  {
    // Its settings restored into the panel whose settings changed since.
    ref.restoreBefore = ref.otherBefore;
    const fs::path home = ref.root / "restore-twin";
    CopyState(ref.restoreState, home);
    Bench bench(ref.restoreBefore);
    Session session(bench, ref.file, ref.updaters);
    ref.restoreRun = RunCommand(bench, session, home, RestoreCommand(ref, home));
    if (ref.restoreRun.outcome != Outcome::Restored)
      return "the uninterrupted restore " + Tail(ref.restoreRun);
    ref.restoreWant = bench.Contents();
    if (const std::string what = EarlierSettingsKept(ref, home); !what.empty())
      return "the uninterrupted restore: " + what;
    std::error_code e;
    fs::remove_all(home, e);
  }
  {
    // The attended run, every question answered Yes.
    const fs::path home = ref.root / "attended";
    Fresh(home);
    Bench bench(ref.before);
    Session session(bench, ref.file, ref.updaters);
    const RunResult r = RunCommand(bench, session, home, kProgramAttended);
    if (!Completed(r.outcome) || !Difference(bench.Contents(), ref.want).empty())
      return "the attended run ends otherwise than the unattended one: " + Tail(r);
    ref.questions = Questions(session);
    std::error_code e;
    fs::remove_all(home, e);
  }
  return "";
}

namespace {

// The same restore after a cut: on the panel as the cut left it, from a new start.
std::string RestoreFinishes(const Reference& ref, const SweepOptions& options,
                            const PanelImage& cut, const fs::path& home, const std::string& title) {
  Bench bench(cut);
  Session session(bench, ref.file, ref.updaters);
  const RunResult r = RunCommand(bench, session, home, RestoreCommand(ref, home));
  Show(options, title, r);
  if (std::string what = Ends(bench, r, home, ref.restoreWant); !what.empty()) return what;
  return EarlierSettingsKept(ref, home);
}

// With adversaries, the backup file also goes (removed, or pruned) before the rerun.
void RestoreCutAt(const Reference& ref, const SweepOptions& options, uint32_t k, bool adversaries,
                  std::vector<Finding>& findings) {
  const fs::path home = ref.root / ("restore-" + N(k));
  CopyState(ref.restoreState, home);
  Bench bench(ref.restoreBefore);
  bench.Panel().FaultSettings().cutAfterFrame = bench.Panel().RequestCount() + k;
  {
    Session session(bench, ref.file, ref.updaters);
    Show(options, "restore cut after request " + N(k),
         RunCommand(bench, session, home, RestoreCommand(ref, home)));
  }
  bench.PowerCycle();
  const PanelImage cut = bench.Contents();
  const std::string step = StepAt(ref.restoreRun, k);
  const fs::path asCut = Beside(home, "-as-cut");
  CopyState(home, asCut);
  findings.push_back(Found("restore", N(k), step,
                           RestoreFinishes(ref, options, cut, home, "the same restore again")));
  Drop(home, options);
  if (!adversaries) {
    Drop(asCut, options);
    return;
  }
  // Without a record the cut changed nothing yet, and a restore without its file has
  // nothing to write: it must refuse and leave the panel as it is.
  const bool recorded = CountStateFiles(asCut).records > 0;
  const auto finishes = [&](const fs::path& h, const std::string& title) -> std::string {
    if (recorded) return RestoreFinishes(ref, options, cut, h, title);
    Bench b(cut);
    Session session(b, ref.file, ref.updaters);
    const RunResult r = RunCommand(b, session, h, RestoreCommand(ref, h));
    Show(options, title + " (no record)", r);
    if (Completed(r.outcome) || !Difference(b.Contents(), cut).empty())
      return "with no record and no backup file the restore changed the panel: " + Tail(r);
    return "";
  };
  {
    // The backup file gone before the restore is finished: the record holds every image.
    // In the same folder: the record names the backup by its path.
    const fs::path& h = home;
    CopyState(asCut, h);
    std::error_code e;
    fs::remove(BackupPath(ref, h), e);
    findings.push_back(
        Found("restore/removed", N(k), step, finishes(h, "the same restore, its backup removed")));
    Drop(h, options);
  }
  {
    // Backups made meanwhile: twenty newer ones, and an ordinary backup of the panel as the
    // cut left it, which keeps the newest twenty.
    const fs::path& h = home;
    CopyState(asCut, h);
    const fs::path backup = BackupPath(ref, h);
    std::error_code e;
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(backup, old, e);
    for (size_t i = 0; i < state::RecordStore::kBackupsKept; ++i)
      fs::copy_file(backup, backup.parent_path() / ("29991231-2359" + N(10 + i) + "-00.tavrec"), e);
    std::string what;
    {
      Bench b(cut);
      Session session(b, ref.file, ref.updaters);
      const RunResult r =
          RunCommand(b, session, h, [](Subsystems& core) { return core.Backup("", false); });
      Show(options, "a backup of the half-restored panel", r);
      if (!Difference(b.Contents(), cut).empty()) what = "the backup changed the panel";
    }
    if (what.empty()) what = finishes(h, "the same restore, its backup pruned");
    findings.push_back(Found("restore/pruned", N(k), step, what));
    Drop(h, options);
  }
  Drop(asCut, options);
}

void RestoreStopAt(const Reference& ref, const SweepOptions& options, uint32_t k,
                   std::vector<Finding>& findings) {
  const fs::path home = ref.root / ("rstop-" + N(k));
  CopyState(ref.restoreState, home);
  Bench bench(ref.restoreBefore);
  Session session(bench, ref.file, ref.updaters);
  const ToolCommand restore = RestoreCommand(ref, home);
  Show(options, "restore stopped at request " + N(k), RunCommand(bench, session, home, restore, k));
  const RunResult r = RunCommand(bench, session, home, restore);
  Show(options, "the same restore, same window", r);
  std::string what = Ends(bench, r, home, ref.restoreWant);
  if (what.empty()) what = EarlierSettingsKept(ref, home);
  findings.push_back(Found("rstop", N(k), StepAt(ref.restoreRun, k), what));
  Drop(home, options);
}

}  // namespace

void SweepRestore(const Reference& ref, const SweepOptions& options,
                  const std::optional<std::pair<std::string, std::string>>& only,
                  std::vector<Finding>& findings, uint32_t& exchanges) {
  exchanges = static_cast<uint32_t>(ref.restoreRun.labels.size());
  if (only) {
    const uint32_t k = static_cast<uint32_t>(std::stoul(only->second));
    if (only->first == "restore")
      RestoreCutAt(ref, options, k, options.adversaryStride != 0, findings);
    if (only->first == "rstop") RestoreStopAt(ref, options, k, findings);
    return;
  }
  size_t index = 0;
  for (uint32_t k : Points(ref.restoreRun.labels, options.stride)) {
    RestoreCutAt(ref, options, k, AdversariesAt(ref, options, index++), findings);
    RestoreStopAt(ref, options, k, findings);
  }
}

namespace {

using Spoil = sim::Faults::SpoiledByte;
// Cells in memory 1, memory 2, a settings copy and BootCopy, spoiled at every write.
const Spoil kCells[] = {{1, 0x8A13, sim::Faults::kAlways},
                        {2, 0xBF81, sim::Faults::kAlways},
                        {0, 0x6A345, sim::Faults::kAlways},
                        {0, 0x60010, sim::Faults::kAlways}};

std::string CellName(const Spoil& cell) {
  static const char* const memories[] = {"FLASH", "memory 1", "memory 2"};
  char text[32];
  std::snprintf(text, sizeof text, "%s @0x%X", memories[cell.memory], cell.address);
  return text;
}

// A Program run with the read-back on, failing on the cell; then the same command with the
// cell sound again, and the record shown to the twin first.
void SpoilProgram(const Reference& ref, const SweepOptions& options, size_t i,
                  std::vector<Finding>& findings) {
  const Spoil& cell = kCells[i - 1];
  const fs::path home = ref.root / ("spoil-" + N(i));
  Fresh(home);
  Bench bench(ref.before);
  bench.Panel().FaultSettings().spoil = cell;
  {
    Session session(bench, ref.file, ref.updaters);
    const RunResult r = RunCommand(bench, session, home, kProgramChecked);
    Show(options, "the run with " + CellName(cell) + " spoiled", r);
    if (r.outcome != Outcome::SettingsDiffer) {
      // The run never wrote the cell: nothing to try here. Otherwise the check missed it.
      Finding f = Found("spoil", N(i), CellName(cell), "");
      if (Completed(r.outcome) && Difference(bench.Contents(), ref.want).empty()) {
        f.note = true;
        f.what = "the run never wrote the cell";
      } else {
        f.what = "the settings check did not fail on the spoiled cell: " + Tail(r);
      }
      findings.push_back(f);
      Drop(home, options);
      return;
    }
  }
  // The technician switches the panel off and on; the cell holds again.
  bench.PowerCycle();
  const PanelImage cut = bench.Contents();
  const fs::path asCut = Beside(home, "-as-cut");
  CopyState(home, asCut);
  {
    Bench b(cut);
    Session session(b, ref.file, ref.updaters);
    const RunResult r = RunCommand(b, session, home, kProgramChecked);
    Show(options, "the same command again", r);
    findings.push_back(Found("spoil", N(i), CellName(cell), Ends(b, r, home, ref.want)));
  }
  {
    const fs::path h = Beside(home, "-twin");
    CopyState(asCut, h);
    std::string what;
    Bench twin(ref.before);
    Session session(twin, ref.file, ref.updaters);
    const RunResult r = RunCommand(twin, session, h, kProgramChecked);
    Show(options, "the twin with these records", r);
    if (r.outcome != Outcome::Updated || !Difference(twin.Contents(), ref.want).empty()) {
      what = "the twin: " + Difference(twin.Contents(), ref.want) + "; " + Tail(r);
    } else {
      Bench own(cut);
      Session again(own, ref.file, ref.updaters);
      const RunResult r2 = RunCommand(own, again, h, kProgramChecked);
      Show(options, "then the spoiled panel again", r2);
      what = Ends(own, r2, h, ref.want);
      if (!what.empty()) what = "once the twin met the records, the spoiled panel: " + what;
    }
    findings.push_back(Found("spoil/twin", N(i), CellName(cell), what));
    Drop(h, options);
  }
  Drop(home, options);
  Drop(asCut, options);
}

// A restore whose read-back fails on the cell; then the same restore, the cell sound again.
void SpoilRestore(const Reference& ref, const SweepOptions& options, size_t i,
                  std::vector<Finding>& findings) {
  const Spoil& cell = kCells[i - 1];
  const fs::path home = ref.root / ("spoil-restore-" + N(i));
  CopyState(ref.restoreState, home);
  Bench bench(ref.restoreBefore);
  bench.Panel().FaultSettings().spoil = cell;
  {
    Session session(bench, ref.file, ref.updaters);
    const RunResult r = RunCommand(bench, session, home, RestoreCommand(ref, home));
    Show(options, "the restore with " + CellName(cell) + " spoiled", r);
    if (r.outcome != Outcome::SettingsDiffer) {
      Finding f = Found("spoil-restore", N(i), CellName(cell), "");
      if (Completed(r.outcome) && Difference(bench.Contents(), ref.restoreWant).empty()) {
        f.note = true;
        f.what = "the restore never wrote the cell";
      } else {
        f.what = "the read-back did not fail on the spoiled cell: " + Tail(r);
      }
      findings.push_back(f);
      Drop(home, options);
      return;
    }
  }
  bench.PowerCycle();
  findings.push_back(
      Found("spoil-restore", N(i), CellName(cell),
            RestoreFinishes(ref, options, bench.Contents(), home, "the same restore again")));
  Drop(home, options);
}

}  // namespace

void SweepSpoil(const Reference& ref, const SweepOptions& options,
                const std::optional<std::pair<std::string, std::string>>& only,
                std::vector<Finding>& findings) {
  for (size_t i = 1; i <= std::size(kCells); ++i) {
    if (only && only->second != N(i)) continue;
    if (!only || only->first == "spoil") SpoilProgram(ref, options, i, findings);
    if (!only || only->first == "spoil-restore") SpoilRestore(ref, options, i, findings);
  }
}

void SweepDeclined(const Reference& ref, const SweepOptions& options,
                   const std::optional<std::pair<std::string, std::string>>& only,
                   std::vector<Finding>& findings) {
  for (size_t n = 1; n <= ref.questions.size(); ++n) {
    if (only && only->second != N(n)) continue;
    const fs::path home = ref.root / ("declined-" + N(n));
    Fresh(home);
    Bench bench(ref.before);
    const std::string step = Shorter(ref.questions[n - 1]);
    std::string what;
    uint32_t changes = 0;
    if (options.verbose) std::printf("  question %zu: %s\n", n, step.c_str());
    {
      Session session(bench, ref.file, ref.updaters);
      session.ui.answers.assign(n - 1, true);
      session.ui.answers.push_back(false);
      const RunResult r = RunCommand(bench, session, home, kProgramAttended);
      Show(options, "question " + N(n) + " answered No", r);
      changes = bench.Changes();
      const std::vector<std::string> asked = Questions(session);
      if (asked.size() < n || asked[n - 1] != ref.questions[n - 1]) {
        what = "the run asked another question " + N(n) + " than the run answered Yes";
      } else if (changes == 0 || Completed(r.outcome)) {
        // Nothing was changed, or the run went on to its end without what was declined:
        // nothing may stay behind to be finished.
        if (const StateFiles f = CountStateFiles(home); f.records > 0)
          what = "declining left " + N(f.records) + " record(s) in recovery/; " + Tail(r);
      }
    }
    if (what.empty()) {
      // The technician tries again and answers Yes to everything.
      Session session(bench, ref.file, ref.updaters);
      const RunResult r = RunCommand(bench, session, home, kProgramAttended);
      Show(options, "the run again, every answer Yes", r);
      what = Ends(bench, r, home, ref.want);
      const std::vector<std::string> asked = Questions(session);
      if (what.empty() && changes == 0 && asked != ref.questions)
        what = "the next run asked " + N(asked.size()) + " question(s), the first \"" +
               Shorter(asked.empty() ? "" : asked[0]) + "\", where a first run asks " +
               N(ref.questions.size());
    }
    findings.push_back(Found("declined", N(n), step, what));
    Drop(home, options);
  }
}

}  // namespace tavrino::sweep
