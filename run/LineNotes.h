// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How the line served a command, in words: the answers' delays and a USB adapter's latency
// timer, for the run report and the closing lines of both front ends.
#include <string>

#include "link/AnswerDelays.h"
#include "serial/SerialBackend.h"

namespace tavrino {

// "median 2.61 ms, 99th percentile 4.20 ms over 3271 answers; beyond each command's quickest
// answer: median 0.41 ms, 1.3 s in all"; empty when no answer was timed.
std::string AnswerDelaysText(const AnswerDelays& delays);
// "ttyUSB0: latency timer 16 ms, lowered to 1 ms while the port was open"; empty when the
// port was no USB adapter or nothing is known of its timer.
std::string AdapterText(const AdapterLatency& latency);

}  // namespace tavrino
