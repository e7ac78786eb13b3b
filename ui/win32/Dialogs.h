// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The boxes of the Windows window: the question and information box, the wait box and the
// file choosers. Each box is a real dialog (Tab, Enter and Esc work as everywhere), laid
// out in pixels from code, so that no resource script has to follow a layout change.
#include <windows.h>

#include <string>
#include <vector>

namespace tavrino::ui::win {

// An empty dialog template: a caption, a style, and no controls (the dialog's
// WM_INITDIALOG creates them). Kept alive for as long as the dialog is created from it.
std::vector<WORD> DialogTemplate(const std::wstring& caption, DWORD style);

// The window font of the boxes (MS Sans Serif, 11 pixels), made once.
HFONT DialogFont();
// Gives every child of a window the font.
void SetFontOnChildren(HWND window, HFONT font);
// Sizes a window so that its client area is width x height, centred over `over` (or the
// screen's work area when over is null).
void PlaceClient(HWND window, int width, int height, HWND over);
// A child control at (x, y), w x h pixels, with the dialog font.
HWND Control(HWND parent, const wchar_t* kind, const std::wstring& text, DWORD style, int id, int x,
             int y, int w, int h);

// infoOnly: "Information" box with "&Ok", always false. Otherwise "Question" with "&Yes"
// (the default) and "&No"; true only for "&Yes" (Esc and closing the box are "&No").
// text: Windows-1250, CR or LF break lines. The text can be selected and copied.
bool AskBox(HWND owner, const std::string& text, bool infoOnly);

// The wait box shown while the panel restarts: it cannot be closed by the person.
class WaitBox {
 public:
  void Show(HWND owner, bool visible);
  HWND Window() const { return box_; }

 private:
  HWND box_ = nullptr;
  std::vector<WORD> template_;
};

// The open dialog: title, one filter ("QZ-17 program" and "*.17"), the folder it opens in
// (empty: the current one). path comes in pre-filled and goes out chosen, in the form the
// core opens (see WideToPath). False when cancelled, or when the name cannot be used (the
// person is told).
bool ChooseFile(HWND owner, const std::wstring& title, const std::wstring& filterName,
                const std::wstring& pattern, const std::wstring& folder, std::string& path);

}  // namespace tavrino::ui::win
