// SPDX-License-Identifier: GPL-2.0-or-later
// A recovery record meets a panel: the record of work cut short (or ended by a failed
// settings check), and the panel the next run finds on the line, which may be the same one,
// the same one updated from another computer, a byte-identical twin, or another panel of the
// same kind with settings of its own or erased copies. A record acts only where the panel
// shows the cut run's own work (state/RecordEvidence.h, docs/records.md); elsewhere the run
// is a normal run with every question, and the record stays as it was. Each row says what
// the panel holds afterwards, byte for byte, what was sent to it, and what became of the
// record.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "state/RecordStore.h"
#include "support/TestFolders.h"
#include "tests/run/RecoveryRig.h"

namespace tavrino::test {
namespace {

using namespace recovery;
using Spoil = sim::Faults::SpoiledByte;
constexpr uint32_t kAlways = sim::Faults::kAlways;

// How the record came to be.
enum class Make {
  Cut,              // the line cut where `cut` says (or the first erase refused)
  CheckFails,       // a Program run with --check-settings on a cell that spoils a write
  StarterDeclined,  // attended: Yes to the Starter update's first question, No to the rest
  RestoreFails,     // a restore whose read-back finds a cell that spoils a write
};

struct Step {
  Cut cut;
  const char* file;
  Make make = Make::Cut;
  Spoil spoil = {};
};

// The panel the next run finds.
enum class Found {
  Same,              // the panel of the cut run, as the cut left it
  RecordLost,        // the same, and the record gone (made on another computer)
  Twin,              // a byte-identical twin of the panel before the cut run
  UpdatedElsewhere,  // the same panel, updated whole from another computer since
  OtherSettings,     // another panel of the same kind and program, with settings of its own
  OtherBlankCopies,  // another such panel, with settings of its own and sector 6 erased
  OtherWhole,        // another panel that already holds Starter 3.1 and the file's program
  OtherNewStarter,   // another panel of the same program, with settings of its own and
                     // Starter 3.1, as the cut run's Starter update can have left its own
};

// What the next run must do with the record.
enum class Fate {
  Applied,          // the work finishes from it: as an uninterrupted run from before the cut
  FailsAgain,       // finished from it, the same cell spoils the same write: exit 5, kept
  LeftAlone,        // "other panel": a normal run, the record kept as it is
  KeptUnproven,     // the panel as the record found it: a normal run, the record kept
  ErasureRefused,   // only erasure, unattended: nothing changes, the record is kept
  ErasureDeclined,  // only erasure, attended, "not that panel": a normal run, the record kept
  ErasureNamed,     // only erasure, attended, "that panel": finished from the record
  NoRecord,         // no record was left: a normal run that says nothing of records
};

// The next run: the same command, or another file.
struct Rerun {
  const char* file;
  bool attended = false;
  std::deque<bool> answers = {};  // then Yes to every question
  bool checkSettings = false;
  Spoil spoil = {};
};

struct Row {
  const char* name;
  Update update;
  std::vector<Step> record;  // the runs that made the record
  Found found;
  Rerun rerun;
  Fate fate;
  // Then the cut panel itself comes back to the same command: it finishes from its record.
  bool cutPanelAfter = false;
  // Settings memory writes of the next run where they are not the twin run's: the memories
  // a cut run left half converted are put back before a file of the panel's own format.
  int memoryWrites = -1;
  uint8_t starterVersion = 0x31;  // of the panel before the first run
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}

const char* const k10403 = "1.04.03";
const char* const k10306 = "1.03.06";
const char* const k10402 = "1.04.02";
constexpr uint32_t kStarterArea = 0x70000;
// A panel of 1.04.01 on an AMD chip, whose sector 6 is erased before it is written back.
const Update kSame104OnAmd{"Same104OnAmd", 2, "1.04.01", "1.04.02", 104};
// A restore of the settings the panel held when it was backed up (the AMD panel of the 103
// -> 104 update), the settings of memory 1 changed since.
const Update kRestoreOnAmd{"RestoreOnAmd", 2, "1.03.05", "", 103};
const Cut kAfterTheFirstErase{"AfterTheFirstErase", "FLASH erasing:", 1};
const Cut kAfterTheSecondErase{"AfterTheSecondErase", "FLASH erasing:", 2};
const Cut kMidBootCopyWriteBack{"MidBootCopyWriteBack", "Data recovering:", 220};
const Cut kNoCut{"NoCut", "", 0};
const Step kCheckFailsTwice{kNoCut, k10402, Make::CheckFails, {2, 0xBF81, 2}};
const Step kCheckFailsAlways{kNoCut, k10402, Make::CheckFails, {2, 0xBF81, kAlways}};

// clang-format off
const Row kRows[] = {
    // 1. Twins: the cut panel's record never acts on its untouched twin, attended or not,
    // and finishes its own panel afterwards.
    {"TwinOfAPanelCutInTheConversion", k103To104, {{kMidWritingMemory1, k10402}}, Found::Twin,
     {k10402}, Fate::LeftAlone, true},
    {"TwinAttendedIsAskedEveryQuestion", k103To104, {{kMidWritingMemory1, k10402}}, Found::Twin,
     {k10402, true}, Fate::LeftAlone, true},
    // Cut in its programming, the record cannot yet bind the twin out: both show the
    // panel as the record found it, and neither is proof.
    {"TwinOfAPanelCutInItsProgramming", k103To104, {{kProgrammingAfter, k10402}}, Found::Twin,
     {k10402}, Fate::KeptUnproven, true},
    // 2. Erased copies: another panel on its old program with erased copies is another
    // panel, and the cut panel finishes afterwards (never "already held this program").
    {"ErasedCopiesOnAnotherPanelOfTheOldProgram", kSame104OnAmd,
     {{kMidSector6WriteBack, k10402}}, Found::OtherBlankCopies, {k10402}, Fate::LeftAlone, true},
    {"AnotherPanelWithBlankCopiesAfterAProgrammingCut", k103To104,
     {{kProgrammingBefore, k10402}}, Found::OtherBlankCopies, {k10402}, Fate::LeftAlone},
    {"AnotherPanelWithBlankCopiesAfterASector6Cut", k103To104, {{kAfterSector6Erasure, k10402}},
     Found::OtherBlankCopies, {k10402}, Fate::LeftAlone},
    {"BlankCopiesWithoutConversionOnTheOldProgram", kSame104OnAnSt,
     {{kAfterSector6Erasure, k10402}}, Found::OtherBlankCopies, {k10402}, Fate::LeftAlone},
    // Erased copies beside the file's program: the program proves the run, and another file
    // converts the settings from the record's.
    {"ErasedCopiesBesideTheFilesProgramProveTheRun", kSame104OnAnSt,
     {{kAfterSector6Erasure, k10402}}, Found::Same, {"1.03.05"}, Fate::Applied},
    // 3. A cell that spoils a write: the values the failed check found are the run's own;
    // the same command finishes from the record, and fails again while the cell does.
    {"SettingsCheckFailedThenTheCellKeeps", k103To104, {kCheckFailsTwice}, Found::Same,
     {k10402, false, {}, true}, Fate::Applied},
    {"SettingsCheckFailedThenFailsAgain", k103To104, {kCheckFailsAlways}, Found::Same,
     {k10402, false, {}, true, {2, 0xBF81, kAlways}}, Fate::FailsAgain},
    {"RestoreReadBackFailedThenTheCellKeeps", kRestoreOnAmd,
     {{kNoCut, "", Make::RestoreFails, {1, 0x8A13, 2}}}, Found::Same, {""}, Fate::Applied},
    // 6. A question answered No leaves no record, and the next run asks nothing about it.
    {"StarterUpdateDeclinedAtItsSecondQuestion", k103To104,
     {{kNoCut, k10402, Make::StarterDeclined}}, Found::Same, {k10402}, Fate::NoRecord, false,
     -1, kOldStarter},
    // 7. Without a record, no false "Done": BootCopy left incomplete is programmed again.
    {"RecordLostAfterACutInDataRecovering", kSame104OnAmd, {{kMidBootCopyWriteBack, k10402}},
     Found::RecordLost, {k10402}, Fate::NoRecord},
    // Only erasure: attended, the person names the panel; unattended, nothing changes.
    {"ErasedSector0Unattended", k103To104, {{kAfterTheFirstErase, k10402}}, Found::Same,
     {k10402}, Fate::ErasureRefused},
    {"ErasedVersionRecordUnattended", k103To104, {{kAfterTheSecondErase, k10402}}, Found::Same,
     {k10402}, Fate::ErasureRefused},
    {"ErasedSector0AttendedThatPanel", k103To104, {{kAfterTheFirstErase, k10402}}, Found::Same,
     {k10402, true}, Fate::ErasureNamed},
    {"ErasedVersionRecordAttendedAnotherPanel", k103To104, {{kAfterTheSecondErase, k10402}},
     Found::Same, {k10402, true, {false}}, Fate::ErasureDeclined},
    // The first erase refused: nothing changed, and the panel cannot be told from a twin.
    {"FirstEraseRefusedOnItsPanel", k103To104, {{kFirstEraseRefused, k10402}}, Found::Same,
     {k10402}, Fate::KeptUnproven},
    {"FirstEraseRefusedAnotherPanel", k103To104, {{kFirstEraseRefused, k10402}},
     Found::OtherSettings, {k10402}, Fate::LeftAlone},
    // The same panel, updated whole from another computer: nothing was left to finish.
    {"UpdatedElsewhereAfterAProgrammingCut", k103To104, {{kProgrammingBefore, k10402}},
     Found::UpdatedElsewhere, {k10402}, Fate::LeftAlone},
    {"UpdatedElsewhereAfterASector6Cut", k103To104, {{kAfterSector6Erasure, k10402}},
     Found::UpdatedElsewhere, {k10402}, Fate::LeftAlone},
    {"UpdatedElsewhereWithoutConversion", kSame104OnAnSt, {{kProgrammingBefore, k10402}},
     Found::UpdatedElsewhere, {k10402}, Fate::LeftAlone},
    // Cut in the conversion, the panel holds what the cut run wrote: finishing it again
    // writes the very same bytes.
    {"UpdatedElsewhereAfterAMemoriesCut", k103To104, {{kMidWritingMemory1, k10402}},
     Found::UpdatedElsewhere, {k10402}, Fate::Applied},
    // Another panel of the same chip, board, Starter and program.
    {"AnotherPanelAfterAProgrammingCut", k103To104, {{kProgrammingAfter, k10402}},
     Found::OtherSettings, {k10402}, Fate::LeftAlone},
    {"AnotherPanelAfterASector6Cut", k103To104, {{kAfterSector6Erasure, k10402}},
     Found::OtherSettings, {k10402}, Fate::LeftAlone},
    {"AnotherPanelAfterAMemoriesCut", k103To104, {{kMidWritingMemory1, k10402}},
     Found::OtherSettings, {k10402}, Fate::LeftAlone},
    {"AnotherPanelWithoutConversion", kSame104OnAnSt, {{kProgrammingBefore, k10402}},
     Found::OtherSettings, {k10402}, Fate::LeftAlone},
    // A Starter update's record.
    {"StarterUpdateAgainstAWholePanel", k103To104, {{kMidUpdaterWrite, k10402}},
     Found::OtherWhole, {k10402}, Fate::LeftAlone, false, -1, kOldStarter},
    {"StarterUpdateAgainstAnotherPanelOfItsProgram", k103To104, {{kMidUpdaterWrite, k10402}},
     Found::OtherNewStarter, {k10402}, Fate::LeftAlone, false, -1, kOldStarter},
    {"StarterUpdateAgainstItsPanelUpdatedElsewhere", k103To104, {{kMidUpdaterWrite, k10402}},
     Found::UpdatedElsewhere, {k10402}, Fate::LeftAlone, false, -1, kOldStarter},
    {"StarterUpdateOnItsPanel", k103To104, {{kMidUpdaterWrite, k10402}}, Found::Same,
     {k10402}, Fate::Applied, false, -1, kOldStarter},
    // Another file on the rerun: the settings end converted once, from the record's, to the
    // file's format.
    {"OtherFileAfterAProgrammingCut", k103To104, {{kProgrammingAfter, k10402}}, Found::Same,
     {k10403}, Fate::Applied},
    {"OtherFileAfterASector6Cut", k103To104, {{kMidSector6WriteBack, k10402}}, Found::Same,
     {k10403}, Fate::Applied},
    {"OtherFileAfterAMemoriesCut", k103To104, {{kMidWritingMemory2, k10402}}, Found::Same,
     {k10403}, Fate::Applied},
    {"FileOfThePanelsFormatAfterAMemoriesCut", k103To104, {{kMidWritingMemory1, k10402}},
     Found::Same, {k10306}, Fate::Applied, false, 192},
    {"FileOfThePanelsFormatAfterAProgrammingCut", k104To103, {{kProgrammingBefore, "1.03.05"}},
     Found::Same, {k10403}, Fate::Applied},
    // A second file cut just after its first erase, the first one cut in its conversion:
    // the record still guards what the first left half written.
    {"SecondFileCutAfterItsFirstEraseThenIt", k103To104,
     {{kMidWritingMemory1, k10402}, {kAfterTheFirstErase, k10403}}, Found::Same, {k10403},
     Fate::Applied},
    {"SecondFileCutAfterItsFirstEraseThenTheFirst", k103To104,
     {{kMidWritingMemory1, k10402}, {kAfterTheFirstErase, k10403}}, Found::Same, {k10402},
     Fate::Applied},
    {"SecondFileOfThePanelsFormatCutInItsProgramming", k103To104,
     {{kMidWritingMemory2, k10402}, {kProgrammingAfter, k10306}}, Found::Same, {k10403},
     Fate::Applied},
};
// clang-format on

bool IsRestore(const Row& r) {
  return std::string(r.update.name) == kRestoreOnAmd.name;
}

// Another panel's settings: other memories, other copies.
PanelBytes OtherSettings(PanelBytes p) {
  for (auto& b : p.memory1) b ^= 0x5A;
  for (auto& b : p.memory2) b ^= 0x3C;
  for (uint32_t i = 0x64000; i < 0x70000; ++i) p.flash[i] ^= 0xA5;
  return p;
}

// One run of the command on the rig's panel as the row's rerun says.
Outcome RunCommand(RunRig& rig, const Rerun& rerun, const fs::path& backup) {
  rig.ui.answers = rerun.answers;
  rig.ui.defaultAnswer = true;
  rig.core.checkSettings = rerun.checkSettings;
  rig.panel.FaultSettings().spoil = rerun.spoil;
  if (!backup.empty()) return rig.core.Restore(backup.string(), !rerun.attended);
  rig.UseProgramFile(rerun.file, 1);
  return rig.core.Program(!rerun.attended);
}

// The same command on a panel holding `panel`, on another computer, without a record.
struct Twin {
  TwinRun run;
  std::vector<std::string> boxes;
};
Twin Elsewhere(const Update& u, const PanelBytes& panel, const Rerun& rerun,
               const fs::path& backup) {
  OtherComputer elsewhere;
  RunRig twin;
  twin.panel.Config().flashType = u.flashType;
  Put(twin, panel);
  Twin t;
  t.run.outcome = RunCommand(twin, rerun, backup);
  t.run.after = Contents(twin);
  t.run.sent = SentSoFar(twin);
  t.boxes = twin.ui.BoxTexts();
  return t;
}

// Makes one step of the record on the rig's panel; false when it did not come about.
bool MakeStep(RunRig& rig, const Step& step, const fs::path& backup) {
  switch (step.make) {
    case Make::Cut:
      return CutRun(rig, step.cut, step.file);
    case Make::CheckFails:
      rig.UseProgramFile(step.file, 1);
      rig.core.checkSettings = true;
      rig.panel.FaultSettings().spoil = step.spoil;
      return rig.core.Program(true) == Outcome::SettingsDiffer;
    case Make::RestoreFails:
      rig.panel.FaultSettings().spoil = step.spoil;
      return rig.core.Restore(backup.string(), true) == Outcome::SettingsDiffer;
    case Make::StarterDeclined:
      rig.UseProgramFile(step.file, 1);
      // Yes to the version, No to "Update starter ?", and No to "Continue ?" after it.
      rig.ui.answers = {true, false, false};
      rig.ui.defaultAnswer = false;
      return rig.core.Program(false) == Outcome::Declined &&
             rig.LineOf("Starter checking:") == L("Starter checking:", "declined");
  }
  return false;
}

class RecordMeetsPanel : public ::testing::TestWithParam<Row> {};

TEST_P(RecordMeetsPanel, ActsOnlyWhereThePanelShowsTheCutRunsWork) {
  const Row& c = GetParam();
  RunRig rig;
  Prepare(rig, c.update, c.starterVersion);
  // A restore's backup: the panel as it was, its memory 1 changed since.
  struct Folder {
    fs::path dir = MakeTempFolder("tavrino-record-meets-panel");
    ~Folder() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } folder;
  fs::path backup;
  if (IsRestore(c)) {
    backup = folder.dir / "panel.tavrec";
    ASSERT_EQ(rig.core.Backup(backup.string(), false), Outcome::BackedUp);
    for (auto& b : rig.panel.Memory1()) b ^= 0x33;
  }
  const PanelBytes original = Contents(rig);
  for (const Step& step : c.record) {
    SCOPED_TRACE(step.cut.name);
    ASSERT_TRUE(MakeStep(rig, step, backup)) << "the record was never made";
    PowerCycle(rig);
  }
  rig.core.checkSettings = false;
  const PanelBytes cut = Contents(rig);
  const auto records = FolderBytes(rig.stateDir / "recovery");
  ASSERT_EQ(records.size(), c.fate == Fate::NoRecord && c.found != Found::RecordLost ? 0u : 1u)
      << "one record stands for the panel, or none for work never begun";
  const uint64_t cutAt =
      records.empty() ? 0
                      : state::ReadRecordFile(rig.stateDir / "recovery" / records.begin()->first)
                            .record.writtenAt;

  switch (c.found) {
    case Found::Same:
      break;
    case Found::RecordLost:
      fs::remove_all(rig.stateDir / "recovery");
      break;
    case Found::Twin:
      Put(rig, original);
      break;
    case Found::UpdatedElsewhere:
      Put(rig, RunElsewhere(c.update, original, c.record[0].file).after);
      break;
    case Found::OtherSettings:
      Put(rig, OtherSettings(original));
      break;
    case Found::OtherBlankCopies: {
      PanelBytes other = OtherSettings(original);
      std::fill(other.flash.begin() + 0x64000, other.flash.begin() + 0x70000, 0xFF);
      Put(rig, other);
      break;
    }
    case Found::OtherNewStarter: {
      PanelBytes other = OtherSettings(original);
      RunRig newStarter;
      std::copy(newStarter.panel.Flash().begin() + kStarterArea, newStarter.panel.Flash().end(),
                other.flash.begin() + kStarterArea);
      other.starterVersion = newStarter.panel.Config().starterVersion;
      Put(rig, other);
      break;
    }
    case Found::OtherWhole: {
      PanelBytes other = OtherSettings(original);
      other.starterVersion = 0x31;
      Put(rig, RunElsewhere(c.update, other, c.rerun.file).after);
      break;
    }
  }
  const PanelBytes found = Contents(rig);

  // What the rerun must come to: the work finished from before the cut, or a normal run of
  // the panel it found.
  const Twin fromBefore = Elsewhere(c.update, original, c.rerun, backup);
  Rerun normal = c.rerun;
  if (c.fate == Fate::ErasureDeclined) normal.answers.pop_front();  // the erasure question
  const Twin asFound = Elsewhere(c.update, found, normal, backup);
  TwinRun want;
  switch (c.fate) {
    case Fate::Applied:
    case Fate::FailsAgain:
    case Fate::ErasureNamed:
      want = fromBefore.run;
      if (c.memoryWrites >= 0) {
        want.sent.memory1Writes = static_cast<uint32_t>(c.memoryWrites * 2 / 3);
        want.sent.memory2Writes = static_cast<uint32_t>(c.memoryWrites / 3);
      }
      break;
    case Fate::LeftAlone:
    case Fate::KeptUnproven:
    case Fate::ErasureDeclined:
    case Fate::NoRecord:
      want = asFound.run;
      break;
    case Fate::ErasureRefused:
      want = {Outcome::Refused, found, {}};
      break;
  }

  const Sent before = SentSoFar(rig);
  rig.ui.boxes.clear();
  EXPECT_EQ(RunCommand(rig, c.rerun, backup), want.outcome);
  EXPECT_TRUE(Contents(rig) == want.after) << "the panel afterwards";
  EXPECT_EQ(SentSoFar(rig) - before, want.sent) << "what was sent to change it";

  // The line that says what became of the record.
  const std::string label = IsRestore(c) ? "Unfinished work:" : "Unfinished update:";
  const std::string time = state::TimeText(cutAt);
  const std::string line = rig.LineOf(label);
  switch (c.fate) {
    case Fate::Applied:
    case Fate::FailsAgain:
      EXPECT_EQ(line, L(label, (IsRestore(c) ? "restore " : "") + time));
      break;
    case Fate::LeftAlone:
      EXPECT_EQ(line, L(label, "other panel"));
      break;
    case Fate::KeptUnproven:
      EXPECT_EQ(line, L(label, time + " unproven, kept"));
      break;
    case Fate::ErasureRefused:
      EXPECT_EQ(line, L(label, time + " erased only"));
      EXPECT_EQ(rig.Lines().back(), "To finish from it: Program, attended (it asks).");
      break;
    case Fate::ErasureDeclined:
    case Fate::ErasureNamed:
      EXPECT_EQ(line, L(label, time + " erased only"));
      break;
    case Fate::NoRecord:
      EXPECT_EQ(line, "") << "nothing is said of a record that never was";
      EXPECT_NE(want.outcome, Outcome::SameProgram);
      break;
  }

  // What the person was asked: every question of a normal run; where the panel shows only
  // erasure, first whether it is the record's panel, named by time, port and panel.
  if (c.rerun.attended) {
    std::vector<std::string> boxes = rig.ui.BoxTexts();
    if (c.fate == Fate::ErasureNamed || c.fate == Fate::ErasureDeclined) {
      ASSERT_FALSE(boxes.empty());
      for (const std::string& named : {time, std::string("COM1"), std::string("AMD Am29F040")})
        EXPECT_NE(boxes.front().find(named), std::string::npos) << boxes.front();
      boxes.erase(boxes.begin());
    }
    EXPECT_EQ(boxes, (c.fate == Fate::ErasureNamed ? fromBefore : asFound).boxes);
  }

  // What became of the record.
  const auto after = FolderBytes(rig.stateDir / "recovery");
  switch (c.fate) {
    case Fate::Applied:
    case Fate::ErasureNamed:
    case Fate::NoRecord:
      EXPECT_EQ(after.size(), 0u) << "retired, or none";
      break;
    case Fate::FailsAgain:
      EXPECT_EQ(after.size(), 1u) << "kept: the panel still does not hold the settings";
      break;
    case Fate::LeftAlone:
    case Fate::KeptUnproven:
    case Fate::ErasureRefused:
    case Fate::ErasureDeclined:
      EXPECT_TRUE(after == records) << "the record is kept as it was";
      break;
  }
  if (IsRestore(c) && c.fate == Fate::Applied) {
    // The settings the panel held before the restore are kept, not the spoiled ones.
    const auto kept = state::RecordStore(rig.stateDir).List(state::Folder::Backups);
    ASSERT_EQ(kept.size(), 1u);
    Bytes memories = original.memory1;
    memories.insert(memories.end(), original.memory2.begin(), original.memory2.end());
    EXPECT_TRUE(kept[0].record.memoriesRead == memories);
  }

  if (!c.cutPanelAfter) return;
  // The cut panel comes back to the same command: its record is there, and finishes it.
  Put(rig, cut);
  const Rerun same{c.rerun.file};
  EXPECT_EQ(RunCommand(rig, same, backup), fromBefore.run.outcome);
  EXPECT_TRUE(Contents(rig) == Elsewhere(c.update, original, same, backup).run.after)
      << "the cut panel afterwards";
  EXPECT_EQ(rig.LineOf(label), L(label, time));
  EXPECT_EQ(Files(rig.stateDir / "recovery"), 0u) << "the record is retired";
}

INSTANTIATE_TEST_SUITE_P(Run, RecordMeetsPanel, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrino::test
