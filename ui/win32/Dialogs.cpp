// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/Dialogs.h"

#include <commdlg.h>

#include <algorithm>

#include "ui/win32/WinText.h"

namespace tavrino::ui::win {
namespace {

// Pixel sizes of the question box; text wider than kBoxMaxTextWidth wraps onto more lines.
constexpr int kBoxMaxTextWidth = 420;
constexpr int kBoxMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
// The text edit's control id, so WM_CTLCOLORSTATIC can tell it apart from the icon.
constexpr int kTextId = 100;

// AskBox passes its address through the dialog's lParam, and AskProc keeps it in DWLP_USER; it
// lives on AskBox's stack for the whole modal loop.
struct AskState {
  std::wstring text;
  bool infoOnly = false;
  HBRUSH face = nullptr;
};

INT_PTR CALLBACK AskProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for any message that arrives before WM_INITDIALOG stores the pointer; the handlers below
  // check for that.
  auto* state = reinterpret_cast<AskState*>(GetWindowLongPtrW(box, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      state = reinterpret_cast<AskState*>(lParam);
      SetWindowLongPtrW(box, DWLP_USER, lParam);
      SetWindowTextW(box, state->infoOnly ? L"Information" : L"Question");
      // The text's size decides the box's: measured with the font it is drawn in.
      HDC dc = GetDC(box);
      // Measured with the same font the text edit is given, so the computed size matches what is
      // drawn.
      HGDIOBJ old = SelectObject(dc, DialogFont());
      // Width fixed, height zero: DT_CALCRECT with DT_WORDBREAK grows the bottom to the wrapped
      // text's height and may pull the right edge in.
      RECT r{0, 0, kBoxMaxTextWidth, 0};
      DrawTextW(dc, state->text.c_str(), static_cast<int>(state->text.size()), &r,
                DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
      // The old font goes back into the device context before it is released.
      SelectObject(dc, old);
      ReleaseDC(box, dc);
      // Example: text measured 200 x 26 gives textW = max(208, 150) = 208, textH = max(30, 32) =
      // 32, width = 56 + 208 + 12 = 276, buttonsY = 12 + 32 + 12 = 56 and height = 56 + 23 + 12 =
      // 91.
      const int textW = std::max<int>(r.right - r.left + 8, 2 * kButtonWidth);
      const int textH = std::max<int>(r.bottom - r.top + 4, kIconSize);
      const int textX = kBoxMargin + kIconSize + kBoxMargin;
      const int width = textX + textW + kBoxMargin;
      const int buttonsY = kBoxMargin + textH + kBoxMargin;
      const int height = buttonsY + kButtonHeight + kBoxMargin;
      HWND icon =
          Control(box, L"STATIC", L"", SS_ICON, -1, kBoxMargin, kBoxMargin, kIconSize, kIconSize);
      SendMessageW(icon, STM_SETICON,
                   reinterpret_cast<WPARAM>(
                       LoadIconW(nullptr, state->infoOnly ? IDI_INFORMATION : IDI_QUESTION)),
                   0);
      // A read-only edit without a frame: it reads as a box's text, and a folder or a file
      // named in it can be selected and copied.
      Control(box, L"EDIT", state->text, ES_MULTILINE | ES_READONLY | WS_TABSTOP, kTextId, textX,
              kBoxMargin, textW, textH);
      HWND focus;
      if (state->infoOnly) {
        focus = Control(box, L"BUTTON", L"&Ok", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK,
                        (width - kButtonWidth) / 2, buttonsY, kButtonWidth, kButtonHeight);
      } else {
        // Yes and No are centred as a pair with an 8-pixel gap: for width 276, left = (276 - 158)
        // / 2 = 59.
        const int left = (width - 2 * kButtonWidth - 8) / 2;
        focus = Control(box, L"BUTTON", L"&Yes", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDYES,
                        left, buttonsY, kButtonWidth, kButtonHeight);
        Control(box, L"BUTTON", L"&No", BS_PUSHBUTTON | WS_TABSTOP, IDNO, left + kButtonWidth + 8,
                buttonsY, kButtonWidth, kButtonHeight);
      }
      // Null over: the box is centred on the screen's work area, not on its owner.
      PlaceClient(box, width, height, nullptr);
      MessageBeep(state->infoOnly ? MB_ICONINFORMATION : MB_ICONQUESTION);
      SetFocus(focus);
      // FALSE keeps the dialog manager from moving the focus away from the button chosen above.
      return FALSE;  // the focus is set
    }
    case WM_CTLCOLORSTATIC:
      // The read-only text on the box's own face, not on an edit's white.
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == kTextId && state != nullptr) {
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNTEXT));
        // A system colour brush, so the box has nothing to free.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
      }
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // Enter in a question box is its default button, "&Yes".
          EndDialog(box, state != nullptr && !state->infoOnly ? IDYES : IDOK);
          return TRUE;
        case IDYES:
        case IDNO:
        // IDCANCEL comes from Esc; since it is not IDYES, AskBox reports it as No.
        case IDCANCEL:
          EndDialog(box, LOWORD(wParam));
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CLOSE:
      // Closing from the title bar ends the box like Esc.
      EndDialog(box, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

// The wait box has no button that ends it: it only goes away when WaitBox::Show hides it.
INT_PTR CALLBACK WaitProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // TRUE lets the dialog manager set the default focus.
      return TRUE;
    case WM_CLOSE:
      return TRUE;  // the wait ends when the panel is back, not before
    case WM_COMMAND:
      return LOWORD(wParam) == IDCANCEL;  // nor with Esc
    default:
      return FALSE;
  }
}

}  // namespace

