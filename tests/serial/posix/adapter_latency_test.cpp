// SPDX-License-Identifier: GPL-2.0-or-later
// What the termios backend asks of a USB serial adapter's latency knobs on open, and what it
// puts back at close: a fake device (a sysfs tree in a temporary folder, a fake driver for
// the serial flags) behind a real pseudo-terminal that stands for the port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "serial/posix/PosixSerial.h"

namespace tavrino {
namespace {

namespace fs = std::filesystem;
using State = AdapterLatency::State;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::string s;
  std::getline(in, s);
  return s;
}

// The driver and sysfs as the backend reaches them, writing down every change it asks for.
class FakeDevice : public LatencySystem {
 public:
  explicit FakeDevice(fs::path root) : root_(std::move(root)) {}
  int GetSerialFlags(int, int& flags) override {
    if (!driverTakesFlags) return ENOTTY;
    flags = flags_;
    return 0;
  }
  int SetSerialFlags(int, int flags) override {
    if (!driverTakesFlags) return ENOTTY;
    calls.push_back((flags & ASYNC_LOW_LATENCY) ? "flag on" : "flag off");
    flags_ = flags;
    return 0;
  }
  int ReadText(const fs::path& file, std::string& text) override {
    // A driver that runs its timer at 1 ms while the flag is on shows it so.
    if (flagLowersTimer && (flags_ & ASYNC_LOW_LATENCY) && file.filename() == "latency_timer") {
      text = "1\n";
      return 0;
    }
    return LatencySystem::ReadText(file, text);
  }
  int WriteText(const fs::path& file, const std::string& text) override {
    calls.push_back("write " + file.filename().string() + " " + text);
    if (refuseWrites) return EACCES;
    return LatencySystem::WriteText(file, text);
  }
  fs::path SysfsRoot() const override { return root_; }

  bool driverTakesFlags = true;
  bool flagLowersTimer = false;
  bool refuseWrites = false;
  std::vector<std::string> calls;

 private:
  fs::path root_;
  int flags_ = 0x40;  // some flag the backend must keep as it is
};

enum class Kind { UsbWithTimer, UsbWithoutTimer, BoardUart, PseudoTerminal };

struct Case {
  const char* name;
  Kind kind;
  std::string timer = "16";  // latency_timer as the adapter has it
  bool driverTakesFlags = true;
  bool flagLowersTimer = false;
  bool refuseWrites = false;
  State state;
  std::vector<std::string> onOpen;
  std::vector<std::string> onClose;  // after onOpen
};

class AdapterLatencyTable : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = ptsname(master_);
    root_ = fs::temp_directory_path() / ("tavrino-sysfs-" + std::to_string(getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    fs::remove_all(root_);
  }
  // The pseudo-terminal's sysfs entry dressed as the kind of device asked for; the backend
  // knows the device by the tty name its path leads to.
  fs::path Dress(const Case& c) {
    const std::string tty = fs::path(slave_).filename().string();
    fs::path device;
    switch (c.kind) {
      case Kind::UsbWithTimer:
      case Kind::UsbWithoutTimer: {
        const fs::path usb = root_ / "devices" / "usb1" / "1-1";
        device = usb / "1-1:1.0" / "ttyUSB0";
        fs::create_directories(device);
        std::ofstream(usb / "idVendor") << "0403\n";
        if (c.kind == Kind::UsbWithTimer)
          std::ofstream(device / "latency_timer") << c.timer << "\n";
        break;
      }
      case Kind::BoardUart:
        device = root_ / "devices" / "platform" / "serial8250";
        fs::create_directories(device);
        std::ofstream(device / "latency_timer") << c.timer << "\n";  // never to be touched
        break;
      case Kind::PseudoTerminal:
        fs::create_directories(root_ / "class" / "tty");
        return {};
    }
    fs::create_directories(root_ / "class" / "tty" / tty);
    fs::create_directory_symlink(device, root_ / "class" / "tty" / tty / "device");
    return device / "latency_timer";
  }

  int master_ = -1;
  std::string slave_;
  fs::path root_;
};

TEST_P(AdapterLatencyTable, AsksForLowLatencyOnlyOfUsbAdaptersAndPutsItBackAtClose) {
  const Case& c = GetParam();
  const fs::path timer = Dress(c);
  FakeDevice device(root_);
  device.driverTakesFlags = c.driverTakesFlags;
  device.flagLowersTimer = c.flagLowersTimer;
  device.refuseWrites = c.refuseWrites;
  PosixSerialBackend backend(device);

  ASSERT_EQ(backend.Open(slave_, 9600), SerialError::None);
  EXPECT_EQ(device.calls, c.onOpen);
  const AdapterLatency note = backend.Latency();
  EXPECT_EQ(note.state, c.state);
  if (c.kind == Kind::UsbWithTimer && !c.refuseWrites && !c.flagLowersTimer) {
    EXPECT_EQ(Slurp(timer), "1");
  }
  if (c.state == State::StaysHigh) {
    EXPECT_EQ(note.timerMs, 16u);
    EXPECT_NE(note.fix.find("sudo tee " + (root_ / "class" / "tty").string()), std::string::npos)
        << note.fix;
    EXPECT_NE(note.fix.find("udev"), std::string::npos) << note.fix;
  }

  backend.Close();
  std::vector<std::string> all = c.onOpen;
  all.insert(all.end(), c.onClose.begin(), c.onClose.end());
  EXPECT_EQ(device.calls, all);
  if (!timer.empty()) {
    EXPECT_EQ(Slurp(timer), c.timer);
  }
  // What was found stays readable after close, for the run's report.
  EXPECT_EQ(backend.Latency().state, c.state);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, AdapterLatencyTable,
    ::testing::Values(
        Case{"FtdiAdapter",
             Kind::UsbWithTimer,
             "16",
             true,
             false,
             false,
             State::Lowered,
             {"flag on", "write latency_timer 1"},
             {"write latency_timer 16", "flag off"}},
        Case{"FtdiAdapterTimerLoweredByTheFlag",
             Kind::UsbWithTimer,
             "16",
             true,
             true,
             false,
             State::Lowered,
             {"flag on"},
             {"flag off"}},
        Case{"FtdiAdapterTimerNotWritable",
             Kind::UsbWithTimer,
             "16",
             true,
             false,
             true,
             State::StaysHigh,
             {"flag on", "write latency_timer 1"},
             {"flag off"}},
        Case{"FtdiAdapterAlreadyLow",
             Kind::UsbWithTimer,
             "1",
             true,
             false,
             false,
             State::AlreadyLow,
             {"flag on"},
             {"flag off"}},
        Case{"DriverWithoutFlags",
             Kind::UsbWithTimer,
             "32",
             false,
             false,
             false,
             State::Lowered,
             {"write latency_timer 1"},
             {"write latency_timer 32"}},
        Case{"UsbAdapterWithoutTimer",
             Kind::UsbWithoutTimer,
             "",
             true,
             false,
             false,
             State::None,
             {"flag on"},
             {"flag off"}},
        Case{"BoardUart", Kind::BoardUart, "16", true, false, false, State::None, {}, {}},
        Case{"PseudoTerminal", Kind::PseudoTerminal, "", true, false, false, State::None, {}, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrino
