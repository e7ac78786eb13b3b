// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Lowering a USB serial adapter's latency timer for as long as the port is open, and putting
// it back at close. Linux keeps two knobs: the ASYNC_LOW_LATENCY flag of the serial driver
// (TIOCGSERIAL/TIOCSSERIAL on the open descriptor; the FTDI driver then runs its timer at
// 1 ms) and the adapter's latency_timer in sysfs (FTDI chips; writable by root unless a udev
// rule opens it). Nothing is tried on a device that is not a USB serial adapter, and no
// refusal here stops a run: the line works, only slower.
#include <cstdint>
#include <filesystem>
#include <string>

#include "serial/SerialBackend.h"

namespace tavrino {

// The system calls behind the two knobs, so that a test can stand a fake device in.
class LatencySystem {
 public:
  virtual ~LatencySystem() = default;
  // The driver's ASYNC_* flags of the open descriptor; 0 or the errno of a refusal.
  virtual int GetSerialFlags(int fd, int& flags);
  virtual int SetSerialFlags(int fd, int flags);
  // A sysfs attribute as text; 0 or the errno.
  virtual int ReadText(const std::filesystem::path& file, std::string& text);
  virtual int WriteText(const std::filesystem::path& file, const std::string& text);
  // Where sysfs is: /sys, or TAVRINO_SYSFS_ROOT when set. The variable is for tests and the
  // simulated adapter of tavrino-panel, which keeps a fake latency_timer under it.
  virtual std::filesystem::path SysfsRoot() const;
};

// The process's real system calls.
LatencySystem& SystemLatency();

class AdapterLatencyControl {
 public:
  static constexpr uint32_t kLowMs = 1;
  // A timer at or below this is left alone and not reported.
  static constexpr uint32_t kLowEnoughMs = 2;

  explicit AdapterLatencyControl(LatencySystem& system) : system_(system) {}

  // Lowers the timer of the adapter behind fd (opened from device) and remembers what it
  // changed. Reports what it found and did.
  AdapterLatency Lower(int fd, const std::string& device);
  // Puts back what Lower changed, while fd is still open. Failures are ignored: the device
  // may be gone, and the adapter's own default comes back when it is plugged in again.
  void Restore(int fd);

  // The tty name of a device path ("/dev/serial/by-id/usb-FTDI..." -> "ttyUSB0").
  static std::string TtyName(const std::string& device);
  // True when the tty's device in sysfs sits on USB (an adapter, not a board UART or a
  // pseudo-terminal, which has no device at all).
  static bool OnUsb(const std::filesystem::path& sysfsRoot, const std::string& tty);

 private:
  LatencySystem& system_;
  bool flagSet_ = false;
  int oldFlags_ = 0;
  bool timerWritten_ = false;
  std::string oldTimer_;
  std::filesystem::path timerFile_;
};

}  // namespace tavrino
