// SPDX-License-Identifier: GPL-2.0-or-later
#include "run/RunStep.h"

#include "firmware/Checksum.h"
#include "frontend/Texts.h"
#include "run/FlashMap.h"
#include "run/RunTexts.h"

namespace tavrino {

namespace {

using namespace flashmap;

// A byte whose read fails is skipped, not replaced, so chars can come out shorter than five. A
// failed language read empties chars. Callers must therefore check for exactly five characters.
void ReadPanelVersionRecord(Starter& starter, uint32_t address, std::string& chars,
                            uint8_t& language) {
  chars.clear();
  for (uint32_t i = 0; i < 5; ++i) {
    uint8_t b = 0;
    if (starter.ReadFlashByte(address + i, b)) chars += static_cast<char>(b);
  }
  if (!starter.ReadFlashByte(address + 5, language)) chars.clear();
}

}  // namespace

// If the first six bytes equal the signature, the real record is taken from the slot just after
// it. The result is false unless five characters and the language were read, and record is left
// untouched then.
bool RunStep::ReadVersionRecord(std::string& record) {
  const std::string signature(kVersionRecordSignature, kVersionRecordSize);
  std::string chars;
  uint8_t language = 0;
  ReadPanelVersionRecord(starter_, kVersionRecordOffset, chars, language);
  if (chars.size() == 5 && chars + static_cast<char>(language) == signature)
    ReadPanelVersionRecord(starter_, kVersionRecordOffset + kVersionRecordSize, chars, language);
  if (chars.size() != 5) return false;
  record = chars + static_cast<char>(language);
  return true;
}

// Both sides are reduced to a block checksum, so no panel bytes are transferred. The result is
// false only when the panel does not answer, and matches is set only when it is true.
bool RunStep::FileBlockMatches(uint32_t offset, uint32_t panelAddress, bool& matches) {
  uint8_t bytes[kChecksumBlock];
  image_.ReadProgramBytes(starter_.PanelHalf, static_cast<int32_t>(offset), bytes, kChecksumBlock);
  const HalfChecksum file = BlockChecksum(bytes, kChecksumBlock);
  HalfChecksum panel;
  if (!starter_.ReadFlashChecksum(panelAddress, panel.sum, panel.xorValue, panel.rot))
    return End(Outcome::NoConnection, texts::kNoConnection);
  matches = file == panel;
  return true;
}

bool RunStep::FlashBlocksMatch(uint32_t a, uint32_t b, bool& matches) {
  HalfChecksum first;
  HalfChecksum second;
  if (!starter_.ReadFlashChecksum(a, first.sum, first.xorValue, first.rot) ||
      !starter_.ReadFlashChecksum(b, second.sum, second.xorValue, second.rot))
    return End(Outcome::NoConnection, texts::kNoConnection);
  matches = first == second;
  return true;
}

// True means the run has just been ended, so callers invert it. The fault is sticky in settings_,
// so once it fails, every later call also ends the run.
bool RunStep::SettingsFailed() {
  // The work areas refused an access or a conversion: nothing more may be written from
  // them, or the panel would get settings that were never prepared. A fault of the tool
  // itself: the person is told in a box, and the application asked to end.
  if (!settings_.Failed()) return false;
  line_.Tell(SettingsFaultText(settings_.Fault()));
  host_.ui.RequestQuit();
  End(Outcome::InternalError, texts::kBlad);
  return true;
}

// The first refused byte stops the loop. The verdict comes from the settings fault, not from the
// loop.
bool RunStep::StoreSettings(uint8_t area, uint16_t offset, const uint8_t* block256) {
  for (uint16_t i = 0; i < kSettingsBlock; ++i)
    if (!settings_.WriteSettingsArea(area, static_cast<uint16_t>(offset + i), block256 + i, 1))
      break;
  return !SettingsFailed();
}

bool RunStep::LoadSettings(uint8_t area, uint16_t offset, uint8_t* block256) {
  for (uint16_t i = 0; i < kSettingsBlock; ++i)
    if (!settings_.ReadSettingsArea(area, static_cast<uint16_t>(offset + i), block256 + i, 1))
      break;
  return !SettingsFailed();
}

// Only the pair 103 and 104 converts, in either direction. For example, file "104" and panel "103"
// gives true, while "104" and "104", or any other code, gives false.
bool RunStep::ConversionDueFrom(const std::string& panelCode) const {
  const std::string& file = file_.FileVersion;
  return (file == "104" && panelCode == "103") || (file == "103" && panelCode == "104");
}

}  // namespace tavrino
