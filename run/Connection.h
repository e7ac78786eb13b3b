// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The first phases of every command that reaches the panel: the file and the port opened,
// the Starter connected, the flash chip and the Starter identified (the Starter checked, and
// replaced once where the chip wants it), and the keypad greeted. They set the panel's
// identity in the run's context.
#include <cstdint>
#include <string>

#include "run/RunStep.h"

namespace tavrino {

class Connection : public RunStep {
 public:
  explicit Connection(const RunParts& parts) : RunStep(parts) {}

  // The firmware file loaded and checked, then the port chosen and opened.
  PhaseResult OpenFileAndPort();
  // The port alone, for the settings commands (no firmware file).
  PhaseResult OpenPort();
  // "Connecting:": the Starter's handshake, tried until it answers or the attempts run out.
  PhaseResult Connect();
  // "FLASH type:" and "Starter version:" (and "Starter checking:" where the chip wants it),
  // again from the start after a Starter update.
  PhaseResult Identify();
  void GreetKeypad();

 private:
  // What one pass of the identification loop came to.
  enum class Pass {
    Identified,      // chip and Starter known, the Starter checked where the chip wants it
    NoAnswer,        // the panel did not answer: one more failure
    StarterUpdated,  // a new Starter, identified again from the start
    RunEnds,         // the line and the run's outcome are given
  };
  Pass IdentifyOnce();
  Pass StarterChecking();
  // The panel refused or is not supported: status on the current line, the run ends.
  Pass EndIdentification(const std::string& status);
  bool ReadStarterHeader(uint32_t& stored, uint8_t digits[2]);
  void RefreshFileVersion();

  // A run replaces the Starter at most once: a Starter that still checks bad after its
  // update would otherwise make the run update it again and again.
  bool starterUpdated_ = false;
};

}  // namespace tavrino
