// SPDX-License-Identifier: GPL-2.0-or-later
// Restoring a settings backup: onto the panel it was made on, onto one whose settings were
// wiped, across the 103 -> 104 conversion (ending as a Program run converting the same
// settings ends), refused where it does not belong, never from a damaged or foreign file,
// and a restore cut short finished by the next restore with the same file.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "state/RecordStore.h"
#include "support/TestFolders.h"
#include "tests/run/RecoveryRig.h"

namespace tavrino::test {
namespace {

using namespace recovery;

constexpr uint8_t kWriteSettingsCommand1 = 0x81;

struct BackupFolder {
  BackupFolder() : dir(MakeTempFolder("tavrino-restore")) {}
  ~BackupFolder() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

// The panel the backup is made on: program 1.03.05 on an AMD chip, settings of format 103.
void FieldPanel(RunRig& rig, const char* program = "1.03.05", int format = 103) {
  rig.panel.SynthesizeProgram(program, 1);
  rig.panel.FillSettings(format);
}

// The settings memories and their copies gone, as after a failed memory or a reset.
void Wipe(RunRig& rig) {
  std::fill(rig.panel.Memory1().begin(), rig.panel.Memory1().end(), 0xFF);
  std::fill(rig.panel.Memory2().begin(), rig.panel.Memory2().end(), 0xFF);
  std::fill(rig.panel.Flash().begin() + 0x64000, rig.panel.Flash().begin() + 0x70000, 0xFF);
}

fs::path BackUp(RunRig& rig, const BackupFolder& folder) {
  const fs::path file = folder.dir / "panel.tavrec";
  EXPECT_EQ(rig.core.Backup(file.string(), false), Outcome::BackedUp);
  return file;
}

uint32_t Writes(const RunRig& rig) {
  const Sent s = SentSoFar(rig);
  return s.erases + s.pageWrites + s.memory1Writes + s.memory2Writes;
}

struct RestoreCase {
  const char* name;
  // The panel the backup is restored onto, after it was made on a field panel.
  std::function<void(RunRig&)> target;
  Outcome outcome;
  const char* refusal;  // the line that says why; empty when restored
  // The panel holds the backup's settings already: nothing is written, nothing replaced.
  bool alreadyHeld = false;
};

// clang-format off
const RestoreCase kRestoreCases[] = {
    {"OnTheSamePanel", [](RunRig&) {}, Outcome::Restored, "", true},
    {"OnTheSamePanelWithOtherSettings",
     [](RunRig& r) { for (auto& b : r.panel.Memory1()) b ^= 0x33; }, Outcome::Restored, ""},
    {"OntoWipedSettings", Wipe, Outcome::Restored, ""},
    {"OntoAnotherChip", [](RunRig& r) { r.panel.Config().flashType = 5; }, Outcome::Refused,
     "Refused: the backup's FLASH type is AMD Am29F040."},
    {"OntoAnotherBoard", [](RunRig& r) { r.panel.Config().board24MHz = true; }, Outcome::Refused,
     "Refused: the backup is of a 12 MHz board."},
    {"OntoAProgramOfData102", [](RunRig& r) { FieldPanel(r, "1.02.00", 103); }, Outcome::Refused,
     "Refused: data 103 cannot go into data 102."},
    {"OntoAPanelWithoutProgram",
     [](RunRig& r) { std::fill_n(r.panel.Flash().begin(), 0x60000, 0xFF); }, Outcome::Refused,
     "Refused: the panel holds no program."},
};
// clang-format on
void PrintTo(const RestoreCase& c, std::ostream* os) {
  *os << c.name;
}

class Restore : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(Restore, WritesTheBackupOrRefusesInOneLine) {
  const RestoreCase& c = GetParam();
  BackupFolder folder;
  RunRig rig;
  FieldPanel(rig);
  const PanelBytes made = Contents(rig);
  const fs::path file = BackUp(rig, folder);
  c.target(rig);
  const PanelBytes target = Contents(rig);
  const uint32_t writesBefore = Writes(rig);

