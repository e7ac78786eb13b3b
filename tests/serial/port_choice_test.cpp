// SPDX-License-Identifier: GPL-2.0-or-later
// Choosing the port once, the link speeds and the status bar text.
#include <gtest/gtest.h>

#include <cstdlib>

#include "serial/InMemoryLine.h"
#include "serial/PortChoice.h"
#include "support/Env.h"
#include "support/ScriptedFrontEnd.h"

namespace tavrino {
namespace {

using OpenError = SerialBackend::OpenError;

// The port choice's view played by the scripted front end (the text is its port and
// speed, as the run layer shows it). Also records the state the Fast RS box is shown in,
// and can play a dialog that confirms whatever port it was told to.
struct DialogFrontEnd : test::ScriptedFrontEnd, PortChoiceView {
  // Forwards to the scripted front end, so the text the port choice shows lands in its portSpeed,
  // which the tests compare.
  void ShowPortSpeed(const std::string& text) override { ScriptedFrontEnd::ShowPortSpeed(text); }
  // The state of the fast-speeds box at each dialog entry, in call order.
  std::vector<bool> fastRSShown;
  bool confirmAnyPort = false;
  // With confirmAnyPort set, the dialog records what it was offered and confirms dialogPort even
  // when that port is unavailable or outside 1 to 4, so ChoosePort itself must reject it.
  // Otherwise the scripted dialog answers.
  bool ChoosePortDialog(const std::array<bool, 4>& available, uint16_t& port,
                        bool& tryFastSpeeds) override {
    fastRSShown.push_back(tryFastSpeeds);
    if (confirmAnyPort) {
      portDialogs.push_back(available);
      port = dialogPort;
      return true;
    }
    return ScriptedFrontEnd::ChoosePortDialog(available, port, tryFastSpeeds);
  }
};

struct ChoiceRig {
  // Clears TAVRINO_COM1 to TAVRINO_COM4 so that every rig sees the same ports whatever the
  // environment sets.
  ChoiceRig() {
    for (int n = 1; n <= 4; ++n) test::UnsetEnv("TAVRINO_COM" + std::to_string(n));
  }
  // Members are built in declaration order and each takes ones above it: the line needs the clock,
  // the port needs the line, and the choice needs the port and the front end. Reordering would
  // hand over unbuilt objects.
  FakeClock clock{0};
  test::InMemoryLine line{clock};
  SerialPort port{line};
  DialogFrontEnd ui;
  PortChoice choice{port, ui};
};

TEST(PortChoice, DialogOffersOnlyPortsThatOpenAndIsShownOnceAPortIsChosen) {
  ChoiceRig rig;
  // COM n opens /dev/ttyS(n-1). With ttyS0, ttyS2 and ttyS3 refused, only COM2 is offered, hence
  // {false, true, false, false}, and the chosen COM2 opens /dev/ttyS1.
  rig.line.refused = {{"/dev/ttyS0", OpenError::NotFound},
                      {"/dev/ttyS2", OpenError::Busy},
                      {"/dev/ttyS3", OpenError::NoAccess}};
  rig.ui.dialogPort = 2;
  rig.ui.dialogFastSpeeds = false;
  ASSERT_TRUE(rig.choice.ChoosePort());
  ASSERT_EQ(rig.ui.portDialogs.size(), 1u);
  EXPECT_EQ(rig.ui.portDialogs[0], (std::array<bool, 4>{false, true, false, false}));
  EXPECT_EQ(rig.ui.fastRSShown, std::vector<bool>{true});
  EXPECT_EQ(rig.choice.PortNumber, 2);
  EXPECT_FALSE(rig.choice.TryFastSpeeds);
  EXPECT_TRUE(rig.port.IsOpen());
  EXPECT_EQ(rig.line.device, "/dev/ttyS1");
  EXPECT_EQ(rig.line.baud, 9600u);
  EXPECT_EQ(rig.ui.portSpeed, " COM2 9600 bps");

  // The next command uses the remembered port without asking.
  rig.port.ClosePort();
  // The remembered port is reopened without a dialog, so only the new mode's speed changes.
  // TryFastSpeeds, cleared in the first dialog, stays cleared.
  rig.choice.LinkMode = linkmode::kFirst57600;
  ASSERT_TRUE(rig.choice.ChoosePort());
  EXPECT_EQ(rig.ui.portDialogs.size(), 1u);
  EXPECT_EQ(rig.line.baud, 57600u);
  EXPECT_FALSE(rig.choice.TryFastSpeeds);

  // Once the port is forgotten (a stopped command), the dialog comes back with the box on.
  rig.choice.PortNumber = 0;
  ASSERT_TRUE(rig.choice.ChoosePort());
  EXPECT_EQ(rig.ui.portDialogs.size(), 2u);
  EXPECT_EQ(rig.ui.fastRSShown, (std::vector<bool>{true, true}));
}

TEST(PortChoice, CancelledOrUnusableChoiceOpensNothing) {
  struct Case {
    uint16_t answer;
    bool confirmAnyPort;
  };
  for (auto [answer, confirmAnyPort] :
       {Case{0, false}, Case{1, true}, Case{0, true}, Case{5, true}}) {
    ChoiceRig rig;
    rig.line.refused["/dev/ttyS0"] = OpenError::NotFound;
    rig.ui.dialogPort = answer;
    rig.ui.confirmAnyPort = confirmAnyPort;
    EXPECT_FALSE(rig.choice.ChoosePort()) << answer;
    EXPECT_EQ(rig.choice.PortNumber, 0) << answer;
    EXPECT_FALSE(rig.port.IsOpen()) << answer;
    EXPECT_EQ(rig.ui.portSpeed, "") << answer;
  }
}

TEST(PortChoice, APortGivenAnotherDeviceInTheDialogIsTriedAgainAndWhyEachFailedIsKept) {
  ChoiceRig rig;
  rig.line.refused = {{"/dev/ttyS0", OpenError::NotFound},
                      {"/dev/ttyS1", OpenError::Busy},
                      {"/dev/ttyS2", OpenError::NoAccess}};
  // The person takes the offered adapter for COM1 and confirms it.
  struct Offering : DialogFrontEnd {
    SerialPort* port = nullptr;
    bool ChoosePortDialog(const std::array<bool, 4>& available, uint16_t& chosen,
                          bool& tryFastSpeeds) override {
      port->MapPort(1, "/dev/ttyUSB0");
      chosen = 1;
      return DialogFrontEnd::ChoosePortDialog(available, chosen, tryFastSpeeds);
    }
  } ui;
  ui.port = &rig.port;
  ui.confirmAnyPort = true;
  ui.dialogPort = 1;
  PortChoice choice{rig.port, ui};
  ASSERT_TRUE(choice.ChoosePort());
  // LastProbe keeps why each port failed in the probe before the dialog. COM1's later success
  // through /dev/ttyUSB0 leaves its NotFound in place, and only COM4, whose device is not refused,
  // shows None.
  EXPECT_EQ(choice.LastProbe, (std::array<OpenError, 4>{OpenError::NotFound, OpenError::Busy,
                                                        OpenError::NoAccess, OpenError::None}));
  EXPECT_EQ(rig.line.device, "/dev/ttyUSB0");
  EXPECT_EQ(rig.port.DeviceOf(1), "/dev/ttyUSB0");
  EXPECT_TRUE(rig.port.IsMapped(1));
  // Only the port given a device in the dialog is mapped; COM2 keeps its default /dev/ttyS1.
  EXPECT_FALSE(rig.port.IsMapped(2));
  EXPECT_EQ(rig.port.DeviceOf(2), "/dev/ttyS1");
}

TEST(PortChoice, RememberedPortThatFailsStillShowsPortAndSpeed) {
  ChoiceRig rig;
  rig.choice.PortNumber = 3;
  rig.choice.LinkMode = linkmode::kUpdater19200;
  rig.line.refused["/dev/ttyS2"] = OpenError::Busy;
  // A remembered port is tried without a dialog. When it fails, the status bar still names the
  // port and speed, and the number stays for the next try.
  EXPECT_FALSE(rig.choice.ChoosePort());
  EXPECT_TRUE(rig.ui.portDialogs.empty());
  EXPECT_EQ(rig.ui.portSpeed, " COM3 19200 bps");
  EXPECT_EQ(rig.choice.PortNumber, 3);
}

TEST(PortChoice, LinkModesSelectSpeedAndStatusText) {
  struct Case {
    uint16_t mode, divisor;
    uint32_t speed;
    const char* text;
  };
  // The divisor is 115200 divided by the speed: 12 gives 9600, 6 gives 19200, 3 gives 38400 and 2
  // gives 57600. Modes 3 to 5 repeat the speeds of modes 0 to 2.
  const Case cases[] = {
      {0, 12, 9600, " COM3 9600 bps"},  {1, 3, 38400, " COM3 38400 bps"},
      {2, 2, 57600, " COM3 57600 bps"}, {3, 12, 9600, " COM3 9600 bps"},
      {4, 3, 38400, " COM3 38400 bps"}, {5, 2, 57600, " COM3 57600 bps"},
      {6, 6, 19200, " COM3 19200 bps"},
  };
  for (const auto& c : cases) {
    ChoiceRig rig;
    rig.choice.PortNumber = 3;
    rig.choice.LinkMode = c.mode;
    EXPECT_EQ(PortChoice::Divisor(c.mode), c.divisor) << c.mode;
    EXPECT_EQ(PortChoice::StatusText(3, c.mode), c.text) << c.mode;
    ASSERT_TRUE(rig.choice.ApplyLinkSpeed()) << c.mode;
    EXPECT_EQ(rig.line.baud, c.speed) << c.mode;
    EXPECT_EQ(rig.ui.portSpeed, c.text) << c.mode;
  }
}

TEST(PortChoice, NextLinkModeCyclesOneToFive) {
  // Modes run 1 to 5 and wrap to 1. Modes 0 and 6 lie outside the cycle and also lead to 1, and
  // each step applies the new mode's speed to the line.
  const std::pair<uint16_t, uint16_t> steps[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4},
                                                 {4, 5}, {5, 1}, {6, 1}};
  for (auto [from, to] : steps) {
    ChoiceRig rig;
    rig.choice.PortNumber = 1;
    rig.choice.LinkMode = from;
    EXPECT_TRUE(rig.choice.NextLinkMode()) << from;
    EXPECT_EQ(rig.choice.LinkMode, to) << from;
    EXPECT_EQ(rig.line.baud, PortChoice::Speed(to)) << from;
  }
}

}  // namespace
}  // namespace tavrino
