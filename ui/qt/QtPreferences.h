// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's one preference kept by Qt in the user's configuration
// (~/.config/Tavrino/tavrino.conf on Linux), so that it holds from one session to the next.
#include "ui/model/WindowModel.h"

namespace tavrino::ui {

class QtPreferences : public window::Preferences {
 public:
  bool CheckSettingsAfterWriting() const override;
  void SetCheckSettingsAfterWriting(bool on) override;
};

}  // namespace tavrino::ui
