// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's making: its frame, menu, keys, buttons, label, status display and bar.
#include "ui/win32/MainWindow.h"

#include <commctrl.h>

#include "run/Core.h"
#include "tavrino/BuildInfo.h"
#include "ui/win32/Ids.h"
#include "ui/win32/Preference.h"
#include "ui/win32/WinText.h"

namespace tavrino::ui::win {
namespace {

// Registered in Create, with Proc as its window procedure.
constexpr wchar_t kClassName[] = L"TavrinoMainWindow";
// The client size that Create enforces, with the status bar inside it.
constexpr int kClientWidth = 638;
constexpr int kClientHeight = 284;
constexpr int kStatusBarHeight = 24;
// Width of part 0, the file panel; part 1 takes the rest.
constexpr int kFilePanelWidth = 512;
constexpr int kButtonSize = 31;
constexpr int kPictureSize = 24;
// Fixed border, a system menu and a minimise box: the window has one size.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// One toolbar button: its command, its icon resource, its x in pixels and the menu text its
// tooltip is made from.
struct ButtonPlace {
  int command;
  int picture;
  int left;
  const wchar_t* menuText;
};
// Order matters: BuildMenu takes the first four for the menu, and pictures_ and buttons_ are
// indexed by position. The buttons are 31 wide and start 40 pixels apart.
constexpr ButtonPlace kButtons[] = {
    {id::kOpen, id::kPictureOpen, 8, L"&Open File\tCtrl+O"},
    {id::kProgram, id::kPictureProgram, 48, L"&Program\tCtrl+P"},
    {id::kTest, id::kPictureTest, 88, L"&Test\tCtrl+T"},
    {id::kRestart, id::kPictureRestart, 128, L"&Restart\tCtrl+R"},
    {id::kStop, id::kPictureStop, 168, L"&Stop\tCtrl+S"},
};

}  // namespace

std::string AboutText() {
  // The carriage return breaks the line in AskBox's text.
  return std::string(build::kVersionLine) + "\rFLASH updating software for QZ-17";
}

MainWindow::MainWindow(StatusLog& log) : log_(log), display_(log) {}

MainWindow::~MainWindow() {
  // The log is told to drop its view before the window and its display go away.
  log_.SetView(nullptr);
  // IsWindow covers a handle that WM_CLOSE has already destroyed; WM_NCDESTROY also sets window_
  // to null.
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
  if (keys_ != nullptr) DestroyAcceleratorTable(keys_);
  for (HICON picture : pictures_)
    if (picture != nullptr) DestroyIcon(picture);
  if (labelFont_ != nullptr) DeleteObject(labelFont_);
}

bool MainWindow::Create() {
  // Registers the status bar, tooltip and standard control classes before any of them is created.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &MainWindow::Proc;
  wc.hInstance = instance;
  // The large and small icons are each loaded at their own size rather than scaled from one.
  wc.hIcon = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(id::kIcon), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  wc.hIconSm = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(id::kIcon), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kClassName;
  // RegisterClassExW also fails for a class that is already registered, so a second Create in the
  // same process returns false here.
  if (RegisterClassExW(&wc) == 0) return false;
  // The menu must exist first, since the window is created with it.
  BuildMenu();
  window_ = CreateWindowExW(0, kClassName, L"Tavrino", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            kClientWidth, kClientHeight, nullptr, menu_, instance, this);
  if (window_ == nullptr) return false;
  BuildChildren();
  // The client area is exactly 638 x 284: measured once placed, since a menu bar may take
  // another line on a narrow frame.
  PlaceClient(window_, kClientWidth, kClientHeight, nullptr);
  RECT client{};
  GetClientRect(window_, &client);
  // Example: if the menu wraps onto a second line and the client comes out 265 high, missing = 19
  // and the frame grows by 19.
  const int missing = kClientHeight - (client.bottom - client.top);
  if (missing != 0) {
    RECT frame{};
    GetWindowRect(window_, &frame);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left,
                 frame.bottom - frame.top + missing, SWP_NOMOVE | SWP_NOZORDER);
  }
  // The status bar lays itself out against the final client size.
  SendMessageW(statusBar_, WM_SIZE, 0, 0);
  return true;
}

