// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Greyed text that stays readable: the contrast of two colours as WCAG measures it, and
// the style's greyed colour moved towards the ordinary text just far enough.
namespace tavrino::window {

struct Rgb {
  int r = 0, g = 0, b = 0;  // 0..255
  bool operator==(const Rgb&) const = default;
};

// 1 (the same) to 21 (black on white).
double ContrastRatio(Rgb a, Rgb b);
// The least that text must have against its background to be read.
inline constexpr double kReadableContrast = 4.5;
// greyed moved towards text, in small steps, until it reaches kReadableContrast on
// background; text itself at worst.
Rgb ReadableGreyed(Rgb greyed, Rgb text, Rgb background);

}  // namespace tavrino::window
