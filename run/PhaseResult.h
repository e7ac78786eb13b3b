// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include "frontend/Outcome.h"

namespace tavrino {

// How one phase of a run came out: the road goes on to the next phase, or the run ends with
// an outcome. A phase that ends the run has closed its status line with the reason already.
struct [[nodiscard]] PhaseResult {
  bool ends = false;
  Outcome outcome = Outcome::InternalError;

  static PhaseResult GoOn() { return {}; }
  static PhaseResult EndWith(Outcome o) { return {true, o}; }
  bool Ends() const { return ends; }
};

}  // namespace tavrino
