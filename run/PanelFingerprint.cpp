// SPDX-License-Identifier: GPL-2.0-or-later
// What binds a recovery record to its panel. A model (chip, board, Starter) is shared by
// many panels, and a version record by many more; the settings are the panel's own. So
// before its first change a run keeps the check values of the settings copies in sector 6
// (96 short exchanges; the run changes them last) and, when it will convert the settings,
// both settings memories as read (the conversion reads them anyway: reading them before
// the first change costs no exchange). A later run reads what the evidence rule asks of
// the panel (state/RecordEvidence.h), each part once for all the records it meets.
#include "run/PanelFingerprint.h"

#include "firmware/Checksum.h"
#include "run/FlashMap.h"

namespace tavrino {

namespace {

using namespace flashmap;

constexpr uint32_t kBlock = kSettingsBlock;

std::vector<uint8_t> ChecksOf(const HalfChecksum& c) {
  return {static_cast<uint8_t>(c.sum), static_cast<uint8_t>(c.sum >> 8), c.xorValue, c.rot};
}

}  // namespace

void PanelFingerprint::CountRead() {
  ++reads_;
  if (readsPlanned_ > 0) Progress(reads_, readsPlanned_);
}

bool PanelFingerprint::ReadVersion() {
  if (!shows_.version.empty()) return true;
  return ReadVersionRecord(shows_.version);
}

bool PanelFingerprint::ReadCopyChecks() {
  if (!shows_.copyChecks.empty()) return true;
  std::vector<uint8_t> checks;
  for (uint32_t n = 0; n < state::kCopyCheckBlocks; ++n) {
    HalfChecksum c;
    if (!starter_.ReadFlashChecksum(kSettingsCopyBase + kChecksumBlock * n, c.sum, c.xorValue,
                                    c.rot))
      return false;
    const std::vector<uint8_t> four = ChecksOf(c);
    checks.insert(checks.end(), four.begin(), four.end());
    CountRead();
  }
  shows_.copyChecks = std::move(checks);
  return true;
}

bool PanelFingerprint::ReadCopies() {
  if (!shows_.copies.empty()) return true;
  std::vector<uint8_t> copies(kCopyBlocks * kBlock);
  for (uint32_t n = 0; n < kCopyBlocks; ++n) {
    if (!starter_.ReadFlashBlock(kSettingsCopyBase + kBlock * n, copies.data() + kBlock * n))
      return false;
    CountRead();
  }
  shows_.copies = std::move(copies);
  return true;
}

bool PanelFingerprint::ReadMemories() {
  if (!shows_.memories.empty()) return true;
  std::vector<uint8_t> memories(state::kMemoriesBytes);
  uint8_t* at = memories.data();
  for (uint8_t memory = 1; memory <= 2; ++memory) {
    const uint32_t blocks = memory == 1 ? kMemory1Blocks : kMemory2Blocks;
    for (uint32_t n = 0; n < blocks; ++n, at += kBlock) {
      if (!starter_.ReadDataBlock(memory, static_cast<uint16_t>(kMemoryBase + kBlock * n), at))
        return false;
      CountRead();
    }
  }
  shows_.memories = std::move(memories);
  return true;
}

bool PanelFingerprint::ReadProgramStartChecks() {
  if (!shows_.programStart.empty()) return true;
  HalfChecksum c;
  if (!starter_.ReadFlashChecksum(0, c.sum, c.xorValue, c.rot)) return false;
  CountRead();
  shows_.programStart = ChecksOf(c);
  return true;
}

bool PanelFingerprint::ReadPart(state::PanelPart part) {
  switch (part) {
    case state::PanelPart::Version:
      return ReadVersion();
    case state::PanelPart::ProgramStart:
      return ReadProgramStartChecks();
    case state::PanelPart::CopyChecks:
      return ReadCopyChecks();
    case state::PanelPart::Copies:
      return ReadCopies();
    case state::PanelPart::Memories:
      return ReadMemories();
    case state::PanelPart::Updater: {
      // From the host, not the line: what a Starter update writes at the program's start.
      const std::vector<uint8_t> image = starterUpdate_.ImageFor(ctx_.panel.flashType);
      if (image.size() >= kChecksumBlock)
        shows_.updaterStart = ChecksOf(BlockChecksum(image.data(), kChecksumBlock));
      shows_.updaterLooked = true;
      return true;
    }
  }
  return false;
}

bool PanelFingerprint::Judge(const state::RecoveryRecord& record, state::Judgement& judgement) {
  // The panel as identified now (after a Starter update, the new one).
  shows_.flashType = ctx_.panel.flashType;
  shows_.secondHalf = starter_.OnSecondHalf();
  shows_.starterVersion = ctx_.panel.starterVersion;
  shows_.starterLanguage = ctx_.panel.starterLanguage;
  shows_.starterAsUpdated = ctx_.panel.starterVersion == kFirstGoodStarter &&
                            ctx_.panel.starterLanguage == kEnglishStarter;
  shows_.erasesSector6 = ErasesSector6();
  for (;;) {
    judgement = state::JudgeRecord(record, shows_);
    if (judgement.evidence != state::Evidence::Unread) return true;
    if (!ReadPart(judgement.need)) return false;
  }
}

bool PanelFingerprint::ReadProgramStart(std::vector<uint8_t>& bootCopy) {
  bootCopy.resize(state::kBootCopyBytes);
  for (uint32_t n = 0; n < kBootCopyWriteBlocks; ++n) {
    if (!starter_.ReadFlashBlock(kSettingsBlock * n, bootCopy.data() + kSettingsBlock * n))
      return false;
    CountRead();
  }
  return true;
}

}  // namespace tavrino
