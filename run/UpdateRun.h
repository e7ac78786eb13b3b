// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <string>

#include "firmware/FirmwareFile.h"
#include "frontend/Host.h"
#include "frontend/Outcome.h"
#include "link/Starter.h"
#include "link/StarterUpdate.h"
#include "run/RecordKeeper.h"
#include "run/RunContext.h"
#include "run/RunLine.h"
#include "run/RunStep.h"
#include "settings/SettingsAreas.h"

namespace tavrino {

// One whole conversation with the panel for a command: the road of Program, Test and the
// unattended run, and the settings commands' own roads. Each phase is a unit of its own
// (run/Connection.h, Comparison.h, ProgramWriting.h, SettingsRecovery.h,
// SettingsReadBack.h, Verification.h, Restart.h); this class only calls them in order.
class UpdateRun {
 public:
  UpdateRun(Host& host, FirmwareFile& file, FirmwareImage& image, SerialPort& port,
            PortChoice& ports, Link& link, Starter& starter, StarterUpdate& starterUpdate,
            SettingsAreas& settings)
      : line_(host, link, starter, ctx_),
        parts_{host,    file,          image,    port, ports, link,
               starter, starterUpdate, settings, ctx_, line_, records_},
        records_(parts_) {}
  UpdateRun(const UpdateRun&) = delete;
  UpdateRun& operator=(const UpdateRun&) = delete;

  // The whole run, as the caller's switches say; the status log tells the person, the
  // result tells the caller.
  Outcome Perform(const RunSwitches& switches);

  // The backup command: the panel's settings kept in file or (empty) a new file of
  // backups/; the panel is not changed. An existing file is replaced only when replace is
  // set. BackupWritten names the file written.
  Outcome SettingsBackup(const std::string& file, bool replace = false);
  // The restore command: the settings of a backup file written into the panel. Unattended
  // skips the question.
  Outcome RestoreSettings(const std::string& file, bool unattended);

  // What the last command left for its caller and its run report.
  const std::string& BackupWritten() const { return backupWritten_; }
  // The backup file of the last restore.
  const std::string& RestoreFile() const { return restoreFile_; }
  bool PortOpened() const { return ctx_.portOpened; }
  const PanelIdentity& Panel() const { return ctx_.panel; }
  // A command's report names only the panel that command found: the panel as shown is
  // forgotten as the next command begins (Restart identifies nothing).
  void ForgetPanelShown() {
    ctx_.panel.versionText.clear();
    ctx_.panel.versionShown.clear();
  }

 private:
  // A new command: its switches, and nothing of the last one's verdict, record or work
  // areas.
  void Begin(const RunSwitches& switches);
  // The road of one run: each phase goes on or ends the run with its outcome.
  Outcome Road();
  // A stopped command ends through whatever step noticed the Stop first; the caller must
  // see the Stop, not that step's failure (nor a success the Stop cut short).
  Outcome StoppedOr(Outcome outcome);

  Host& host() const { return parts_.host; }

  // The switches, the panel as identified and the comparison's verdict; lives between runs.
  RunContext ctx_;
  RunLine line_;
  RunParts parts_;
  RecordKeeper records_;
  std::string backupWritten_;
  std::string restoreFile_;
};

}  // namespace tavrino
