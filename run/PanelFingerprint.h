// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What binds a recovery record to its panel, on the line: the panel's own data, read once
// before the first change for a new record, and read as the evidence rule
// (state/RecordEvidence.h) asks for it when a later run meets a record. The rule itself is
// not here: this class only reads.
#include <cstdint>
#include <string>
#include <vector>

#include "run/RunStep.h"
#include "state/RecordEvidence.h"
#include "state/RecordStore.h"

namespace tavrino {

class PanelFingerprint : public RunStep {
 public:
  explicit PanelFingerprint(const RunParts& parts) : RunStep(parts) {}

  // Every read the rule can ask for: the program's first block, the checks, the copies and
  // both memories (the version record's few bytes aside).
  static constexpr int32_t kAllReads = 1 + 96 + 192 + 128 + 64;

  // What was read of the panel, each part once; empty until read.
  const state::PanelShows& Read() const { return shows_; }
  // The run is about to change the panel (or a new command begins): what was read is
  // history.
  void Forget() {
    shows_ = {};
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

  // The evidence rule's judgement of the record on the panel on the line, reading what it
  // asks for; false when the panel did not answer.
  bool Judge(const state::RecoveryRecord& record, state::Judgement& judgement);

 private:
  bool ReadPart(state::PanelPart part);
  bool ReadProgramStartChecks();
  void CountRead();

  state::PanelShows shows_;
  // The reads made on the open line, and the most there can be.
  int32_t reads_ = 0;
  int32_t readsPlanned_ = kAllReads;
};

}  // namespace tavrino
