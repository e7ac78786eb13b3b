// SPDX-License-Identifier: GPL-2.0-or-later
#include "run/UpdateRun.h"

#include "frontend/Texts.h"
#include "run/Comparison.h"
#include "run/Connection.h"
#include "run/ProgramWriting.h"
#include "run/Restart.h"
#include "run/SettingsCommands.h"
#include "run/SettingsReadBack.h"
#include "run/SettingsRecovery.h"
#include "run/Verification.h"

namespace tavrino {

// Every command calls this first, so nothing from a previous run carries over. It covers the
// switches, the port flag, the verdict, the status line, the records held and the settings work
// areas.
void UpdateRun::Begin(const RunSwitches& switches) {
  ctx_.switches = switches;
  ctx_.portOpened = false;
  ctx_.verdict = {};
  line_.Begin();
  records_.Forget();
  records_.Store().ReleaseAll();
  parts_.settings.Reset();
}

// Any outcome becomes Stopped when Stop was asked during the command.
Outcome UpdateRun::StoppedOr(Outcome outcome) {
  // The command is over: the records it held are free for the next run, in this program or
  // in another.
  records_.Store().ReleaseAll();
  return host().Stopped() ? Outcome::Stopped : outcome;
}

Outcome UpdateRun::Perform(const RunSwitches& switches) {
  Begin(switches);
  const Outcome outcome = Road();
  if (host().Stopped()) line_.Add(texts::kStoppedByUser);
  // A failed verification says "Try again." already, a failed settings check what it kept.
  if (!Completed(outcome) && outcome != Outcome::VerificationFailed &&
      outcome != Outcome::SettingsDiffer)
    records_.SayWhatWasLeft();
  return StoppedOr(outcome);
}

// verdict refers to ctx_.verdict, which the comparison phases fill in and which the later branches
// read.
Outcome UpdateRun::Road() {
  const RunSwitches& want = ctx_.switches;
  const ProgramVerdict& verdict = ctx_.verdict;
  Connection connection(parts_);
  Comparison comparison(parts_);
  ProgramWriting program(parts_);
  SettingsRecovery settings(parts_);
  SettingsReadBack readBack(parts_);
  Verification verification(parts_);
  Restart restart(parts_);
  // One phase at a time: the first that ends the run gives the road its outcome.
  PhaseResult last;
  // Keeps each phase's result, so the phase that ends the run supplies last.outcome.
  const auto ends = [&last](PhaseResult result) {
    last = result;
    return last.Ends();
  };

  if (ends(connection.OpenFileAndPort()) || ends(connection.Connect()) ||
      ends(connection.Identify()))
    return last.outcome;
  connection.GreetKeypad();
  // Only a writing run looks for an unfinished update.
  if (want.write && ends(records_.UnfinishedUpdate())) return last.outcome;
  if (want.compare && (ends(comparison.PanelProgram()) || ends(comparison.Compare())))
    return last.outcome;
  // When the panel already holds the file's program, the run skips the erase, the write, the
  // settings phases and the verification, and goes straight to retiring the record and restarting.
  if (want.write && !verdict.sameProgram) {
    if (ends(comparison.AskContinue()) || ends(records_.RecordBeforeChanges()) ||
        ends(program.Erase()) || ends(program.Write()))
      return last.outcome;
    if (verdict.recoverData && ends(settings.RecoverCopies())) return last.outcome;
    if (records_.SettingsMemoriesDue() && ends(settings.ConvertMemories())) return last.outcome;
    if (want.checkSettings && ends(readBack.Run(records_.WrittenThisRun()))) return last.outcome;
  }
  if (!verdict.sameProgram && ends(verification.Run())) return last.outcome;
  // Reached only when no phase ended the run.
  records_.RetireRecord();
  return want.write ? restart.AfterUpdate() : restart.AfterComparison();
}

Outcome UpdateRun::SettingsBackup(const std::string& file, bool replace) {
  // Cleared before the command runs, so Written() is read afresh each time.
  backupWritten_.clear();
  Begin(RunSwitches::Settings(true));
  SettingsBackupCommand backup(parts_);
  const Outcome outcome = backup.Run(file, replace);
  if (host().Stopped()) line_.Add(texts::kStoppedByUser);
  backupWritten_ = backup.Written();
  return StoppedOr(outcome);
}

Outcome UpdateRun::RestoreSettings(const std::string& file, bool unattended) {
  // Kept before Begin resets the run's state.
  restoreFile_ = file;
  Begin(RunSwitches::Settings(unattended));
  return StoppedOr(SettingsRestoreCommand(parts_).Run(file));
}

}  // namespace tavrino
