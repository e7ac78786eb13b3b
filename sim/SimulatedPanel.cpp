// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/SimulatedPanel.h"

#include <algorithm>

#include "sim/PanelFlash.h"
#include "sim/PanelImages.h"
#include "sim/PanelReply.h"

namespace tavrino::sim {

// Every store starts erased (0xFF), then a Starter is written so a fresh panel identifies with the
// configured version.
SimulatedPanel::SimulatedPanel(const PanelConfig& config)
    : config_(config),
      flash_(kFlashSize, 0xFF),
      memory1_(kMemory1Size, 0xFF),
      memory2_(kMemory2Size, 0xFF),
      listenBaud_(config.listenBaud) {
  InstallStarter(config_.starterVersion, config_.starterLanguage);
}

// --- Contents ---

void SimulatedPanel::InstallStarter(uint8_t version, uint8_t language) {
  WriteStarter(flash_, version, language);
  // Kept in step with the flash, so identification and later power-ons report the Starter that is
  // actually written.
  config_.starterVersion = version;
  config_.starterLanguage = language;
}

bool SimulatedPanel::LoadProgram(const std::vector<uint8_t>& program) {
  // The size is checked before anything is copied, so a rejected image leaves the flash untouched.
  if (program.size() != kProgramBytes && program.size() != kProgramSize) return false;
  std::vector<uint8_t> area(program);
  if (area.size() == kProgramBytes) {
    area.resize(kProgramSize);
    WriteProgramTrailer(area);
  }
  std::copy(area.begin(), area.end(), flash_.begin());
  // The first kBootCopySize bytes are written a second time at kBootCopyAt.
  std::copy(area.begin(), area.begin() + kBootCopySize, flash_.begin() + kBootCopyAt);
  return true;
}

std::vector<uint8_t> SimulatedPanel::SyntheticProgram(const std::string& version, uint8_t language,
                                                      bool signature) {
  // A version that VersionChars cannot convert is used as given.
  return SyntheticProgramImage(VersionChars(version).value_or(version), language, signature);
}

void SimulatedPanel::SynthesizeProgram(const std::string& version, uint8_t language,
                                       bool signature) {
  LoadProgram(SyntheticProgram(version, language, signature));
  // The settings copies are rewritten from the current memories after the program is laid down.
  std::copy(memory2_.begin(), memory2_.end(), flash_.begin() + kMemory2CopyAt);
  std::copy(memory1_.begin(), memory1_.end(), flash_.begin() + kMemory1CopyAt);
}

void SimulatedPanel::FillSettings(int format) {
  memory1_ = Memory1Image(format);
  memory2_ = Memory2Image(format);
  std::copy(memory2_.begin(), memory2_.end(), flash_.begin() + kMemory2CopyAt);
  std::copy(memory1_.begin(), memory1_.end(), flash_.begin() + kMemory1CopyAt);
}

bool SimulatedPanel::StarterChecksumGood() const {
  return ComputeStarterChecksum(flash_) == StoredStarterChecksum(flash_);
}

uint32_t SimulatedPanel::CommandCount(uint8_t code) const {
  // code is a uint8_t, so the index always falls within the 256 counters.
  return commandCounts_[code];
}

// --- The line ---

uint64_t SimulatedPanel::ByteUs(uint32_t baud) const {
  if (!timing_.pace || baud == 0) return 0;
  // Rounded to the nearest microsecond: at 9600 bit/s, (10'000'000 + 4'800) / 9600 = 1042 us a
  // byte.
  return (10'000'000ull + baud / 2) / baud;  // 10 bits a byte: start, 8 data, stop
}

void SimulatedPanel::SetLineBaud(uint32_t baud) {
  lineBaud_ = baud;
}

void SimulatedPanel::FromTool(const uint8_t* bytes, size_t n, uint64_t nowUs) {
  if (dead_) return;
  // Work that is already due, such as a speed switch or a restart, happens before the bytes are
  // judged, so they are heard by the panel as it now stands.
  Advance(nowUs);
  const bool hold = timing_.pace && timing_.holdRequests;
  const uint64_t byteUs = hold ? ByteUs(lineBaud_) : 0;
  // In hold mode a batch queues behind the previous one: with the line busy until 5'000 us, a
  // batch arriving at 3'000 us at 1042 us a byte has its first byte complete at 6'042 us.
  uint64_t t = hold ? std::max(nowUs, toolLineFreeUs_) : nowUs;
  for (size_t i = 0; i < n && !dead_; ++i) {
    t += byteUs;
    TakeByte(bytes[i], t, byteUs);
  }
  if (hold) toolLineFreeUs_ = t;
  // Lost bytes at the end of a batch are reported now, not only when a later good byte arrives.
  FlushLost();
  // A frame in this batch may have set off work that is already due by nowUs, which the first
  // Advance could not see.
  Advance(nowUs);
}

void SimulatedPanel::TakeByte(uint8_t byte, uint64_t arrivedUs, uint64_t byteUs) {
  Advance(arrivedUs);
  if (lineBaud_ != listenBaud_) {
    // Resetting the decoder keeps a partial frame from being joined to bytes that come after the
    // loss.
    decoder_.Reset();
    NoteLost(byte, arrivedUs - byteUs, arrivedUs,
             "sent at " + std::to_string(lineBaud_) + " bit/s; the panel listens at " +
                 std::to_string(listenBaud_) + " bit/s");
    return;
  }
  if (arrivedUs < busyUntilUs_) {
    decoder_.Reset();
    NoteLost(byte, arrivedUs - byteUs, arrivedUs, "arrived while the panel was busy");
    return;
  }
  // A good byte ends a run of lost ones, so that run's entry comes before this byte's request
  // entry.
  FlushLost();
  if (!decoder_.InFrame()) frameStartUs_ = arrivedUs - byteUs;
  switch (decoder_.Feed(byte)) {
    case RequestDecoder::Event::None:
      return;
    case RequestDecoder::Event::BadFrame:
      transcript_.push_back({frameStartUs_, arrivedUs, true, decoder_.Raw(),
                             "bad check bytes or stuffing: no answer", true});
      return;
    case RequestDecoder::Event::Frame: {
      // In pace mode the bytes came back to back; otherwise the first byte's own time.
      const uint64_t startUs = byteUs ? arrivedUs - byteUs * decoder_.Raw().size() : frameStartUs_;
      HandleFrame(decoder_.Raw(), decoder_.Payload(), startUs, arrivedUs);
      return;
    }
  }
}

void SimulatedPanel::NoteLost(uint8_t byte, uint64_t startUs, uint64_t endUs,
                              const std::string& why) {
  // A change of reason starts a new entry, so each entry carries one reason.
  if (!lost_.empty() && why != lostWhy_) FlushLost();
  if (lost_.empty()) {
    lostStartUs_ = startUs;
    lostWhy_ = why;
  }
  lost_.push_back(byte);
  lostEndUs_ = endUs;
}

void SimulatedPanel::FlushLost() {
  if (lost_.empty()) return;
  transcript_.push_back({lostStartUs_, lostEndUs_, true, lost_, lostWhy_, true});
  lost_.clear();
}

void SimulatedPanel::HandleFrame(const std::vector<uint8_t>& raw,
                                 const std::vector<uint8_t>& payload, uint64_t startUs,
                                 uint64_t endUs) {
  const uint8_t command = payload[0];
  ++requestCount_;
  ++commandCounts_[command];
  TranscriptEntry request{startUs, endUs, true, raw, "", false};

  // Faults are checked in this order and only the first that applies is used, so silentNextFrames
  // is used up only when no die fault fires. A silenced request still counts in requestCount_ and
  // commandCounts_.
  std::string silence;
  // With dieAfterFrames at 3, the fourth request kills the line.
  if (faults_.dieAfterFrames && requestCount_ > *faults_.dieAfterFrames) {
    dead_ = true;
    out_.clear();
    outHead_ = 0;
    silence = "the line goes dead (fault)";
  } else if (faults_.silentNextFrames > 0) {
    --faults_.silentNextFrames;
    silence = "no answer (fault: silent)";
  } else if (faults_.silentAfterFrames && requestCount_ > *faults_.silentAfterFrames) {
    silence = "no answer (fault: silent after " + std::to_string(*faults_.silentAfterFrames) +
              " requests)";
  } else if (faults_.silentCommands.count(command)) {
    silence = "no answer (fault: silent command)";
  }
  if (!silence.empty()) {
    request.decoded = "command " + HexNumber(command, 2) + " -> " + silence;
    transcript_.push_back(std::move(request));
    return;
  }

  Reply reply;
  // Refusals apply only while the Starter runs; in other modes the request is executed.
  if (mode_ == Mode::Starter && faults_.refuseCommands.count(command)) {
    reply = {true, faults_.errorCode, {0}, "command " + HexNumber(command, 2), "refused (fault)",
             0,    After::None,       0};
  } else {
    reply = Execute(payload);
  }
  request.decoded = reply.what + (reply.result.empty() ? "" : " -> " + reply.result);
  uint64_t t = endUs + (timing_.pace ? reply.workUs : 0);
  // This request was executed in full; only its answer is lost, and the follow-up below still
  // takes place.
  if (faults_.cutAfterFrame && requestCount_ == *faults_.cutAfterFrame) {
    dead_ = true;
    out_.clear();
    outHead_ = 0;
    request.decoded += "; the line goes dead before the answer (fault: cut)";
    transcript_.push_back(std::move(request));
    RunAfter(reply.after, reply.afterBaud, t);  // what the request set off goes on
    return;
  }
  transcript_.push_back(std::move(request));

  if (!reply.answer) {
    // With no answer, the panel is still busy for its working time, and bytes that arrive before
    // then are lost.
    busyUntilUs_ = std::max(busyUntilUs_, t);
    return;
  }
  // The delay comes before the busy time is computed, so the panel hears nothing during the delay
  // either.
  t += static_cast<uint64_t>(faults_.answerDelayMs) * 1000;
  std::string note;
  const std::vector<uint8_t> wire = ShapeAnswer(reply.code, reply.data, note);
  const uint64_t byteUs = ByteUs(listenBaud_);
  // The panel is done once its answer has left it; a late answer only reaches the tool
  // later, and never before an answer that left earlier.
  busyUntilUs_ = std::max(busyUntilUs_, t + byteUs * wire.size());
  if (faults_.lateNextAnswers > 0) {
    --faults_.lateNextAnswers;
    t += static_cast<uint64_t>(faults_.lateByMs) * 1000;
    note += " (fault: late)";
  }
  // Starting after the last byte still queued keeps this answer behind any earlier one.
  if (outHead_ < out_.size()) t = std::max(t, out_.back().atUs);
  std::vector<uint64_t> times(wire.size());
  uint64_t at = t;
  // Each time is when that byte has fully arrived: with at = 1'000 and 1042 us a byte, three bytes
  // arrive at 2'042, 3'084 and 4'126.
  for (uint64_t& time : times) time = at += byteUs;
  if (adapter_.Present()) {
    // The tool's side gets the bytes when the adapter hands them on.
    const uint32_t tick = adapter_.TickMs();
    // After Deliver, held is the span from the answer's start to when the adapter hands on its
    // last byte.
    UsbAdapter::Deliver(times, tick);
    const uint64_t held = times.back() - at;
    adapter_.Count(tick, held);
    note += " (adapter at " + std::to_string(tick) + " ms: held " + std::to_string(held) + " us)";
  }
  // Each byte carries the speed it was sent at, so ToTool drops it if the tool's side has changed
  // speed by then.
  for (size_t i = 0; i < wire.size(); ++i) out_.push_back({times[i], listenBaud_, wire[i]});
  transcript_.push_back(
      {t, times.back(), false, wire, DescribeAnswer(reply.code, reply.data) + note, false});
  // The follow-up is timed from the start of the answer; bytes already queued keep their own
  // speed, so a speed switch does not change them.
  RunAfter(reply.after, reply.afterBaud, at);
}

std::vector<uint8_t> SimulatedPanel::ShapeAnswer(uint8_t code, const std::vector<uint8_t>& data,
                                                 std::string& note) {
  // A copy, so the wrong-length fault never alters the caller's data.
  std::vector<uint8_t> d(data);
  if (faults_.wrongLengthNextAnswers > 0) {
    --faults_.wrongLengthNextAnswers;
    // An answer with 256 data bytes loses its last byte instead of gaining one.
    if (d.size() < 256) {
      d.push_back(0x00);
    } else {
      d.pop_back();
    }
    note += " (fault: wrong length)";
  }
  std::vector<uint8_t> wire = EncodeAnswer(code, d);
  if (faults_.corruptNextAnswers > 0) {
    --faults_.corruptNextAnswers;
    // With 10 data bytes, wire[7] is changed.
    wire[2 + d.size() / 2] ^= 0x5A;  // a data byte, so both check bytes disagree
    note += " (fault: corrupted)";
  }
  if (faults_.strayBytesAfterNextAnswers > 0) {
    --faults_.strayBytesAfterNextAnswers;
    wire.push_back(0x00);
    note += " (fault: stray byte)";
  }
  return wire;
}

void SimulatedPanel::RunAfter(After after, uint32_t baud, uint64_t atUs) {
  if (after == After::None) return;
  after_ = after;
  afterBaud_ = baud;
  afterAtUs_ = atUs;
  if (after == After::FinishInstall) {
    // The updater writes the new Starter; it hears nothing meanwhile.
    afterAtUs_ += timing_.pace ? timing_.updaterInstallUs : 0;
    // The panel is busy until the installation ends, so any bytes from the tool meanwhile are
    // lost.
    busyUntilUs_ = std::max(busyUntilUs_, afterAtUs_);
  }
}

void SimulatedPanel::Advance(uint64_t nowUs) {
  if (after_ == After::None || nowUs < afterAtUs_) return;
  const After after = after_;
  // Cleared before it runs, so the action happens once; a later RunAfter replaces one that is not
  // yet due.
  after_ = After::None;
  switch (after) {
    case After::SwitchBaud:
      listenBaud_ = afterBaud_;
      break;
    case After::Restart:
      Restart(afterAtUs_);
      break;
    case After::FinishInstall:
      // An installation always leaves Starter 0x31, language 1, listening at 9600, and config_ is
      // updated so a later PowerOn keeps these settings.
      InstallStarter(0x31, 1);
      config_.firstHandshakeVariant = false;
      config_.listenBaud = 9600;
      listenBaud_ = 9600;
      mode_ = Mode::Starter;
      break;
    case After::None:
      break;
  }
}

void SimulatedPanel::PowerOn() {
  mode_ = Mode::Starter;
  listenBaud_ = config_.listenBaud;
  decoder_.Reset();
  // A pending follow-up is dropped, but queued answers are not; PowerCycle clears those.
  after_ = After::None;
}

void SimulatedPanel::PowerCycle(uint64_t nowUs) {
  Advance(nowUs);
  dead_ = false;
  faults_ = {};
  out_.clear();
  outHead_ = 0;
  lost_.clear();
  busyUntilUs_ = 0;
  toolLineFreeUs_ = 0;
  PowerOn();
}

void SimulatedPanel::Restart(uint64_t atUs) {
  ++restartCount_;
  decoder_.Reset();
  listenBaud_ = config_.listenBaud;
  // An updater at the start of the flash takes precedence; an erased first byte (0xFF) means there
  // is no program to run.
  if (HoldsUpdater(flash_)) {
    mode_ = Mode::Updater;
    listenBaud_ = config_.updaterOnly9600 ? 9600 : 19200;
  } else if (flash_[0] == 0xFF) {
    mode_ = Mode::Starter;  // nothing to run: the Starter stays
  } else {
    mode_ = Mode::Program;
    // The CTS delay in Cts counts from this moment.
    programStartUs_ = atUs;
  }
}

std::vector<uint8_t> SimulatedPanel::ToTool(uint64_t nowUs) {
  Advance(nowUs);
  std::vector<uint8_t> bytes;
  // out_ is in time order, so the first byte not yet due ends the scan.
  while (outHead_ < out_.size() && out_[outHead_].atUs <= nowUs) {
    const OutByte& b = out_[outHead_++];
    // On a dead line, or at a speed the tool's side is not set to, a byte is taken out but
    // dropped.
    if (!dead_ && b.baud == lineBaud_) bytes.push_back(b.value);
  }
  // Emptying the queue once it is fully read keeps it from growing; a queue read only in part
  // keeps its place through outHead_.
  if (outHead_ == out_.size()) {
    out_.clear();
    outHead_ = 0;
  }
  return bytes;
}

std::optional<uint64_t> SimulatedPanel::NextByteAtUs() const {
  if (dead_) return std::nullopt;
  // Bytes at another speed are skipped, because ToTool would drop them.
  for (size_t i = outHead_; i < out_.size(); ++i)
    if (out_[i].baud == lineBaud_) return out_[i].atUs;
  return std::nullopt;
}

bool SimulatedPanel::Cts(uint64_t nowUs) const {
  // With ctsDelayMs at 2000 and a program that started at 5'000'000 us, CTS comes on at 7'000'000
  // us.
  return !dead_ && mode_ == Mode::Program &&
         nowUs >= programStartUs_ + static_cast<uint64_t>(config_.ctsDelayMs) * 1000;
}

}  // namespace tavrino::sim
