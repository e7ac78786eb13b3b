// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Proving the result: the panel's program against the file's block by block (and BootCopy
// against the program where the chip keeps it), naming the first byte that differs.
#include <cstdint>
#include <string>

#include "run/RunStep.h"

namespace tavrino {

class Verification : public RunStep {
 public:
  explicit Verification(const RunParts& parts) : RunStep(parts) {}

  // "Verification:".
  PhaseResult Run();

 private:
  PhaseResult Failed(const std::string& status, const std::string& keypad);
  bool LocateBadByte(uint32_t block, uint32_t& address);
};

}  // namespace tavrino
