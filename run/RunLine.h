// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The status line of a run, the keypad's text, the person's questions, and how a phase ends
// the run: shared by every phase, so that each says "ok" or why it stopped in one way.
#include <cstdint>
#include <string>

#include "frontend/Host.h"
#include "frontend/Outcome.h"
#include "link/Link.h"
#include "link/Starter.h"
#include "run/PhaseResult.h"
#include "run/RunContext.h"

namespace tavrino {

class RunLine {
 public:
  RunLine(Host& host, Link& link, Starter& starter, const RunContext& ctx)
      : host_(host), link_(link), starter_(starter), ctx_(ctx) {}

  // A new command: no ending recorded yet.
  void Begin() { outcome_ = Outcome::InternalError; }

  // A new line with its label; its status; its bar (total 0: value is a percentage).
  void Add(const std::string& label);
  void Status(const std::string& text);
  void Progress(int32_t value, int32_t total = 0);
  // The keypad's lower line (banner: the upper line shows the greeting).
  void Keypad(const std::string& lower, bool banner = false);
  // The keypad's coarse progress: the technician at the keypad sees stepSize steps only,
  // and an unattended run none (each text is one more exchange).
  void KeypadProgress(const std::string& label, int32_t percent, int32_t& nextStep,
                      int32_t stepSize);
  // A Yes/No question; true on Yes.
  bool Ask(const std::string& question);
  // A box the person only acknowledges.
  void Tell(const std::string& text);

  // Closes the current line with status and ends the run with outcome; always false, so a
  // step can `return End(...)`. A panel lost because the port itself went away says so.
  bool End(Outcome outcome, const std::string& status);
  // Ends the run with outcome where the line already says why; always false.
  bool EndQuietly(Outcome outcome);
  // Ends the run on a flash command that did not get done; true when it was.
  bool FlashResult(FlashStatus result);
  // A loop left early by Stop ends the run with status (never "  ok"); true when not stopped.
  bool EndIfStopped(const std::string& status);
  bool Stopped() const { return host_.Stopped(); }

  // A phase's result from its steps: on, or the end the last End recorded.
  PhaseResult Result(bool goesOn) const {
    return goesOn ? PhaseResult::GoOn() : PhaseResult::EndWith(outcome_);
  }
  // The ending the last End recorded.
  Outcome Ended() const { return outcome_; }

 private:
  Host& host_;
  Link& link_;
  Starter& starter_;
  const RunContext& ctx_;
  Outcome outcome_ = Outcome::InternalError;
};

}  // namespace tavrino