void MainWindow::BuildMenu() {
  programming_ = CreatePopupMenu();
  // Open, Program, Test and Restart; Stop follows below as a greyed item.
  for (int i = 0; i < 4; ++i)
    AppendMenuW(programming_, MF_STRING, static_cast<UINT_PTR>(kButtons[i].command),
                kButtons[i].menuText);
  AppendMenuW(programming_, MF_STRING, id::kRestore, L"Restore sett&ings\u2026");
  // Always off: it shows the key, which the window handles itself.
  AppendMenuW(programming_, MF_STRING | MF_GRAYED, id::kStopMenu, L"&Stop\tCtrl+S");
  AppendMenuW(programming_, MF_SEPARATOR, 0, nullptr);
  // Read from the stored preference; Attach later hands the same value to the core.
  checkSettings_ = CheckSettingsPreference();
  AppendMenuW(programming_, MF_STRING | (checkSettings_ ? MF_CHECKED : MF_UNCHECKED),
              id::kCheckSettings, L"&Check settings after writing");
  AppendMenuW(programming_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(programming_, MF_STRING, id::kExit, L"&Exit\tAlt+F4");
  help_ = CreatePopupMenu();
  AppendMenuW(help_, MF_STRING, id::kAbout, L"&About");
  AppendMenuW(help_, MF_STRING, id::kRunReports, L"&Run reports");
  menu_ = CreateMenu();
  AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(programming_), L"&Programming");
  AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(help_), L"&Help");
  // Ctrl+S sends kStopKey, a number of its own, apart from the button's kStop.
  ACCEL keys[] = {
      {FCONTROL | FVIRTKEY, 'O', id::kOpen},    {FCONTROL | FVIRTKEY, 'P', id::kProgram},
      {FCONTROL | FVIRTKEY, 'T', id::kTest},    {FCONTROL | FVIRTKEY, 'R', id::kRestart},
      {FCONTROL | FVIRTKEY, 'S', id::kStopKey},
  };
  keys_ = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

void MainWindow::BuildChildren() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // One tooltip window, owned by the main window, serves every button.
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                             nullptr, instance, nullptr);
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    const ButtonPlace& place = kButtons[i];
    // Stop is clicked, never tabbed to.
    const DWORD tab = place.command == id::kStop ? 0 : WS_TABSTOP;
    HWND button = Control(window_, L"BUTTON", L"", BS_PUSHBUTTON | BS_ICON | tab, place.command,
                          place.left, 8, kButtonSize, kButtonSize);
    // Kept in pictures_ so the destructor can free them; the button does not.
    pictures_[i] =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(place.picture), IMAGE_ICON,
                                      kPictureSize, kPictureSize, LR_DEFAULTCOLOR));
    SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(pictures_[i]));
    buttons_[i] = button;
    std::wstring hint = HintOf(place.menuText);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes uId the button's handle; TTF_SUBCLASS lets the tooltip see the button's
    // mouse messages itself, so the window procedure need not pass them on.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(button);
    tool.lpszText = hint.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // The label right of the buttons, right-aligned and vertically centred; SS_NOPREFIX shows an
  // ampersand as it is.
  label_ = Control(window_, L"STATIC", L"", SS_RIGHT | SS_CENTERIMAGE | SS_NOPREFIX, -1, 248, 16,
                   366, 25);
  // A fixed-pitch font with the Central European character set, owned by the window and deleted in
  // the destructor.
  labelFont_ = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, EASTEUROPE_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           FIXED_PITCH | FF_MODERN, L"Courier New");
  SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(labelFont_), FALSE);
  // The status display at (24, 52), 590 x 200 pixels, which ends above the 24-pixel status bar.
  display_.Create(window_, 24, 52, 590, 200);
  display_.onTitle = [this](const std::string& title) {
    // The task bar shows the window's title: it follows the work. A label without a colon
    // comes padded with the blanks that fill its line; the title has no use for them.
    SetWindowTextW(window_, FromCp1250(StatusLog::Trimmed(title)).c_str());
  };
  statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBT_TOOLTIPS, 0, 0,
                               0, 0, window_, nullptr, instance, nullptr);
  SendMessageW(statusBar_, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), FALSE);
  // SB_SETMINHEIGHT takes the height without the borders, so both borders are taken off the 24
  // pixels wanted.
  SendMessageW(statusBar_, SB_SETMINHEIGHT, kStatusBarHeight - 2 * GetSystemMetrics(SM_CYBORDER),
               0);
  int parts[] = {kFilePanelWidth, -1};
  // -1 makes the second part reach the right edge.
  SendMessageW(statusBar_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
  // Both callbacks capture this; the window owns the tap through the unique pointer.
  lines_ = std::make_unique<StatusLineTap>(
      &display_, [this](const std::string& line) { OnStatusLine(line); },
      [this](const std::string& text) { OnLineInFull(text); });
}