  EXPECT_EQ(rig.core.Restore(file.string(), true), c.outcome);
  if (c.outcome != Outcome::Restored) {
    EXPECT_EQ(rig.Lines().back(), c.refusal);
    EXPECT_EQ(Writes(rig), writesBefore) << "nothing written";
    EXPECT_TRUE(Contents(rig) == target);
    EXPECT_EQ(Files(rig.stateDir / "recovery"), 0u);
    EXPECT_EQ(ExitCode(c.outcome), 5);
    return;
  }
  EXPECT_TRUE(Contents(rig) == made) << "the panel holds the backup's settings again";
  if (c.alreadyHeld) {
    EXPECT_EQ(rig.LineOf("Data restoring:"), L("Data restoring:", "already in the panel"));
    EXPECT_EQ(rig.LineOf("Restarting panel"), L("Restarting panel", kOk));
    EXPECT_EQ(Writes(rig), writesBefore) << "nothing written";
    EXPECT_EQ(Files(rig.stateDir / "recovery"), 0u);
    EXPECT_TRUE(state::RecordStore(rig.stateDir).List(state::Folder::Backups).empty());
    return;
  }
  for (const char* label :
       {"Data recovering:", "Data restoring:", "Settings check:", "Restarting panel"})
    EXPECT_EQ(rig.LineOf(label), L(label, kOk));
  EXPECT_EQ(rig.panel.RestartCount(), 1u);
  // The settings it held before are a backup of their own; the restore's record is gone.
  EXPECT_EQ(Files(rig.stateDir / "recovery"), 0u);
  const auto kept = state::RecordStore(rig.stateDir).List(state::Folder::Backups);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(rig.LineOf("Earlier settings kept:"),
            L("Earlier settings kept:", kept[0].path.filename().string()));
  const Bytes& memories = kept[0].record.memoriesRead;
  EXPECT_TRUE(Bytes(memories.begin(), memories.begin() + 0x8000) == target.memory1);
  EXPECT_TRUE(Bytes(memories.begin() + 0x8000, memories.end()) == target.memory2);
}

INSTANTIATE_TEST_SUITE_P(Run, Restore, ::testing::ValuesIn(kRestoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Settings of a 103 panel restored onto a panel that runs 1.04.02: converted, and exactly
// as a Program run from 1.03.05 to 1.04.02 leaves the same settings.
TEST(RestoreAcross, From103To104EndsAsAProgramRunConvertingTheSameSettings) {
  BackupFolder folder;
  RunRig rig;
  FieldPanel(rig);
  // Copies that differ from the memories show settings taken from the wrong place.
  for (uint32_t i = 0x64000; i < 0x70000; ++i) rig.panel.Flash()[i] ^= static_cast<uint8_t>(i);
  const PanelBytes field = Contents(rig);
  const fs::path file = BackUp(rig, folder);
  const TwinRun want = RunElsewhere(k103To104, field, k103To104.file);
  ASSERT_EQ(want.outcome, Outcome::Updated);

  FieldPanel(rig, "1.04.02", 104);
  Wipe(rig);
  EXPECT_EQ(rig.core.Restore(file.string(), true), Outcome::Restored);
  EXPECT_EQ(rig.LineOf("Settings backup:").substr(0, 16), "Settings backup:");
  EXPECT_TRUE(Contents(rig) == want.after);
}

// A file that is not a good settings backup never reaches the panel: the port stays shut.
TEST(RestoreFrom, ADamagedOrForeignFileIsNeverWritten) {
  struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
    const char* why;
  };
  const Damage damages[] = {
      {"FlippedByte", [](Bytes& b) { b[b.size() / 2] ^= 0x04; }, "checksum wrong"},
      {"CutFile", [](Bytes& b) { b.resize(b.size() - 100); }, "file cut short"},
      {"UnknownFormat", [](Bytes& b) { b[8] = 9; }, "unknown format"},
      {"NotARecord", [](Bytes& b) { b.assign(100, 'x'); }, "not a record"},
      {"AStarterUpdatesRecord",
       [](Bytes& b) {
         state::RecoveryRecord r;
         r.kind = state::RecordKind::StarterUpdate;
         r.copyChecks.assign(state::kCopyChecksBytes, 0);
         b = state::EncodeRecord(r);
       },
       "a Starter update's record: no settings"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    BackupFolder folder;
    RunRig rig;
    FieldPanel(rig);
    const fs::path file = BackUp(rig, folder);
    Bytes bytes(fs::file_size(file));
    std::ifstream(file, std::ios::binary)
        .read(reinterpret_cast<char*>(bytes.data()), static_cast<long>(bytes.size()));
    d.apply(bytes);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    const uint32_t requests = rig.panel.RequestCount();

    EXPECT_EQ(rig.core.Restore(file.string(), true), Outcome::FileRejected);
    EXPECT_EQ(rig.Lines().back(), L("Settings backup:", d.why));
    EXPECT_EQ(rig.panel.RequestCount(), requests) << "the panel is not even asked";
  }
}

// A restore cut short while it writes the memories: its record is all that holds the
// panel's earlier settings, and the next restore with the same file finishes it from there.
struct CutRestore {
  BackupFolder folder;
  RunRig rig;
  fs::path file;
  PanelBytes before;  // the panel the restore began on
  PanelBytes want;    // as an uninterrupted restore leaves it
};
void CutMidRestore(CutRestore& c, bool inBackups = false) {
  FieldPanel(c.rig);
  if (inBackups) {
    ASSERT_EQ(c.rig.core.Backup("", false), Outcome::BackedUp);
    c.file = c.rig.core.run.BackupWritten();
  } else {
    c.file = BackUp(c.rig, c.folder);
  }
  c.want = Contents(c.rig);
  for (auto& b : c.rig.panel.Memory1()) b ^= 0x33;  // settings the technician lost
  c.before = Contents(c.rig);
  c.rig.hooks.At("Data restoring:", 60, [&c] { CutTheLine(c.rig); });
  EXPECT_NE(c.rig.core.Restore(c.file.string(), true), Outcome::Restored);
  EXPECT_EQ(c.rig.CutShortNote().size(), 2u);
  PowerCycle(c.rig);
  ASSERT_GT(c.rig.panel.CommandCount(kWriteSettingsCommand1), 30u);
  ASSERT_EQ(Files(c.rig.stateDir / "recovery"), 1u);
}

TEST(RestoreFromTheOldestBackup, KeepsThatBackupWhenThePanelsEarlierSettingsPushOneOut) {
  RunRig rig;
  FieldPanel(rig);
  const state::RecordStore store(rig.stateDir);
  // backups/ full, and the backup restored the oldest of them.
  fs::path source;
  {
    BackupFolder folder;
    const state::StoredRecord made = state::ReadRecordFile(BackUp(rig, folder));
    for (uint64_t i = 0; i < state::RecordStore::kBackupsKept; ++i) {
      fs::path path;
      ASSERT_EQ(store.NewPath(state::Folder::Backups, made.record.writtenAt + 60 * i, path), "");
      ASSERT_EQ(store.Write(path, made.record), "");
      fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
      if (i == 0) source = path;
    }
  }
  for (auto& b : rig.panel.Memory1()) b ^= 0x33;  // settings the restore replaces
  EXPECT_EQ(rig.core.Restore(source.string(), true), Outcome::Restored);
  EXPECT_TRUE(fs::exists(source)) << "the backup just restored was pruned";
  EXPECT_EQ(rig.LineOf("Older backups removed:"), L("Older backups removed:", "1"));
  EXPECT_EQ(store.List(state::Folder::Backups).size(), state::RecordStore::kBackupsKept);
}

TEST(RestoreCutShort, IsFinishedByTheNextRestoreWithTheSameFile) {
  CutRestore c;
  CutMidRestore(c);
  const size_t cutLines = c.rig.Lines().size();
  EXPECT_EQ(c.rig.core.Restore(c.file.string(), true), Outcome::Restored);
  const Lines all = c.rig.Lines();
  const Lines lines(all.begin() + static_cast<long>(cutLines), all.end());
  const std::string time = state::TimeText(state::ReadRecordFile(c.file).record.writtenAt);
  EXPECT_NE(std::find(lines.begin(), lines.end(), L("Unfinished work:", "restore " + time)),
            lines.end());
  for (const auto& line : lines)
    EXPECT_NE(line.rfind("Reading settings:", 0), 0u) << "the record's images, not the panel's";
  EXPECT_TRUE(Contents(c.rig) == c.want);
  EXPECT_EQ(Files(c.rig.stateDir / "recovery"), 0u);
  // What is kept is what the panel held before the first restore, not a half-written state.
  const auto kept = state::RecordStore(c.rig.stateDir).List(state::Folder::Backups);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(Bytes(kept[0].record.memoriesRead.begin(),
                    kept[0].record.memoriesRead.begin() + 0x8000) == c.before.memory1);
}

// The file the backup went into: gone, changed, or pushed out of backups/ by newer ones
// since the restore was cut. The record holds every image the restore writes: the same
// command finishes it from there, and the panel ends as an uninterrupted restore leaves it.
TEST(RestoreCutShort, IsFinishedFromItsRecordWhenTheBackupIsGoneOrChanged) {
  struct Case {
    const char* name;
    bool inBackups;  // the backup made into backups/ (the backup command without a file)
    std::function<void(CutRestore&)> between;
    const char* status;  // of "Settings backup:"
  };
  const Case cases[] = {
      {"FileRemoved", false, [](CutRestore& c) { fs::remove(c.file); },
       "No such file or directory"},
      {"FileReplacedByAnotherBackup", false,
       [](CutRestore& c) {
         state::RecoveryRecord other = state::ReadRecordFile(c.file).record;
         other.writtenAt += 3600;
         ASSERT_EQ(state::WriteBackupFile(c.file, other, true), "");
       },
       "changed since the cut"},
      {"NewerBackupsFillBackups", true,
       [](CutRestore& c) {
         // Twenty newer backups of another panel, then the backup command's pruning.
         const state::RecordStore store(c.rig.stateDir);
         const state::StoredRecord made = state::ReadRecordFile(c.file);
         for (uint64_t i = 1; i <= state::RecordStore::kBackupsKept; ++i) {
           fs::path path;
           ASSERT_EQ(store.NewPath(state::Folder::Backups, made.record.writtenAt + 60 * i, path),
                     "");
           ASSERT_EQ(store.Write(path, made.record), "");
         }
         store.PruneBackups();
         ASSERT_TRUE(fs::exists(c.file)) << "pruned while a cut restore names it";
         fs::remove(c.file);  // and then lost all the same
       },
       "No such file or directory"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CutRestore c;
    CutMidRestore(c, k.inBackups);
    k.between(c);
    const size_t cutLines = c.rig.Lines().size();
    EXPECT_EQ(c.rig.core.Restore(c.file.string(), true), Outcome::Restored);
    const Lines all = c.rig.Lines();
    const Lines lines(all.begin() + static_cast<long>(cutLines), all.end());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], L("Settings backup:", k.status));
    EXPECT_EQ(lines[1], "The cut restore is finished from its record.");
    EXPECT_TRUE(Contents(c.rig) == c.want);
    EXPECT_EQ(Files(c.rig.stateDir / "recovery"), 0u);
  }
}

// The file gone and its cut restore another panel's: nothing to restore, said so, and
// nothing written.
TEST(RestoreCutShort, WithTheBackupGoneIsNotTakenForAnotherPanel) {
  CutRestore c;
  CutMidRestore(c);
  fs::remove(c.file);
  Wipe(c.rig);
  for (auto& b : c.rig.panel.Memory1()) b = 0x5A;  // another panel's settings
  const PanelBytes other = Contents(c.rig);
  EXPECT_EQ(c.rig.core.Restore(c.file.string(), true), Outcome::FileRejected);
  EXPECT_EQ(c.rig.Lines().back(), "Refused: the cut restore of this backup is another panel's.");
  EXPECT_TRUE(Contents(c.rig) == other);
  EXPECT_EQ(Files(c.rig.stateDir / "recovery"), 1u) << "the record stays for its panel";
}

// Until the cut restore is finished, a Program run, a restore of another file and a backup
// of the half-restored panel are refused, each naming the command that finishes it.
TEST(RestoreCutShort, StopsAProgramRunARestoreOfAnotherFileAndABackup) {
  CutRestore c;
  CutMidRestore(c);
  const PanelBytes cut = Contents(c.rig);
  const std::string finish = "tavrino-cli restore --port 1 " + c.file.string();
  // The command names the file in full, though the line has no room for it.
  const auto says = [&c, &finish](const std::string& lead) {
    EXPECT_EQ(c.rig.Lines().back(), lead);
    ASSERT_FALSE(c.rig.ui.inFull.empty());
    EXPECT_EQ(c.rig.ui.inFull.back(), lead + " " + finish);
  };
  c.rig.UseProgramFile("1.04.02", 1);
  EXPECT_EQ(c.rig.core.Program(true), Outcome::Refused);
  says("Finish the restore first:");

  const fs::path other = c.folder.dir / "other.tavrec";
  state::RecoveryRecord otherRecord = state::ReadRecordFile(c.file).record;
  otherRecord.writtenAt += 3600;
  ASSERT_EQ(state::WriteBackupFile(other, otherRecord, false), "");
  EXPECT_EQ(c.rig.core.Restore(other.string(), true), Outcome::Refused);
  says("Refused: finish that restore first:");

  const fs::path kept = c.folder.dir / "half.tavrec";
  EXPECT_EQ(c.rig.core.Backup(kept.string(), false), Outcome::Refused);
  says("Finish the restore first:");
  EXPECT_FALSE(fs::exists(kept)) << "half-restored settings are not kept as a backup";
  EXPECT_TRUE(Contents(c.rig) == cut);
}

// Every setting written and checked, and the line lost at the restart: the restore is not
// done again, and no second copy of the same settings is kept as "earlier settings".
TEST(RestoreCutShort, AtTheRestartIsNotDoneAgain) {
  BackupFolder folder;
  RunRig rig;
  FieldPanel(rig);
  const fs::path file = BackUp(rig, folder);
  const PanelBytes want = Contents(rig);
  for (auto& b : rig.panel.Memory1()) b ^= 0x33;
  // The panel no longer answers a handshake (either variant): the restart fails.
  rig.hooks.At("Settings check:", 0, [&rig] {
    rig.panel.FaultSettings().silentCommands = {0x1B, 0x0D};
  });
  EXPECT_EQ(rig.core.Restore(file.string(), true), Outcome::NoConnection);
  PowerCycle(rig);
  ASSERT_TRUE(Contents(rig) == want);
  const size_t backups = state::RecordStore(rig.stateDir).List(state::Folder::Backups).size();
  const uint32_t writes = Writes(rig);

  EXPECT_EQ(rig.core.Restore(file.string(), true), Outcome::Restored);
  EXPECT_EQ(rig.LineOf("Data restoring:"), L("Data restoring:", "already in the panel"));
  EXPECT_EQ(Writes(rig), writes) << "nothing written again";
  EXPECT_TRUE(Contents(rig) == want);
  EXPECT_EQ(state::RecordStore(rig.stateDir).List(state::Folder::Backups).size(), backups);
  EXPECT_EQ(Files(rig.stateDir / "recovery"), 0u);
}

TEST(RestoreMeetsAnUnfinishedUpdate, AndRefuses) {
  BackupFolder folder;
  RunRig rig;
  Prepare(rig, k103To104);
  const fs::path file = BackUp(rig, folder);
  ASSERT_TRUE(CutRun(rig, kMidWritingMemory1, k103To104.file));
  const PanelBytes cut = Contents(rig);
  EXPECT_EQ(rig.core.Restore(file.string(), true), Outcome::Refused);
  EXPECT_EQ(rig.Lines().back(), "Refused: finish the panel's update first:");
  ASSERT_FALSE(rig.ui.inFull.empty());
  EXPECT_EQ(rig.ui.inFull.back(), "Refused: finish the panel's update first: tavrino-cli program " +
                                      rig.filePath.string() + " --port 1");
  EXPECT_TRUE(Contents(rig) == cut);
}

TEST(RestoreAttended, AsksWithThePanelAndTheBackupsTimeAndNoWritesNothing) {
  BackupFolder folder;
  RunRig rig;
  FieldPanel(rig);
  const fs::path file = BackUp(rig, folder);
  Wipe(rig);
  const PanelBytes wiped = Contents(rig);
  const std::string time = state::TimeText(state::ReadRecordFile(file).record.writtenAt);
  rig.ui.answers = {false};
  EXPECT_EQ(rig.core.Restore(file.string(), false), Outcome::Declined);
  ASSERT_EQ(rig.ui.BoxTexts().size(), 1u);
  const std::string question = rig.ui.BoxTexts()[0];
  EXPECT_NE(question.find("the backup of " + time), std::string::npos) << question;
  EXPECT_NE(question.find("AMD Am29F040, 1.03.05 eng, 12 MHz"), std::string::npos) << question;
  EXPECT_TRUE(Contents(rig) == wiped);
  EXPECT_EQ(Files(rig.stateDir / "recovery"), 0u);
}

}  // namespace
}  // namespace tavrino::test
