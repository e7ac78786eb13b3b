// SPDX-License-Identifier: GPL-2.0-or-later
// The settings check as a step of a run: its line, its keypad text, and how it ends the run.
#include "run/SettingsReadBack.h"

#include "frontend/Texts.h"
#include "run/RecordKeeper.h"

namespace tavrino {

PhaseResult SettingsReadBack::Run(const WrittenSettings& written) {
  if (written.sector6.empty() && written.memories.empty()) return PhaseResult::GoOn();
  Add("Settings check:");
  Keypad("Settings check  ", true);
  SettingsCheck check(
      starter_, [this] { return host_.Stopped(); },
      [this](int32_t done, int32_t total) { Progress(done, total); });
  const SettingsCheckResult result = check.Run(written);
  using Check = SettingsCheckResult::End;
  switch (result.end) {
    case Check::Same:
      Status(result.rewritten ? "ok (written again)" : texts::kOk);
      return PhaseResult::GoOn();
    case Check::Differs:
      break;
    case Check::NoAnswer:
      return Result(End(Outcome::NoConnection, texts::kNoConnection));
    case Check::Refused:
      return Result(End(Outcome::PanelRefused, texts::kBlad));
    case Check::Stopped:
      // Not everything was compared: never "  ok".
      return Result(End(Outcome::Stopped, texts::kNoConnection));
  }
  // The error goes to the keypad also in an unattended run: the technician is at the panel.
  Keypad(result.keypad);
  Status(texts::kBlad + " " + result.where);
  // What the panel kept is the run's own result: its record says so, so that the same
  // command finds its panel again.
  records_.KeepCheckFindings(result);
  Add("The panel did not keep the settings written into it.");
  Add("They stay on this computer in the recovery record.");
  return PhaseResult::EndWith(Outcome::SettingsDiffer);
}

}  // namespace tavrino
