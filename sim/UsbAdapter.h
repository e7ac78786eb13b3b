// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A USB serial adapter on the tool's side of the line, as it shapes the panel's answers:
// bytes from the line collect in the adapter's buffer and go on to the computer at the
// adapter's next latency tick, or at once when the buffer fills. Requests pass at once.
//
// The tool may lower the timer: the adapter can keep it in a file laid out as Linux shows
// an FTDI adapter's (a fake sysfs tree the tool is pointed at), and reads it before every
// answer, so a run through the model shows whether the tool lowered it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrino::sim {

class UsbAdapter {
 public:
  // An FTDI chip's receive buffer less the two status bytes of every USB packet.
  static constexpr size_t kBufferBytes = 62;

  // latencyMs 0: no adapter, answers pass as they come.
  void SetLatencyMs(uint32_t ms) { latencyMs_ = ms; }
  uint32_t LatencyMs() const { return latencyMs_; }
  bool Present() const { return latencyMs_ != 0; }
  // The timer file read before each answer; empty: always latencyMs.
  void SetTimerFile(const std::string& path) { timerFile_ = path; }
  const std::string& TimerFile() const { return timerFile_; }

  // The tick the adapter runs at now: the timer file's value (1..255) when it holds one,
  // else the configured latency.
  uint32_t TickMs() const;
  // Moves the times at which the bytes of one answer reached the adapter (in order, in
  // microseconds) to the times they reach the computer at the given tick.
  static void Deliver(std::vector<uint64_t>& times, uint32_t tickMs);

  // Lays out a fake sysfs tree under root for the terminal named tty: class/tty/<tty>/device
  // leads to a USB device (idVendor 0403) whose latency_timer holds latencyMs. timerFile
  // gets the file's path. False with a message.
  static bool MakeSysfs(const std::string& root, const std::string& tty, uint32_t latencyMs,
                        std::string& timerFile, std::string& error);

  // What the adapter did, for the transcript and the summary at exit.
  struct Counts {
    uint64_t answers = 0;
    uint64_t lowTickAnswers = 0;  // answers at a tick of 1 ms
    uint64_t heldUs = 0;          // time the last byte of each answer waited, in all
  };
  const Counts& Tally() const { return counts_; }
  void Count(uint32_t tickMs, uint64_t heldUs);
  std::string Summary() const;

 private:
  uint32_t latencyMs_ = 0;
  std::string timerFile_;
  Counts counts_;
};

}  // namespace tavrino::sim
