// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Windows window's texts: the system's Windows-1250 bytes and the operating system's
// paths turned into the UTF-16 the Windows API shows, and back.
#include <string>

namespace tavrino::ui::win {

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
// A Windows-1250 text of the core as the screen shows it.
std::wstring FromCp1250(const std::string& bytes);
// A box's text: every CR LF, lone CR or lone LF one line break (CR LF, as edit controls and
// static texts break lines).
std::wstring BoxText(const std::string& bytes);
// A path as the core holds it (the ANSI code page, as the C library opens files) for display.
std::wstring PathToWide(const std::string& path);
// A path the person chose or typed, in the form the core opens: the ANSI code page, or the
// file's short name where the long one has characters the code page lacks (another file
// could be opened by a name with substitutes in it). Empty when neither names the file.
std::string WideToPath(const std::wstring& path);
// The hint of a picture button: its menu text up to the tab, with every "&" deleted.
std::wstring HintOf(const std::wstring& menuText);

}  // namespace tavrino::ui::win
