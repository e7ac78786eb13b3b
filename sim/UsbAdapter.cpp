// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/UsbAdapter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tavrino::sim {
namespace {

namespace fs = std::filesystem;

// The highest timer value TickMs accepts from the timer file; anything above it, like 0 or a file
// that cannot be read, falls back to the configured latency.
constexpr uint32_t kMaxTimerMs = 255;

// Rounds atUs up to the next multiple of tickUs. At a 16 ms tick (16000 us), a byte at 20500 us
// goes on at 32000 us, and one at exactly 32000 us stays at 32000. tickUs must not be zero.
uint64_t NextTick(uint64_t atUs, uint64_t tickUs) {
  return (atUs + tickUs - 1) / tickUs * tickUs;
}

}  // namespace

uint32_t UsbAdapter::TickMs() const {
  if (timerFile_.empty()) return latencyMs_;
  // The file is read again on every call, so a value the tool writes between answers applies to
  // the next answer.
  std::ifstream in(timerFile_);
  unsigned value = 0;
  if (in >> value && value >= 1 && value <= kMaxTimerMs) return value;
  return latencyMs_;
}

void UsbAdapter::Deliver(std::vector<uint64_t>& times, uint32_t tickMs) {
  // A tick of 0 means no adapter, so the times stay as they arrived.
  if (tickMs == 0) return;
  const uint64_t tickUs = uint64_t{tickMs} * 1000;
  size_t start = 0;  // first byte in the buffer
  size_t count = 0;
  uint64_t tick = 0;  // when the buffer goes on
  auto send = [&](size_t end, uint64_t at) {
    for (size_t i = start; i < end; ++i) times[i] = at;
    count = 0;
  };
  for (size_t i = 0; i < times.size(); ++i) {
    const uint64_t arrived = times[i];
    // A byte that arrives after the pending tick finds the buffer already sent at that tick, so it
    // opens a new buffer. A byte arriving exactly at the tick still joins it.
    if (count > 0 && arrived > tick) send(i, tick);
    if (count == 0) {
      start = i;
      tick = NextTick(arrived, tickUs);
    }
    // A full buffer goes on at the arrival of its last byte. With 62 bytes at 0..61 us, all leave
    // at 61 us, and the 63rd byte starts a new buffer.
    if (++count == kBufferBytes) send(i + 1, arrived);
  }
  // Whatever is left in the buffer goes on at its tick.
  if (count > 0) send(times.size(), tick);
}

void UsbAdapter::Count(uint32_t tickMs, uint64_t heldUs) {
  ++counts_.answers;
  if (tickMs == 1) ++counts_.lowTickAnswers;
  counts_.heldUs += heldUs;
}

std::string UsbAdapter::Summary() const {
  char text[200];
  std::snprintf(text, sizeof text,
                "adapter (%u ms): %llu answers, %llu of them at a 1 ms tick; answers held "
                "%.3f s in all",
                latencyMs_, static_cast<unsigned long long>(counts_.answers),
                static_cast<unsigned long long>(counts_.lowTickAnswers),
                static_cast<double>(counts_.heldUs) / 1e6);
  return text;
}

bool UsbAdapter::MakeSysfs(const std::string& root, const std::string& tty, uint32_t latencyMs,
                           std::string& timerFile, std::string& error) {
  std::error_code ec;
  const fs::path usb = fs::path(root) / "devices" / "usb-sim" / "1-1";
  const fs::path device = usb / "1-1:1.0" / "ttyUSB-sim";
  const fs::path entry = fs::path(root) / "class" / "tty" / tty;
  fs::create_directories(device, ec);
  if (!ec) fs::create_directories(entry, ec);
  // fs::remove clears ec when nothing is there, so a fresh tree passes. Removing an old link first
  // lets a rerun with the same root and tty create it again.
  if (!ec) fs::remove(entry / "device", ec);
  if (!ec) fs::create_directory_symlink(fs::absolute(device), entry / "device", ec);
  if (ec) {
    error = "cannot lay out the adapter under " + root + ": " + ec.message();
    return false;
  }
  // The idVendor write is not checked, and only a failure on the timer file is reported.
  std::ofstream(usb / "idVendor") << "0403\n";
  timerFile = (device / "latency_timer").string();
  std::ofstream timer(timerFile, std::ios::trunc);
  timer << latencyMs << "\n";
  if (!timer) {
    error = "cannot write " + timerFile;
    return false;
  }
  return true;
}

}  // namespace tavrino::sim
