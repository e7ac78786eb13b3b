// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/AnswerDelays.h"

#include <algorithm>
#include <array>
#include <limits>

namespace tavrino {
namespace {

// The value at rank ceil(p/100 * n) of the sorted values (nearest rank); 0 for none.
uint64_t Percentile(std::vector<uint64_t> values, unsigned percent) {
  if (values.empty()) return 0;
  // The rank is ceil(n * percent / 100): for 5 values at 50% it is (250 + 99) / 100 = 3, the
  // middle value at index 2. For 4 values at 99% it is 4, the largest.
  const size_t rank = (values.size() * percent + 99) / 100;
  const size_t index = std::clamp<size_t>(rank, 1, values.size()) - 1;
  // The values are taken by value, so nth_element reorders only this copy.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                   values.end());
  return values[index];
}

}  // namespace

void AnswerDelays::Add(uint8_t command, uint64_t delayUs) {
  delays_.push_back({command, delayUs});
}

uint64_t AnswerDelays::MedianUs() const {
  std::vector<uint64_t> all;
  all.reserve(delays_.size());
  for (const Delay& d : delays_) all.push_back(d.us);
  return Percentile(std::move(all), 50);
}

uint64_t AnswerDelays::P99Us() const {
  std::vector<uint64_t> all;
  all.reserve(delays_.size());
  for (const Delay& d : delays_) all.push_back(d.us);
  return Percentile(std::move(all), 99);
}

// Each delay minus the quickest delay seen for the same command byte. The array covers all 256
// byte values, and the minimum is never above any of its own delays, so no subtraction goes below
// zero.
std::vector<uint64_t> AnswerDelays::Held() const {
  std::array<uint64_t, 256> quickest;
  quickest.fill(std::numeric_limits<uint64_t>::max());
  for (const Delay& d : delays_) quickest[d.command] = std::min(quickest[d.command], d.us);
  std::vector<uint64_t> held;
  held.reserve(delays_.size());
  for (const Delay& d : delays_) held.push_back(d.us - quickest[d.command]);
  return held;
}

uint64_t AnswerDelays::HeldMedianUs() const {
  return Percentile(Held(), 50);
}

// The sum of those excesses across every recorded answer; 0 when nothing was added.
uint64_t AnswerDelays::HeldTotalUs() const {
  uint64_t total = 0;
  for (uint64_t us : Held()) total += us;
  return total;
}

}  // namespace tavrino
