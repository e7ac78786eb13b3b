// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/model/Contrast.h"

#include <algorithm>
#include <cmath>

namespace tavrino::window {
namespace {

// The 0..255 value is scaled to 0..1 and made linear: small values are divided by 12.92, larger
// ones go through the 2.4 power curve; 0 gives 0 and 255 gives 1.
double Channel(int value) {
  const double v = value / 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(Rgb c) {
  return 0.2126 * Channel(c.r) + 0.7152 * Channel(c.g) + 0.0722 * Channel(c.b);
}

int Mix(int from, int to, double t) {
  return static_cast<int>(std::lround(from + (to - from) * t));
}

}  // namespace

// The lighter luminance over the darker, each plus 0.05: white on black is 1.05 / 0.05 = 21, a
// colour against itself 1.
double ContrastRatio(Rgb a, Rgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Twenty-one tries, t = 0, 0.05 … 1; at step 0 the greyed colour is returned unchanged if it
// already reaches 5.0, and step 20 is text itself.
Rgb ReadableGreyed(Rgb greyed, Rgb text, Rgb background) {
  for (int step = 0; step <= 20; ++step) {
    const double t = step / 20.0;
    const Rgb mixed{Mix(greyed.r, text.r, t), Mix(greyed.g, text.g, t), Mix(greyed.b, text.b, t)};
    // A margin over the least: the screen's font smoothing lightens thin strokes.
    if (ContrastRatio(mixed, background) >= kReadableContrast + 0.5) return mixed;
  }
  // Reached only when even text falls short of the margin against the background.
  return text;
}

}  // namespace tavrino::window
