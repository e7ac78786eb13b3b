// SPDX-License-Identifier: GPL-2.0-or-later
// Carrying the panel's settings over a new program: the copy in flash sector 6 is saved,
// refreshed (converted where the data format changes) and written back beside BootCopy,
// and the settings memories themselves are converted when the format changes.
#include "run/SettingsRecovery.h"

#include "frontend/Texts.h"
#include "run/FlashMap.h"
#include "run/RecordKeeper.h"
#include "run/RunTexts.h"

namespace tavrino {

namespace {

using namespace flashmap;

constexpr uint32_t kBlock = kSettingsBlock;  // settings blocks and flash pages alike
constexpr uint32_t kSavedBlocks = kCopyBlocks;
constexpr uint8_t kArea0 = SettingsAreas::kMemory2Area;
constexpr uint8_t kArea1 = SettingsAreas::kOldMemory1Area;
constexpr uint8_t kArea2 = SettingsAreas::kNewMemory1Area;

// The recovery's bar: reading the saved copy fills the first 45%, writing sector 6 back the
// remaining 55% (the write is the longer half: 256 blocks against 192).
constexpr int32_t kRecoveryReadPercent = 45;
constexpr int32_t kRecoveryWritePercent = 100 - kRecoveryReadPercent;
// The total the 192 reads are counted against: about 192 * 100 / 45, so that the last read
// shows just under kRecoveryReadPercent.
constexpr int32_t kRecoveryReadTotal = 428;

// The conversion's bar: both memories read, then both written; each pass's share follows
// its blocks (memory 1 has twice the blocks of memory 2), the reads fill the first half.
constexpr int32_t kMemory1Percent = 33;
constexpr int32_t kMemory2Percent = 17;
constexpr int32_t kReadsPercent = kMemory1Percent + kMemory2Percent;

}  // namespace

bool SettingsRecovery::ReadMemoryInto(uint8_t memory, uint32_t blocks, uint8_t area,
                                      uint16_t areaOffset, int32_t span, int32_t base) {
  uint8_t block[kBlock];
  for (uint32_t n = 0; n < blocks; ++n) {
    Progress(static_cast<int32_t>((span * n + span) / blocks) + base);
    if (!records_.SettingsMemoryBlock(memory, n, block))
      return End(Outcome::NoConnection, texts::kNoConnection);
    if (!StoreSettings(area, static_cast<uint16_t>(areaOffset + kBlock * n), block)) return false;
  }
  return true;
}

bool SettingsRecovery::WriteMemoryFrom(uint8_t memory, uint32_t blocks, uint8_t area,
                                       uint16_t areaOffset, int32_t span, int32_t base) {
  uint8_t block[kBlock];
  for (uint32_t n = 0; n < blocks; ++n) {
    Progress(static_cast<int32_t>((span * n + span) / blocks) + base);
    if (!LoadSettings(area, static_cast<uint16_t>(areaOffset + kBlock * n), block)) return false;
    const FlashStatus written =
        starter_.WriteDataBlock(memory, static_cast<uint16_t>(kMemoryBase + kBlock * n), block);
    // The line says the panel is lost either way; the outcome tells a panel that refused
    // the block from one that stopped answering.
    if (written != FlashStatus::Done) {
      return End(written == FlashStatus::Refused ? Outcome::PanelRefused : Outcome::NoConnection,
                 texts::kNoConnection);
    }
  }
  return true;
}

bool SettingsRecovery::PrepareMemory1(bool refreshSumsFirst) {
  if (refreshSumsFirst) settings_.RefreshMemory2Sums();
  bool converted = true;
  if (ConversionDue())
    converted = settings_.ConvertSettings(ctx_.panel.versionCode, file_.FileVersion);
  else
    settings_.CopyMemory1Unchanged();
  if (!refreshSumsFirst) settings_.RefreshMemory2Sums();
  if (SettingsFailed()) return false;
  return converted || End(Outcome::InternalError, texts::kBlad);
}

PhaseResult SettingsRecovery::RecoverCopies() {
  Add("Data recovering:");
  Keypad("Data recovering ", true);

  uint8_t block[kBlock];
  for (uint32_t n = 0; n < kSavedBlocks; ++n) {
    Progress(static_cast<int32_t>(n), kRecoveryReadTotal);
    if (!records_.SavedSector6Block(n, block))
      return Result(End(Outcome::NoConnection, texts::kNoConnection));
    const CopyBlockPlace place = SettingsCopyBlock(n);
    if (!StoreSettings(place.memory2 ? kArea0 : kArea1, place.areaOffset, block))
      return Result(false);
  }
  Progress(kRecoveryReadPercent);
  if (!PrepareMemory1(true) || !records_.RecordSector6()) return Result(false);

  // ATMEL and Winbond rewrite a page without an erase.
  if (ErasesSector6() && !FlashResult(starter_.EraseFlash(kSector6))) return Result(false);
  for (uint32_t n = 0; n < kSector6Blocks; ++n) {
    Progress(
        static_cast<int32_t>((kRecoveryWritePercent * n + kRecoveryWritePercent) / kSector6Blocks +
                             kRecoveryReadPercent));
    if (n < kBootCopyWriteBlocks) {
      image_.ReadProgramBytes(starter_.PanelHalf, static_cast<int32_t>(kBlock * n), block, kBlock);
    } else {
      const CopyBlockPlace place = SettingsCopyBlock(n - kBootCopyWriteBlocks);
      if (!LoadSettings(place.memory2 ? kArea0 : kArea2, place.areaOffset, block))
        return Result(false);
    }
    // Every block goes back, 0xFF blocks included: the sector may have been erased.
    if (!FlashResult(starter_.WriteFlashBlock(kBootCopyBase + kBlock * n, block)))
      return Result(false);
  }
  Status(texts::kOk);
  return PhaseResult::GoOn();
}

PhaseResult SettingsRecovery::ConvertMemories() {
  Add("Data conversion:");
  Keypad("Data conversion ", true);
  if (!ReadMemoryInto(1, kMemory1Blocks, kArea1, 0, kMemory1Percent, 0) ||
      !ReadMemoryInto(2, kMemory2Blocks, kArea0, SettingsAreas::kMemory2Offset, kMemory2Percent,
                      kMemory1Percent))
    return Result(false);
  // Here the sums follow the conversion; in the recovery above they come first.
  if (!PrepareMemory1(false) || !records_.RecordMemories()) return Result(false);
  if (!WriteMemoryFrom(1, kMemory1Blocks, kArea2, 0, kMemory1Percent, kReadsPercent) ||
      !WriteMemoryFrom(2, kMemory2Blocks, kArea0, SettingsAreas::kMemory2Offset, kMemory2Percent,
                       kReadsPercent + kMemory1Percent))
    return Result(false);
  Status(texts::kOk);
  return PhaseResult::GoOn();
}

}  // namespace tavrino
