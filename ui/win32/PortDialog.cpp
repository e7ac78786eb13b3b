// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/PortDialog.h"

#include <setupapi.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/win32/Dialogs.h"
#include "ui/win32/WinText.h"

namespace tavrino::ui::win {
namespace {

// Ids are formed as base + 1 + index, so no control ever carries a base id itself, and the
// handlers test ranges with a strict lower bound (id > kRadioId).
constexpr int kRadioId = 200;  // COM1..COM4: 201..204
constexpr int kLineId = 210;   // the device and reason beside each: 211..214
constexpr int kFastId = 220;
constexpr int kOfferId = 221;
// Layout in the units Control and PlaceClient take: kRight = 96 + 290 + 10 = 396, kWidth = 396 +
// 150 + 12 = 558, kHeight = 8 + 120 + 20 + 10 = 158.
constexpr int kRowTop = 22;
constexpr int kRowStep = 30;
constexpr int kLineLeft = 96;
constexpr int kLineWidth = 290;
constexpr int kRight = kLineLeft + kLineWidth + 10;
constexpr int kWidth = kRight + 150 + 12;
constexpr int kHeight = 8 + 4 * kRowStep + 20 + 10;

// The setup class of ports (COM and LPT), as the device manager lists them.
const GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// Relative luminance from 0 (black) to 1 (white): each channel is scaled to 0..1, linearised (a
// straight divide below 0.03928, the 2.4 power curve above), then weighted with green counting
// most.
double Luminance(COLORREF c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) +
         0.0722 * channel(GetBValue(c));
}

}  // namespace

// Maps each present port's PortName (for example "COM7", in UTF-8) to its friendly name; an empty
// map when the device set cannot be had, and a port lacking either value is left out.
std::map<std::string, std::wstring> FriendlyPortNames() {
  std::map<std::string, std::wstring> names;
  HDEVINFO set = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return names;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  // The system's own count of devices bounds the walk.
  for (DWORD i = 0; i < 256 && SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t port[64] = {};
    // One wide character short of the buffer, so the zeroed last slot keeps the text terminated
    // even when the value fills it.
    DWORD size = sizeof port - sizeof(wchar_t);
    DWORD type = 0;
    const LONG read =
        RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &size);
    RegCloseKey(key);
    // A read failure or a value that is not REG_SZ skips the port rather than using a partly read
    // buffer.
    if (read != ERROR_SUCCESS || type != REG_SZ) continue;
    wchar_t friendly[256] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                           reinterpret_cast<BYTE*>(friendly),
                                           sizeof friendly - sizeof(wchar_t), nullptr))
      continue;
    names[WideToUtf8(port)] = friendly;
  }
  SetupDiDestroyDeviceInfoList(set);
  return names;
}

// The lighter luminance over the darker, each plus 0.05, so argument order does not matter and the
// result runs from 1 to 21 (white on black: 1.05 / 0.05 = 21).
double ContrastRatio(COLORREF a, COLORREF b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF ReadableGreyed(COLORREF greyed, COLORREF text, COLORREF background) {
  for (int step = 0; step <= 20; ++step) {
    const auto mix = [step](int from, int to) { return from + (to - from) * step / 20; };
    const COLORREF mixed =
        RGB(mix(GetRValue(greyed), GetRValue(text)), mix(GetGValue(greyed), GetGValue(text)),
            mix(GetBValue(greyed), GetBValue(text)));
    if (ContrastRatio(mixed, background) >= 4.5) return mixed;
  }
  return text;
}

// Copies its inputs into members because the static dialog procedure reads them from there; port
// and tryFastSpeeds are written only on OK with a port checked, and any other end returns false
// with both untouched.
bool PortDialog::Choose(HWND owner, const std::array<bool, 4>& available,
                        const std::array<PortLine, 4>& lines, const PortOffer& offer, Take take,
                        uint16_t& port, bool& tryFastSpeeds) {
  available_ = available;
  lines_ = lines;
  offer_ = offer;
  take_ = std::move(take);
  fast_ = tryFastSpeeds;
  chosen_ = 0;
  // Worked out afresh on each call, so it follows the current system colours.
  greyed_ = ReadableGreyed(GetSysColor(COLOR_GRAYTEXT), GetSysColor(COLOR_BTNTEXT),
                           GetSysColor(COLOR_BTNFACE));
  const std::vector<WORD> t = DialogTemplate(
      L"Choose port", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND);
  const INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(t.data()), owner,
      &PortDialog::Proc, reinterpret_cast<LPARAM>(this));
  // The controls are gone once the modal box has returned, so the handle must not outlive it.
  dialog_ = nullptr;
  if (result != IDOK || chosen_ == 0) return false;
  port = chosen_;
  tryFastSpeeds = fast_;
  return true;
}

