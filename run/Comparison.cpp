// SPDX-License-Identifier: GPL-2.0-or-later
// Which program the panel holds, whether both programs are supported, whether the settings
// format changes, and whether the file's program must be written at all.
#include "run/Comparison.h"

#include <string>

#include "firmware/Version.h"
#include "frontend/Texts.h"
#include "run/FlashMap.h"
#include "run/RecordKeeper.h"

namespace tavrino {

namespace {

using namespace flashmap;

const std::string kErasedVersion = "\xFF\xFF\xFF";

bool Supported(const std::string& version) {
  return version == "100" || version == "102" || version == "103" || version == "104";
}

bool Convertible(const std::string& version) {
  return version == "103" || version == "104";
}

std::string First7(const std::string& versionText) {
  return versionText.substr(0, 7);
}

}  // namespace

PhaseResult Comparison::Compare() {
  Add("Program in file:");
  Status(file_.FileVersionText);
  if (!SupportedRange() || !DataFormatQuestion()) return Result(false);

  Add("Programs comparison:");
  const std::string file7 = First7(file_.FileVersionText);
  const std::string panel7 = First7(ctx_.panel.versionText);
  ctx_.verdict.sameProgram =
      file_.FileVersion == ctx_.panel.versionCode && file_.FileLanguage == ctx_.panel.language;
  ctx_.verdict.fileIsNewer =
      (file7 == panel7 && file_.FileLanguage != ctx_.panel.language) || TextLess(panel7, file7);
  if (ctx_.verdict.forceProgram) {
    ctx_.verdict.sameProgram = false;
    ctx_.verdict.fileIsNewer = true;
  }
  // A cut update is done again whole, whatever the panel's program now says.
  if (records_.ResumingUpdate()) ctx_.verdict.sameProgram = false;
  const bool older = !ctx_.verdict.fileIsNewer && TextLess(file7, panel7);
  if (older) {
    Status("older");
    if (!ctx_.switches.unattended &&
        !records_.AskUnlessAnswered(state::kAnsweredOlder,
                                    "Selected program is older than panel program.\r"
                                    "Program anyway ?"))
      return PhaseResult::EndWith(Outcome::Declined);
    if (!ctx_.switches.unattended) ctx_.verdict.forceProgram = true;
    ctx_.verdict.sameProgram = false;
  }
  if (!CompareBlocks() || !CompareBootCopy()) return Result(false);
  // Written again because an update was cut short: the line says so, not "newer".
  if (ctx_.verdict.sameProgram)
    Status(texts::kOk);
  else if (older)
    Status("older");
  else
    Status(records_.Resuming() ? "unfinished" : ctx_.verdict.fileIsNewer ? "newer" : "older");
  return PhaseResult::GoOn();
}

PhaseResult Comparison::PanelProgram() {
  Add("Program in panel:");
  if (!ReadVersionRecord(ctx_.panel.versionRecord))
    return Result(End(Outcome::NoConnection, texts::kNoConnection));
  const std::string chars = ctx_.panel.versionRecord.substr(0, 5);
  const auto language = static_cast<uint8_t>(ctx_.panel.versionRecord[5]);
  ctx_.panel.versionCode = chars.substr(0, 3);
  ctx_.panel.language = language;
  ctx_.panel.versionText = VersionText(chars, language);
  ctx_.panel.versionShown = chars == "\xFF\xFF\xFF\xFF\xFF" ? "???" : ctx_.panel.versionText;
  Status(ctx_.panel.versionShown);
  // A blank panel is judged as if it held the file's version: it gets the program, and
  // its language byte (0xFF) makes the comparison say "newer".
  if (ctx_.panel.versionCode == kErasedVersion) {
    ctx_.panel.versionCode = file_.FileVersion;
    ctx_.panel.versionText = file_.FileVersionText;
  }
  records_.AdoptRecordedPanel();
  return PhaseResult::GoOn();
}

bool Comparison::SupportedRange() {
  if (Supported(ctx_.panel.versionCode) && Supported(file_.FileVersion)) return true;
  line_.Tell("Program works with  1.00.00 - 1.04.xx  versions only !");
  return EndQuietly(Outcome::PanelRefused);
}

bool Comparison::DataFormatQuestion() {
  if (ctx_.verdict.forceProgram || file_.FileVersion == ctx_.panel.versionCode ||
      ctx_.switches.unattended)
    return true;
  const bool convertible = Convertible(file_.FileVersion) && Convertible(ctx_.panel.versionCode);
  const std::string question =
      convertible ? "Data format in panel differs from data format in file.\r"
                    "Program can automatically convert format in panel.\r\rContinue ?"
                  : "Data format in panel differs from data format in file.\n"
                    "PROGRAM WILL NOT CONVERT DATA FORMAT - SETTINGS WILL BE LOST !!!\n\n"
                    "Continue ?";
  return records_.AskUnlessAnswered(state::kAnsweredDataFormat, question) ||
         EndQuietly(Outcome::Declined);
}

bool Comparison::CompareBlocks() {
  // From the top down: programs of one version that differ mostly differ near the end.
  const uint32_t scale = HasBootCopyRules() ? 94 : 100;
  for (uint32_t remaining = kProgramArea; remaining > 0 && ctx_.verdict.sameProgram;
       remaining -= kChecksumBlock) {
    Progress(static_cast<int32_t>(((kProgramArea - remaining) * scale + 0x2FFFE) / kProgramArea));
    const uint32_t offset = remaining - kChecksumBlock;
    bool matches = false;
    if (!FileBlockMatches(offset, offset, matches)) return false;
    if (!matches) {
      ctx_.verdict.sameProgram = false;
      ctx_.verdict.fileIsNewer = true;
    }
    // A stopped comparison has not seen every block: it must not read as "  ok".
    if (!EndIfStopped(texts::kNoConnection)) return false;
  }
  return true;
}

bool Comparison::CompareBootCopy() {
  // Every chip keeps a copy of the program's first 16 KiB at the start of sector 6: a
  // Program run writes it (BootCopy chips with the program, the others with the settings
  // copies). A panel whose copy is not the file's does not hold this program whole (a run
  // cut in "Data recovering:" whose record is lost leaves it so): it is programmed, and
  // sector 6 written back, as a Program run does.
  for (uint32_t k = 0; k < kBootCopyChecksumBlocks && ctx_.verdict.sameProgram; ++k) {
    bool matches = false;
    if (HasBootCopyRules()) {
      Progress(static_cast<int32_t>(k * 6 / 31 + 94));
      if (!FlashBlocksMatch(k * kChecksumBlock, kBootCopyBase + k * kChecksumBlock, matches))
        return false;
    } else if (!FileBlockMatches(k * kChecksumBlock, kBootCopyBase + k * kChecksumBlock, matches)) {
      return false;
    }
    if (!matches) {
      ctx_.verdict.sameProgram = false;
      ctx_.verdict.fileIsNewer = true;
    }
    if (!EndIfStopped(texts::kNoConnection)) return false;
  }
  return true;
}

PhaseResult Comparison::AskContinue() {
  if (ctx_.switches.unattended || ctx_.verdict.forceProgram) return PhaseResult::GoOn();
  if (records_.AskUnlessAnswered(state::kAnsweredContinue, "Continue ?"))
    return PhaseResult::GoOn();
  return PhaseResult::EndWith(Outcome::Declined);
}

}  // namespace tavrino
