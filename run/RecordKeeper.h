// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The recovery record of a run: written on the host before the first change to the panel,
// updated at phase boundaries only, retired once the panel is whole (run/Recovery.cpp);
// what binds it to its panel (PanelFingerprint); the next run finishing from it an update
// that was cut short (run/Resume.cpp); and the restore's own record (run/RestoreRecord.cpp).
// The phases ask it at their boundaries; no phase touches the record itself.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/Sha256.h"
#include "run/PanelFingerprint.h"
#include "run/RestoreImages.h"
#include "run/RunStep.h"
#include "run/SettingsCheck.h"
#include "state/RecordStore.h"

namespace tavrino {

class RecordKeeper : public RunStep {
 public:
  explicit RecordKeeper(const RunParts& parts) : RunStep(parts), fingerprint_(parts) {}

  // A new command begins: nothing of an earlier one stands for the panel.
  void Forget();

  // Before the update changes anything: an update cut short on this panel (its record, or a
  // Starter update's) is found and, once the person agrees, finished by this run; an
  // unfinished restore of this panel stops it. Records of other panels are left alone.
  PhaseResult UnfinishedUpdate();
  // Finishing a cut update: the whole update again from its record (ResumingUpdate), or the
  // program written again after a cut Starter update.
  bool Resuming() const { return resuming_; }
  bool ResumingUpdate() const { return resumingUpdate_; }
  // The panel as the record says it was, where a record stands for it: its version record
  // may be erased or already the new one, its settings are still of the record's format.
  void AdoptRecordedPanel();
  // A question of the comparison: asked unless the technician answered it Yes for this panel
  // and this file in the run that was cut short. True on Yes.
  bool AskUnlessAnswered(state::AnsweredQuestion which, const std::string& question);

  // The records written before each kind of change; false (the run ends, the panel as it
  // was) when the host could not keep it or the panel did not answer.
  bool RecordStarterUpdate();
  PhaseResult RecordBeforeChanges();
  bool RecordSector6();
  bool RecordMemories();
  // The Starter update has reconnected: sector 0 is whole again.
  void StarterReconnected() { starterUpdateOpen_ = false; }
  void ProgramWritten() { programWritten_ = true; }
  void VerificationBegun() { verificationBegun_ = true; }
  // Whether a record stands for the panel and its run has begun on sector 6 / the memories.
  bool Sector6Touched() const;
  bool MemoriesTouched() const;
  // The memories are written: their format changes, or a cut run had begun on them.
  bool SettingsMemoriesDue() const { return ConversionDue() || MemoriesTouched(); }
  // A block of the sector 6 copies (n < 192) or of a settings memory, as it was before the
  // update: from the record where it holds them, else read (and kept for the record).
  bool SavedSector6Block(uint32_t n, uint8_t* block);
  bool SettingsMemoryBlock(uint8_t memory, uint32_t n, uint8_t* block);
  // What this run has written of the settings, from its record.
  WrittenSettings WrittenThisRun() const;
  // A settings check that still found differences: the blocks as found join what the
  // record's runs may have left in the panel. Said on a line where the host cannot keep it.
  void KeepCheckFindings(const SettingsCheckResult& found);
  // The panel is whole: the record becomes the technician's settings backup.
  void RetireRecord();
  // A run cut short says what it left and how to finish.
  void SayWhatWasLeft();

  // The port, the panel and its program's version record and data code: what every record
  // of the panel's settings (a backup, a restore) starts from.
  void DescribeSettingsSource(state::RecoveryRecord& record) const;
  state::RecordStore& Store() { return store_; }

  // The restore's record (run/RestoreRecord.cpp). The backup file is named by its size and
  // SHA-256, which bind the record to it.
  struct BackupIdentity {
    std::string path;
    uint64_t size = 0;
    Sha256::Digest hash{};
  };
  // Other unfinished work on the panel refuses the restore; a restore of the same backup
  // cut short on it is finished (Resuming).
  bool UnfinishedBeforeRestore(const BackupIdentity& backup);
  bool RecordRestore(const BackupIdentity& backup, const BackupSettings& settings);
  const state::RecoveryRecord& Record() const { return record_; }
  // The command that finishes the record's work on this port, for the line that refuses
  // other work until then (run/RecordClaim.cpp).
  std::string FinishCommand(const state::RecoveryRecord& record) const;
  // lead and that command on one line where it fits; else lead on the line and the whole
  // text in full beside it (the command names a file, whose name is never cut short).
  void SayFinishCommand(const std::string& lead, const state::RecoveryRecord& record);
  // The restore is to write nothing the panel does not already hold: its record goes, with
  // nothing to keep (the panel's settings are the backup's already).
  void DropRecord();
  bool Live() const { return recordLive_; }
  // The settings the panel held before the restore kept as a backup of their own.
  void KeepEarlierSettings();
  // Sector 6 is written back by a restore as a Program run's settings recovery would.
  bool RestoreWritesCopies(const std::string& backupCode) const;