void PortDialog::Init(HWND dialog) {
  dialog_ = dialog;
  Control(dialog, L"BUTTON", L"", BS_GROUPBOX, -1, 16, 8, 73, 4 * kRowStep + 16);
  // The four ports one after the other, so that the arrow keys move among them alone.
  for (int n = 0; n < 4; ++n) {
    // WS_GROUP on COM1 alone starts the radio group; WS_GROUP on the first line text, made next,
    // closes it.
    const DWORD group = n == 0 ? WS_GROUP | WS_TABSTOP : 0;
    HWND radio =
        Control(dialog, L"BUTTON", L"COM&" + std::to_wstring(n + 1), BS_AUTORADIOBUTTON | group,
                kRadioId + 1 + n, 24, kRowTop + kRowStep * n, 57, 17);
    // A port that does not open cannot be checked, so OK can only ever return an available port.
    EnableWindow(radio, available_[static_cast<size_t>(n)]);
  }
  for (int n = 0; n < 4; ++n) {
    // Wraps, a long device path included, so that no part of it is cut away.
    Control(dialog, L"STATIC", L"",
            SS_LEFT | SS_EDITCONTROL | SS_NOPREFIX | (n == 0 ? WS_GROUP : 0), kLineId + 1 + n,
            kLineLeft, kRowTop + kRowStep * n - 1, kLineWidth, kRowStep - 2);
    ShowLine(n);
  }
  HWND fast = Control(dialog, L"BUTTON", L"&Fast RS", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP,
                      kFastId, kRight, 16, 150, 25);
  SendMessageW(fast, BM_SETCHECK, fast_ ? BST_CHECKED : BST_UNCHECKED, 0);
  // Outside 1..4 there is no offer: the button is still made, but hidden, so it cannot send its
  // command.
  const bool offered = offer_.port >= 1 && offer_.port <= 4;
  HWND offerButton =
      Control(dialog, L"BUTTON",
              offered ? L"Use " + offer_.name + L" as COM" + std::to_wstring(offer_.port) : L"",
              BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP, kOfferId, kRight, 48, 150, 40);
  ShowWindow(offerButton, offered ? SW_SHOW : SW_HIDE);
  HWND ok = Control(dialog, L"BUTTON", L"&Ok", BS_PUSHBUTTON | WS_TABSTOP, IDOK, kRight,
                    kHeight - 37, 70, 25);
  // Enabled by the first radio click in Proc.
  EnableWindow(ok, FALSE);
  HWND cancel = Control(dialog, L"BUTTON", L"&Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL,
                        kRight + 80, kHeight - 37, 70, 25);
  // Enter at once cancels: the default is Cancel until a port is chosen.
  SendMessageW(dialog, DM_SETDEFID, IDCANCEL, 0);
  // Sized and placed against the window that owns the dialog.
  PlaceClient(dialog, kWidth, kHeight, GetWindow(dialog, GW_OWNER));
  // Proc returns FALSE for WM_INITDIALOG, so the system keeps this focus.
  SetFocus(cancel);
}

// The text reads "device: reason", or just the device when there is no reason; the repaint makes
// WM_CTLCOLORSTATIC pick the colour for the current availability.
void PortDialog::ShowLine(int n) {
  const PortLine& line = lines_[static_cast<size_t>(n)];
  std::wstring text = line.device;
  if (!line.reason.empty()) text += L": " + line.reason;
  SetDlgItemTextW(dialog_, kLineId + 1 + n, text.c_str());
  InvalidateRect(GetDlgItem(dialog_, kLineId + 1 + n), nullptr, TRUE);
}

// The checked port, 1..4, or 0 when no radio is checked.
uint16_t PortDialog::Checked() const {
  for (int n = 0; n < 4; ++n)
    if (IsDlgButtonChecked(dialog_, kRadioId + 1 + n) == BST_CHECKED)
      return static_cast<uint16_t>(n + 1);
  return 0;
}

INT_PTR CALLBACK PortDialog::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Messages that come before WM_INITDIALOG find no pointer stored and fall through with FALSE.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    reinterpret_cast<PortDialog*>(lParam)->Init(dialog);
    return FALSE;  // the focus is set
  }
  auto* self = reinterpret_cast<PortDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (self == nullptr) return FALSE;
  switch (message) {
    case WM_CTLCOLORSTATIC: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      // Only the four line texts are recoloured; every other static keeps the default colours.
      if (id <= kLineId || id > kLineId + 4) return FALSE;
      HDC dc = reinterpret_cast<HDC>(wParam);
      // The line id gives the port index: 213 - 210 - 1 = 2, COM3.
      const bool open = self->available_[static_cast<size_t>(id - kLineId - 1)];
      SetTextColor(dc, open ? GetSysColor(COLOR_BTNTEXT) : self->greyed_);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // A port chosen makes OK the default, and Cancel is restyled so only one button shows the
      // default frame.
      if (id > kRadioId && id <= kRadioId + 4) {
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        HWND ok = GetDlgItem(dialog, IDOK);
        EnableWindow(ok, TRUE);
        SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
        SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        SendMessageW(ok, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
      }
      // One try at the offered device: its result replaces that port's line, and it counts as open
      // only with no reason. Offer port 2 updates index 1 and radio 202.
      if (id == kOfferId && self->take_) {
        const uint16_t port = self->offer_.port;
        const auto i = static_cast<size_t>(port - 1);
        self->lines_[i] = self->take_(port, self->offer_.device);
        self->available_[i] = self->lines_[i].reason.empty();
        EnableWindow(GetDlgItem(dialog, kRadioId + port), self->available_[i]);
        self->ShowLine(port - 1);
        // Hidden after any result, so the device is tried once per dialog.
        ShowWindow(GetDlgItem(dialog, kOfferId), SW_HIDE);
        // The focus cannot stay on the hidden button: it goes to the port when it now opens, else
        // to Cancel.
        SetFocus(GetDlgItem(dialog, self->available_[i] ? kRadioId + port : IDCANCEL));
        return TRUE;
      }
      if (id == IDOK) {
        // Only with a port checked: Enter on a dialog whose OK is still off does nothing.
        const uint16_t port = self->Checked();
        if (port == 0) return TRUE;
        self->chosen_ = port;
        // Read only on OK; a cancel leaves the caller's choice as it was.
        self->fast_ = IsDlgButtonChecked(dialog, kFastId) == BST_CHECKED;
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    // Closing from the title bar counts as Cancel.
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace tavrino::ui::win
