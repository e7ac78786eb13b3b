// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/model/Texts.h"

#include <cstring>

#include "frontend/Cp1250.h"
#include "link/UpdaterImages.h"
#include "tavrino/BuildInfo.h"

namespace tavrino::window {

// A plain code-page conversion; unlike BoxText it leaves line breaks as they are.
std::string Decoded(const std::string& cp1250) {
  return Cp1250ToUtf8(cp1250);
}

// "a\r\nb" and "a\rb" both give "a\nb"; a lone LF is kept. Breaks are joined before the
// conversion, which then sees only LF.
std::string BoxText(const std::string& cp1250) {
  // The callers break lines with CR or with LF; a CR LF pair is one break, not two.
  std::string lines;
  lines.reserve(cp1250.size());
  for (size_t i = 0; i < cp1250.size(); ++i) {
    if (cp1250[i] == '\r') {
      lines += '\n';
      if (i + 1 < cp1250.size() && cp1250[i + 1] == '\n') ++i;
    } else {
      lines += cp1250[i];
    }
  }
  return Cp1250ToUtf8(lines);
}

// Open runs with no command name, so it gets no path and FailureText adds no "finishes the work"
// line; "Restore" names its menu item, and any other name is put after the menu, e.g. "Programming
// > Program".
std::string MenuPath(const char* command) {
  if (command == nullptr) return {};
  if (std::strcmp(command, "Restore") == 0) return "Programming > Restore settings\xE2\x80\xA6";
  return std::string("Programming > ") + command;
}

namespace {

// portStopped matters only for PortNotOpened; an outcome with no case here gives nullptr, and
// FailureText then returns empty text.
const char* WhatHappened(Outcome outcome, bool portStopped) {
  switch (outcome) {
    case Outcome::FileRejected:
      return "The firmware file could not be used.";
    case Outcome::PortNotOpened:
      return portStopped ? "The serial port stopped working during the command."
                         : "The serial port could not be opened.";
    case Outcome::NoConnection:
      return "The panel did not answer.";
    case Outcome::PanelRefused:
      return "The panel refused a command or reported an error.";
    case Outcome::VerificationFailed:
      return "The panel's program differs from the file.";
    case Outcome::Stopped:
      return "Stopped.";
    case Outcome::InternalError:
      return "An internal error ended the command.";
    case Outcome::RecordNotWritten:
      return "The recovery record could not be written on this computer,\n"
             "so the panel was not changed further.";
    case Outcome::SettingsDiffer:
      return "The settings read back differ from those written.";
    case Outcome::Refused:
      return "Tavrino would not change this panel: nothing was written.";
    case Outcome::FileCannotFinishUpdate:
      return "This file cannot finish the panel's unfinished update:\n"
             "use the file it was begun with.";
    default:
      return nullptr;
  }
}

}  // namespace

// Empty text means no box. Test with NoConnection and lastStatus "X" gives "Test did not
// complete.\n\nThe panel did not answer.\nThe status display ends: X"; a null command reads "The
// command did not complete."
std::string FailureText(const char* command, Outcome outcome, bool portStopped,
                        const std::string& lastStatus, const std::string& unfinished) {
  if (Completed(outcome) || outcome == Outcome::Declined) return {};
  // A stop the person asked for needs no box, unless it left work on the panel undone.
  if (outcome == Outcome::Stopped && unfinished.empty()) return {};
  const char* what = WhatHappened(outcome, portStopped);
  if (what == nullptr) return {};
  std::string text =
      std::string(command != nullptr ? command : "The command") + " did not complete.\n\n" + what;
  if (!lastStatus.empty()) text += "\nThe status display ends: " + lastStatus;
  // Undone work follows after a blank line, and the menu item that finishes it only when the
  // command has a name.
  if (!unfinished.empty()) {
    text += "\n\n" + unfinished;
    const std::string path = MenuPath(command);
    if (!path.empty()) text += "\n" + path + " finishes the work.";
  }
  return text;
}

std::string DesktopVersionText() {
  return std::string(build::kVersionLine) + "\nFLASH updating software for QZ-17\n";
}

namespace {

#ifdef _WIN32
// The two macros are plain string literals joined at compile time to the raw strings around them
// in DesktopUsageText, so they must stay literals; on Windows nothing follows the About-box
// sentence.
#define TAVRINO_USAGE_TOOLKIT ""
#define TAVRINO_USAGE_PORTS                                                                  \
  "  COM1..COM4 are the system's own. Set TAVRINO_COM1..TAVRINO_COM4 to use another port,\n" \
  "  for example a USB adapter that Windows calls COM7: set TAVRINO_COM1=COM7"
#else
#define TAVRINO_USAGE_TOOLKIT            \
  " Qt's own options (-platform NAME,\n" \
  "-display DISPLAY) are taken out before the arguments are counted."
#define TAVRINO_USAGE_PORTS                                                                    \
  "  COM1..COM4 are /dev/ttyS0../dev/ttyS3. Set TAVRINO_COM1..TAVRINO_COM4 to use any other\n" \
  "  device, for example a USB adapter: TAVRINO_COM1=/dev/ttyUSB0 tavrino FILE 1\n"            \
  "  Your user must be allowed to open the device (on most systems: the group dialout); a\n"   \
  "  group joined counts only from the next login."
#endif

}  // namespace

// Also the tail of DesktopUsageText; every line is kept exactly as written, indentation included.
std::string DesktopExitStatusText() {
  return R"(Exit status:
  0  the window was closed, or FILE PORT completed: the panel was updated or already held
     the file's program
  2  the firmware file is missing, unreadable or not a QZ-17 program file, or it
     cannot finish the panel's unfinished update (use the file it was begun with)
  3  the serial port could not be opened, or stopped working during the command
  4  no connection: the panel did not answer
  5  the panel refused or reported an error, or verification found a difference, or the
     settings read back (with Check settings after writing) differ from what was written
  7  stopped by the user
  8  internal error
  9  a recovery record or settings backup could not be written on this computer (the
     panel was not changed further)
)";
}

// Only the updater folder is added at run time; the rest is one literal up to that point, with the
// toolkit and port notes for this platform, and the exit statuses come last.
std::string DesktopUsageText() {
  return std::string(R"(Usage:
  tavrino                 show the About box, then wait for commands
  tavrino FILE            load a firmware file (.17)
  tavrino FILE PORT       Program FILE through PORT (1..4) without questions, then exit
  tavrino --help          this text
  tavrino --version       the program's version

PORT must be exactly 1, 2, 3 or 4; with anything else only the window is shown. Three or
more arguments show the About box.)" TAVRINO_USAGE_TOOLKIT R"(

tavrino FILE PORT takes one thing from the window's settings: "Check settings after
writing" (Programming menu, remembered for this user). When it is checked, the run reads
the settings back after writing them and writes a difference again once (about 10 s
more). Everything else is fixed: Fast RS on, every question answered as an unattended
run answers it, no boxes at the end.

Every status line also goes to standard output. The unattended FILE PORT prints the run
report's path on standard error and ends with the same closing line as tavrino-cli.

Serial ports:
)" TAVRINO_USAGE_PORTS R"(

Run reports:
  Every Program, Test, Restart and Restore settings keeps a report in
  $XDG_STATE_HOME/tavrino/runs (~/.local/state/tavrino/runs); Help > Run reports opens
  the folder.

Starter updater images:
  from $TAVRINO_UPDATERS, else the installed folder
  )") + InstalledUpdaterFolder().string() +
         R"(

)" + DesktopExitStatusText();
}

}  // namespace tavrino::window