 private:
  // The records of unfinished work, newest first: updates (and Starter updates) and
  // restores that can be bound to a panel; the others are said on the line or filed.
  void SortUnfinished(const std::vector<state::StoredRecord>& found,
                      std::vector<const state::StoredRecord*>& updates,
                      std::vector<const state::StoredRecord*>& restores);
  // The records of unfinished work a restore must look at, newest first; the unusable ones
  // are said on the line.
  std::vector<const state::StoredRecord*> RestoreCandidates(
      const std::vector<state::StoredRecord>& found);
  // The record becomes this run's, held until the run ends (run/RecordClaim.cpp); false
  // when another run at once took it, or finished or changed it since it was read.
  bool ClaimRecord(const state::StoredRecord& stored);
  // A record this run finishes: an update's becomes the run's, a Starter update's joins
  // those that go once the run's own record stands. cutAt: its time.
  // False when another run took it first (ClaimRecord): then it is not this run's.
  bool TakeRecord(const state::StoredRecord& stored, uint64_t& cutAt);
  // proven: the panel shows the record's work (the evidence rule), so that the person is
  // asked first and the questions answered before the cut carry over; else the person has
  // named the panel as the record's.
  bool FinishFromRecord(uint64_t cutAt, size_t ownStarterRecords, bool proven);
  // A record whose panel shows only erasure (state::Evidence::ErasureOnly): attended, the
  // person says whether this is that panel; unattended, the run ends with nothing changed
  // and says how to finish from it.
  enum class ErasureAnswer { ThatPanel, AnotherPanel, RunEnds };
  ErasureAnswer AskAboutErasure(const state::RecoveryRecord& record);
  // "AMD Am29F040, 1.03.05 pol, 12 MHz": the panel as the record found it.
  static std::string RecordedPanel(const state::RecoveryRecord& record);
  bool UnfinishedRestore(const std::vector<const state::StoredRecord*>& restores);
  void DescribeRun(state::RecoveryRecord& record);
  void DescribePanel(state::RecoveryRecord& record) const;
  std::string PortText() const;
  // The record names the file of this run (by its size and SHA-256).
  bool RecordIsOfThisFile() const;
  void RemoveStarterRecords();
  bool WriteRecord(state::RecordPhase phase);

  // The check values of the settings copies now, for a new record; false (and the line
  // says so) when the panel did not answer.
  bool TakeCopyChecks(std::vector<uint8_t>& checks);
  // Both memories as they stand before the first change, for a run that converts them.
  bool ReadSettingsForRecord();

  state::RecordStore store_;
  state::RecoveryRecord record_;
  std::filesystem::path recordPath_;
  // A record on the host stands for this panel: the run changes it, or finishes it.
  bool recordLive_ = false;
  // Records of a Starter update of this panel (this run's, or one cut short before): they
  // go once the run's own update record stands for the panel, or the run completes.
  std::vector<std::filesystem::path> starterRecords_;
  // This run's Starter update has begun to change sector 0 and has not reconnected yet.
  bool starterUpdateOpen_ = false;
  bool programWritten_ = false;
  bool verificationBegun_ = false;
  // What binds the records to the panel: read for them before the run's first change.
  PanelFingerprint fingerprint_;
  bool resumingUpdate_ = false;
  bool resuming_ = false;
  // The technician declined to finish a cut update: the panel stays as the record says.
  bool resumeDeclined_ = false;
  // Questions answered Yes in this run, and those the record shows answered for this panel
  // and file in the run that was cut short (AnsweredQuestion bits).
  uint8_t answered_ = 0;
  uint8_t answeredBefore_ = 0;
  // Sector 6 copies and memories as read by this run, kept for the record.
  std::vector<uint8_t> sector6Read_;
  std::vector<uint8_t> memoriesRead_;
};

}  // namespace tavrino
