// SPDX-License-Identifier: GPL-2.0-or-later
// Proving the result block by block and naming the first bad byte.
#include "run/Verification.h"

#include "frontend/Texts.h"
#include "run/FlashMap.h"
#include "run/RecordKeeper.h"
#include "run/RunTexts.h"

namespace tavrino {

namespace {

using namespace flashmap;

constexpr int32_t kVerifyingKeypadStep = 13;

}  // namespace

// Reads the panel's block one byte at a time and compares each byte with the image's program byte
// for the panel's half. It returns true with the first differing address. It returns false when a
// read fails, when the run is stopped, or when every byte matches.
bool Verification::LocateBadByte(uint32_t block, uint32_t& address) {
  for (uint32_t i = 0; i < kChecksumBlock && !host_.Stopped(); ++i) {
    uint8_t value = 0;
    if (!starter_.ReadFlashByte(block + i, value)) return false;
    if (value != image_.ProgramByte(starter_.PanelHalf, static_cast<int32_t>(block + i))) {
      address = block + i;
      return true;
    }
  }
  return false;
}

// Keypad first, then the status line and a blank line. The advice lines appear only when the
// switch asks for them. Every call ends the run as VerificationFailed.
PhaseResult Verification::Failed(const std::string& status, const std::string& keypad) {
  // The error goes to the keypad also in an unattended run: the technician is at the panel.
  Keypad(keypad);
  Status(status);
  Add("");
  if (ctx_.switches.showProgrammingError) {
    Add("Programming error !!!");
    Add("Try again.");
  }
  return PhaseResult::EndWith(Outcome::VerificationFailed);
}

PhaseResult Verification::Run() {
  int32_t nextStep = 0;
  records_.VerificationBegun();
  Add("Verification:");
  // When the BootCopy pass follows, the program blocks fill the progress up to about 94%, leaving
  // the rest for BootCopy.
  const uint32_t scale = HasBootCopyRules() ? 94 : 100;
  for (uint32_t a = 0; a < kProgramArea; a += kChecksumBlock) {
    const auto percent = static_cast<int32_t>((a * scale + 0x30000) / kProgramArea);
    KeypadProgress("Verifying   ", percent, nextStep, kVerifyingKeypadStep);
    Progress(percent);
    bool matches = false;
    // A comparison that could not be made ends the run through Result(false), not as a
    // verification failure.
    if (!FileBlockMatches(a, a, matches)) return Result(false);
    if (!matches) {
      uint32_t x = 0;
      // The checksum differed but no byte was located, so the error is shown without an address.
      if (!LocateBadByte(a, x)) return Failed(texts::kBlad, "Error  ");
      return Failed(texts::kBlad + " @0x" + HexDigits(x, 5), "Error   @0x" + HexDigits(x, 5));
    }
    // A stopped verification has not seen every block: it must not read as "  ok".
    if (!EndIfStopped(texts::kNoConnection)) return Result(false);
  }
  if (HasBootCopyRules()) {
    for (uint32_t j = 0; j < kBootCopyChecksumBlocks; ++j) {
      // BootCopy progress starts at 94. For example, j = 15 gives 90 / 31 = 2 in integer division,
      // so 96.
      const auto percent = static_cast<int32_t>(j * 6 / 31 + 94);
      KeypadProgress("Verifying   ", percent, nextStep, kVerifyingKeypadStep);
      Progress(percent);
      const uint32_t offset = j * kChecksumBlock;
      bool matches = false;
      if (!FlashBlocksMatch(offset, kBootCopyBase + offset, matches)) return Result(false);
      if (!matches)
        return Failed(texts::kBlad + " @0x6" + HexDigits(offset, 4),
                      "Error   @0x6" + HexDigits(offset, 4));
      if (!EndIfStopped(texts::kNoConnection)) return Result(false);
    }
  }
  Status(texts::kOk);
  return PhaseResult::GoOn();
}

}  // namespace tavrino
