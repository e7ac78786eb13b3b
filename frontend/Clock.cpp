// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/Clock.h"

#include <chrono>
#include <thread>

namespace tavrino {

// The count is cut to 32 bits and so wraps about every 49.7 days; callers compare elapsed times
// modulo the width they use.
uint32_t SteadyClock::NowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t SteadyClock::NowUs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// A request for 0 ms still sleeps 1 ms, as FakeClock advances 1 for 0, so a waiting loop always
// lets time pass.
void SteadyClock::SleepMs(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms == 0 ? 1 : ms));
}

}  // namespace tavrino
