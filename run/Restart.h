// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How a run that reached the end closes: the panel restarted into its program (Program,
// the restore), or the comparison's result told (Test).
#include "run/RunStep.h"

namespace tavrino {

class Restart : public RunStep {
 public:
  explicit Restart(const RunParts& parts) : RunStep(parts) {}

  // The end of Program: "Restarting panel", the box, and how the run came out.
  Outcome AfterUpdate();
  // The end of Test.
  Outcome AfterComparison();
  // "Restarting panel": the restart and the wait for the panel's program; false when the
  // panel did not take it.
  bool RestartAndWait();
};

}  // namespace tavrino
