// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What every phase of a run is handed, and the reads several phases share. A phase is a
// small class over these parts: it reads the context the earlier phases left, sets the
// parts of it that are its own, and returns a PhaseResult; the road in UpdateRun calls the
// phases in order.
#include <cstdint>
#include <string>

#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareImage.h"
#include "frontend/Host.h"
#include "link/FlashChip.h"
#include "link/Link.h"
#include "link/Starter.h"
#include "link/StarterUpdate.h"
#include "run/PhaseResult.h"
#include "run/RunContext.h"
#include "run/RunLine.h"
#include "serial/PortChoice.h"
#include "serial/SerialPort.h"
#include "settings/SettingsAreas.h"

namespace tavrino {

class RecordKeeper;

// The layers a run works through, its context, its status line and its record keeper.
struct RunParts {
  Host& host;
  FirmwareFile& file;
  FirmwareImage& image;
  SerialPort& port;
  PortChoice& ports;
  Link& link;
  Starter& starter;
  StarterUpdate& starterUpdate;
  SettingsAreas& settings;
  RunContext& ctx;
  RunLine& line;
  RecordKeeper& records;
};

class RunStep {
 protected:
  explicit RunStep(const RunParts& parts)
      : parts_(parts),
        host_(parts.host),
        file_(parts.file),
        image_(parts.image),
        port_(parts.port),
        ports_(parts.ports),
        link_(parts.link),
        starter_(parts.starter),
        starterUpdate_(parts.starterUpdate),
        settings_(parts.settings),
        ctx_(parts.ctx),
        line_(parts.line),
        records_(parts.records) {}

  // The status line, the keypad and the run's end, as RunLine says.
  void Add(const std::string& label) { line_.Add(label); }
  void Status(const std::string& text) { line_.Status(text); }
  void Progress(int32_t value, int32_t total = 0) { line_.Progress(value, total); }
  void Keypad(const std::string& lower, bool banner = false) { line_.Keypad(lower, banner); }
  void KeypadProgress(const std::string& label, int32_t percent, int32_t& nextStep,
                      int32_t stepSize) {
    line_.KeypadProgress(label, percent, nextStep, stepSize);
  }
  bool Ask(const std::string& question) { return line_.Ask(question); }
  bool End(Outcome outcome, const std::string& status) { return line_.End(outcome, status); }
  bool EndQuietly(Outcome outcome) { return line_.EndQuietly(outcome); }
  bool FlashResult(FlashStatus result) { return line_.FlashResult(result); }
  bool EndIfStopped(const std::string& status) { return line_.EndIfStopped(status); }
  PhaseResult Result(bool goesOn) const { return line_.Result(goesOn); }

  // The panel's program version record (5 characters and the language byte, behind the
  // signature where there is one); false when the panel did not answer.
  bool ReadVersionRecord(std::string& record);
  // A 512-byte block of the file's program against the panel's at panelAddress, and two
  // blocks of the panel's flash against each other, by their check values; false (the run
  // ends) when the panel did not answer.
  bool FileBlockMatches(uint32_t offset, uint32_t panelAddress, bool& matches);
  bool FlashBlocksMatch(uint32_t a, uint32_t b, bool& matches);

  // A 256-byte block into or out of the settings work areas; false (the run ends) when the
  // work areas refused it.
  bool StoreSettings(uint8_t area, uint16_t offset, const uint8_t* block256);
  bool LoadSettings(uint8_t area, uint16_t offset, uint8_t* block256);
  // True (and the run ends, the application asked to quit) when the work areas refused an
  // access or a conversion.
  bool SettingsFailed();

  // Whether the file's program converts settings of the data code the panel's program has.
  bool ConversionDue() const { return ConversionDueFrom(ctx_.panel.versionCode); }
  bool ConversionDueFrom(const std::string& panelCode) const;
  // What the panel's chip asks of the run (no chip, no rule: the run ends on an unknown one).
  bool HasBootCopyRules() const {
    const FlashChip* chip = FindFlashChip(ctx_.panel.flashType);
    return chip != nullptr && chip->bootCopyRules;
  }
  bool ErasesSector6() const {
    const FlashChip* chip = FindFlashChip(ctx_.panel.flashType);
    return chip != nullptr && chip->erasesSector6;
  }

  // Handed on to the phases a command's own road calls.
  RunParts parts_;
  Host& host_;
  FirmwareFile& file_;
  FirmwareImage& image_;
  SerialPort& port_;
  PortChoice& ports_;
  Link& link_;
  Starter& starter_;
  StarterUpdate& starterUpdate_;
  SettingsAreas& settings_;
  RunContext& ctx_;
  RunLine& line_;
  RecordKeeper& records_;
};

}  // namespace tavrino