std::vector<WORD> DialogTemplate(const std::wstring& caption, DWORD style) {
  // The fixed header as zeroed WORDs; the variable-length parts of the template follow it as more
  // WORDs in the same buffer.
  std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
  // Written through before any push_back can move the buffer, and not used after that.
  auto* head = reinterpret_cast<DLGTEMPLATE*>(t.data());
  head->style = style;
  head->dwExtendedStyle = 0;
  head->cdit = 0;
  head->x = 0;
  head->y = 0;
  head->cx = 100;  // dialog units; the box sizes itself in pixels once created
  head->cy = 50;
  t.push_back(0);  // no menu
  t.push_back(0);  // the standard dialog class
  // The caption in UTF-16, NUL-terminated; the styles passed here have no DS_SETFONT, so no font
  // fields follow.
  for (wchar_t c : caption) t.push_back(static_cast<WORD>(c));
  t.push_back(0);
  return t;
}

HFONT DialogFont() {
  // A function-local static, made on the first call and shared by every control that Control
  // creates; a negative height is a character height in pixels.
  static HFONT font =
      CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
  return font;
}

void SetFontOnChildren(HWND window, HFONT font) {
  EnumChildWindows(
      window,
      [](HWND child, LPARAM f) -> BOOL {
        // TRUE makes each child redraw in the new font; returning TRUE keeps the enumeration
        // going, and it reaches grandchildren as well.
        SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(f), TRUE);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(font));
}

void PlaceClient(HWND window, int width, int height, HWND over) {
  // AdjustWindowRectEx grows this client rectangle by the frame, caption and menu bar that the
  // window's styles imply.
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                     GetMenu(window) != nullptr,
                     static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
  const int w = frame.right - frame.left;
  const int h = frame.bottom - frame.top;
  RECT area{};
  if (over != nullptr && IsWindowVisible(over)) {
    GetWindowRect(over, &area);
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  // Centred on the area and clamped at zero: a 300-wide window over a 200-wide owner at x = 0
  // would get -50 and is placed at 0.
  const int x = std::max<int>(area.left + (area.right - area.left - w) / 2, 0);
  const int y = std::max<int>(area.top + (area.bottom - area.top - h) / 2, 0);
  // SWP_NOACTIVATE leaves the activation where it is, as the wait box needs when it is shown
  // without taking the focus.
  SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND Control(HWND parent, const wchar_t* kind, const std::wstring& text, DWORD style, int id, int x,
             int y, int w, int h) {
  HWND control = CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  // FALSE: no redraw, since callers make their controls before the parent is shown.
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), FALSE);
  return control;
}

