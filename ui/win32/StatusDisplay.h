// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The status display: a child window that draws the core's StatusLog into a picture of its
// own and shows it. It repaints at once on every change, because the command that changes
// the log holds the window's thread until it ends.
#include <windows.h>

#include <functional>
#include <string>

#include "frontend/StatusLog.h"

namespace tavrino::ui::win {

class StatusDisplay : public StatusLogView {
 public:
  explicit StatusDisplay(StatusLog& log) : log_(log) {}
  ~StatusDisplay() override;
  StatusDisplay(const StatusDisplay&) = delete;
  StatusDisplay& operator=(const StatusDisplay&) = delete;

  // Creates the control at (x, y), w x h pixels, in parent.
  HWND Create(HWND parent, int x, int y, int w, int h);
  // Measures the character cell, tells the log how many columns and rows fit, attaches
  // front (the view the log calls, which hands on to this one; null: this one) and clears.
  void Initialize(StatusLogView* front);

  void LogChanged(const StatusLog& log, Change change) override;
  // The application title after each drawing change (untrimmed, as the log keeps it).
  std::function<void(const std::string& title)> onTitle;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void DrawRow(int row);
  void DrawProgressMark();

  StatusLog& log_;
  HWND window_ = nullptr;
  HDC picture_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  HFONT font_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int charWidth_ = 1;
  int charHeight_ = 1;
};

}  // namespace tavrino::ui::win
