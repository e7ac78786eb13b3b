// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Windows program's one preference, whether Program reads the settings back after
// writing them, kept per user in HKEY_CURRENT_USER\Software\Tavrino.

namespace tavrino::ui::win {

bool CheckSettingsPreference();
// False when the value could not be written (the choice then holds for this session only).
bool SaveCheckSettingsPreference(bool on);

}  // namespace tavrino::ui::win