bool AskBox(HWND owner, const std::string& text, bool infoOnly) {
  AskState state{BoxText(text), infoOnly};
  // An empty caption: AskProc sets the title once it knows which kind of box it is.
  const std::vector<WORD> t =
      DialogTemplate(L"", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND);
  const INT_PTR answer = DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                                 reinterpret_cast<const DLGTEMPLATE*>(t.data()),
                                                 owner, AskProc, reinterpret_cast<LPARAM>(&state));
  // An information box always yields false; a question yields true only for IDYES, which Enter
  // also gives.
  return !infoOnly && answer == IDYES;
}

void WaitBox::Show(HWND owner, bool visible) {
  // Created only on the first request to show it; a hide before then does nothing.
  if (box_ == nullptr) {
    if (!visible) return;
    // Kept in a member, because the template must outlive the call that creates the box from it.
    template_ = DialogTemplate(L"Information", WS_POPUP | WS_CAPTION | DS_MODALFRAME);
    box_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                      reinterpret_cast<const DLGTEMPLATE*>(template_.data()), owner,
                                      WaitProc, 0);
    if (box_ == nullptr) return;
    // Static, so the larger font is made only once, on the first WaitBox ever created.
    static HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                    DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    HWND text = Control(box_, L"STATIC", L"Wait...", SS_CENTER, -1, 16, 24, 201, 25);
    SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (visible) {
    // Placed over the owner again on every show, so it follows the owner if the owner has moved.
    PlaceClient(box_, 234, 74, owner);
    // SW_SHOWNA shows the box without activating it, so the owner keeps the activation;
    // UpdateWindow paints the box at once.
    ShowWindow(box_, SW_SHOWNA);
    UpdateWindow(box_);
  } else {
    ShowWindow(box_, SW_HIDE);
  }
}

bool ChooseFile(HWND owner, const std::wstring& title, const std::wstring& filterName,
                const std::wstring& pattern, const std::wstring& folder, std::string& path) {
  // "Name (*.17)" NUL "*.17" NUL NUL, as the dialog reads its filters.
  std::wstring filter = filterName + L" (" + pattern + L")";
  // NULs are pushed one by one because appending a literal would stop at its NUL; for "QZ-17
  // program" and "*.17" the result is "QZ-17 program (*.17)", NUL, "*.17", NUL, NUL.
  filter.push_back(L'\0');
  filter += pattern;
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  // Long paths: a buffer well beyond MAX_PATH, so that no chosen name is cut short.
  std::vector<wchar_t> name(32768, L'\0');
  const std::wstring start = PathToWide(path);
  // The pre-filled name is cut short so that the zeroed buffer keeps at least its last NUL.
  std::copy_n(start.begin(), std::min(start.size(), name.size() - 1), name.begin());
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = static_cast<DWORD>(name.size());
  // An empty folder means the current directory.
  ofn.lpstrInitialDir = folder.empty() ? L"." : folder.c_str();
  ofn.lpstrTitle = title.c_str();
  // OFN_NOCHANGEDIR keeps browsing from changing the process's current directory.
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  // False both on cancel and when the dialog fails.
  if (!GetOpenFileNameW(&ofn)) return false;
  const std::string chosen = WideToPath(name.data());
  // An empty result from WideToPath is taken to mean that the name cannot be used.
  if (chosen.empty()) {
    AskBox(owner,
           "This file's name cannot be used here: it has characters this computer's code page "
           "lacks, and the file has no short name. Rename the file or its folder and choose "
           "it again.",
           true);
    return false;
  }
  // Written only on success, so after a cancel the caller's path is unchanged.
  path = chosen;
  return true;
}

}  // namespace tavrino::ui::win
