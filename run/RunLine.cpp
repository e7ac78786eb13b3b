// SPDX-License-Identifier: GPL-2.0-or-later
#include "run/RunLine.h"

#include <algorithm>

#include "frontend/Texts.h"
#include "run/RunTexts.h"

namespace tavrino {

void RunLine::Add(const std::string& label) {
  host_.log.AddLine(label);
}

void RunLine::Status(const std::string& text) {
  host_.log.SetStatus(text, texts::kStatusWidth);
}

void RunLine::Progress(int32_t value, int32_t total) {
  host_.log.ShowProgress(value, total, texts::kProgressStep);
}

void RunLine::Keypad(const std::string& lower, bool banner) {
  starter_.ShowPanelText("", lower, banner);
}

// A keypad text goes out only once percent reaches nextStep, which then moves on by stepSize and
// stops at 100. With nextStep 20 and stepSize 20, percent 37 shows "37" and sets nextStep to 40,
// so 38 and 39 show nothing.
void RunLine::KeypadProgress(const std::string& label, int32_t percent, int32_t& nextStep,
                             int32_t stepSize) {
  if (ctx_.switches.unattended || percent < nextStep) return;
  Keypad(KeypadPercent(label, percent));
  nextStep = std::min(nextStep + stepSize, 100);
}

bool RunLine::Ask(const std::string& question) {
  return host_.ui.AskUser(question, false);
}

// Same box as Ask, but with the acknowledge-only flag set, and its answer is ignored.
void RunLine::Tell(const std::string& text) {
  host_.ui.AskUser(text, true);
}

// A lost connection whose port has also gone ends as PortNotOpened with the port-gone status, and
// the caller's status is dropped.
bool RunLine::End(Outcome outcome, const std::string& status) {
  // The port, not the panel, needs seeing to: the line and the outcome say so.
  if (outcome == Outcome::NoConnection && link_.LineGone()) {
    Status(texts::kPortGone);
    outcome_ = Outcome::PortNotOpened;
    return false;
  }
  Status(status);
  outcome_ = outcome;
  return false;
}

bool RunLine::EndQuietly(Outcome outcome) {
  outcome_ = outcome;
  return false;
}

// NoAnswer and PortLost end alike here; End then tells them apart by the line. Refused, and any
// value not listed, ends as PanelRefused.
bool RunLine::FlashResult(FlashStatus result) {
  switch (result) {
    case FlashStatus::Done:
      return true;
    case FlashStatus::NoAnswer:
    case FlashStatus::PortLost:  // End tells the port's loss from the panel's silence
      return End(Outcome::NoConnection, texts::kNoConnection);
    case FlashStatus::Refused:
      break;
  }
  return End(Outcome::PanelRefused, texts::kBlad);
}

// The run ends only if the host reports Stop; otherwise the caller's loop carries on.
bool RunLine::EndIfStopped(const std::string& status) {
  if (!host_.Stopped()) return true;
  return End(Outcome::Stopped, status);
}

}  // namespace tavrino
