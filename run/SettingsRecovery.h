// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Carrying the panel's settings over a new program: the copies in sector 6 written back
// (converted where the data format changes), and the settings memories converted.
#include <cstdint>

#include "run/RunStep.h"

namespace tavrino {

class SettingsRecovery : public RunStep {
 public:
  explicit SettingsRecovery(const RunParts& parts) : RunStep(parts) {}

  // "Data recovering:": sector 6 written back, BootCopy and the refreshed settings copies.
  PhaseResult RecoverCopies();
  // "Data conversion:": both memories read, converted (or copied) and written back.
  PhaseResult ConvertMemories();

 private:
  // Memory 1 for writing back: converted into area 2 where the format changes, else copied.
  bool PrepareMemory1(bool refreshSumsFirst);
  // A settings memory to or from a work area, block by block; progress (span·n+span)/blocks
  // + base.
  bool ReadMemoryInto(uint8_t memory, uint32_t blocks, uint8_t area, uint16_t areaOffset,
                      int32_t span, int32_t base);
  bool WriteMemoryFrom(uint8_t memory, uint32_t blocks, uint8_t area, uint16_t areaOffset,
                       int32_t span, int32_t base);
};

}  // namespace tavrino
