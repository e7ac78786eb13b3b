// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/model/PortDialog.h"

namespace tavrino::window {

// No reason: the device alone, which may be empty; no device: the reason alone; both: the two
// joined by the separator.
std::string PortEntry::Detail() const {
  if (reason.empty()) return device;
  return device.empty() ? reason : device + " \xE2\x80\x93 " + reason;
}

PortDialog::PortDialog(const std::array<PortEntry, 4>& ports, bool fastSpeeds, PortOffer offer,
                       TakeOffer take)
    : ports_(ports), fastSpeeds_(fastSpeeds), offer_(std::move(offer)), take_(std::move(take)) {
  // Without a callback the offer is dropped, so Offered is false and no offer text or hint is
  // shown.
  if (!take_) offer_ = PortOffer{};
}

// A number outside 1..4 or a port that cannot be chosen leaves the earlier choice as it was.
void PortDialog::Check(uint16_t n) {
  if (n >= 1 && n <= 4 && ports_[n - 1].enabled) checked_ = n;
}

std::string PortDialog::OfferText() const {
  if (!Offered()) return {};
  return "Use " + offer_.name + " as COM" + std::to_string(offer_.port);
}

std::string PortDialog::OfferHint() const {
  if (!Offered()) return {};
  return "For this session only: COM" + std::to_string(offer_.port) + " opens " + offer_.device;
}

// The label stays, the rest comes from the callback; the offer is cleared, so it can be taken
// once. A port that still does not open is not checked, yet its number is returned so the view
// redraws that row.
uint16_t PortDialog::TakeOffered() {
  if (!Offered() || !take_) return 0;
  const uint16_t n = offer_.port;
  PortEntry entry = take_(n, offer_.device);
  entry.label = ports_[n - 1].label;
  ports_[n - 1] = entry;
  offer_ = PortOffer{};
  if (entry.enabled) checked_ = n;
  return n;
}

}  // namespace tavrino::window
