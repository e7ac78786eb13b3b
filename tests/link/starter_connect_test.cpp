// SPDX-License-Identifier: GPL-2.0-or-later
// The handshake with the Starter: the walk through the link modes, the board flags, the
// faster link, and the restart built on it.
#include <gtest/gtest.h>

#include "link/StarterRig.h"

namespace tavrino::test {
namespace {

using namespace linkmode;

TEST(ConnectStarter, SilentPanelWalksTheLinkModesThroughSpeedsAndBothVariants) {
  StarterRig rig;
  // With both sync commands unanswered, every ConnectStarter call fails, so each pass of the loop
  // checks where a single failed attempt leaves the link.
  rig.faults().silentCommands = {kSyncFirst, kSyncSecond};
  struct Step {
    uint16_t modeAfter;
    uint8_t syncSent;
    uint32_t sentAt;
  };
  // Each row is one failed call: the mode it leaves, the sync command it sent and the baud it sent
  // at. For example, the first call sends kSyncFirst at 9600 and leaves kFirst38400. The rows go
  // through 9600, 38400 and 57600 in the first variant, then the same speeds in the second.
  const Step steps[] = {{kFirst38400, kSyncFirst, 9600},    {kFirst57600, kSyncFirst, 38400},
                        {kSecond9600, kSyncFirst, 57600},   {kSecond38400, kSyncSecond, 9600},
                        {kSecond57600, kSyncSecond, 38400}, {kFirst38400, kSyncSecond, 57600}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.modeAfter);
    // Cleared on each pass, so the check that exactly one frame was sent covers this call alone.
    rig.trace.sent.clear();
    const uint32_t before = rig.clock.NowMs();
    EXPECT_EQ(rig.starter().ConnectStarter(false), Handshake::NoConnection);
    EXPECT_EQ(rig.core.ports.LinkMode, s.modeAfter);
    // The port must already run at the new mode's speed when the failed call returns, not only
    // once the next attempt begins.
    EXPECT_EQ(rig.line.Baud(), PortChoice::Speed(s.modeAfter)) << "port reopened at once";
    ASSERT_EQ(rig.trace.sent.size(), 1u);
    EXPECT_EQ(rig.trace.sent[0], (SpeedTrace::Sent{s.syncSent, s.sentAt}));
    // An unanswered attempt takes at least 3000 ms on the rig's clock. The bound in the lost-port
    // test below relies on this.
    EXPECT_GE(rig.clock.NowMs() - before, 3000u);
  }
}

// A port that cannot take the next speed (the line went dead under it) ends the handshake
// as lost, instead of letting the next attempts time out on a port that is not there; the
// restart gives up on it at once too.
TEST(ConnectStarter, APortThatCannotChangeSpeedIsLost) {
  StarterRig rig;
  rig.faults().silentCommands = {kSyncFirst};
  // The line dies after zero frames, so changing speed after the silent first sync fails, and the
  // port is lost instead of timing out.
  rig.faults().dieAfterFrames = 0;
  EXPECT_EQ(rig.starter().ConnectStarter(false), Handshake::PortLost);
  EXPECT_EQ(rig.core.port.LastOpenError(), SerialError::LineGone);
  EXPECT_FALSE(rig.core.port.IsOpen());
  const uint32_t before = rig.clock.NowMs();
  EXPECT_FALSE(rig.starter().RestartPanel());
  // Nine silent handshakes would take at least 27000 ms, so staying under that shows RestartPanel
  // gave up at once.
  EXPECT_LT(rig.clock.NowMs() - before, 3000u * 9) << "not nine silent handshakes";
}

TEST(ConnectStarter, SyncFramesCarryTheirPatternsAndTheFirstVariantOnlyAcknowledges) {
  sim::PanelConfig old;
  old.firstHandshakeVariant = true;
  StarterRig rig(old);
  // A stale Second half is set before connecting, so the check below shows that a successful
  // first-variant handshake sets the half back to First.
  rig.starter().PanelHalf = ProgramHalf::Second;  // left from an earlier panel
  EXPECT_EQ(rig.starter().ConnectStarter(false), Handshake::Connected);
  EXPECT_EQ(rig.starter().PanelHalf, ProgramHalf::First);
  EXPECT_EQ(rig.core.ports.LinkMode, kFirst9600);

  StarterRig second({}, kSecond9600);
  EXPECT_EQ(second.starter().ConnectStarter(false), Handshake::Connected);
  // Each rig must have sent exactly one request, its sync frame. The two frames differ in their
  // first byte, and their six pattern bytes run in opposite orders.
  ASSERT_EQ(rig.Requests().size(), 1u);
  ASSERT_EQ(second.Requests().size(), 1u);
  EXPECT_EQ(rig.Requests()[0], (Bytes{0x1B, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
  EXPECT_EQ(second.Requests()[0], (Bytes{0x0D, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA}));
}

struct FlagCase {
  const char* name;
  bool board24MHz;
  bool badFlash;
  bool fileHasTwoHalves;
  bool anyFile;
  Handshake result;
  uint16_t modeAfter;
  bool secondHalf;
};

class ConnectFlags : public testing::TestWithParam<FlagCase> {};

// Every case starts in kSecond9600, so a case that fails shows up as the mode moving on to
// kSecond38400.
TEST_P(ConnectFlags, BoardFlagsDecideTheResult) {
  const FlagCase c = GetParam();
  sim::PanelConfig config;
  config.board24MHz = c.board24MHz;
  config.badFlashVersion = c.badFlash;
  StarterRig rig(config, kSecond9600);
  // Either board may connect when the file has both halves or no file is written.
  EXPECT_EQ(rig.starter().ConnectStarter(c.fileHasTwoHalves || c.anyFile), c.result);
  EXPECT_EQ(rig.core.ports.LinkMode, c.modeAfter);
  EXPECT_EQ(rig.starter().PanelHalf == ProgramHalf::Second, c.secondHalf);
}

// A bad flash version gives WrongAnswer and leaves the mode where it was. A 24 MHz board with a
// one-half file and no anyFile fails like a silent attempt, yet still sets the Second half.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectFlags,
                         testing::Values(FlagCase{"Board12MHz", false, false, false, false,
                                                  Handshake::Connected, kSecond9600, false},
                                         FlagCase{"BadFlashKeepsTheMode", false, true, false, false,
                                                  Handshake::WrongAnswer, kSecond9600, false},
                                         FlagCase{"Board24MHzOneHalfFile", true, false, false,
                                                  false, Handshake::NoConnection, kSecond38400,
                                                  true},
                                         FlagCase{"Board24MHzAnyFile", true, false, false, true,
                                                  Handshake::Connected, kSecond9600, true},
                                         FlagCase{"Board24MHzTwoHalves", true, false, true, false,
                                                  Handshake::Connected, kSecond9600, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SpeedCase {
  uint8_t answer;
  Handshake result;
  uint16_t modeAfter;
};

class SpeedRequest : public testing::TestWithParam<SpeedCase> {};

// With tryFastSpeeds set, the panel's answer to the single speed request picks the mode, and the
// port's baud must follow it.
TEST_P(SpeedRequest, TheStarterAnswerChoosesTheSpeedAndBothSidesUseIt) {
  const SpeedCase c = GetParam();
  sim::PanelConfig config;
  config.speedAnswer = c.answer;
  StarterRig rig(config, kSecond9600, /*tryFastSpeeds=*/true);
  EXPECT_EQ(rig.starter().ConnectStarter(false), c.result);
  EXPECT_EQ(rig.core.ports.LinkMode, c.modeAfter);
  EXPECT_EQ(rig.line.Baud(), PortChoice::Speed(c.modeAfter));
  EXPECT_EQ(rig.RequestsWithCode(kSpeedRequest), (std::vector<Bytes>{{0x14, 0x55, 0xAA, 0x41}}));
  if (c.result == Handshake::Connected) {
    // Identification only succeeds if the panel and the port both moved to the new speed.
    EXPECT_TRUE(rig.starter().IdentifyStarter()) << "the panel answers at the new speed";
  }
}

// Answers 0 to 2 raise the speed, 3 fails and stays at 9600, and 4 connects but stays at 9600.
INSTANTIATE_TEST_SUITE_P(Answers, SpeedRequest,
                         testing::Values(SpeedCase{0, Handshake::Connected, kSecond38400},
                                         SpeedCase{1, Handshake::Connected, kSecond57600},
                                         SpeedCase{2, Handshake::Connected, kSecond57600},
                                         SpeedCase{3, Handshake::NoConnection, kSecond9600},
                                         SpeedCase{4, Handshake::Connected, kSecond9600}),
                         [](const auto& info) {
                           return "Answer" + std::to_string(info.param.answer);
                         });

TEST(SpeedRequest, NotAskedWithoutFastSpeedsOrAwayFromTheSecondVariantAt9600) {
  StarterRig slow({}, kSecond9600, /*tryFastSpeeds=*/false);
  EXPECT_EQ(slow.starter().ConnectStarter(false), Handshake::Connected);
  EXPECT_EQ(slow.panel.CommandCount(kSpeedRequest), 0u);
  EXPECT_EQ(slow.core.ports.LinkMode, kSecond9600);

  sim::PanelConfig fast;
  // The panel listens at 38400, so the handshake in kSecond38400 succeeds, and no speed request
  // follows because the mode is not kSecond9600.
  fast.listenBaud = 38400;
  StarterRig already(fast, kSecond38400, /*tryFastSpeeds=*/true);
  EXPECT_EQ(already.starter().ConnectStarter(false), Handshake::Connected);
  EXPECT_EQ(already.panel.CommandCount(kSpeedRequest), 0u);
}

TEST(RestartPanel, TrueOnceTheHandshakeSucceededEvenWithoutTheRestartAcknowledgement) {
  StarterRig acked({}, kSecond9600);
  EXPECT_TRUE(acked.starter().RestartPanel());
  EXPECT_EQ(acked.RequestsWithCode(kRestart), (std::vector<Bytes>{{0x67, 0x68, 0x69, 0x6A}}));

  StarterRig unacked({}, kSecond9600);
  unacked.faults().silentCommands = {kRestart};
  EXPECT_TRUE(unacked.starter().RestartPanel());
  // An unanswered restart is repeated, at most three times, and RestartPanel still returns true.
  EXPECT_EQ(unacked.trace.SpeedsOf(kRestart).size(), 3u) << "three restart requests at most";
}

TEST(RestartPanel, FalseAfterNineHandshakesWithoutSendingTheRestart) {
  StarterRig rig({}, kSecond9600);
  rig.faults().silentCommands = {kSyncFirst, kSyncSecond};
  EXPECT_FALSE(rig.starter().RestartPanel());
  // Nine failed handshakes in all, counting both variants, and the restart is never sent.
  EXPECT_EQ(rig.trace.SpeedsOf(kSyncFirst).size() + rig.trace.SpeedsOf(kSyncSecond).size(), 9u);
  EXPECT_TRUE(rig.trace.SpeedsOf(kRestart).empty());
}

TEST(RestartPanel, ServesAOneHalfFileOnA24MHzBoard) {
  sim::PanelConfig config;
  config.board24MHz = true;
  StarterRig rig(config, kSecond9600);
  // The board's flags do not stop the restart here, unlike ConnectStarter(false) in the
  // Board24MHzOneHalfFile row.
  EXPECT_TRUE(rig.starter().RestartPanel());
  EXPECT_EQ(rig.panel.RestartCount(), 1u);
}

TEST(RestartPanel, StopEndsTheHandshakesAtOnce) {
  StarterRig rig({}, kSecond9600);
  rig.faults().silentCommands = {kSyncFirst, kSyncSecond};
  // The stop is requested on the first pump of the UI while waiting, so only the first sync frame
  // goes out.
  rig.ui.onPump = [&] { rig.core.host.RequestStop(); };
  EXPECT_FALSE(rig.starter().RestartPanel());
  EXPECT_EQ(rig.trace.sent.size(), 1u);
}

}  // namespace
}  // namespace tavrino::test
