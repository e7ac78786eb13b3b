// SPDX-License-Identifier: GPL-2.0-or-later
// The next run after an update was cut short: it finds the record that stands for the
// panel on the line (PanelFingerprint says which), asks first, and does the whole update
// again from the record's truth; or it leaves every other record alone and goes on as a
// normal run. A run cut short says what it left and how to finish.
#include <algorithm>

#include "firmware/Version.h"
#include "frontend/Texts.h"
#include "link/FlashChip.h"
#include "run/RecordKeeper.h"
#include "run/RecordLine.h"

namespace tavrino {

namespace {

using state::RecordPhase;

const std::string kErasedRecord(6, '\xFF');

// On the "Answered before the cut:" line: all three fit beside the label.
std::string AnsweredText(uint8_t answered) {
  std::string text;
  const auto add = [&text](const char* what) {
    text += (text.empty() ? "" : ", ") + std::string(what);
  };
  if (answered & state::kAnsweredDataFormat) add("data format");
  if (answered & state::kAnsweredOlder) add("older");
  if (answered & state::kAnsweredContinue) add("Continue ?");
  return text;
}

}  // namespace

void RecordKeeper::SortUnfinished(const std::vector<state::StoredRecord>& found,
                                  std::vector<const state::StoredRecord*>& updates,
                                  std::vector<const state::StoredRecord*>& restores) {
  // The newest first: a panel cut short twice is finished from its latest record.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    const state::RecoveryRecord& r = it->record;
    if (!it->Usable()) {
      // Never used, and said each time, so that nobody takes it for kept settings.
      SayUnusableRecord(host_, *it);
    } else if (std::find(starterRecords_.begin(), starterRecords_.end(), it->path) !=
               starterRecords_.end()) {
      continue;  // this run's own Starter update
    } else if (r.kind == state::RecordKind::Backup || r.phase == RecordPhase::Finished) {
      // A finished update whose backup could not be filed when it ended: nothing to finish,
      // and filed now where it can be (else it waits, as it did).
      if (r.phase == RecordPhase::Finished) store_.Retire(it->path, r);
      continue;
    } else if (!r.Bound()) {
      // Written before records kept the panel's own data: nothing proves its panel.
      SayUnusableRecord(host_, *it, "cannot prove its panel");
    } else {
      (r.kind == state::RecordKind::Restore ? restores : updates).push_back(&*it);
    }
  }
}

PhaseResult RecordKeeper::UnfinishedUpdate() {
  const std::vector<state::StoredRecord> found = store_.List(state::Folder::Recovery);
  std::vector<const state::StoredRecord*> candidates;
  std::vector<const state::StoredRecord*> restores;
  SortUnfinished(found, candidates, restores);
  if (!UnfinishedRestore(restores)) return Result(false);
  if (candidates.empty()) return PhaseResult::GoOn();

  Add("Unfinished update:");
  fingerprint_.CountOnLine(PanelFingerprint::kAllReads);
  const size_t ownStarterRecords = starterRecords_.size();
  uint64_t cutAt = 0;
  // What the evidence rule says of each record that can be this panel's, newest first.
  std::vector<std::pair<const state::StoredRecord*, state::Evidence>> judged;
  for (const state::StoredRecord* stored : candidates) {
    state::Judgement judgement;
    if (!fingerprint_.Judge(stored->record, judgement))
      return Result(End(Outcome::NoConnection, texts::kNoConnection));
    if (judgement.evidence != state::Evidence::NotThisPanel)
      judged.emplace_back(stored, judgement.evidence);
  }
  // A proven Starter update proves the update record its run wrote after it.
  for (auto& [update, evidence] : judged)
    for (const auto& [starter, proof] : judged)
      if (proof == state::Evidence::Proven && state::OfOneRun(starter->record, update->record))
        evidence = state::Evidence::Proven;
  // The newest record that can be this panel's without evidence of it, and how it shows.
  const state::StoredRecord* unproven = nullptr;
  state::Evidence unprovenEvidence = state::Evidence::Untouched;
  for (const auto& [stored, evidence] : judged) {
    if (evidence == state::Evidence::Proven) {
      if (stored->record.kind != state::RecordKind::Update || !recordLive_)
        TakeRecord(*stored, cutAt);
      continue;
    }
    // Erasure asks more of the person than a panel exactly as recorded.
    if (unproven == nullptr || (evidence == state::Evidence::ErasureOnly &&
                                unprovenEvidence != state::Evidence::ErasureOnly)) {
      unproven = stored;
      unprovenEvidence = evidence;
    }
  }
  if (!recordLive_ && starterRecords_.size() == ownStarterRecords) {
    if (unproven == nullptr) {
      Status("other panel");
      return PhaseResult::GoOn();
    }
    if (unprovenEvidence == state::Evidence::Untouched) {
      // A twin, or the record's own panel cut before its first change: nothing here needs
      // the record, and it may be another panel's. Kept as it is.
      Status(state::TimeText(unproven->record.writtenAt) + " unproven, kept");
      return PhaseResult::GoOn();
    }
    Status(state::TimeText(unproven->record.writtenAt) + " erased only");
    switch (AskAboutErasure(unproven->record)) {
      case ErasureAnswer::ThatPanel:
        // Lost only to a run that took it at the same moment: then it is that run's.
        if (!TakeRecord(*unproven, cutAt)) return PhaseResult::GoOn();
        return Result(FinishFromRecord(cutAt, ownStarterRecords, false));
      case ErasureAnswer::AnotherPanel:
        return PhaseResult::GoOn();
      case ErasureAnswer::RunEnds:
        return Result(false);
    }
  }
  Status(state::TimeText(cutAt));
  if (unproven != nullptr) {
    // Not this run's to finish, and said, so that nobody wonders where it went.
    Add("Other record:");
    Status(state::TimeText(unproven->record.writtenAt) + " unproven, kept");
  }
  return Result(FinishFromRecord(cutAt, ownStarterRecords, true));
}

