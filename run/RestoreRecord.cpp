// SPDX-License-Identifier: GPL-2.0-or-later
// The restore's record: the other unfinished work on the panel that refuses a restore, the
// record written before its first change (the panel's settings as read, and what it will
// write), and at the end the settings the panel held before kept as a backup.
#include "frontend/Texts.h"
#include "run/FlashMap.h"
#include "run/RecordKeeper.h"

namespace tavrino {

namespace {

using namespace flashmap;
using state::RecordKind;

constexpr int32_t kCopyChecks = static_cast<int32_t>(state::kCopyCheckBlocks);
constexpr int32_t kMemoryReads = kMemory1Blocks + kMemory2Blocks;
constexpr int32_t kSector6Reads = kCopyBlocks + kBootCopyWriteBlocks;

}  // namespace

bool RecordKeeper::RestoreWritesCopies(const std::string& backupCode) const {
  // As a Program run's settings recovery: where the format changes, or where the chip
  // keeps sector 6 only through an erase.
  return CodesConvert(backupCode, ctx_.panel.versionCode) || ErasesSector6();
}

std::vector<const state::StoredRecord*> RecordKeeper::RestoreCandidates(
    const std::vector<state::StoredRecord>& found) {
  std::vector<const state::StoredRecord*> candidates;
  // The newest first: a restore cut short twice is finished from its latest record.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    const state::RecoveryRecord& r = it->record;
    const std::string label = "Record " + it->path.filename().string() + ":";
    if (!it->Usable()) {
      Add(label);
      Status(it->Why());
    } else if (r.kind == RecordKind::Backup || r.phase == state::RecordPhase::Finished) {
      continue;
    } else if (!r.Bound()) {
      Add(label);
      Status("cannot prove its panel");
    } else {
      candidates.push_back(&*it);
    }
  }
  return candidates;
}

bool RecordKeeper::UnfinishedBeforeRestore(const BackupIdentity& backup) {
  const std::vector<state::StoredRecord> found = store_.List(state::Folder::Recovery);
  const std::vector<const state::StoredRecord*> candidates = RestoreCandidates(found);
  if (candidates.empty()) return true;

  Add("Unfinished work:");
  fingerprint_.CountOnLine(PanelFingerprint::kAllReads);
  const state::StoredRecord* finish = nullptr;
  for (const state::StoredRecord* stored : candidates) {
    const state::RecoveryRecord& r = stored->record;
    state::Judgement judged;
    if (!fingerprint_.Judge(r, judged)) return End(Outcome::NoConnection, texts::kNoConnection);
    // A record acts only where the panel shows its run's work (state/RecordEvidence.h).
    if (judged.evidence == state::Evidence::NotThisPanel ||
        judged.evidence == state::Evidence::Untouched)
      continue;
    if (judged.evidence == state::Evidence::ErasureOnly) {
      Status(state::TimeText(r.writtenAt) + " erased only");
      const ErasureAnswer answer = AskAboutErasure(r);
      if (answer == ErasureAnswer::RunEnds) return false;
      if (answer == ErasureAnswer::AnotherPanel) {
        Add("Unfinished work:");
        continue;
      }
    }
    const bool sameFile = r.fileSize == backup.size && r.fileHash == backup.hash;
    if (r.kind != RecordKind::Restore || !sameFile) {
      // The panel is in the middle of other work; what a restore would write over it is
      // not known to be what anyone wants.
      const bool restore = r.kind == RecordKind::Restore;
      Status((restore ? "restore " : "update ") + state::TimeText(r.writtenAt));
      SayFinishCommand(restore ? "Refused: finish that restore first:"
                               : "Refused: finish the panel's update first:",
                       r);
      return EndQuietly(Outcome::Refused);
    }
    if (finish == nullptr && ClaimRecord(*stored)) finish = stored;
  }
  if (finish == nullptr) {
    Status("other panel");
    return true;
  }
  Status("restore " + state::TimeText(finish->record.writtenAt));
  record_ = finish->record;
  recordPath_ = finish->path;
  recordLive_ = true;
  resuming_ = true;
  return true;
}

bool RecordKeeper::RecordRestore(const BackupIdentity& backup, const BackupSettings& settings) {
  const bool copies = RestoreWritesCopies(settings.dataCode);
  // What binds the record to the panel, and what the panel's settings were: the check
  // values of its copies, both memories, and the copies themselves where they are written.
  Add("Reading settings:");
  fingerprint_.CountOnLine(kCopyChecks + kMemoryReads + (copies ? kSector6Reads : 0));
  std::vector<uint8_t> bootCopy;
  if (!fingerprint_.ReadCopyChecks() || !fingerprint_.ReadMemories() ||
      (copies && (!fingerprint_.ReadCopies() || !fingerprint_.ReadProgramStart(bootCopy))))
    return End(Outcome::NoConnection, texts::kNoConnection);
  Status(texts::kOk);

  RestoreImages images;
  if (!PrepareRestoreImages(settings_, settings, ctx_.panel.versionCode, bootCopy, images))
    return End(Outcome::InternalError, texts::kBlad);
  record_ = {};
  recordPath_.clear();
  record_.kind = state::RecordKind::Restore;
  record_.writtenAt = state::NowSeconds();
  DescribeSettingsSource(record_);
  record_.filePath = backup.path;
  record_.fileSize = backup.size;
  record_.fileHash = backup.hash;
  record_.copyChecks = fingerprint_.Read().copyChecks;
  record_.memoriesRead = fingerprint_.Read().memories;
  if (copies) record_.sector6Saved = fingerprint_.Read().copies;
  record_.sector6Written = std::move(images.sector6);
  record_.memoriesWritten = std::move(images.memories);
  if (!WriteRecord(state::RecordPhase::Memories)) return false;
  recordLive_ = true;
  fingerprint_.Forget();
  return true;
}

void RecordKeeper::KeepEarlierSettings() {
  // The settings the panel held before the restore become a settings backup of their own:
  // a backup restored onto the wrong panel, or the wrong backup, can still be undone.
  state::RecoveryRecord kept;
  kept.kind = state::RecordKind::Backup;
  kept.writtenAt = record_.writtenAt;
  kept.port = record_.port;
  DescribePanel(kept);
  kept.panelVersionRecord = record_.panelVersionRecord;
  kept.dataCode = record_.dataCode;
  kept.memoriesRead = record_.memoriesRead;
  kept.sector6Saved = record_.sector6Saved;
  recordLive_ = false;
  size_t pruned = 0;
  std::filesystem::path made;
  Add("Earlier settings kept:");
  // The backup just restored from stays too, though it may be the oldest in backups/.
  const os::Failure failure =
      store_.Retire(recordPath_, kept, pruned, &made, std::filesystem::path(record_.filePath));
  if (failure.empty()) {
    Status(made.filename().string());
    // Said, so that nobody wonders where an old backup went.
    if (pruned > 0) {
      Add("Older backups removed:");
      Status(std::to_string(pruned));
    }
    return;
  }
  // Where backups/ cannot take them they stay in recovery/, as a backup no run finishes.
  store_.Write(recordPath_, kept);
  Status("failed: " + state::ShortReason(failure));
}

}  // namespace tavrino
