// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows program's --help and --version.
#include "link/UpdaterImages.h"
#include "tavrino/BuildInfo.h"
#include "ui/model/Texts.h"
#include "ui/win32/MainWindow.h"

namespace tavrino::ui::win {

// The build's version line, then a fixed line naming the device; the closing newline lets the text
// be printed as it stands.
std::string VersionText() {
  return std::string(build::kVersionLine) + "\nFLASH updating software for QZ-17\n";
}

std::string UsageText() {
  // Raw string literals keep \\.\COM1, %LOCALAPPDATA% and %ERRORLEVEL% exactly as typed, with no
  // escaping. The text is built in three pieces: the fixed usage, then the updater folder's
  // string() on its own indented line after "beside the program:", then a blank line and the
  // desktop exit status text. So the folder shown is the one InstalledUpdaterFolder gives when
  // --help runs.
  return std::string(R"(Usage:
  tavrino                 show the About box, then wait for commands
  tavrino FILE            load a firmware file (.17)
  tavrino FILE PORT       Program FILE through PORT (1..4) without questions, then exit
  tavrino --help          this text
  tavrino --version       the program's version

PORT must be exactly 1, 2, 3 or 4; with anything else only the window is shown. Three or
more arguments show the About box. FILE PORT reads the settings back after writing them
when the window's Programming > Check settings after writing is on (it is kept per user).

Every status line also goes to standard output, and to the console the program was
started from. A console does not wait for a window program: to wait for the run and read
its exit status, start it with  start /wait tavrino.exe FILE PORT  and then  echo %ERRORLEVEL%.
The unattended FILE PORT prints the run report's path on standard error and ends with the
same closing line as tavrino-cli.

Serial ports:
  COM1..COM4 are \\.\COM1..\\.\COM4. Set TAVRINO_COM1..TAVRINO_COM4 to use any other port,
  for example a USB adapter that Windows made COM7: set TAVRINO_COM1=\\.\COM7
  The port dialog offers such a port in place of one that does not open.

Run reports:
  Every Program, Test and Restart keeps a report in %LOCALAPPDATA%\Tavrino\runs;
  Help > Run reports opens the folder.

Starter updater images:
  from %TAVRINO_UPDATERS%, else the updaters folder beside the program:
  )") + InstalledUpdaterFolder().string() +
         R"(

)" + window::DesktopExitStatusText();
}

}  // namespace tavrino::ui::win
