// SPDX-License-Identifier: GPL-2.0-or-later
#include "run/SettingsCheck.h"

#include <algorithm>

#include "firmware/Checksum.h"
#include "run/FlashMap.h"
#include "run/RunTexts.h"

namespace tavrino {

namespace {

using namespace flashmap;

// Memory 2's blocks follow all of memory 1's in the memories image, so its block 0 starts at
// kMemory1Blocks * kBlock there.
constexpr uint32_t kBlock = kSettingsBlock;
constexpr uint32_t kMemory2Offset = kMemory1Blocks * kBlock;  // in the memories' image
// Sector 6 is counted in write pages but compared by check block; kPagesPerCheck says how many
// pages one check value spans.
constexpr uint32_t kSector6Checks = kSector6Blocks * kWriteBlock / kChecksumBlock;
constexpr uint32_t kPagesPerCheck = kChecksumBlock / kWriteBlock;

// Gives the offset into w.memories: memory 1 counts from 0, and any other number counts from
// memory 2's start. For example, memory 2, block 3 gives kMemory2Offset + 3 * kBlock.
uint32_t MemoryOffset(uint8_t memory, uint32_t n) {
  return (memory == 1 ? 0 : kMemory2Offset) + kBlock * n;
}

// Both memories use the same panel addresses; the memory number travels beside the address in the
// Starter call.
uint16_t MemoryAddress(uint32_t n) {
  return static_cast<uint16_t>(kMemoryBase + kBlock * n);
}

}  // namespace

// Counts the same list Run walks in its first pass, so a caller's bar total matches the progress
// it will be told.
int32_t SettingsCheck::Reads(const WrittenSettings& w) {
  return static_cast<int32_t>(Everything(w).size());
}

// The order is memory 1's blocks, then memory 2's, then sector 6's check blocks. An empty memories
// image lists neither memory.
std::vector<SettingsCheck::Place> SettingsCheck::Everything(const WrittenSettings& w) {
  std::vector<Place> places;
  if (!w.memories.empty()) {
    for (uint32_t n = 0; n < kMemory1Blocks; ++n) places.push_back({1, n});
    for (uint32_t n = 0; n < kMemory2Blocks; ++n) places.push_back({2, n});
  }
  std::vector<Place> sector = WholeSector(w);
  places.insert(places.end(), sector.begin(), sector.end());
  return places;
}

// Each check block of sector 6 becomes one place with memory 0. An empty sector image gives no
// places.
std::vector<SettingsCheck::Place> SettingsCheck::WholeSector(const WrittenSettings& w) {
  std::vector<Place> places;
  if (!w.sector6.empty())
    for (uint32_t j = 0; j < kSector6Checks; ++j) places.push_back({0, j});
  return places;
}

// Stop comes before the exchange's own failure, so an exchange broken by Stop reports Stopped.
SettingsCheck::End SettingsCheck::Failed(bool refused) const {
  if (stopped_()) return End::Stopped;
  return refused ? End::Refused : End::NoAnswer;
}

// The first pass compares everything with progress. Differing places are written once and compared
// again without progress, and whatever still differs is located. Any failure or Stop returns at
// once with that end.
SettingsCheckResult SettingsCheck::Run(const WrittenSettings& w) {
  SettingsCheckResult result;
  const std::vector<Place> everything = Everything(w);
  done_ = 0;
  total_ = static_cast<int32_t>(everything.size());
  std::vector<Place> differing;
  result.end = Compare(w, everything, differing, true);
  if (result.end != End::Same || differing.empty()) return result;

  // Once, from the images: a cell that took its value the second time is worth knowing of,
  // but it holds the settings now.
  result.rewritten = true;
  std::vector<Place> again;
  result.end = Rewrite(w, differing, again);
  if (result.end != End::Same) return result;
  std::vector<Place> still;
  // No progress here: the bar already stood at its total after the first pass.
  result.end = Compare(w, again, still, false);
  if (result.end != End::Same || still.empty()) return result;
  result.end = Locate(w, still, result);
  return result;
}

SettingsCheck::End SettingsCheck::Compare(const WrittenSettings& w,
                                          const std::vector<Place>& places,
                                          std::vector<Place>& differing, bool showProgress) {
  // Returns at the first failure; differing keeps the order of places.
  for (const Place& p : places) {
    if (stopped_()) return End::Stopped;
    bool same = false;
    const End end = p.memory == 0 ? CompareFlashBlock(w, p, same) : CompareMemoryBlock(w, p, same);
    if (end != End::Same) return end;
    if (!same) differing.push_back(p);
    if (showProgress) progress_(++done_, total_);
  }
  return End::Same;
}

SettingsCheck::End SettingsCheck::CompareMemoryBlock(const WrittenSettings& w, Place p,
                                                     bool& same) {
  // Reached only for memory places, which Everything lists only when the memories image is
  // present.
  uint8_t block[kBlock];
  if (!starter_.ReadDataBlock(p.memory, MemoryAddress(p.n), block)) return Failed();
  same = std::equal(block, block + kBlock, w.memories.begin() + MemoryOffset(p.memory, p.n));
  return End::Same;
}

SettingsCheck::End SettingsCheck::CompareFlashBlock(const WrittenSettings& w, Place p, bool& same) {
  HalfChecksum panel;
  // Only the panel's check values of the block cross the line; they are compared with
  // BlockChecksum over the same slice of the image.
  if (!starter_.ReadFlashChecksum(kBootCopyBase + kChecksumBlock * p.n, panel.sum, panel.xorValue,
                                  panel.rot))
    return Failed();
  same = panel == BlockChecksum(w.sector6.data() + kChecksumBlock * p.n, kChecksumBlock);
  return End::Same;
}

SettingsCheck::End SettingsCheck::Rewrite(const WrittenSettings& w,
                                          const std::vector<Place>& differing,
                                          std::vector<Place>& again) {
  // Maps the write's status: Done goes on, Refused gives Refused, anything else gives NoAnswer,
  // and Stop overrides both.
  const auto written = [this](FlashStatus status) {
    if (status == FlashStatus::Done) return End::Same;
    return Failed(status == FlashStatus::Refused);
  };
  // After one erase the whole sector is rewritten, so later sector places in differing are
  // skipped.
  bool sectorErased = false;
  for (const Place& p : differing) {
    if (p.memory != 0) {
      const End end = written(starter_.WriteDataBlock(
          p.memory, MemoryAddress(p.n), w.memories.data() + MemoryOffset(p.memory, p.n)));
      if (end != End::Same) return end;
      again.push_back(p);
      continue;
    }
    if (sectorErased) continue;
    // These are the pages of check block n: n * kPagesPerCheck up to, not including, the next
    // block's first page.
    uint32_t first = p.n * kPagesPerCheck;
    uint32_t last = first + kPagesPerCheck;
    if (w.erasesSector6) {
      // A page is taken again only after an erase, and the erase takes the whole sector.
      if (const End end = written(starter_.EraseFlash(kSector6)); end != End::Same) return end;
      sectorErased = true;
      first = 0;
      last = kSector6Blocks;
    }
    for (uint32_t page = first; page < last; ++page) {
      const End end = written(starter_.WriteFlashBlock(kBootCopyBase + kWriteBlock * page,
                                                       w.sector6.data() + kWriteBlock * page));
      if (end != End::Same) return end;
    }
    // Without an erase only this check block is compared again.
    if (!sectorErased) again.push_back(p);
  }
  if (sectorErased) {
    // Every check block is compared again after an erase, including those that matched in the
    // first pass, since all were rewritten.
    std::vector<Place> sector = WholeSector(w);
    again.insert(again.end(), sector.begin(), sector.end());
  }
  return End::Same;
}

SettingsCheck::End SettingsCheck::Locate(const WrittenSettings& w, const std::vector<Place>& still,
                                         SettingsCheckResult& result) {
  for (const Place& p : still) {
    uint8_t* block = nullptr;
    const uint8_t* want = nullptr;
    uint32_t bytes = kBlock;
    uint32_t base = 0;
    if (p.memory != 0) {
      // The found image starts as what was written; only blocks that still differ are overwritten
      // with what the panel holds.
      if (result.memoriesFound.empty())
        result.memoriesFound.assign(w.memories.begin(), w.memories.end());
      block = result.memoriesFound.data() + MemoryOffset(p.memory, p.n);
      if (!starter_.ReadDataBlock(p.memory, MemoryAddress(p.n), block)) return Failed();
      want = w.memories.data() + MemoryOffset(p.memory, p.n);
      base = MemoryAddress(p.n);
    } else {
      if (result.sector6Found.empty())
        result.sector6Found.assign(w.sector6.begin(), w.sector6.end());
      // Only check values were compared before, so the whole check block is now read page by page.
      block = result.sector6Found.data() + kChecksumBlock * p.n;
      base = kBootCopyBase + kChecksumBlock * p.n;
      for (uint32_t page = 0; page < kPagesPerCheck; ++page)
        if (!starter_.ReadFlashBlock(base + kWriteBlock * page, block + kWriteBlock * page))
          return Failed();
      want = w.sector6.data() + kChecksumBlock * p.n;
      bytes = kChecksumBlock;
    }
    // Only the first place names where; later places are still read into the found images.
    if (!result.where.empty()) continue;
    // The block as read may hold what was written after all (its check values differed, or
    // the cell changes on every read): then its first byte stands for it.
    const uint32_t at =
        static_cast<uint32_t>(std::mismatch(block, block + bytes, want).first - block);
    // For example, a block based at 0x8A00 whose first differing byte is at 0x13 gives 0x8A13.
    const uint32_t address = base + (at == bytes ? 0 : at);
    if (p.memory != 0) {
      const std::string memory = std::to_string(p.memory);
      result.where = "memory " + memory + " @0x" + HexDigits(address, 4);
      // "Error M" plus the one digit, " @0x" and 4 hex digits fill the keypad's 16 characters.
      result.keypad = "Error M" + memory + " @0x" + HexDigits(address, 4);
    } else {
      result.where = "FLASH @0x" + HexDigits(address, 5);
      // The three spaces keep this form at 16 characters with its 5 hex digits.
      result.keypad = "Error   @0x" + HexDigits(address, 5);
    }
  }
  // Run calls this only with a non-empty list, so reaching here means Differs.
  return End::Differs;
}

}  // namespace tavrino
