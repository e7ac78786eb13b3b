// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What binds a recovery record to its panel: the panel's own data, read once before the
// first change, and whether the panel as a later run finds it is one that the record's
// runs can have left.
#include <cstdint>
#include <string>
#include <vector>

#include "run/RunStep.h"
#include "state/RecordStore.h"

namespace tavrino {

class PanelFingerprint : public RunStep {
 public:
  explicit PanelFingerprint(const RunParts& parts) : RunStep(parts) {}

  enum class Match { Yes, No, LineFailed };
  // Every read the matching can make: the checks, the copies and both memories.
  static constexpr int32_t kAllReads = 96 + 192 + 128 + 64;

  // What was read of the panel, each part once; empty until read.
  struct Taken {
    std::string version;              // the version record
    std::vector<uint8_t> copyChecks;  // check values of the settings copies
    std::vector<uint8_t> copies;      // the settings copies, 192 blocks
    std::vector<uint8_t> memories;    // memory 1, then memory 2
  };
  const Taken& Read() const { return taken_; }
  // The run is about to change the panel (or a new command begins): what was read is
  // history.
  void Forget() {
    taken_ = {};
    CountOnLine(kAllReads);
  }
  // The reads that follow fill the open line's bar, counted against planned (0: no bar,
  // a short pause between two lines).
  void CountOnLine(int32_t planned) {
    reads_ = 0;
    readsPlanned_ = planned;
  }

  // Each part of the panel's data, read unless it was; false when the panel did not answer.
  bool ReadVersion();
  bool ReadCopyChecks();
  bool ReadCopies();
  bool ReadMemories();
  // The program's first 16 KiB (what BootCopy holds), counted on the same bar.
  bool ReadProgramStart(std::vector<uint8_t>& bootCopy);

  // Whether the record's run can have left the panel as it is, and whether the panel's own
  // settings prove it (erased copies prove nothing).
  Match UpdateRecordMatches(const state::RecoveryRecord& record, bool& settingsProven);
  Match StarterRecordMatches(const state::RecoveryRecord& record);
  Match RestoreRecordMatches(const state::RecoveryRecord& record, bool& settingsProven);

 private:
  // Copies the record's run had not touched: their check values exactly as recorded; one
  // that is not of an erased block proves the settings.
  Match CopyChecksAsRecorded(const state::RecoveryRecord& record, bool& settingsProven);
  // Copies the record's runs may have written: page by page as saved, as written (or as one
  // of earlierWritten), or erased where erasedAllowed; a known page that is not erased
  // proves the settings.
  Match CopyPagesAsRecorded(const state::RecoveryRecord& record,
                            const std::vector<std::vector<uint8_t>>& earlierWritten,
                            bool erasedAllowed, bool& settingsProven);
  bool SameModel(const state::RecoveryRecord& record) const;
  void CountRead();

  Taken taken_;
  // The reads made on the open line, and the most there can be.
  int32_t reads_ = 0;
  int32_t readsPlanned_ = kAllReads;
};

}  // namespace tavrino
