// SPDX-License-Identifier: GPL-2.0-or-later
// The restore command: a settings backup written back into a panel. The file is checked
// before the port is opened, the panel identified as a Program run does, and the backup
// refused where it does not belong (another chip or board, settings the panel's program
// cannot take). A restore cut short is finished by the next restore with the same file,
// from its own record, on the panel that record's data proves; any other unfinished work
// on the panel stops it.
#include <algorithm>
#include <filesystem>

#include "firmware/Version.h"
#include "frontend/Texts.h"
#include "link/FlashChip.h"
#include "os/HostOs.h"
#include "run/FlashMap.h"
#include "run/Restart.h"
#include "run/SettingsCommands.h"
#include "run/SettingsReadBack.h"

namespace tavrino {

namespace {

using namespace flashmap;

constexpr uint32_t kBlock = kSettingsBlock;
const std::string kErasedProgram(5, '\xFF');

// A backup file as a record names it: in full, whatever folder the command ran in.
std::string BackupPath(const std::string& file) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(file, error);
  return error ? file : full.lexically_normal().string();
}

std::string BoardText(bool secondHalf) {
  return secondHalf ? "24 MHz" : "12 MHz";
}

}  // namespace

Outcome SettingsRestoreCommand::Run(const std::string& file) {
  const Outcome outcome = Road(file);
  if (host_.Stopped()) line_.Add(texts::kStoppedByUser);
  if (!Completed(outcome)) SayWhatWasLeft(outcome);
  return outcome;
}

Outcome SettingsRestoreCommand::Road(const std::string& file) {
  state::RecoveryRecord source;
  BackupSettings settings;
  fromRecord_ = false;
  // A damaged or foreign file never reaches the panel: it is judged before the port opens.
  // A restore cut short needs no file: its record holds what it writes.
  if (!FromCutRestore(file) && !LoadBackup(file, source, settings)) return line_.Ended();
  if (const PhaseResult r = ReachPanel(parts_); r.Ends()) return r.outcome;
  if ((!fromRecord_ && !BackupFitsPanel(source, settings)) ||
      !records_.UnfinishedBeforeRestore(backup_))
    return line_.Ended();
  if (fromRecord_ && !records_.Resuming()) {
    // Nothing of the file is left to restore, and its record is another panel's.
    Add("Refused: the cut restore of this backup is another panel's.");
    EndQuietly(Outcome::FileRejected);
    return line_.Ended();
  }
  if (!AskRestore(source, settings)) return line_.Ended();
  if (!records_.Resuming() && !records_.RecordRestore(backup_, settings)) return line_.Ended();
  if (AlreadyRestored()) {
    // A restore whose writes were all done, cut at the restart: nothing is written again,
    // and no second copy of the same settings is kept as the earlier ones.
    records_.DropRecord();
    Add("Data restoring:");
    Status("already in the panel");
    const bool restarted = Restart(parts_).RestartAndWait();
    if (!ctx_.switches.unattended) line_.Tell("Settings restored.");
    return restarted ? Outcome::Restored : Outcome::NoConnection;
  }
  if (!WriteSettings()) return line_.Ended();
  const state::RecoveryRecord& record = records_.Record();
  WrittenSettings written;
  written.sector6 = record.sector6Written;
  written.memories = record.memoriesWritten;
  written.erasesSector6 = ErasesSector6();
  if (const PhaseResult r = SettingsReadBack(parts_).Run(written); r.Ends()) return r.outcome;
  records_.KeepEarlierSettings();
  const bool restarted = Restart(parts_).RestartAndWait();
  if (!ctx_.switches.unattended) line_.Tell("Settings restored.");
  return restarted ? Outcome::Restored : Outcome::NoConnection;
}

bool SettingsRestoreCommand::FromCutRestore(const std::string& file) {
  const std::string named = BackupPath(file);
  const std::vector<state::StoredRecord> found = records_.Store().List(state::Folder::Recovery);
  // The newest first: a restore cut short twice is finished from its latest record.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    const state::RecoveryRecord& r = it->record;
    if (!it->Usable() || r.kind != state::RecordKind::Restore ||
        r.phase == state::RecordPhase::Finished || BackupPath(r.filePath) != named)
      continue;
    std::vector<uint8_t> bytes;
    const os::Failure unread = os::ReadWholeFile(file, state::kRecordMaxBytes, bytes);
    // The file as the restore began reads as usual.
    if (unread.empty() && bytes.size() == r.fileSize && Sha256::Of(bytes) == r.fileHash)
      return false;
    Add("Settings backup:");
    Status(unread.empty() ? "changed since the cut" : state::ShortReason(unread));
    Add("The cut restore is finished from its record.");
    backup_.path = r.filePath;
    backup_.size = r.fileSize;
    backup_.hash = r.fileHash;
    fromRecord_ = true;
    return true;
  }
  return false;
}

bool SettingsRestoreCommand::AlreadyRestored() const {
  const state::RecoveryRecord& r = records_.Record();
  if (records_.Resuming() || r.memoriesWritten.empty() || r.memoriesRead != r.memoriesWritten)
    return false;
  if (r.sector6Written.empty()) return true;
  // The copies as read against the copies to write (after BootCopy, which the restore takes
  // from the panel's own program).
  return r.sector6Saved.size() + state::kBootCopyBytes == r.sector6Written.size() &&
         std::equal(r.sector6Saved.begin(), r.sector6Saved.end(),
                    r.sector6Written.begin() + static_cast<long>(state::kBootCopyBytes));
}