bool RecordKeeper::TakeRecord(const state::StoredRecord& stored, uint64_t& cutAt) {
  if (!ClaimRecord(stored)) return false;
  const state::RecoveryRecord& r = stored.record;
  if (r.kind == state::RecordKind::StarterUpdate) {
    starterRecords_.push_back(stored.path);
    if (!recordLive_) cutAt = std::max(cutAt, r.writtenAt);
    return true;
  }
  record_ = r;
  recordPath_ = stored.path;
  recordLive_ = true;
  cutAt = r.writtenAt;
  return true;
}

std::string RecordKeeper::RecordedPanel(const state::RecoveryRecord& r) {
  const FlashChip* chip = FindFlashChip(r.flashType);
  std::string panel = chip != nullptr ? chip->name : "FLASH type " + std::to_string(r.flashType);
  const std::string& v = r.panelVersionRecord;
  if (v.size() == 6)
    panel += ", " + (v == kErasedRecord ? std::string("no program")
                                        : VersionText(v.substr(0, 5), static_cast<uint8_t>(v[5])));
  return panel + (r.secondHalf ? ", 24 MHz" : ", 12 MHz");
}

RecordKeeper::ErasureAnswer RecordKeeper::AskAboutErasure(const state::RecoveryRecord& r) {
  if (ctx_.switches.unattended) {
    // Nothing is changed: a run that went on could carry over settings it cannot know.
    Add("Not applied: erasure alone proves no panel.");
    Add(r.kind == state::RecordKind::Restore ? "To finish it: the same restore, attended (it asks)."
                                             : "To finish from it: Program, attended (it asks).");
    EndQuietly(Outcome::Refused);
    return ErasureAnswer::RunEnds;
  }
  const std::string what = r.kind == state::RecordKind::StarterUpdate ? "A Starter update"
                           : r.kind == state::RecordKind::Restore     ? "A restore"
                                                                      : "An update";
  const std::string question =
      what + " of " + state::TimeText(r.writtenAt) + " on " + r.port +
      "\rwas cut short on a panel (" + RecordedPanel(r) +
      ")\rjust after an erase.\r\rThis panel shows that erasure and nothing else;\r"
      "a factory-erased panel shows the same.\r\rIs this that panel ? Finish from its record ?";
  if (Ask(question)) return ErasureAnswer::ThatPanel;
  Add("Not applied: the record is kept.");
  return ErasureAnswer::AnotherPanel;
}

