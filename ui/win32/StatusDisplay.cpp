// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/StatusDisplay.h"

#include <algorithm>

#include "ui/win32/WinText.h"

namespace tavrino::ui::win {
namespace {

constexpr wchar_t kClassName[] = L"TavrinoStatusDisplay";

// Courier New at 12 points on the screen's scale: 16 pixels at 96 dots per inch.
HFONT MakeStatusFont(HDC dc) {
  const int height = -MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72);
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, EASTEUROPE_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     FIXED_PITCH | FF_MODERN, L"Courier New");
}

}  // namespace

StatusDisplay::~StatusDisplay() {
  log_.SetView(nullptr);
  if (picture_ != nullptr) {
    SelectObject(picture_, oldBitmap_);
    DeleteDC(picture_);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  if (font_ != nullptr) DeleteObject(font_);
}

HWND StatusDisplay::Create(HWND parent, int x, int y, int w, int h) {
  static const ATOM registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &StatusDisplay::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  if (registered == 0) return nullptr;
  window_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, x, y, w, h, parent, nullptr,
                            GetModuleHandleW(nullptr), this);
  width_ = w;
  height_ = h;
  return window_;
}

void StatusDisplay::Initialize(StatusLogView* front) {
  HDC screen = GetDC(window_);
  if (font_ == nullptr) font_ = MakeStatusFont(screen);
  if (picture_ == nullptr) {
    picture_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width_, height_);
    oldBitmap_ = SelectObject(picture_, bitmap_);
    SelectObject(picture_, font_);
  }
  ReleaseDC(window_, screen);
  // Whole pixels, so that every column starts at a fixed x.
  TEXTMETRICW metrics{};
  GetTextMetricsW(picture_, &metrics);
  SIZE blank{};
  GetTextExtentPoint32W(picture_, L" ", 1, &blank);
  charWidth_ = std::max<int>(1, blank.cx);
  charHeight_ = std::max<int>(1, metrics.tmHeight);
  log_.SetGeometry(width_ / charWidth_, height_ / charHeight_);
  log_.SetView(front != nullptr ? front : this);
  log_.Clear();
}

void StatusDisplay::LogChanged(const StatusLog& log, Change change) {
  if (picture_ == nullptr) return;
  switch (change) {
    case Change::Cleared: {
      RECT all{0, 0, width_, height_};
      FillRect(picture_, &all, GetSysColorBrush(COLOR_BTNFACE));
      InvalidateRect(window_, nullptr, FALSE);  // shown at the next ordinary repaint
      return;
    }
    case Change::Added:
      // Every row, which also wipes a progress mark left on the line above.
      for (int row = 1; row <= log.RowCount(); ++row) DrawRow(row);
      break;
    case Change::Status:
    case Change::Progress:
      DrawRow(log.CurrentLine());
      if (log.ProgressMark() >= 0) DrawProgressMark();
      break;
  }
  if (onTitle) onTitle(log.Title());
  // The caller is busy on this thread: the change must be on the screen before it goes on.
  InvalidateRect(window_, nullptr, FALSE);
  UpdateWindow(window_);
}

void StatusDisplay::DrawRow(int row) {
  if (row < 1) return;
  const int y = (row - 1) * charHeight_;
  // Opaque: the whole row's background first, so nothing of an earlier text or mark stays.
  RECT band{0, y, width_, y + charHeight_};
  FillRect(picture_, &band, GetSysColorBrush(COLOR_BTNFACE));
  const std::string& line = log_.Line(row);
  if (line.empty()) return;
  SetBkMode(picture_, TRANSPARENT);
  SetTextColor(picture_, GetSysColor(COLOR_BTNTEXT));
  const std::wstring text = FromCp1250(line);
  // One character per cell: the font's own advance may differ by a pixel for some letters.
  for (size_t c = 0; c < text.size(); ++c) {
    if (text[c] == L' ') continue;
    TextOutW(picture_, static_cast<int>(c) * charWidth_, y, &text[c], 1);
  }
}

void StatusDisplay::DrawProgressMark() {
  const int row = log_.CurrentLine();
  if (row < 1) return;
  const int x = width_ * log_.ProgressMark() / 100;
  // From x to the right edge, the edge pixel excluded; at 100 percent nothing is left.
  const int markWidth = width_ - 1 - x;
  if (markWidth <= 0) return;
  PatBlt(picture_, x, (row - 1) * charHeight_, markWidth, charHeight_, DSTINVERT);
}

LRESULT CALLBACK StatusDisplay::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<StatusDisplay*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the picture covers every pixel
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (self != nullptr && self->picture_ != nullptr) {
        BitBlt(dc, 0, 0, self->width_, self->height_, self->picture_, 0, 0, SRCCOPY);
      } else {
        FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
      }
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace tavrino::ui::win
