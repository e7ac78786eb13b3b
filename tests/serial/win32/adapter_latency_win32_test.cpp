// SPDX-License-Identifier: GPL-2.0-or-later
// The FTDI driver's latency timer as the Win32 backend reads it: a key of the test's own,
// laid out as the driver lays out its adapters, stands in for the machine's.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "serial/win32/AdapterLatencyWin32.h"

namespace tavrino {
namespace {

using State = AdapterLatency::State;

class FtdiRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = "Software\\Tavrino-test-" + std::to_string(GetCurrentProcessId());
    bus_ = root_ + "\\FTDIBUS";
    Adapter("VID_0403+PID_6001+A10KX1Y2A", "COM7", 16);
    Adapter("VID_0403+PID_6015+DN05ABCDA", "COM8", 1);
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, root_.c_str()); }
  void Adapter(const std::string& id, const std::string& port, DWORD timer) {
    const std::string path = bus_ + "\\" + id + "\\0000\\Device Parameters";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                   static_cast<DWORD>(port.size() + 1));
    RegSetValueExA(key, "LatencyTimer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&timer),
                   sizeof timer);
    RegCloseKey(key);
  }
  AdapterLatency Read(const std::string& device) {
    return ReadAdapterLatency(device, HKEY_CURRENT_USER, bus_.c_str());
  }

  std::string root_, bus_;
};

TEST_F(FtdiRegistry, ATimerAboveTwoMsIsToldWithWhereToChangeItAndOthersAreNot) {
  const AdapterLatency high = Read("\\\\.\\com7");
  EXPECT_EQ(high.state, State::StaysHigh);
  EXPECT_EQ(high.timerMs, 16u);
  EXPECT_EQ(high.device, "COM7");
  EXPECT_NE(high.fix.find("Device Manager"), std::string::npos) << high.fix;
  EXPECT_NE(high.fix.find("Latency Timer"), std::string::npos) << high.fix;

  EXPECT_EQ(Read("COM8").state, State::AlreadyLow);
  EXPECT_EQ(Read("\\\\.\\COM9").state, State::None);  // no adapter's driver names it
  EXPECT_EQ(ReadAdapterLatency("COM7", HKEY_CURRENT_USER, "Software\\Tavrino-no-such-key").state,
            State::None);
}

}  // namespace
}  // namespace tavrino
