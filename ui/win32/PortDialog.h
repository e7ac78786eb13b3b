// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The port dialog "Choose port": COM1..COM4 with the device each opens and the name Windows
// gives it; a port that does not open is greyed, with the reason beside it in a colour that
// can still be read. A COM port of the computer outside COM1..COM4 (a USB adapter is
// usually COM5 or above) is offered in place of one that does not open.
#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tavrino::ui::win {

struct PortLine {
  std::wstring device;  // what the port opens, and the name Windows gives it
  std::wstring reason;  // why it cannot be chosen; empty when it opened
};

struct PortOffer {
  uint16_t port = 0;   // the COMn (1..4) it would stand in for; 0: nothing to offer
  std::string device;  // "\\.\COM7", as the serial layer opens it
  std::wstring name;   // "COM7 (USB-SERIAL CH340)"
};

// How the ports Windows has are called: "COM7" -> "USB-SERIAL CH340 (COM7)". Empty where
// the system has no name for a port (a port wine maps to a device, for one).
std::map<std::string, std::wstring> FriendlyPortNames();

// The contrast of two colours as WCAG measures it (1 to 21).
double ContrastRatio(COLORREF a, COLORREF b);
// The greyed text colour moved towards the ordinary one just enough to be read (4.5:1).
COLORREF ReadableGreyed(COLORREF greyed, COLORREF text, COLORREF background);

class PortDialog {
 public:
  // Gives COM `port` the offered device for this session; says how it stands then.
  using Take = std::function<PortLine(uint16_t port, const std::string& device)>;

  // Shows the dialog modally over owner: no port checked, the ports enabled exactly where
  // available, "&Fast RS" as given, OK off until a port is clicked, the focus on Cancel.
  // On OK: port = the checked port, tryFastSpeeds = the box. False when cancelled.
  bool Choose(HWND owner, const std::array<bool, 4>& available,
              const std::array<PortLine, 4>& lines, const PortOffer& offer, Take take,
              uint16_t& port, bool& tryFastSpeeds);

 private:
  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void Init(HWND dialog);
  void ShowLine(int n);
  uint16_t Checked() const;

  HWND dialog_ = nullptr;
  std::array<bool, 4> available_{};
  std::array<PortLine, 4> lines_;
  PortOffer offer_;
  Take take_;
  bool fast_ = true;
  uint16_t chosen_ = 0;
  COLORREF greyed_ = 0;
};

}  // namespace tavrino::ui::win
