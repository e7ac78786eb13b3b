// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The settings check as a phase of a run: its line, its keypad text, and how it ends the
// run. The comparison itself is SettingsCheck's.
#include "run/RunStep.h"
#include "run/SettingsCheck.h"

namespace tavrino {

class SettingsReadBack : public RunStep {
 public:
  explicit SettingsReadBack(const RunParts& parts) : RunStep(parts) {}

  // "Settings check:" over what was written; nothing written, no line.
  PhaseResult Run(const WrittenSettings& written);
};

}  // namespace tavrino
