// SPDX-License-Identifier: GPL-2.0-or-later
// The answers' delays as a run keeps them: the panel's own working time is not the line's.
#include <gtest/gtest.h>

#include "link/AnswerDelays.h"

namespace tavrino {
namespace {

constexpr uint8_t kWritePage = 0x42;  // 4.5 ms of work in the panel
constexpr uint8_t kChecksum = 0x43;   // 2.5 ms

// A run of two page writes to each checksum; every answer also waits `hold(i)` us in the line.
template <typename Hold>
AnswerDelays Exchanges(Hold hold) {
  AnswerDelays d;
  for (uint32_t i = 0; i < 1000; ++i) {
    d.Add(kWritePage, 4500 + hold(3 * i));
    d.Add(kWritePage, 4500 + hold(3 * i + 1));
    d.Add(kChecksum, 2500 + hold(3 * i + 2));
  }
  return d;
}

TEST(AnswerDelays, ASlowPanelOnABareLineIsNotASlowLine) {
  const AnswerDelays bare = Exchanges([](uint32_t) { return 0u; });
  // Most answers take the panel 4.5 ms: the plain median is above 4 ms.
  EXPECT_EQ(bare.MedianUs(), 4500u);
  EXPECT_EQ(bare.P99Us(), 4500u);
  EXPECT_EQ(bare.HeldMedianUs(), 0u);
  EXPECT_EQ(bare.HeldTotalUs(), 0u);
  EXPECT_FALSE(bare.SlowLine());
}

TEST(AnswerDelays, AnAdaptersTimerShowsAsTimeBeyondEachCommandsQuickestAnswer) {
  // A 16 ms timer: the answer waits for the next tick, anywhere in 0..16 ms.
  const AnswerDelays slow = Exchanges([](uint32_t i) { return (i * 7919u) % 16000u; });
  EXPECT_TRUE(slow.SlowLine());
  EXPECT_NEAR(static_cast<double>(slow.HeldMedianUs()), 8000.0, 300.0);
  EXPECT_NEAR(static_cast<double>(slow.HeldTotalUs()), 3000 * 8000.0, 3000 * 300.0);
  EXPECT_GT(slow.P99Us(), 15000u);

  // Lowered to 1 ms: nothing worth telling.
  const AnswerDelays lowered = Exchanges([](uint32_t i) { return (i * 7919u) % 1000u; });
  EXPECT_FALSE(lowered.SlowLine());
  EXPECT_LT(lowered.HeldMedianUs(), 1000u);
}

TEST(AnswerDelays, NoAnswersGiveZeros) {
  const AnswerDelays none;
  EXPECT_EQ(none.MedianUs(), 0u);
  EXPECT_EQ(none.P99Us(), 0u);
  EXPECT_FALSE(none.SlowLine());
}

}  // namespace
}  // namespace tavrino
