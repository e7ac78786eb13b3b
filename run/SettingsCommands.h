// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The settings commands, each with a road of its own over the run's phases: the backup
// (the panel's settings kept on the host, the panel not changed) and the restore (a backup's
// settings written back into the panel, read back, and the panel restarted).
#include <string>

#include "run/RecordKeeper.h"
#include "run/RunStep.h"

namespace tavrino {

// The settings commands' way to the panel: the port opened (no firmware file), the Starter
// connected, the chip and the Starter identified, the panel's program read.
PhaseResult ReachPanel(const RunParts& parts);

class SettingsBackupCommand : public RunStep {
 public:
  explicit SettingsBackupCommand(const RunParts& parts) : RunStep(parts) {}

  // Both settings memories and the sector 6 copies read and kept in the record format, in
  // file or (empty) a new file of backups/. An existing file is replaced only when replace
  // is set.
  Outcome Run(const std::string& file, bool replace);
  // The file written.
  const std::string& Written() const { return written_; }

 private:
  // "Reading settings:": both memories, then the copies in sector 6; false when the panel
  // did not answer or Stop came.
  bool ReadSettings(state::RecoveryRecord& record);
  // "Settings backup:": the record kept in file, or a new file of backups/.
  Outcome Keep(const state::RecoveryRecord& record, const std::string& file, bool replace);
  // A panel that shows part of an unfinished restore's writes holds settings nobody kept
  // together: refused, naming the command that finishes the restore.
  bool HalfRestored(const state::RecoveryRecord& read);
  std::string written_;
};

class SettingsRestoreCommand : public RunStep {
 public:
  explicit SettingsRestoreCommand(const RunParts& parts) : RunStep(parts) {}

  // The settings of a backup file (a settings backup, or a finished update's record)
  // written into the panel, converted between 103 and 104 where its program needs it, read
  // back, and the panel restarted; the settings it held are kept as a backup. Refused for a
  // panel of another chip or board, or settings it cannot take.
  Outcome Run(const std::string& file);

 private:
  Outcome Road(const std::string& file);
  // A restore of file cut short, where file is gone or no longer what the restore began
  // with: the restore is finished from its record's own images (backup_ names it).
  bool FromCutRestore(const std::string& file);
  // The panel holds every setting the restore writes: its writes were done before a cut.
  bool AlreadyRestored() const;
  bool LoadBackup(const std::string& file, state::RecoveryRecord& source, BackupSettings& settings);
  bool BackupFitsPanel(const state::RecoveryRecord& source, const BackupSettings& settings);
  bool AskRestore(const state::RecoveryRecord& source, const BackupSettings& settings);
  bool WriteSettings();
  void SayWhatWasLeft(Outcome outcome);

  RecordKeeper::BackupIdentity backup_;
  bool fromRecord_ = false;
};

}  // namespace tavrino