bool SettingsRestoreCommand::LoadBackup(const std::string& file, state::RecoveryRecord& source,
                                        BackupSettings& settings) {
  Add("Settings backup:");
  std::vector<uint8_t> bytes;
  const os::Failure unread = os::ReadWholeFile(file, state::kRecordMaxBytes, bytes);
  std::string refused = unread.empty() ? std::string() : state::ShortReason(unread);
  if (refused.empty()) {
    const state::RecordProblem problem = state::DecodeRecord(bytes, source);
    if (problem != state::RecordProblem::None) refused = state::ProblemText(problem);
  }
  if (refused.empty()) refused = SettingsOfRecord(source, settings);
  if (!refused.empty()) {
    Status(refused);
    return EndQuietly(Outcome::FileRejected);
  }
  // Kept in full, so that a later run in another folder still finds the file it names.
  backup_.path = BackupPath(file);
  backup_.size = bytes.size();
  backup_.hash = Sha256::Of(bytes);
  Status(state::TimeText(source.writtenAt) + ", data " + settings.dataCode);
  return true;
}

bool SettingsRestoreCommand::BackupFitsPanel(const state::RecoveryRecord& source,
                                             const BackupSettings& settings) {
  std::string refused;
  const FlashChip* chip = FindFlashChip(source.flashType);
  if (source.flashType != ctx_.panel.flashType)
    refused = std::string("the backup's FLASH type is ") + (chip ? chip->name : "another");
  else if (source.secondHalf != starter_.OnSecondHalf())
    refused = "the backup is of a " + BoardText(source.secondHalf) + " board";
  else if (ctx_.panel.versionRecord.substr(0, 5) == kErasedProgram)
    refused = "the panel holds no program";
  else if (!CodesMeet(settings.dataCode, ctx_.panel.versionCode))
    refused = "data " + settings.dataCode + " cannot go into data " + ctx_.panel.versionCode;
  else if (records_.RestoreWritesCopies(settings.dataCode) &&
           settings.copies.size() != state::kSector6SavedBytes)
    refused = "the backup holds no copies for sector 6";
  if (refused.empty()) return true;
  Add("Refused: " + refused + ".");
  return EndQuietly(Outcome::Refused);
}

bool SettingsRestoreCommand::AskRestore(const state::RecoveryRecord& source,
                                        const BackupSettings& settings) {
  if (ctx_.switches.unattended) return true;
  const std::string converted = CodesConvert(settings.dataCode, ctx_.panel.versionCode)
                                    ? "\rIts settings are converted from data " +
                                          settings.dataCode + " to data " + ctx_.panel.versionCode +
                                          "."
                                    : "";
  const FlashChip* chip = FindFlashChip(ctx_.panel.flashType);
  const std::string panel = std::string(chip ? chip->name : "") + ", " + ctx_.panel.versionShown +
                            ", " + BoardText(starter_.OnSecondHalf());
  const std::string question =
      records_.Resuming()
          ? "The restore of this panel of " + state::TimeText(records_.Record().writtenAt) +
                " was cut short.\rIts settings are kept on this computer.\r\r"
                "Finish the restore ?"
          : "Restore the settings of the backup of " + state::TimeText(source.writtenAt) +
                "\rinto this panel (" + panel + ") ?" + converted +
                "\r\rThe settings it holds now are replaced;\r"
                "they are kept on this computer.\r\rContinue ?";
  return Ask(question) || EndQuietly(Outcome::Declined);
}

void SettingsRestoreCommand::SayWhatWasLeft(Outcome outcome) {
  // A failed check has said what it kept; before its record nothing was changed.
  if (outcome == Outcome::SettingsDiffer || !records_.Live()) return;
  Add("Cut short: the panel's settings are incomplete.");
  Add("The same command finishes the work.");
}

bool SettingsRestoreCommand::WriteSettings() {
  const std::vector<uint8_t>& sector6 = records_.Record().sector6Written;
  if (!sector6.empty()) {
    // As a Program run's settings recovery writes sector 6 back, from the record.
    Add("Data recovering:");
    Keypad("Data recovering ", true);
    if (ErasesSector6() && !FlashResult(starter_.EraseFlash(kSector6))) return false;
    for (uint32_t n = 0; n < kSector6Blocks; ++n) {
      Progress(static_cast<int32_t>(n + 1), kSector6Blocks);
      if (!FlashResult(
              starter_.WriteFlashBlock(kBootCopyBase + kBlock * n, sector6.data() + kBlock * n)))
        return false;
    }
    Status(texts::kOk);
  }
  Add("Data restoring:");
  Keypad("Data restoring  ", true);
  const std::vector<uint8_t>& memories = records_.Record().memoriesWritten;
  const uint32_t blocks = kMemory1Blocks + kMemory2Blocks;
  for (uint32_t i = 0; i < blocks; ++i) {
    Progress(static_cast<int32_t>(i + 1), static_cast<int32_t>(blocks));
    const uint8_t memory = i < kMemory1Blocks ? 1 : 2;
    const uint32_t n = memory == 1 ? i : i - kMemory1Blocks;
    const FlashStatus written = starter_.WriteDataBlock(
        memory, static_cast<uint16_t>(kMemoryBase + kBlock * n), memories.data() + kBlock * i);
    if (written != FlashStatus::Done)
      return End(written == FlashStatus::Refused ? Outcome::PanelRefused : Outcome::NoConnection,
                 texts::kNoConnection);
  }
  Status(texts::kOk);
  return true;
}

}  // namespace tavrino
