// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The port dialog "Choose port" as the model keeps it: COM1..COM4, each with the device it
// opens and, when it cannot be chosen, why; "&Fast RS"; an adapter to offer for a port that
// does not open; which of OK and Cancel takes Enter. The view shows it and reports clicks.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tavrino::window {

struct PortEntry {
  std::string label;   // "COM&1"
  std::string device;  // the device it opens, whole ("/dev/ttyS0", "\\.\COM1")
  std::string reason;  // why it cannot be chosen; empty when it opened
  bool enabled = false;
  // What the view shows beside the port: the device and the reason, a dash between. The
  // view wraps it (or shortens it and puts it whole in a tooltip), never cuts the reason.
  std::string Detail() const;
};

// A USB adapter no port opens, offered for a port that does not open.
struct PortOffer {
  uint16_t port = 0;  // 1..4; 0: nothing offered
  std::string device;
  std::string name;  // how the button calls it ("ttyUSB0")
};

class PortDialog {
 public:
  // Gives `port` the offered device for this session and says how it stands now.
  using TakeOffer = std::function<PortEntry(uint16_t port, const std::string& device)>;

  static constexpr const char* kTitle = "Choose port";
  static constexpr const char* kFastSpeedsText = "&Fast RS";
  static constexpr const char* kOkText = "&Ok";
  static constexpr const char* kCancelText = "&Cancel";

  // For one choice: no port checked, OK off (Enter means Cancel) until one is.
  PortDialog(const std::array<PortEntry, 4>& ports, bool fastSpeeds, PortOffer offer = {},
             TakeOffer take = {});

  const PortEntry& Port(uint16_t n) const { return ports_[n - 1]; }  // n = 1..4
  uint16_t Checked() const { return checked_; }                      // 0: none
  bool FastSpeeds() const { return fastSpeeds_; }
  bool OkEnabled() const { return checked_ != 0; }
  // OK is the default button once a port is checked; before, Cancel is.
  bool OkIsDefault() const { return checked_ != 0; }

  // The person clicked port n; ignored for a port that cannot be chosen.
  void Check(uint16_t n);
  void SetFastSpeeds(bool on) { fastSpeeds_ = on; }

  bool Offered() const { return offer_.port >= 1 && offer_.port <= 4; }
  std::string OfferText() const;  // "Use ttyUSB0 as COM3"
  std::string OfferHint() const;  // "For this session only: COM3 opens /dev/ttyUSB0"
  // The person took the offer: the port gets the device; checked when it now opens.
  // Returns the port whose entry changed (0: none).
  uint16_t TakeOffered();

 private:
  std::array<PortEntry, 4> ports_;
  bool fastSpeeds_;
  PortOffer offer_;
  TakeOffer take_;
  uint16_t checked_ = 0;
};

}  // namespace tavrino::window