void MainWindow::Attach(Core& core) {
  core_ = &core;
  // The core gets the menu's check state at once, so the very first write follows the stored
  // preference.
  core.SetCheckSettings(checkSettings_);
}

void MainWindow::SetPanel(int panel, const std::wstring& text) {
  // Only the two parts that SB_SETPARTS created; any other panel number is ignored.
  if (panel != 0 && panel != 1) return;
  // The text is stored whole, before any shortening.
  panelTexts_[static_cast<size_t>(panel)] = text;
  std::wstring shown = text;
  if (panel == 0) {
    // A path too long for its panel keeps both ends, so that the file's name stays in
    // sight; the panel's tooltip holds it whole.
    HDC dc = GetDC(statusBar_);
    HGDIOBJ old = SelectObject(dc, DialogFont());
    // 16 pixels of the panel are left for its edges.
    const int room = kFilePanelWidth - 16;
    auto width = [dc](const std::wstring& s) {
      SIZE size{};
      GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
      return static_cast<int>(size.cx);
    };
    if (width(shown) > room) {
      size_t cut = 1;
      // Each pass drops one more character from the middle: it ends with the text.
      while (cut < text.size()) {
        // Example: "C:\abc\file.17" (14 characters) with cut = 3 gives head = 5 and shown =
        // "C:\ab…ile.17". If even cut = size - 1 does not fit, the last try is what is shown.
        const size_t head = (text.size() - cut) / 2;
        shown = text.substr(0, head) + L"\u2026" + text.substr(head + cut);
        if (width(shown) <= room) break;
        ++cut;
      }
    }
    SelectObject(dc, old);
    ReleaseDC(statusBar_, dc);
    SendMessageW(statusBar_, SB_SETTIPTEXTW, 0,
                 reinterpret_cast<LPARAM>(shown == text ? L"" : text.c_str()));
  }
  SendMessageW(statusBar_, SB_SETTEXTW, static_cast<WPARAM>(panel),
               reinterpret_cast<LPARAM>(shown.c_str()));
}

bool MainWindow::PreTranslate(MSG& msg) {
  // Messages for the visible wait box get its dialog handling first, so Tab and Esc go to it, and
  // WaitProc swallows Esc.
  if (wait_.Window() != nullptr && IsWindowVisible(wait_.Window()) &&
      IsDialogMessageW(wait_.Window(), &msg))
    return true;
  if (window_ == nullptr) return false;
  // Accelerators apply only to messages aimed at the main window or its children, not to other
  // top-level windows of the thread.
  if (keys_ != nullptr && (msg.hwnd == window_ || IsChild(window_, msg.hwnd)) &&
      TranslateAcceleratorW(window_, keys_, &msg))
    return true;
  // Tab and the arrow keys move among the buttons.
  return IsDialogMessageW(window_, &msg) != 0;
}

LRESULT CALLBACK MainWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    reinterpret_cast<MainWindow*>(create->lpCreateParams)->window_ = window;
  }
  // Null before WM_NCCREATE; earlier messages get the default handling.
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Menu items, buttons and accelerators all arrive here with their id in the low word.
      OnCommand(LOWORD(wParam));
      return 0;
    case WM_SIZE:
      // The status bar fits itself to its parent when it is sent WM_SIZE.
      if (statusBar_ != nullptr) SendMessageW(statusBar_, WM_SIZE, 0, 0);
      return 0;
    case WM_CLOSE:
      // While a command (or the start-up work) runs, the window stays: it would pull the
      // program out from under the update.
      if (Busy()) return 0;
      // The wait box is hidden before its owner is destroyed.
      wait_.Show(window_, false);
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      // Ends the message loop once the window is gone.
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY: {
      // window_ is cleared so that the destructor and later calls see no window; the last message
      // still needs the handle for its default handling.
      HWND window = window_;
      window_ = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

}  // namespace tavrino::ui::win
