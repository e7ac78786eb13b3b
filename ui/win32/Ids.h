// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The command numbers of the Windows window's menu, buttons and keys, and the numbers of
// its pictures in the program's resources (app/win32/tavrino.rc).

namespace tavrino::ui::win::id {

inline constexpr int kOpen = 1001;
inline constexpr int kProgram = 1002;
inline constexpr int kTest = 1003;
inline constexpr int kRestart = 1004;
inline constexpr int kStop = 1005;  // the button; the menu item only shows the key
inline constexpr int kStopMenu = 1006;
inline constexpr int kStopKey = 1007;  // Ctrl+S
inline constexpr int kRestore = 1008;
inline constexpr int kCheckSettings = 1009;
inline constexpr int kExit = 1010;
inline constexpr int kAbout = 1011;
inline constexpr int kRunReports = 1012;

// Resources: the program's icon and the five button pictures.
inline constexpr int kIcon = 1;
inline constexpr int kPictureOpen = 101;
inline constexpr int kPictureProgram = 102;
inline constexpr int kPictureTest = 103;
inline constexpr int kPictureRestart = 104;
inline constexpr int kPictureStop = 105;

}  // namespace tavrino::ui::win::id
