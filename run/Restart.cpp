// SPDX-License-Identifier: GPL-2.0-or-later
// Restarting the panel into its program and waiting until it runs.
#include "run/Restart.h"

#include "frontend/Texts.h"

namespace tavrino {

namespace {

constexpr int kCtsSamples = 256;
constexpr int kRestartPolls = 192;  // about 11.5 s of 60 ms polls
constexpr uint16_t kRestartPollMs = 60;
constexpr int kCtsOnPollsToEnd = 4;
constexpr uint16_t kRestartSettleMs = 25;

}  // namespace

Outcome Restart::AfterUpdate() {
  const bool restarted = RestartAndWait();
  // The program is written and verified whatever the restart did, so the box stays; the
  // caller still learns that the panel did not take the restart.
  if (!ctx_.switches.unattended) line_.Tell("Updating ok.");
  if (!restarted) return Outcome::NoConnection;
  return ctx_.verdict.sameProgram ? Outcome::SameProgram : Outcome::Updated;
}

bool Restart::RestartAndWait() {
  Add("Restarting panel");
  int ctsOff = 0;
  for (int i = 0; i < kCtsSamples; ++i)
    if (!port_.PortCtsOn()) ++ctsOff;
  const bool restarted = starter_.RestartPanel();

  // A panel that held CTS off until now tells when its program runs by raising it; any
  // other panel gets the whole wait.
  host_.ui.ShowWaitBox(true);
  int polls = kRestartPolls;
  int ctsOnLeft = kCtsOnPollsToEnd;
  do {
    link_.WaitMs(kRestartPollMs);
    if (ctsOff == kCtsSamples) ctsOnLeft = port_.PortCtsOn() ? ctsOnLeft - 1 : kCtsOnPollsToEnd;
    polls = ctsOnLeft == 0 ? 0 : polls - 1;
  } while (polls != 0);
  link_.WaitMs(kRestartSettleMs);
  port_.ClosePort();
  host_.ui.ShowWaitBox(false);

  if (!host_.Stopped()) Status(restarted ? texts::kOk : texts::kBlad);
  return restarted;
}

Outcome Restart::AfterComparison() {
  line_.Tell("Comparison ok.");
  return Outcome::ComparisonOk;
}

}  // namespace tavrino