bool RecordKeeper::UnfinishedRestore(const std::vector<const state::StoredRecord*>& restores) {
  if (restores.empty()) return true;
  Add("Unfinished restore:");
  fingerprint_.CountOnLine(PanelFingerprint::kAllReads);
  for (const state::StoredRecord* stored : restores) {
    state::Judgement judged;
    if (!fingerprint_.Judge(stored->record, judged))
      return End(Outcome::NoConnection, texts::kNoConnection);
    if (judged.evidence == state::Evidence::NotThisPanel ||
        judged.evidence == state::Evidence::Untouched)
      continue;
    Status(state::TimeText(stored->record.writtenAt));
    if (judged.evidence == state::Evidence::ErasureOnly) {
      const ErasureAnswer answer = AskAboutErasure(stored->record);
      if (answer == ErasureAnswer::RunEnds) return false;
      if (answer == ErasureAnswer::AnotherPanel) {
        Add("Unfinished restore:");
        continue;
      }
    }
    // Its settings are half written: a conversion would carry them over as they are, and
    // the restore could no longer prove its panel.
    SayFinishCommand("Finish the restore first:", stored->record);
    return EndQuietly(Outcome::Refused);
  }
  Status("other panel");
  return true;
}

bool RecordKeeper::FinishFromRecord(uint64_t cutAt, size_t ownStarterRecords, bool proven) {
  const std::string question =
      recordLive_ ? "The update of this panel of " + state::TimeText(cutAt) +
                        " was cut short.\rIts settings are kept on this computer.\r\r"
                        "Finish the update ?"
                  : "The Starter update of this panel of " + state::TimeText(cutAt) +
                        " was cut short.\rIts program may be incomplete.\r\rFinish the update ?";
  // A panel that shows only erasure was named by the person: that was the question.
  if (proven && !ctx_.switches.unattended && !Ask(question)) {
    // The records and the panel stay as they are, for a later run.
    recordLive_ = false;
    starterRecords_.resize(ownStarterRecords);
    resumeDeclined_ = true;
    return EndQuietly(Outcome::Declined);
  }
  resuming_ = true;
  if (!recordLive_) return true;
  // The whole update again, from the record's truth. The comparison's questions are asked
  // as in a normal run, but for those answered Yes for this panel and this file before,
  // where the panel proves it is this record's.
  resumingUpdate_ = true;
  answeredBefore_ =
      proven && !ctx_.switches.unattended && RecordIsOfThisFile() ? record_.answered : 0;
  if (answeredBefore_ != 0) {
    Add("Answered before the cut:");
    Status(AnsweredText(answeredBefore_));
  }
  return true;
}

bool RecordKeeper::AskUnlessAnswered(state::AnsweredQuestion which, const std::string& question) {
  if ((answeredBefore_ & which) == 0 && !Ask(question)) return false;
  answered_ |= which;
  return true;
}

void RecordKeeper::AdoptRecordedPanel() {
  if (!recordLive_) return;
  // The panel's version record may be erased or already the new one; the settings are
  // still of the format the record names.
  ctx_.panel.versionCode = record_.dataCode;
  const std::string& v = record_.panelVersionRecord;
  if (v.size() == 6 && v != kErasedRecord) {
    ctx_.panel.language = static_cast<uint8_t>(v[5]);
    ctx_.panel.versionText = VersionText(v.substr(0, 5), ctx_.panel.language);
  }
}

void RecordKeeper::SayWhatWasLeft() {
  if (resumeDeclined_) {
    Add("Not finished: the panel's update is incomplete.");
    Add("The same command finishes the work.");
    return;
  }
  if (!recordLive_ && !starterRecords_.empty()) {
    Add(starterUpdateOpen_ ? "Cut short: the panel's Starter update is incomplete."
                           : "Cut short: the panel's program is incomplete.");
    Add("The same command finishes the work.");
    return;
  }
  if (!recordLive_) return;
  const bool settings = record_.phase >= RecordPhase::Sector6 && !verificationBegun_;
  if (!programWritten_)
    Add(settings ? "Cut short: the panel's program and settings are incomplete."
                 : "Cut short: the panel's program is incomplete.");
  else if (settings)
    Add("Cut short: the panel's settings are incomplete.");
  else
    Add("Not finished: the panel's program is not verified.");
  Add("The same command finishes the work.");
}

}  // namespace tavrino
