// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial/posix/AdapterLatency.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace tavrino {
namespace {

namespace fs = std::filesystem;

// How far up from a tty's device the USB device may sit (port, interface, device).
constexpr int kUsbLevelsUp = 6;
// Longest attribute text worth reading: latency_timer holds up to three digits.
constexpr size_t kMaxAttribute = 64;

// "16\n" -> 16; false for anything that is not a number of milliseconds.
bool Milliseconds(const std::string& text, uint32_t& ms) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == ' ')) --end;
  if (end == 0 || end > 3) return false;
  uint32_t value = 0;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  ms = value;
  return true;
}

bool Refusal(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

}  // namespace

int LatencySystem::GetSerialFlags(int fd, int& flags) {
  serial_struct s{};
  if (ioctl(fd, TIOCGSERIAL, &s) != 0) return errno;
  flags = s.flags;
  return 0;
}

int LatencySystem::SetSerialFlags(int fd, int flags) {
  // The call takes the whole structure: read it again so that only the flags change.
  serial_struct s{};
  if (ioctl(fd, TIOCGSERIAL, &s) != 0) return errno;
  s.flags = flags;
  return ioctl(fd, TIOCSSERIAL, &s) == 0 ? 0 : errno;
}

int LatencySystem::ReadText(const fs::path& file, std::string& text) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  char buf[kMaxAttribute];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  const int err = n < 0 ? errno : 0;
  ::close(fd);
  if (n < 0) return err;
  text.assign(buf, static_cast<size_t>(n));
  return 0;
}

int LatencySystem::WriteText(const fs::path& file, const std::string& text) {
  // No O_CREAT: only an attribute that is there is written (as the shell's echo does it,
  // truncating, which sysfs ignores and a plain file of a test needs).
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  const ssize_t n = ::write(fd, text.data(), text.size());
  const int err = n < 0 ? errno : n != static_cast<ssize_t>(text.size()) ? EIO : 0;
  ::close(fd);
  return err;
}

fs::path LatencySystem::SysfsRoot() const {
  const char* root = std::getenv("TAVRINO_SYSFS_ROOT");
  return root != nullptr && *root != '\0' ? fs::path(root) : fs::path("/sys");
}

LatencySystem& SystemLatency() {
  static LatencySystem system;
  return system;
}

std::string AdapterLatencyControl::TtyName(const std::string& device) {
  std::error_code ec;
  const fs::path resolved = fs::canonical(device, ec);
  return (ec ? fs::path(device) : resolved).filename().string();
}

bool AdapterLatencyControl::OnUsb(const fs::path& sysfsRoot, const std::string& tty) {
  if (tty.empty() || tty == "." || tty == "..") return false;
  std::error_code ec;
  fs::path at = fs::canonical(sysfsRoot / "class" / "tty" / tty / "device", ec);
  if (ec) return false;  // no hardware behind it: a pseudo-terminal or a console
  for (int level = 0; level <= kUsbLevelsUp && !at.empty() && at != at.root_path(); ++level) {
    if (fs::exists(at / "idVendor", ec)) return true;
    at = at.parent_path();
  }
  return false;
}

AdapterLatency AdapterLatencyControl::Lower(int fd, const std::string& device) {
  flagSet_ = false;
  timerWritten_ = false;
  AdapterLatency note;
  const std::string tty = TtyName(device);
  const fs::path root = system_.SysfsRoot();
  if (!OnUsb(root, tty)) return note;
  note.device = tty;
  timerFile_ = root / "class" / "tty" / tty / "device" / "latency_timer";

  // The timer as the adapter had it, which is what close puts back.
  std::string before;
  uint32_t beforeMs = 0;
  const bool hasTimer = system_.ReadText(timerFile_, before) == 0 && Milliseconds(before, beforeMs);

  // The driver's flag first: the FTDI driver then runs the chip at 1 ms by itself, which
  // needs no more right than the open port; other drivers take the flag and ignore it.
  int flags = 0;
  if (system_.GetSerialFlags(fd, flags) == 0 && (flags & ASYNC_LOW_LATENCY) == 0 &&
      system_.SetSerialFlags(fd, flags | ASYNC_LOW_LATENCY) == 0) {
    flagSet_ = true;
    oldFlags_ = flags;
  }
  if (!hasTimer) {
    // No timer to read (not an FTDI chip): the flag is all there is to ask for.
    return note;
  }
  note.timerMs = beforeMs;
  std::string now;
  uint32_t nowMs = beforeMs;
  if (system_.ReadText(timerFile_, now) == 0) Milliseconds(now, nowMs);
  if (nowMs <= kLowEnoughMs) {
    note.state = beforeMs <= kLowEnoughMs ? AdapterLatency::State::AlreadyLow
                                          : AdapterLatency::State::Lowered;
    return note;
  }
  const int err = system_.WriteText(timerFile_, std::to_string(kLowMs));
  if (err == 0) {
    timerWritten_ = true;
    oldTimer_ = std::to_string(beforeMs);
    note.state = AdapterLatency::State::Lowered;
    return note;
  }
  note.state = AdapterLatency::State::StaysHigh;
  note.reason = Refusal(err) ? "this user may not write " + timerFile_.string()
                             : timerFile_.string() + ": " + std::strerror(err);
  note.fix = "install the udev rule of docs/adapters.md, or for now: echo 1 | sudo tee " +
             timerFile_.string();
  return note;
}

void AdapterLatencyControl::Restore(int fd) {
  // The reverse order of Lower: the timer while the flag still holds it low, then the flag,
  // on which the FTDI driver goes back to the timer just written.
  if (timerWritten_) system_.WriteText(timerFile_, oldTimer_);
  if (flagSet_) system_.SetSerialFlags(fd, oldFlags_);
  timerWritten_ = false;
  flagSet_ = false;
}

}  // namespace tavrino
