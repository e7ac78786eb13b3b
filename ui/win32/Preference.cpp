// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/Preference.h"

#include <windows.h>

namespace tavrino::ui::win {
namespace {

// The key under HKEY_CURRENT_USER that both functions below use, so reading and saving always meet
// the same place.
constexpr wchar_t kKey[] = L"Software\\Tavrino";
constexpr wchar_t kValue[] = L"CheckSettingsAfterWriting";

}  // namespace

bool CheckSettingsPreference() {
  DWORD value = 0;
  DWORD size = sizeof value;
  // RRF_RT_REG_DWORD accepts only a DWORD; a missing key, missing value or value of another type
  // fails, and the preference then reads as off.
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
      ERROR_SUCCESS)
    return false;
  // Any nonzero DWORD counts as on, not only the 1 that saving writes.
  return value != 0;
}

bool SaveCheckSettingsPreference(bool on) {
  HKEY key = nullptr;
  // Opens the key when it exists and creates it otherwise; setting a value is the only access
  // asked for.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const DWORD value = on ? 1 : 0;
  const LONG written = RegSetValueExW(key, kValue, 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&value), sizeof value);
  // Closed whether or not the write worked; only the write's result is reported.
  RegCloseKey(key);
  return written == ERROR_SUCCESS;
}

}  // namespace tavrino::ui::win
