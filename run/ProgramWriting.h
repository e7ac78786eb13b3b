// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Erasing the program sectors and writing the file's program (with BootCopy where the chip
// keeps it without a settings recovery). Decides whether the settings recovery runs.
#include <cstdint>

#include "run/RunStep.h"

namespace tavrino {

class ProgramWriting : public RunStep {
 public:
  explicit ProgramWriting(const RunParts& parts) : RunStep(parts) {}

  // "FLASH erasing:": the program's sectors.
  PhaseResult Erase();
  // "FLASH programing:": the file's program; sets the verdict's recoverData.
  PhaseResult Write();

 private:
  bool WriteProgramBlock(uint32_t flashAddress, int32_t programOffset, bool skipErased);
};

}  // namespace tavrino
