// SPDX-License-Identifier: GPL-2.0-or-later
// The backup command: both settings memories and their copies in sector 6 read from the
// panel and kept on the host in the recovery record's format, changing nothing in the panel.
#include <algorithm>
#include <span>

#include "frontend/Texts.h"
#include "run/Comparison.h"
#include "run/Connection.h"
#include "run/FlashMap.h"
#include "run/SettingsCommands.h"

namespace tavrino {

namespace {

using namespace flashmap;

constexpr uint32_t kBlock = kSettingsBlock;
constexpr int32_t kAllBlocks = kMemory1Blocks + kMemory2Blocks + kCopyBlocks;

// How far a restore's writes show in what a panel holds now: begun where a block it
// changes holds what it writes, whole where every block does.
struct RestoreShown {
  bool begun = false;
  bool whole = true;
};
RestoreShown RestoreProgress(std::span<const uint8_t> before, std::span<const uint8_t> written,
                             std::span<const uint8_t> now) {
  RestoreShown progress;
  if (written.empty()) return progress;
  if (before.size() != written.size() || now.size() != written.size()) return {false, false};
  for (size_t at = 0; at < written.size(); at += kBlock) {
    const size_t n = std::min<size_t>(kBlock, written.size() - at);
    const bool holds = std::equal(now.begin() + at, now.begin() + at + n, written.begin() + at);
    const bool changes =
        !std::equal(before.begin() + at, before.begin() + at + n, written.begin() + at);
    progress.begun = progress.begun || (holds && changes);
    progress.whole = progress.whole && holds;
  }
  return progress;
}

}  // namespace

PhaseResult ReachPanel(const RunParts& parts) {
  Connection connection(parts);
  if (const PhaseResult r = connection.OpenPort(); r.Ends()) return r;
  if (const PhaseResult r = connection.Connect(); r.Ends()) return r;
  if (const PhaseResult r = connection.Identify(); r.Ends()) return r;
  return Comparison(parts).PanelProgram();
}

Outcome SettingsBackupCommand::Run(const std::string& file, bool replace) {
  written_.clear();
  if (const PhaseResult r = ReachPanel(parts_); r.Ends()) return r.outcome;

  state::RecoveryRecord r;
  r.kind = state::RecordKind::Backup;
  r.phase = state::RecordPhase::Read;
  r.writtenAt = state::NowSeconds();
  records_.DescribeSettingsSource(r);
  if (!ReadSettings(r)) {
    End(Outcome::NoConnection, texts::kNoConnection);
    return line_.Ended();
  }
  if (HalfRestored(r)) return line_.Ended();
  return Keep(r, file, replace);
}

bool SettingsBackupCommand::HalfRestored(const state::RecoveryRecord& read) {
  for (const state::StoredRecord& stored : records_.Store().List(state::Folder::Recovery)) {
    const state::RecoveryRecord& cut = stored.record;
    if (!stored.Usable() || cut.kind != state::RecordKind::Restore ||
        cut.phase == state::RecordPhase::Finished || cut.flashType != read.flashType ||
        cut.secondHalf != read.secondHalf)
      continue;
    const std::span<const uint8_t> copiesWritten =
        cut.sector6Written.size() == state::kSector6WrittenBytes
            ? std::span<const uint8_t>(cut.sector6Written).subspan(state::kBootCopyBytes)
            : std::span<const uint8_t>();
    const RestoreShown memories =
        RestoreProgress(cut.memoriesRead, cut.memoriesWritten, read.memoriesRead);
    const RestoreShown copies = RestoreProgress(cut.sector6Saved, copiesWritten, read.sector6Saved);
    // A panel that shows none of the restore's writes is not its panel; one that shows all
    // of them holds the backup's settings whole.
    if (!memories.begun && !copies.begun) continue;
    if (memories.whole && copies.whole) continue;
    Add("Refused: the panel's settings are half restored (" + state::TimeText(cut.writtenAt) +
        ").");
    records_.SayFinishCommand("Finish the restore first:", cut);
    EndQuietly(Outcome::Refused);
    return true;
  }
  return false;
}

bool SettingsBackupCommand::ReadSettings(state::RecoveryRecord& r) {
  Add("Reading settings:");
  uint8_t block[kBlock];
  int32_t done = 0;
  for (uint8_t memory = 1; memory <= 2; ++memory) {
    const uint32_t blocks = memory == 1 ? kMemory1Blocks : kMemory2Blocks;
    for (uint32_t n = 0; n < blocks; ++n, ++done) {
      Progress(done, kAllBlocks - 1);
      if (!starter_.ReadDataBlock(memory, static_cast<uint16_t>(kMemoryBase + kBlock * n), block) ||
          host_.Stopped())
        return false;
      r.memoriesRead.insert(r.memoriesRead.end(), block, block + kBlock);
    }
  }
  for (uint32_t n = 0; n < kCopyBlocks; ++n, ++done) {
    Progress(done, kAllBlocks - 1);
    if (!starter_.ReadFlashBlock(kSettingsCopyBase + kBlock * n, block) || host_.Stopped())
      return false;
    r.sector6Saved.insert(r.sector6Saved.end(), block, block + kBlock);
  }
  Status(texts::kOk);
  return true;
}

Outcome SettingsBackupCommand::Keep(const state::RecoveryRecord& r, const std::string& file,
                                    bool replace) {
  Add("Settings backup:");
  std::filesystem::path path = file;
  os::Failure failure;
  if (!file.empty()) {
    // The user's own file: the folder it is in stays as it is.
    failure = state::WriteBackupFile(path, r, replace);
  } else if (failure = records_.Store().NewPath(state::Folder::Backups, r.writtenAt, path);
             failure.empty()) {
    failure = records_.Store().Write(path, r);
    if (!failure.empty()) os::RemoveFile(path);
  }
  if (!failure.empty()) {
    Status(state::ShortReason(failure));
    return Outcome::RecordNotWritten;
  }
  written_ = path.string();
  Status(path.filename().string());
  if (file.empty()) {
    // Said, so that nobody wonders where an old backup went.
    if (const size_t pruned = records_.Store().PruneBackups({path}); pruned > 0) {
      Add("Older backups removed:");
      Status(std::to_string(pruned));
    }
  }
  return Outcome::BackedUp;
}

}  // namespace tavrino
