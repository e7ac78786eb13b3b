// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Which program the panel holds, whether both programs are supported, whether the settings
// format changes, and whether the file's program must be written at all. Sets the panel's
// program in the context (PanelProgram) and the comparison's verdict (Compare).
#include <string>

#include "run/RunStep.h"

namespace tavrino {

class Comparison : public RunStep {
 public:
  explicit Comparison(const RunParts& parts) : RunStep(parts) {}

  // "Program in panel:": the panel's version record read and judged.
  PhaseResult PanelProgram();
  // "Program in file:" and "Programs comparison:", with their questions.
  PhaseResult Compare();
  // The last question before the panel is changed.
  PhaseResult AskContinue();

 private:
  bool SupportedRange();
  bool DataFormatQuestion();
  bool CompareBlocks();
  bool CompareBootCopy();
};

}  // namespace tavrino
