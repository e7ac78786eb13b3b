// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How long the panel's answers kept the tool waiting. For each answer: from the moment the
// request's last byte left the port to the moment the answer's last byte arrived, less the
// answer's own time on the wire. What is left is the panel's working time plus whatever the
// line added: a USB adapter holds a short answer until its latency timer fires, which over
// a Program run's thousands of exchanges can cost more than the wire itself.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrino {

class AnswerDelays {
 public:
  // One answer to the given command code, delayUs after its request left.
  void Add(uint8_t command, uint64_t delayUs);
  void Clear() { delays_.clear(); }
  size_t Count() const { return delays_.size(); }

  // Over all answers, in microseconds: median and 99th percentile (nearest rank); 0 for none.
  uint64_t MedianUs() const;
  uint64_t P99Us() const;
  // The part of each delay beyond the quickest answer to the same command in this run: the
  // panel's own working time taken out, what is left is the line's (an adapter's timer is a
  // wait of any length up to its period, so over many answers the quickest shows none of
  // it). Median over all answers, and the sum: the time the line added to the run.
  uint64_t HeldMedianUs() const;
  uint64_t HeldTotalUs() const;

  // Above this median of held time, the run says that the line (its adapter) slowed it.
  static constexpr uint64_t kSlowLineUs = 4000;
  bool SlowLine() const { return HeldMedianUs() > kSlowLineUs; }

 private:
  std::vector<uint64_t> Held() const;
  struct Delay {
    uint8_t command;
    uint64_t us;
  };
  std::vector<Delay> delays_;
};

}  // namespace tavrino
