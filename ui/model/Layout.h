// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where things stand in the main window, the port dialog and the wait box, in pixels at
// 96 dots per inch, so that both views lay them out the same.
namespace tavrino::window::layout {

struct Rect {
  int left, top, width, height;
};

// The main window: its client area, of which the status bar takes the bottom.
inline constexpr int kClientWidth = 638;
inline constexpr int kClientHeight = 284;
inline constexpr int kStatusBarHeight = 24;
inline constexpr int kFilePanelWidth = 512;  // status bar panel 0; panel 1 takes the rest
inline constexpr int kFontPixels = 11;       // "MS Sans Serif"
// The picture buttons, Open to Stop, each kButtonSize square, kButtonStep apart.
inline constexpr int kButtonLeft = 8;
inline constexpr int kButtonTop = 8;
inline constexpr int kButtonStep = 40;
inline constexpr int kButtonSize = 31;
inline constexpr int kPictureSize = 24;
inline constexpr Rect kVersionLabel{248, 16, 366, 25};  // right-aligned, "Courier New" 16 px
inline constexpr int kVersionLabelFontPixels = 16;
inline constexpr Rect kStatusDisplay{24, 52, 590, 200};
inline constexpr int kStatusFontPoints = 12;  // "Courier New", fixed pitch

// The port dialog "Choose port": the four ports, beside each the device it opens (whole,
// on up to two lines) and why it cannot be chosen; the box and buttons right of them.
inline constexpr int kPortDialogWidth = 560;
inline constexpr int kPortDialogHeight = 180;
inline constexpr Rect kPortGroup{16, 8, 73, 161};
inline constexpr int kPortRowTop = 16;  // inside the group
inline constexpr int kPortRowStep = 36;
inline constexpr Rect kPortRadio{8, 16, 57, 17};     // the first; the others kPortRowStep lower
inline constexpr Rect kPortDetail{96, 16, 300, 32};  // the first, two lines high
inline constexpr Rect kFastSpeeds{408, 16, 140, 25};
inline constexpr Rect kOfferButton{408, 52, 140, 25};
inline constexpr Rect kOkButton{408, 136, 64, 25};
inline constexpr Rect kCancelButton{480, 136, 68, 25};

// The wait box.
inline constexpr int kWaitBoxWidth = 234;
inline constexpr int kWaitBoxHeight = 74;
inline constexpr Rect kWaitText{16, 24, 201, 25};
inline constexpr int kWaitFontPixels = 13;

}  // namespace tavrino::window::layout
