// SPDX-License-Identifier: GPL-2.0-or-later
#include "run/LineNotes.h"

#include <cstdio>
#include <vector>

#include "run/Core.h"
#include "run/Subsystems.h"

namespace tavrino {
namespace {

// Formats microseconds as milliseconds to two decimals: 2610 us gives "2.61 ms". snprintf cuts the
// text to the buffer rather than overrunning it.
std::string Ms(uint64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", static_cast<double>(us) / 1000.0);
  return text;
}

// Formats microseconds as seconds to one decimal: 1300000 us gives "1.3 s".
std::string Seconds(uint64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(us) / 1e6);
  return text;
}

// What lowers the timer where the backend could not say it more exactly.
constexpr const char* kGenericFix =
    "set the USB adapter's latency timer to 1 ms (see docs/adapters.md)";

}  // namespace

std::string AnswerDelaysText(const AnswerDelays& d) {
  // No timed answer leaves the report's field empty rather than showing a median of nothing.
  if (d.Count() == 0) return {};
  return "median " + Ms(d.MedianUs()) + ", 99th percentile " + Ms(d.P99Us()) + " over " +
         std::to_string(d.Count()) + " answers; beyond each command's quickest answer: median " +
         Ms(d.HeldMedianUs()) + ", " + Seconds(d.HeldTotalUs()) + " in all";
}

std::string AdapterText(const AdapterLatency& a) {
  const std::string timer = "latency timer " + std::to_string(a.timerMs) + " ms";
  // The timer text is built before the switch, so None discards it. The return after the switch is
  // reached only for a value outside the four states.
  switch (a.state) {
    case AdapterLatency::State::None:
      return {};
    case AdapterLatency::State::Lowered:
      return a.device + ": " + timer + ", lowered to 1 ms while the port was open";
    case AdapterLatency::State::AlreadyLow:
      return a.device + ": " + timer;
    case AdapterLatency::State::StaysHigh:
      return a.device + ": " + timer + ", not lowered (" + a.reason + "); to lower it: " + a.fix;
  }
  return {};
}

// The long form gives at most three lines: the high-timer line, then two for a slow line. The
// window form gives at most the two short slow-line lines.
std::vector<std::string> Core::LineNotes(int columns) const {
  const Subsystems& core = *parts_;
  const AdapterLatency adapter = core.port.Latency();
  const AnswerDelays& delays = core.link.Delays();
  // With the timer low already, lowering it is no advice: the wait is the adapter's own
  // buffering or a busy computer.
  const bool timerLow = adapter.state == AdapterLatency::State::Lowered ||
                        adapter.state == AdapterLatency::State::AlreadyLow;
  // A low timer makes timer advice useless, so other advice is given. Otherwise the backend's own
  // fix is used, or the generic one when the backend gave none.
  const std::string fix = timerLow ? "the adapter's latency timer is low already: try another "
                                     "adapter, or a less busy computer"
                          : adapter.fix.empty() ? kGenericFix
                                                : adapter.fix;
  std::vector<std::string> notes;
  const bool window = columns > 0;
  auto add = [&](std::string text) {
    // Only the window form is cut: with columns 40, a 52-character line keeps its first 40.
    if (window && static_cast<int>(text.size()) > columns) text.resize(columns);
    notes.push_back(std::move(text));
  };
  // The window has no room for this line; its short slow-line advice names the timer instead.
  if (adapter.state == AdapterLatency::State::StaysHigh && !window) {
    add("the USB adapter " + adapter.device + " keeps its latency timer at " +
        std::to_string(adapter.timerMs) + " ms: " + adapter.reason + "; to lower it, " + fix);
  }
  if (delays.SlowLine()) {
    if (window) {
      add("Line added " + Seconds(delays.HeldTotalUs()) + ": answers waited " +
          Ms(delays.HeldMedianUs()) + " each");
      add(timerLow ? "Timer low already: try another adapter"
                   : "Fix: set the adapter's latency timer to 1 ms");
    } else {
      add("the line added " + Seconds(delays.HeldTotalUs()) + " to this run: answers waited " +
          Ms(delays.HeldMedianUs()) + " each (median) beyond the panel's own time");
      add("to speed it up, " + fix);
    }
  }
  return notes;
}

}  // namespace tavrino
