// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/WinText.h"

#include <windows.h>

#include <vector>

#include "frontend/Cp1250.h"

namespace tavrino::ui::win {
namespace {

// Two calls: the first, with no buffer, returns the number of UTF-16 units needed, and the second
// fills a string of exactly that size. Empty input returns early, since a zero length makes the
// call fail; a failed sizing call also gives an empty string.
std::wstring ToWide(UINT codePage, const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// The text in the ANSI code page; false when a character has no exact equivalent there.
bool ToAnsi(const std::wstring& wide, std::string& out) {
  out.clear();
  if (wide.empty()) return true;
  // WC_NO_BEST_FIT_CHARS stops a character from becoming a look-alike; a character the code page
  // lacks sets substituted instead, for example a Czech "č" under code page 1252.
  BOOL substituted = FALSE;
  const int n =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                          nullptr, 0, nullptr, &substituted);
  // Checked on the sizing call, so no buffer is filled for a text that cannot be represented.
  if (n <= 0 || substituted) return false;
  out.assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      out.data(), n, nullptr, &substituted);
  return !substituted;
}

}  // namespace

std::wstring Utf8ToWide(const std::string& text) {
  return ToWide(CP_UTF8, text);
}

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  // The same two calls as ToWide, sizing first and then filling.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring FromCp1250(const std::string& bytes) {
  return Utf8ToWide(Cp1250ToUtf8(bytes));
}

std::wstring BoxText(const std::string& bytes) {
  const std::wstring text = FromCp1250(bytes);
  std::wstring out;
  // The extra 8 leaves room for a few CRs added before lone LFs.
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      // A CR with an LF after it skips that LF, so CR LF gives one break, not two: "a\r\nb\rc\nd"
      // becomes "a\r\nb\r\nc\r\nd".
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      out += L"\r\n";
    } else if (text[i] == L'\n') {
      out += L"\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::wstring PathToWide(const std::string& path) {
  return ToWide(CP_ACP, path);
}

std::string WideToPath(const std::wstring& path) {
  std::string narrow;
  if (ToAnsi(path, narrow)) return narrow;
  // Called with no buffer, it returns the size needed including the terminator, or 0 when the path
  // names nothing, which gives an empty result.
  const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::vector<wchar_t> shortName(n + 1);
  const DWORD got = GetShortPathNameW(path.c_str(), shortName.data(), n + 1);
  // The second call returns the length without the terminator; a value above n means the buffer
  // was too small after all.
  if (got == 0 || got > n) return {};
  // The short name goes through the same exact conversion, so a short name with characters the
  // code page lacks also gives an empty result.
  return ToAnsi(std::wstring(shortName.data(), got), narrow) ? narrow : std::string();
}

std::wstring HintOf(const std::wstring& menuText) {
  // "&Open...\tCtrl+O" gives "Open..."; with no tab, find returns npos and substr keeps the whole
  // text. "&&" loses both ampersands.
  std::wstring hint = menuText.substr(0, menuText.find(L'\t'));
  std::erase(hint, L'&');
  return hint;
}

}  // namespace tavrino::ui::win
